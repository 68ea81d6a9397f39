#include "crypto/pkcs1.h"

#include <openssl/rand.h>

#include "base/byte_reader.h"
#include "base/byte_writer.h"

namespace tolven {
namespace {

// A block is: start, padding, separator, data.
constexpr uint8_t kSignatureStart[] = {0x00, 0x01};
constexpr uint8_t kEncryptionStart[] = {0x00, 0x02};
constexpr size_t kStartSize = 2;
constexpr uint8_t kSignaturePadding = 0xFF;
constexpr size_t kShortestPadding = 8;
constexpr uint8_t kSeparator = 0x00;

size_t PaddingSize(ByteView data, size_t blockSize) {
  CheckFitsPkcs1Block(data, blockSize);
  return blockSize - kStartSize - sizeof kSeparator - data.size();
}

// All bits set when the condition holds, and none otherwise; for numbers far below SIZE_MAX.
constexpr size_t MaskIfLess(size_t a, size_t b) { return 0 - ((a - b) >> (8 * sizeof a - 1)); }
constexpr size_t MaskIfZero(size_t a) { return MaskIfLess(a, 1); }

}  // namespace

void CheckFitsPkcs1Block(ByteView data, size_t blockSize) {
  Require(kStartSize + kShortestPadding + sizeof kSeparator + data.size() <= blockSize,
          CKR_DATA_LEN_RANGE);
}

SecureBytes MakeSignatureBlock(ByteView data, size_t blockSize) {
  return Join(kSignatureStart, Bytes(PaddingSize(data, blockSize), kSignaturePadding), kSeparator,
              data);
}

SecureBytes MakeEncryptionBlock(ByteView data, size_t blockSize) {
  SecureBytes padding(PaddingSize(data, blockSize));
  for (uint8_t& byte : padding) {
    while (byte == kSeparator) Require(RAND_bytes(&byte, 1) == 1);
  }
  return Join(kEncryptionStart, padding, kSeparator, data);
}

// Signatures with fewer than eight bytes of padding exist, and are accepted.
ByteView OpenSignatureBlock(ByteView block) {
  ByteReader reader(block);
  Require(Equal(reader.TakeAtMost(kStartSize), kSignatureStart), CKR_SIGNATURE_INVALID);
  size_t padding = 0;
  for (; reader.Has(1) && reader.Rest().front() == kSignaturePadding; ++padding) reader.Skip(1);
  Require(padding > 0 && reader.Has(2) && reader.Byte() == kSeparator, CKR_SIGNATURE_INVALID);
  return reader.Rest();
}

// Nothing here branches on the block until the one verdict, or the time taken would tell an
// attacker what is wrong with it.
ByteView OpenEncryptionBlock(ByteView block) {
  Require(block.size() > kStartSize, CKR_ENCRYPTED_DATA_INVALID);
  size_t separator = 0;
  for (size_t i = kStartSize; i < block.size(); ++i) {
    separator |= i & MaskIfZero(block[i]) & MaskIfZero(separator);
  }
  const size_t valid = MaskIfZero(block[0]) & MaskIfZero(block[1] ^ kEncryptionStart[1]) &
                       ~MaskIfLess(separator, kStartSize + kShortestPadding) &
                       MaskIfLess(separator, block.size() - 1);
  Require(valid != 0, CKR_ENCRYPTED_DATA_INVALID);
  return block.subspan(separator + 1);
}

}  // namespace tolven
