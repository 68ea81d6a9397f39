/*
 * Picks the card key that signs and turns the card's raw results into signatures for requests and
 * signed data. A caller checks access, selects the key pair's file and reads the private key's
 * record, then calls the signing function for that kind of key. For RSA and ECDSA the host hashes
 * the message and the card only applies the key. For GOST the digest comes from a step that
 * involves the card's reader.
 */
#include "pki/signing_key.h"

#include "base/tlv.h"
#include "crypto/digest.h"
#include "crypto/key_use.h"
#include "crypto/pkcs1.h"
#include "objects/key_dates.h"

namespace tolven {
namespace {

constexpr size_t kEcdsaLengthMargin = 100;

// The PKCS#1 DigestInfo: a sequence of the algorithm, with its NULL parameters, and the hash.
SecureBytes EncodeDigestInfo(const EVP_MD* digest, ByteView message) {
  const Bytes oid = EncodeDer(i2d_ASN1_OBJECT, OBJ_nid2obj(EVP_MD_get_type(digest)));
  return Tlv(kTagSequence, Tlv(kTagSequence, oid, kDerNull),
             Tlv(kTagOctetString, RunEvpDigest(digest, message)));
}

// The card returns r and s side by side at a fixed size, but DER integers vary. A 32-byte r that
// starts with 0x80 gains a zero in front and takes 33 bytes, while one that starts with a zero
// byte may take 31.
SecureBytes EncodeEcdsaSignature(ByteView signature) {
  return Tlv(kTagSequence, DerUnsigned(signature.first(kScalarSize)),
             DerUnsigned(signature.last(kScalarSize)));
}

}  // namespace

bool IsKeyGiven(const ObjectHandle* handle) {
  // Only the record number and the first byte of the file identifier are looked at.
  return handle != nullptr && (handle->recordNumber != 0 || handle->fileId[0] != 0);
}

KeyKind SelectKeyPairFile(CardChannel& card, FileId file) {
  Require(SelectFileById(card, file));
  const KeyKind kind = SelectedKeyKind(card);
  Require(kind.IsRsa() || IsOneOf(kind.algorithm, {kKeyAlgGost256, kKeyAlgEcP256}));
  return kind;
}

void CheckSigningKeyAccess(Token& token) { CheckKeyAccess(token, /*privateOperation=*/true); }

ObjectRecord ReadSigningKey(Token& token, const ObjectHandle& privateKey) {
  // The card signs with the private half of the pair, whichever half the host named.
  return ReadKeyRecord(token.card, MakeHandle(kPrivateKeyFile, privateKey.recordNumber));
}

GostKeyTraits UsableGostKey(const ObjectRecord& record) {
  CheckKeyUsagePeriod(record);
  // A record without these attributes reads as empty values, which match no curve and no hash, so
  // both traits come out false.
  const GostCurve* curve = FindCurveByOid(record.Find(CKA_GOSTR3410_PARAMS).value_or(ByteView()));
  return {curve != nullptr && curve->exchange,
          Equal(record.Find(CKA_GOSTR3411_PARAMS).value_or(ByteView()), kStreebog256Oid)};
}

SecureBytes SignRsaDigestInfoOnCard(CardChannel& card, KeyReference key, size_t modulusSize,
                                    const EVP_MD* digest, ByteView message, Reported reported) {
  // Only a failure to build the block becomes CKR_FUNCTION_FAILED; the card operation below keeps
  // its own errors.
  const SecureBytes block = FailingWith(CKR_FUNCTION_FAILED, [&] {
    return MakeSignatureBlock(EncodeDigestInfo(digest, message), modulusSize);
  });
  return RsaPrivateOperation(card, key, block, reported);
}

SecureBytes SignSha256OnCard(CardChannel& card, KeyReference key, ByteView message,
                             Reported reported) {
  return EncodeEcdsaSignature(
      SignEcdsaHashOnCard(card, key, RunEvpDigest(EVP_sha256(), message), reported));
}

SecureBytes SignGostOnCard(CardChannel& card, KeyReference key, GostStandard standard,
                           ByteView message, Reported reported) {
  return Join(
      SignGostHashOnCard(card, key, DigestGostConfirmed(card, standard, message), reported));
}

void DeliverSigned(OutputBuffer& out, KeyKind kind, ByteView der) {
  out.DeliverOrAskForMore(der, kind.algorithm == kKeyAlgEcP256 ? kEcdsaLengthMargin : 0);
}

}  // namespace tolven
