// Cryptography on the main applet: MANAGE SECURITY ENVIRONMENT names the key, then PERFORM SECURITY
// OPERATION works on the data.
#pragma once

#include "card/card_channel.h"
#include "card/file_system.h"
#include "gost/gost28147.h"

namespace tolven {

enum class CipherMode : uint8_t { kEcb = 1, kCbc = 2, kFeedback = 8 };

// The most that one piece of a chain may carry, on either applet.
inline constexpr size_t kMaxPieceSize = 248;
inline constexpr size_t kMaxMacCheckPieceSize = 240;

CardResult MseSetConfidentiality(CardChannel& card, KeyReference key);
CardResult MseSetSignature(CardChannel& card, KeyReference key);
// An initial value of other than 8 or 16 bytes is not sent.
CardResult MseSetSymmetricCipher(CardChannel& card, KeyReference key, CipherMode mode, ByteView iv);
CardResult MseSetChecksum(CardChannel& card, KeyReference key, const Gost28147Iv& iv);

// The piece's result is card.response().
CardResult PsoEncipherOrDecipher(CardChannel& card, Direction direction, Piece piece,
                                 ByteView data);

// The raw RSA operations; the result has the block's length.
CardResult PsoEncipherLong(CardChannel& card, ByteView block, MutableBytes result);
CardResult PsoDecipherLong(CardChannel& card, ByteView block, MutableBytes result);

// The digest is a big-endian number of 32 bytes, and the signature r then s.
using CardSignature = ByteArray<64>;
CardResult PsoComputeDigitalSignature(CardChannel& card, ByteView digest, CardSignature& signature);
CardResult PsoVerifyDigitalSignature(CardChannel& card, ByteView digest,
                                     const CardSignature& signature);

// The MAC comes with, or goes with, the last piece.
CardResult PsoComputeChecksum(CardChannel& card, Piece piece, ByteView data, Mac& mac);
CardResult PsoVerifyChecksum(CardChannel& card, Piece piece, ByteView data, const Mac& mac);

}  // namespace tolven
