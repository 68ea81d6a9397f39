/*
 * Checks PKCS#7 signatures with OpenSSL on the host, through three entry points. The plain one
 * uses neither the card nor any chain: it decodes the message and tests its signatures. The other
 * two build a verifier from the card's certificates, set its revocation rules and hand it to a
 * shared last step. That step takes the signers' chains first, then the signatures, then the time
 * stamps, and the first failure ends the call with its own code.
 */
#include "pki/pkcs7_verification.h"

#include "base/host_arguments.h"
#include "pki/time_stamp.h"
#include "token/token_files.h"

namespace tolven {
namespace {

// The callers read the certificates and CRLs in the signed body without asking for it again, so
// another type of message has to fail here.
Pkcs7Ptr SignedDataArgument(const uint8_t* signature, uint32_t length) {
  Pkcs7Ptr message = DecodePkcs7(NonEmptyArgument(signature, length));
  Require(IsSignedData(*message), CKR_DATA_INVALID);
  return message;
}

// Only the card's trusted certificates are anchors; its others and the message's may fill a chain.
ChainVerifier MakeVerifier(CardContext* context, const SessionRecord* session,
                           const PKCS7& message) {
  Token token(context, session);
  token.BeginProtectedCall();
  token.profile = ReadTokenProfile(token.card);

  const std::vector<SecureBytes> cardCertificates = ReadCardCertificates(token, kCertificates);
  // The DF must be current before the trusted certificates are read. A failed selection ends the
  // call.
  Require(SelectApplicationDf(token.card));
  CertificateList untrusted;
  untrusted.AddAll(message.d.sign->cert);
  untrusted.AddAll(CertificateList(cardCertificates).get());
  return {CertificateList(ReadCardCertificates(token, kTrustedCertificates)), std::move(untrusted)};
}

void VerifyWithChains(PKCS7& message, const CertificateList& signers, ByteView content,
                      const ChainVerifier& verifier) {
  for (X509* signer : signers.Items()) {
    const CK_RV fault = verifier.FindFault(*signer);
    // The OpenSSL fault goes into the low bits of the code: an expired certificate, fault 10,
    // gives CKR_VENDOR_CHAIN_INVALID | 10.
    Require(fault == X509_V_OK, CKR_VENDOR_CHAIN_INVALID | fault);
  }
  Require(SignaturesHold(message, content), CKR_SIGNATURE_INVALID);
  VerifyTimeStampTokens(message, verifier);
}

}  // namespace

void VerifyPkcs7Signature(CardContext*, const SessionRecord*, const ByteVector*,
                          const uint8_t* signature, uint32_t signatureLength,
                          const uint8_t* content, uint32_t contentLength) {
  const Pkcs7Ptr message = DecodePkcs7(NonEmptyArgument(signature, signatureLength));
  // A message of another type is reported here as a bad signature, not as CKR_DATA_INVALID.
  Require(SignaturesHold(*message, OptionalSpan(content, contentLength)), CKR_SIGNATURE_INVALID);
}

void VerifyPkcs7WithCrls(CardContext* context, const SessionRecord* session,
                         const uint8_t* signature, uint32_t signatureLength, const uint8_t* content,
                         uint32_t contentLength, const uint8_t* const* crls,
                         const uint32_t* crlLengths, uint32_t crlCount, uint8_t skipRevocation) {
  const Pkcs7Ptr message = SignedDataArgument(signature, signatureLength);
  ChainVerifier verifier = MakeVerifier(context, session, *message);
  const CertificateList signers = FindSigners(*message, verifier.untrusted());
  if (skipRevocation == 0) {
    // Must come before VerifyWithChains, which takes the verifier as const and can no longer
    // change its rules.
    verifier.RequireCrls(HostCrls(crls, crlLengths, crlCount), message->d.sign->crl);
  }
  VerifyWithChains(*message, signers, OptionalSpan(content, contentLength), verifier);
}

void VerifyPkcs7WithOcsp(CardContext* context, const SessionRecord* session,
                         const uint8_t* signature, uint32_t signatureLength, const uint8_t* content,
                         uint32_t contentLength) {
  const Pkcs7Ptr message = SignedDataArgument(signature, signatureLength);
  ChainVerifier verifier = MakeVerifier(context, session, *message);
  verifier.RequireOcsp();
  VerifyWithChains(*message, FindSigners(*message, verifier.untrusted()),
                   OptionalSpan(content, contentLength), verifier);
}

}  // namespace tolven
