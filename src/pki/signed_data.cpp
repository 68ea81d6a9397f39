/*
 * Decodes PKCS#7 messages, finds their signers and checks their signatures, leaving the question
 * of trust to the caller. Decoding does not settle the type, so IsSignedData has to be asked
 * before the signed body is touched; SignaturesHold does that itself, FindSigners does not.
 */
#include "pki/signed_data.h"

namespace tolven {
namespace {

// PKCS7_get0_signers hands over the list but not the certificates in it, so only the list is
// freed.
void FreeBorrowedList(STACK_OF(X509) * list) { sk_X509_free(list); }

// Asked first, because PKCS7_verify loses track of the content's BIO when it can set up no digest.
bool NamesKnownDigests(const PKCS7& message) {
  const STACK_OF(X509_ALGOR)* digests = message.d.sign->md_algs;
  for (int i = 0; i < sk_X509_ALGOR_num(digests); ++i) {
    if (EVP_get_digestbyobj(sk_X509_ALGOR_value(digests, i)->algorithm) == nullptr) return false;
  }
  // A message that names no digest at all is turned down too.
  return sk_X509_ALGOR_num(digests) > 0;
}

}  // namespace

Pkcs7Ptr DecodePkcs7(ByteView der) {
  Pkcs7Ptr message = DecodeDer<Pkcs7Ptr>(d2i_PKCS7, der);
  Require(message != nullptr, CKR_DATA_INVALID);
  return message;
}

bool IsSignedData(const PKCS7& message) {
  return PKCS7_type_is_signed(&message) && message.d.sign != nullptr;
}

CertificateList FindSigners(PKCS7& message, const CertificateList& candidates) {
  CertificateList signers;
  signers.AddAll(
      Created<FreeBorrowedList>(PKCS7_get0_signers(&message, candidates.get(), 0)).get());
  return signers;
}

bool SignaturesHold(PKCS7& message, ByteView content, const CertificateList& candidates) {
  if (!IsSignedData(message) || !NamesKnownDigests(message)) return false;
  Owned<BIO, BIO_free> source;
  if (!content.empty()) {
    source = Created<BIO_free>(BIO_new_mem_buf(content.data(), IntSize(content.size())));
  }
  // PKCS7_NOVERIFY skips the certificate chains, which is why no store is given.
  return PKCS7_verify(&message, candidates.get(), nullptr, source.get(), nullptr, PKCS7_NOVERIFY) ==
         1;
}

void AddSequenceAttribute(AttributeAdder add, PKCS7_SIGNER_INFO& signer, int nid, ByteView der) {
  auto value = Created<ASN1_STRING_free>(ASN1_STRING_new());
  SetStringBytes(*value, der);
  Require(add(&signer, nid, V_ASN1_SEQUENCE, value.get()) == 1);
  // The attribute owns the value once it is added. Until then a failure still frees it here.
  std::ignore = value.release();
}

}  // namespace tolven
