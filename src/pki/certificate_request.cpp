/*
 * Builds a PKCS#10 certificate request and has the card sign it with the private key. LocateKeys
 * pairs the public key with its private key and notes the kind, which picks the RSA, EC or GOST
 * builder. The builder reads the public key from the card, turns it into an OpenSSL key and gives
 * BuildRequest a callback that signs on the card. BuildRequest encodes the part to be signed,
 * calls back and puts the signature into the finished request.
 */
#include "pki/certificate_request.h"

#include "base/tlv.h"
#include "card/reference_commands.h"
#include "pki/card_certificates.h"
#include "pki/request_body.h"
#include "pki/signing_key.h"

namespace tolven {
namespace {

constexpr uint8_t kRsaKeyOid[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};
constexpr uint8_t kEcKeyOid[] = {0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01};
constexpr uint8_t kUncompressedPoint = 0x04;
constexpr uint8_t kFallbackExponentCode = 1;

// The parameter type counts as much as the number: V_ASN1_NULL stands for explicit NULL
// parameters, V_ASN1_UNDEF for parameters that are left out.
struct SignatureAlgorithm {
  int nid;
  int parameterType;
};

constexpr SignatureAlgorithm kSha1WithRsa = {NID_sha1WithRSAEncryption, V_ASN1_NULL};
constexpr SignatureAlgorithm kEcdsaWithSha256 = {NID_ecdsa_with_SHA256, V_ASN1_UNDEF};
constexpr SignatureAlgorithm kGost2001 = {NID_id_GostR3411_94_with_GostR3410_2001, V_ASN1_NULL};
constexpr SignatureAlgorithm kGost2012 = {NID_id_tc26_signwithdigest_gost3410_2012_256,
                                          V_ASN1_UNDEF};

struct RequestKeys {
  FileId publicFile;
  ObjectHandle privateKey;
  KeyKind kind;  // as the public key's file has it
  ObjectRecord privateRecord;

