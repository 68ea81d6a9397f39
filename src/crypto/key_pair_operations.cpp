/*
 * Turns signing, verifying and raw RSA into pairs of card commands: one selects the key, the next
 * uses it, so nothing may come between the two. The GOST functions reuse the ECDSA path and differ
 * in reversing the digest and swapping the signature's halves. OpenRsaKey is the gate for RSA
 * callers, as it checks access before it reads the key's record.
 */
#include "crypto/key_pair_operations.h"

#include "base/byte_reader.h"
#include "crypto/key_use.h"

namespace tolven {
namespace {

constexpr size_t kHalfSize = sizeof(Signature) / 2;
constexpr size_t kMaxModulusSize = 512;

Signature SwapHalves(Signature signature) {
  // The halves are equally long, so the swap is its own inverse and serves both signing and
  // verifying.
  std::rotate(signature.begin(), signature.begin() + kHalfSize, signature.end());
  return signature;
}

void VerifyOnCard(CardChannel& card, KeyReference key, ByteView digest,
                  const Signature& signature) {
  Require(MseSetSignature(card, key));
  // kVerificationFailed is named for this step alone, so trouble in selecting the key is not
  // mistaken for a bad signature.
  Require(PsoVerifyDigitalSignature(card, digest, signature), {kVerificationFailed});
}

}  // namespace

Signature SignEcdsaHashOnCard(CardChannel& card, KeyReference key, ByteView digest,
                              Reported reported) {
  Signature signature;
  Require(MseSetSignature(card, key));
  Require(PsoComputeDigitalSignature(card, digest, signature), reported);
  return signature;
}

void VerifyEcdsaHashOnCard(CardChannel& card, KeyReference key, ByteView digest,
                           ByteView signature) {
  Require(signature.size() % 2 == 0 && signature.size() <= sizeof(Signature),
          CKR_SIGNATURE_LEN_RANGE);
  Signature padded{};
  CopyRightAligned(MutableBytes(padded).first(kHalfSize), signature.first(signature.size() / 2));
  // Aligned to the end of the whole buffer, s lands in the second half; this relies on the copy
  // leaving r, to its left, alone. If a Signature has 64 bytes, a 62-byte input puts r at bytes 1
  // to 31 and s at 33 to 63.
  CopyRightAligned(padded, signature.last(signature.size() / 2));
  VerifyOnCard(card, key, digest, padded);
}

// The commands are those of ECDSA; the key file knows the algorithm.
Signature SignGostHashOnCard(CardChannel& card, KeyReference key, ByteView digest,
                             Reported reported) {
  return SwapHalves(SignEcdsaHashOnCard(card, key, ReverseBytes32(digest), reported));
}

void VerifyGostHashOnCard(CardChannel& card, KeyReference key, ByteView digest,
                          ByteView signature) {
  // No shortened halves here, unlike ECDSA: RecordFrom and the swap need the full length.
  Require(signature.size() == sizeof(Signature), CKR_SIGNATURE_LEN_RANGE);
  VerifyOnCard(card, key, ReverseBytes32(digest), SwapHalves(RecordFrom<Signature>(signature)));
}

SecureBytes RsaPrivateOperation(CardChannel& card, KeyReference key, ByteView block,
                                Reported reported) {
  SecureBytes result(block.size());
  Require(MseSetConfidentiality(card, key));
  Require(PsoDecipherLong(card, block, result), reported);
  return result;
}

SecureBytes RsaPublicOperation(CardChannel& card, KeyReference key, ByteView block) {
  SecureBytes result(block.size());
  Require(MseSetConfidentiality(card, key));
  Require(PsoEncipherLong(card, block, result));
  return result;
}

RsaKey::RsaKey(uint8_t number, const ObjectRecord& record)
    : reference(KeyPairReference(number)),
      modulusSize(Required(record.Ulong(CKA_MODULUS_BITS)) / 8) {
  // 2048 bits give 256 bytes; the limit of 512 bytes is a 4096-bit modulus.
  Require(modulusSize <= kMaxModulusSize);
}

RsaKey OpenRsaKey(Token& token, const ObjectHandle& handle, const ObjectFile& file,
                  CK_ATTRIBUTE_TYPE usage) {
  Require(FileOf(handle) == file.id, CKR_KEY_HANDLE_INVALID);
  CheckKeyAccess(token, handle);
  token.BeginProtectedCall();
  const ObjectRecord record = ReadKeyRecord(token.card, handle);
  // A record without CKA_MODULUS_BITS fails here already, before the usage check.
  const RsaKey key(handle.recordNumber, record);
  CheckKeyUse(record, usage, CKK_RSA);
  return key;
}

}  // namespace tolven
