/*
 * Acts as a small certification authority on OpenSSL: the constructor makes a key and a
 * self-signed certificate, and Issue turns a request into a certificate signed with that key. Both
 * go through Certify, which takes the issuer's name, the key and the next serial number from the
 * object. OpenSSL objects are held in shared pointers with their own release functions, and a
 * failed step throws.
 */
#include "throw_away_ca.h"

#include <openssl/x509v3.h>

#include <stdexcept>

namespace {

constexpr long kYear = 365L * 24 * 60 * 60;

void Check(bool succeeded) {
  if (!succeeded) throw std::runtime_error("the certification authority failed");
}

// Checks for null before taking ownership, so whoever holds the result need not check it again.
template <typename T>
std::shared_ptr<T> Own(T* object, void (*release)(T*)) {
  Check(object != nullptr);
  return {object, release};
}

std::shared_ptr<EVP_PKEY> GenerateKey() {
  const auto context =
      Own(EVP_PKEY_CTX_new_id(NID_id_GostR3410_2012_256, nullptr), EVP_PKEY_CTX_free);
  // Must start as null: that makes the key generation allocate a new key.
  EVP_PKEY* key = nullptr;
  Check(EVP_PKEY_keygen_init(context.get()) > 0 &&
        EVP_PKEY_CTX_ctrl_str(context.get(), "paramset", "A") > 0 &&
        EVP_PKEY_keygen(context.get(), &key) > 0);
  return Own(key, EVP_PKEY_free);
}

auto Extension(const char* name, const char* value) {
  return Own(X509V3_EXT_conf(nullptr, nullptr, name, value), X509_EXTENSION_free);
}

}  // namespace

ThrowAwayCa::ThrowAwayCa() : name_(Own(X509_NAME_new(), X509_NAME_free)), key_(GenerateKey()) {
  const uint8_t commonName[] = "Throw-away CA";
  // The name must be complete before Certify, which copies it into the certificate as issuer and,
  // here, as subject too.
  Check(X509_NAME_add_entry_by_txt(name_.get(), "CN", MBSTRING_UTF8, commonName, -1, -1, 0));
  certificate_ =
      Certify(name_.get(), key_.get(), Extension("basicConstraints", "critical,CA:TRUE").get());
}

std::vector<uint8_t> ThrowAwayCa::Issue(const std::vector<uint8_t>& request) {
  const uint8_t* start = request.data();
  const auto decoded =
      Own(d2i_X509_REQ(nullptr, &start, static_cast<long>(request.size())), X509_REQ_free);
  // Borrowed from the decoded request, so it is not freed here.
  EVP_PKEY* key = X509_REQ_get0_pubkey(decoded.get());
  // The request is signed with the key it asks to certify, which proves that the requester holds
  // the private half.
  Check(X509_REQ_verify(decoded.get(), key) == 1);
  return Certify(X509_REQ_get_subject_name(decoded.get()), key,
                 Extension("keyUsage", "critical,digitalSignature,nonRepudiation").get());
}

std::vector<uint8_t> ThrowAwayCa::Certify(const X509_NAME* subject, EVP_PKEY* key,
                                          X509_EXTENSION* extension) {
  const auto owner = Own(X509_new(), X509_free);
  X509* issued = owner.get();
  // The signature covers all the other fields, so it comes last. Serial numbers count up from 1,
  // which the authority's own certificate takes; the first one issued gets 2.
  Check(X509_set_version(issued, X509_VERSION_3) &&
        ASN1_INTEGER_set(X509_get_serialNumber(issued), ++serialNumber_) &&
        X509_set_issuer_name(issued, name_.get()) && X509_set_subject_name(issued, subject) &&
        X509_gmtime_adj(X509_getm_notBefore(issued), 0) &&
        X509_gmtime_adj(X509_getm_notAfter(issued), kYear) && X509_set_pubkey(issued, key) &&
        X509_add_ext(issued, extension, -1) &&
        X509_sign(issued, key_.get(), EVP_get_digestbynid(NID_id_GostR3411_2012_256)) > 0);

  std::vector<uint8_t> der(static_cast<size_t>(i2d_X509(issued, nullptr)));
  // i2d_X509 moves the pointer past what it writes, so it gets a copy of der's start.
  uint8_t* start = der.data();
  i2d_X509(issued, &start);
  return der;
}
