/*
 * Runs ciphers and MACs with a secret key wherever it lies: in host memory, on the main applet or
 * on the second one. A SecretKey holds a value or a reference together with its place, and
 * SecretKeyOperation chooses the path by that place, so callers need not know it. On the card, the
 * key and IV are set first and the data follow in pieces, the last one marked. For the second
 * applet the constructor opens a visit and presents the credential, so the operation must exist
 * before any command is sent.
 */
#include "crypto/secret_key.h"

#include "base/byte_reader.h"
#include "crypto/key_use.h"
#include "gost/engine.h"
#include "objects/secret_key_files.h"
#include "objects/session_objects.h"

namespace tolven {
namespace {

using enum SecretKey::Place;

// A multiple of every block size, with room left in the command for padding or a MAC.
constexpr size_t kPieceSize = 224;

// The last piece may exceed kPieceSize by `lastPieceExtra`, which keeps padding from being left
// alone. With an extra of 8, 232 bytes go as one last piece; with 0 they go as 224 and 8. Empty
// data still send one empty last piece, so the card sees the end.
template <typename Send>
void SendInPieces(ByteView data, size_t lastPieceExtra, Send&& send) {
  ByteReader rest(data);
  while (rest.Has(kPieceSize + lastPieceExtra + 1)) send(Piece::kMore, rest.Take(kPieceSize));
  send(Piece::kLast, rest.Rest());
}

// The applets take only whole blocks into a MAC.
template <typename Send>
void SendMacPieces(ByteView data, Send&& send) {
  SendInPieces(data, 0, [&](Piece piece, ByteView bytes) {
    SecureArray<kPieceSize> padded;
    CopyInto(padded, bytes);
    // Only the last piece can need rounding up, since 224 is 28 blocks of 8 bytes. Ten bytes give
    // (10 + 7) / 8 = 2 blocks, so 16 are sent.
    const size_t blocks = (bytes.size() + kGost28147BlockSize - 1) / kGost28147BlockSize;
    send(piece, FirstAtMost(padded, blocks * kGost28147BlockSize));
  });
}

void CipherWithKeyValueOnHost(const SecretKey& key, Direction direction, CipherMode mode,
                              ByteView iv, ByteView input, MutableBytes output) {
  const bool ecb = mode == CipherMode::kEcb;
  // A key without a parameter set is a triple DES key, and any mode other than ECB is then CBC.
  if (!key.paramSet) {
    RunEvpCipher(ecb ? EVP_des_ede3() : EVP_des_ede3_cbc(), direction, key.value, iv, input,
                 output);
  } else if (ecb) {
    Gost28147Context(key.value, *key.paramSet).CipherEcb(direction, input, output);
  } else {
    CipherGost28147WithEngine(direction, key.value, *key.paramSet, iv, input, output);
  }
}

}  // namespace

SecretKey SecretKey::Gost(SecureBytes value, CipherParamSet paramSet) {
  Require(value.size() == kGost28147KeySize);
  return {kHost, 0, std::move(value), paramSet};
}

SecretKey SecretKey::Des3(SecureBytes value) {
  Require(value.size() == kDes3KeySize);
  // The parameter set is left out, and by that the cipher code knows the key as triple DES.
  return {kHost, 0, std::move(value)};
}

// The result refers to the attributes inside the session object, so it must not outlive that
// object.
const AttributeList& GetSessionSecretKey(const CardContext& context, const ObjectHandle& handle) {
  const SessionObject& object = GetSessionObject(context, handle);
  Require(object.objectClass == CKO_SECRET_KEY);
  return object.attributes;
}

SecretKey GetSessionGost28147Key(const AttributeList& attributes) {
  Require(Required(attributes.Ulong(CKA_KEY_TYPE)) == CKK_GOST28147,
          CKR_KEY_FUNCTION_NOT_PERMITTED);
  return SecretKey::Gost(
      ToSecureBytes(Required(attributes.Value(CKA_VALUE))),
      Required(MapGost28147ParamSet(Required(attributes.Value(CKA_GOST28147_PARAMS)))));
}

CipherParamSet ParamSetOf(const ObjectRecord& record) {
  return Required(MapGost28147ParamSet(Required(record.Scan(CKA_GOST28147_PARAMS))));
}

SecretKey LocateGost28147Key(Token& token, uint8_t number, const ObjectRecord& record) {
  // Here the attribute counts by its presence, whatever its value.
  if (record.Scan(CKA_VENDOR_SECOND_APPLET_KEY)) {
    // A marked key goes to the second applet only if that reports a capability. Otherwise the
    // prologue is repeated after the query, and the key is treated as one of the main applet.
    if (GetSecondAppletCapability(token.card) != 0) return SecretKey::On(kSecondApplet, number);
    token.BeginProtectedCall();
  }
  // A token key is used by reference and its value stays on the card; any other is read out and
  // used on the host.
  if (record.Flag(CKA_TOKEN)) return SecretKey::On(kMainApplet, number);
  const CipherParamSet paramSet = ParamSetOf(record);
  return SecretKey::Gost(ReadPlainKeyValue(token, number, kGost28147KeySize), paramSet);
}

// The two applets do the same work with commands of their own.
struct SecretKeyOperation::Applet {
  decltype(&MseSetSymmetricCipher) prepareCipher;
  decltype(&MseSetChecksum) prepareMac;
  decltype(&PsoEncipherOrDecipher) cipher;
  decltype(&PsoComputeChecksum) computeMac;
  decltype(&PsoVerifyChecksum) verifyMac;
};

const SecretKeyOperation::Applet& SecretKeyOperation::applet() const {
  static constexpr Applet kMain = {MseSetSymmetricCipher, MseSetChecksum, PsoEncipherOrDecipher,
                                   PsoComputeChecksum, PsoVerifyChecksum};
  // The second applet has a single command for setting key, mode and IV, so these two adapt it to
  // the signatures of the main applet's commands.
  static constexpr Applet kSecond = {
      [](CardChannel& card, KeyReference key, CipherMode mode, ByteView iv) {
        // A missing or short IV leaves the rest of the block zero, and a longer one is cut to the
        // block.
        Gost28147Iv block{};
        CopyInto(block, FirstAtMost(iv, block.size()));
        return SecondAppletMseSet(card, key, mode, block);
      },
      [](CardChannel& card, KeyReference key, const Gost28147Iv& iv) {
        return SecondAppletMseSet(card, key, CipherMode::kEcb, iv);
      },
      SecondAppletPsoCipher, SecondAppletPsoComputeMac, SecondAppletPsoVerifyMac};
  return key_.place == kSecondApplet ? kSecond : kMain;
}

SecretKeyOperation::SecretKeyOperation(Token& token, const SecretKey& key)
    : card_(token.card), key_(key) {
  // Asked here as well, so that an operation on the main applet cannot start without the user's
  // login, whichever way its key was found.
  if (key.place == kMainApplet) CheckKeyAccess(token, /*privateOperation=*/true);
  if (key.place == kSecondApplet) visit_.emplace(card_).PresentCredential(token.session());
}

void SecretKeyOperation::Cipher(Direction direction, CipherMode mode, ByteView iv, ByteView input,
                                MutableBytes output, size_t paddingSize) {
  if (key_.place == kHost) {
    return CipherWithKeyValueOnHost(key_, direction, mode, iv, input, output);
  }
  Require(applet().prepareCipher(card_, key_.reference, mode, iv));
  size_t sent = 0;
  size_t received = 0;
  SendInPieces(input, paddingSize, [&](Piece piece, ByteView bytes) {
    Require(applet().cipher(card_, direction, piece, bytes));
    sent += bytes.size();
    // An answer never runs ahead of the input, which may lie in the same buffer.
    CopyInto(output.first(sent).subspan(received), card_.response());
    received += card_.response().size();
  });
  // The answers must fill the output exactly; a short total fails the call instead of leaving a
  // stale tail.
  Require(received == output.size());
}

Mac SecretKeyOperation::ComputeMac(const Gost28147Iv& iv, ByteView data) {
  if (key_.place == kHost) {
    // A triple DES key has no parameter set and fails here, as the MAC is GOST only.
    return Gost28147Context(key_.value, Required(key_.paramSet)).ComputeMac(iv, data);
  }
  Mac mac{};
  Require(applet().prepareMac(card_, key_.reference, iv));
  SendMacPieces(data, [&](Piece piece, ByteView bytes) {
    Require(applet().computeMac(card_, piece, bytes, mac));
  });
  return mac;
}

void SecretKeyOperation::VerifyMac(const Gost28147Iv& iv, ByteView data, const Mac& mac) {
  if (key_.place == kHost) {
    // The comparison takes the same time wherever the MACs differ, so timing does not tell how
    // much of a guess was right.
    return Require(EqualInConstantTime(ComputeMac(iv, data), mac), CKR_SIGNATURE_INVALID);
  }
  Require(applet().prepareMac(card_, key_.reference, iv));
  SendMacPieces(data, [&](Piece piece, ByteView bytes) {
    const CardResult result = applet().verifyMac(card_, piece, bytes, mac);
    // Only the last piece can bring a verdict on the MAC. The same result on an earlier piece
    // falls through to the next check and counts as a card failure.
    Require(result != kVerificationFailed || piece != Piece::kLast, CKR_SIGNATURE_INVALID);
    Require(result);
  });
}

void SecretKeyOperation::Finish() {
  // Host and main applet keys open no visit, so for them this does nothing.
  if (visit_) visit_->Leave();
}

}  // namespace tolven