  KeyReference reference() const { return KeyPairReference(privateKey.recordNumber); }
};

ObjectHandle FindPrivateKey(CardChannel& card, const ObjectHandle& publicKey) {
  const StoredObject key = {kPublicKeys, publicKey.recordNumber, ReadKeyRecord(card, publicKey)};
  return MakeHandle(kPrivateKeyFile, Required(FindPartner(card, key)));
}

// The kind returned is the public file's and later picks the builder, while the private key does
// the signing. A host that names its own private key could mix algorithms, so both files must have
// the same one.
RequestKeys LocateKeys(Token& token, const ObjectHandle& publicKey, const ObjectHandle* givenKey) {
  CardChannel& card = token.card;
  const FileId publicFile = ValueFileOf(publicKey);
  const ObjectHandle privateKey =
      IsKeyGiven(givenKey) ? *givenKey : FindPrivateKey(card, publicKey);
  const KeyKind privateKind = SelectKeyPairFile(card, ValueFileOf(privateKey));
  const KeyKind publicKind = SelectKeyPairFile(card, publicFile);
  Require(privateKind.algorithm == publicKind.algorithm);
  return {publicFile, privateKey, publicKind, ReadSigningKey(token, privateKey)};
}

// Selects the file anew, because LocateKeys goes on to read the private key after its visit to the
// public file.
Bytes ReadCardKey(CardChannel& card, const RequestKeys& keys) {
  Require(SelectFileById(card, keys.publicFile));
  Bytes cardKey;
  Require(ReadPublicKey(card, cardKey));
  return cardKey;
}

SecureBytes EncodeRsaPublicKeyFromCard(ByteView modulus, uint8_t exponentCode) {
  ByteView exponent = PublicExponent(exponentCode);
  // A parameter for which PublicExponent has nothing does not fail the request; the fallback
  // code's exponent goes in instead.
  if (exponent.empty()) exponent = PublicExponent(kFallbackExponentCode);
  return Tlv(kTagSequence, DerUnsigned(modulus), DerUnsigned(exponent));
}

void SetSignature(X509_REQ& request, SignatureAlgorithm algorithm, ByteView signature) {
  Require(X509_REQ_set1_signature_algo(
              &request, MakeAlgorithm(algorithm.nid, algorithm.parameterType).get()) == 1);
  auto bits = Created<ASN1_BIT_STRING_free>(ASN1_BIT_STRING_new());
  SetStringBytes(*bits, signature);
  // Says that no bit is unused; a signature that ends in zeros would lose them otherwise.
  bits->flags = ASN1_STRING_FLAG_BITS_LEFT;
  // The request takes ownership here, so the release comes last, when no step that could throw is
  // left.
  X509_REQ_set0_signature(&request, bits.release());
}

template <typename Sign>
Bytes BuildRequest(const RequestTexts& texts, const KeyPtr& publicKey, SignatureAlgorithm algorithm,
                   Sign&& sign) {
  const RequestPtr request = BuildCertificateRequestBody(texts, *publicKey);
  // PKCS#10 keeps the signature algorithm outside the signed part, so that part can be encoded and
  // signed before SetSignature fills the algorithm in. The i2d_re form encodes afresh instead of
  // reusing cached bytes, so the signature covers the request's present content.
  SetSignature(*request, algorithm, sign(EncodeDer(i2d_re_X509_REQ_tbs, request.get())));
  return EncodeDer(i2d_X509_REQ, request.get());
}

Bytes BuildRsaCertificateRequest(CardChannel& card, const RequestKeys& keys,
                                 const RequestTexts& texts) {
  const Bytes modulus = ReadCardKey(card, keys);
  Require(modulus.size() <= kRsa2048Size);
  const KeyPtr key = MakePublicKey(Join(kRsaKeyOid, kDerNull),
                                   EncodeRsaPublicKeyFromCard(modulus, keys.kind.parameter));
  return BuildRequest(texts, key, kSha1WithRsa, [&](ByteView info) {
    return SignRsaDigestInfoOnCard(card, keys.reference(), modulus.size(), EVP_sha1(), info);
  });
}

Bytes BuildEcCertificateRequest(CardChannel& card, const RequestKeys& keys,
                                const RequestTexts& texts) {
  const Bytes point = ReadCardKey(card, keys);
  Require(point.size() == kPointSize);
  // The card's file holds the bare point, while the encoded key needs the form byte in front, so
  // its bytes come to kPointSize plus one.
  const KeyPtr key = MakePublicKey(Join(kEcKeyOid, kP256Oid), Join(kUncompressedPoint, point));
  return BuildRequest(texts, key, kEcdsaWithSha256, [&](ByteView info) {
    return SignSha256OnCard(card, keys.reference(), info);
  });
}

Bytes BuildGostCertificateRequest(CardChannel& card, const RequestKeys& keys,
                                  const RequestTexts& texts) {
  const GostKeyTraits traits = UsableGostKey(keys.privateRecord);
  // Either the key or the texts can call for 2012. A key without hashes2012 still gets k2012 and
  // kGost2012 when AsksForGost2012 is true; with both false it is k2001 and kGost2001. One flag
  // feeds the public key, the card's signature and the algorithm named, which could contradict
  // each other otherwise.
  const bool is2012 = traits.hashes2012 || texts.AsksForGost2012();
  const GostStandard standard = is2012 ? GostStandard::k2012 : GostStandard::k2001;
  const Bytes point = ReadCardKey(card, keys);
  const KeyPtr key = MakeGostPublicKeyFromPoint(
      point, Required(FindCurveByCode(keys.kind.parameter, traits.exchange)), standard);
  return BuildRequest(texts, key, is2012 ? kGost2012 : kGost2001, [&](ByteView info) {
    return SignGostOnCard(card, keys.reference(), standard, info);
  });
}

}  // namespace

void CreateCertificateRequest(CardContext* context, const SessionRecord* session, const ByteVector*,
                              const ObjectHandle* publicKey, const ObjectHandle* privateKey,
                              const char* subject, uint32_t subjectCount, uint8_t* output,
                              uint32_t* outputLength, const char* attributes,
                              uint32_t attributeCount, const char* extensions,
                              uint32_t extensionCount, uint8_t withoutCriticality) {
  Require(publicKey != nullptr);
  OutputBuffer out(output, outputLength);
  RequestTexts texts;
  texts.subject = ReadTextBlock(subject, subjectCount);
  if (attributes != nullptr) texts.attributes = ReadTextBlock(attributes, attributeCount);
  if (extensions != nullptr) {
    // The host's flag is turned round: 0 passes true to ReadTextBlock, any other value false.
    texts.extensions = ReadTextBlock(extensions, extensionCount, withoutCriticality == 0);
  }

  Token token(context, session);
  CheckSigningKeyAccess(token);
  token.BeginProtectedCall();
  const RequestKeys keys = LocateKeys(token, *publicKey, privateKey);
  // Whatever is neither RSA nor P-256 goes to the GOST builder, which starts by passing the
  // private key's record to UsableGostKey.
  const auto build = keys.kind.IsRsa()                      ? BuildRsaCertificateRequest
                     : keys.kind.algorithm == kKeyAlgEcP256 ? BuildEcCertificateRequest
                                                            : BuildGostCertificateRequest;
  DeliverSigned(out, keys.kind, build(token.card, keys, texts));
}

}  // namespace tolven
