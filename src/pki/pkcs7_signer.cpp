/*
 * Makes PKCS#7 signed data in which OpenSSL builds the structure and the card supplies the
 * signature value. Sign picks a path by the key's kind, and each path fills a Draft, sets the
 * card's signature in it and encodes the result. RSA and ECDSA sign the content directly, without
 * signed attributes. GOST signs a set of attributes that contains the content's digest, and can
 * add a time stamp afterwards.
 */
#include "pki/pkcs7_signer.h"

#include <openssl/err.h>
#include <openssl/ess.h>

#include "crypto/digest.h"
#include "pki/time_stamp.h"

namespace tolven {
namespace {

// Leaves a record of the module's own on top of the library's, for a host that reads the queue.
[[noreturn]] void FailWithErrorRecord(const char* source, int library, int reason) {
  ERR_new();
  ERR_set_debug(source, 0, nullptr);
  ERR_set_error(library, reason, nullptr);
  Fail();
}

// Signed data with one signer, complete but for the signature value and the signer's attributes.
struct Draft {
  Draft(const Pkcs7Signer& signer, const EVP_MD* digest, ByteView content);

  void SetSignature(ByteView signature) const { SetStringBytes(*info->enc_digest, signature); }
  Bytes Encode() const { return EncodeDer(i2d_PKCS7, message.get()); }

  Pkcs7Ptr message = Created<PKCS7_free>(PKCS7_new());
  // Points into message, which owns it, so it must not be freed or outlive message.
  PKCS7_SIGNER_INFO* info = nullptr;
};

EVP_PKEY& PublicKeyOf(const Pkcs7Signer& signer) {
  return Required(X509_get0_pubkey(signer.certificate.get()), CKR_DATA_INVALID);
}

Draft::Draft(const Pkcs7Signer& signer, const EVP_MD* digest, ByteView content) {
  PKCS7* const pkcs7 = message.get();
  Require(PKCS7_set_type(pkcs7, NID_pkcs7_signed) == 1);
  Require(PKCS7_content_new(pkcs7, NID_pkcs7_data) == 1);
  // Detaching comes after PKCS7_content_new because it drops the data string made there. The
  // message then lacks the content, but the signature still covers it.
  if (signer.detached) {
    Require(PKCS7_set_detached(pkcs7, 1) == 1);
  } else {
    SetStringBytes(*pkcs7->d.sign->contents->d.data, content);
  }

  // OpenSSL wants a key here only to name the algorithm, so the public one will do.
  X509* const certificate = signer.certificate.get();
  info = PKCS7_add_signature(pkcs7, certificate, &PublicKeyOf(signer), digest);
  if (info == nullptr) {
    FailWithErrorRecord("mod-openssl", ERR_LIB_PKCS7, PKCS7_R_PKCS7_ADD_SIGNATURE_ERROR);
  }
  Require(PKCS7_add_certificate(pkcs7, certificate) == 1);
  for (X509* further : signer.furtherCertificates.Items()) {
    Require(PKCS7_add_certificate(pkcs7, further) == 1);
  }
}

Bytes SignPkcs7Rsa(CardChannel& card, const Pkcs7Signer& signer, ByteView content) {
  const Draft draft(signer, EVP_sha256(), content);
  // Taken from the certificate's key and counted in bytes: 2048 bits give 256.
  const auto modulusSize = static_cast<size_t>(EVP_PKEY_get_size(&PublicKeyOf(signer)));
  draft.SetSignature(SignRsaDigestInfoOnCard(card, signer.key, modulusSize, EVP_sha256(), content,
                                             {kSecurityStatus}));
  return draft.Encode();
}

Bytes SignPkcs7Ecdsa(CardChannel& card, const Pkcs7Signer& signer, ByteView content) {
  const Draft draft(signer, EVP_sha256(), content);
  draft.SetSignature(SignSha256OnCard(card, signer.key, content, {kSecurityStatus}));
  return draft.Encode();
}

// Ties the signature to one certificate by its hash, issuer and serial number, so that another
// certificate for the same key cannot take its place unnoticed. It is a signed attribute and has
// to be added before the card signs.
void AddSigningCertificateAttribute(PKCS7_SIGNER_INFO& info, const X509& certificate,
                                    const EVP_MD* digest) {
  const Owned<ESS_SIGNING_CERT_V2, ESS_SIGNING_CERT_V2_free> reference(
      OSSL_ESS_signing_cert_v2_new_init(digest, &certificate, nullptr, /*set_issuer_serial=*/1));
  if (!reference) FailWithErrorRecord("mod-pkcs7sign", ERR_LIB_TS, ERR_R_MALLOC_FAILURE);
  AddSequenceAttribute(PKCS7_add_signed_attribute, info, NID_id_smime_aa_signingCertificateV2,
                       EncodeDer(i2d_ESS_SIGNING_CERT_V2, reference.get()));
}

// As a SET OF, which also puts the signer's own list into the order of DER.
int EncodeSignedAttributes(PKCS7_SIGNER_INFO* info, uint8_t** der) {
  // The signature covers these bytes under a SET tag, while the message holds the same attributes
  // under a context tag. Content and order must agree in both, or the signature does not verify.
  return ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(info->auth_attr), der,
                       ASN1_ITEM_rptr(PKCS7_ATTR_SIGN));
}

// The card signs the encoded attributes, and the content counts through its digest among them.
// Each signed attribute must therefore be in place before SetSignature; one added later would
// invalidate the signature.
Bytes SignPkcs7Gost(CardChannel& card, const Pkcs7Signer& signer, ByteView content) {
  const bool is2001 = EVP_PKEY_get_base_id(&PublicKeyOf(signer)) == NID_id_GostR3410_2001;
  const GostStandard standard = is2001 ? GostStandard::k2001 : GostStandard::k2012;
  const EVP_MD* digest =
      &Required(EVP_get_digestbynid(is2001 ? NID_id_GostR3411_94 : NID_id_GostR3411_2012_256));
  const Digest256 hash = DigestGostConfirmed(card, standard, content);

  const Draft draft(signer, digest, content);
  // Null picks OpenSSL's defaults in this call and the next: plain data as the content type, and
  // the current time.
  Require(PKCS7_add_attrib_content_type(draft.info, nullptr) == 1);
  Require(PKCS7_add0_attrib_signing_time(draft.info, nullptr) == 1);
  Require(PKCS7_add1_attrib_digest(draft.info, hash.data(), IntSize(hash.size())) == 1);
  AddSigningCertificateAttribute(*draft.info, *signer.certificate, digest);
  draft.SetSignature(SignGostOnCard(card, signer.key, standard,
                                    EncodeDer(EncodeSignedAttributes, draft.info),
                                    {kSecurityStatus}));
  // A signature time stamp vouches for a finished signature value, so this has to follow
  // SetSignature.
  if (signer.timeStampUrl != nullptr) AddTimeStamp(*draft.info, digest, signer.timeStampUrl);
  return draft.Encode();
}

}  // namespace

Bytes Pkcs7Signer::Sign(CardChannel& card, ByteView content) const {
  if (kind.IsRsa()) return SignPkcs7Rsa(card, *this, content);
  return kind.algorithm == kKeyAlgEcP256 ? SignPkcs7Ecdsa(card, *this, content)
                                         : SignPkcs7Gost(card, *this, content);
}

}  // namespace tolven
