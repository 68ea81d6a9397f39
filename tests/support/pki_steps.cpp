/*
 * Puts keys, requests and certificates on a simulated host, then signs and verifies through the
 * library's entry table. MakeSigner runs the whole preparation in order: a key pair, a request for
 * its public key, the issuer's certificate for that request, and the certificate stored beside the
 * keys. The signing and verifying functions turn vectors into the pointers and counts that the
 * table expects. Those pointers lead into locals and temporaries, which live just until the call
 * returns.
 */
#include "support/pki_steps.h"

#include <openssl/core_names.h>
#include <openssl/rsa.h>

#include "support/test_token.h"

namespace tolven::test {
namespace {

// The card generates no keys of this size.
sim::KeyPair ImportRsa2048(sim::Host& host, const Template& attributes) {
  const auto key = Own(EVP_RSA_gen(2048), EVP_PKEY_free);
  const auto part = [&](const char* name, int size) {
    BIGNUM* number = nullptr;
    // A null number makes OpenSSL allocate the result, which the Own below frees once the bytes
    // are copied out.
    Must(EVP_PKEY_get_bn_param(key.get(), name, &number));
    Bytes bytes(static_cast<size_t>(size));
    // Pads with zeros on the left up to the fixed size. A private exponent that happens to need
    // only 255 bytes still fills 256, with a leading zero.
    BN_bn2binpad(Own(number, BN_free).get(), bytes.data(), size);
    return bytes;
  };
  // Both halves carry the modulus and the public exponent. The bytes 1, 0, 1 are 65537, the
  // exponent that EVP_RSA_gen uses.
  const Template both = attributes.With({{CKA_KEY_TYPE, CKK_RSA},
                                         {CKA_MODULUS, part(OSSL_PKEY_PARAM_RSA_N, 256)},
                                         {CKA_PUBLIC_EXPONENT, Bytes{1, 0, 1}}});
  const Template secret = {{CKA_CLASS, CKO_PRIVATE_KEY},
                           {CKA_PRIVATE_EXPONENT, part(OSSL_PKEY_PARAM_RSA_D, 256)},
                           {CKA_PRIME_1, part(OSSL_PKEY_PARAM_RSA_FACTOR1, 128)},
                           {CKA_PRIME_2, part(OSSL_PKEY_PARAM_RSA_FACTOR2, 128)},
                           {CKA_EXPONENT_1, part(OSSL_PKEY_PARAM_RSA_EXPONENT1, 128)},
                           {CKA_EXPONENT_2, part(OSSL_PKEY_PARAM_RSA_EXPONENT2, 128)},
                           {CKA_COEFFICIENT, part(OSSL_PKEY_PARAM_RSA_COEFFICIENT1, 128)}};
  return {*host.CreateObject(both.With({{CKA_CLASS, CKO_PUBLIC_KEY}})),
          *host.CreateObject(both.With(secret))};
}

// Ends each string with its own null character: CN and Signer become "CN\0Signer\0", and the
// terminator of c_str() adds one more null at the end. An empty list gives an empty block.
std::string Block(const std::vector<std::string>& strings) {
  std::string block;
  for (const std::string& text : strings) block += text + '\0';
  return block;
}

std::vector<HandleEntry> Entries(const std::vector<ObjectHandle>& handles) {
  std::vector<HandleEntry> entries;
  for (const ObjectHandle& handle : handles) entries.push_back({handle, {}});
  return entries;
}

// Parallel arrays, where the same index means the same list. They borrow the bytes, so the vector
// passed in must outlive this object and stay unchanged.
struct CrlArrays {
  explicit CrlArrays(const std::vector<Bytes>& crls) {
    for (const Bytes& crl : crls) {
      pointers.push_back(crl.data());
      lengths.push_back(Length(crl));
    }
  }

  std::vector<const uint8_t*> pointers;
  std::vector<uint32_t> lengths;
};

}  // namespace

sim::KeyPair MakeKeyPair(sim::Host& host, KeyType type, const Template& attributes) {
  const Template both = attributes.With({{CKA_TOKEN, true}});
  // The parameters of the mechanism go to the public template alone, as PKCS#11 has it for key
  // pair generation. The private template gets just the shared attributes.
  const auto generate = [&](CK_MECHANISM_TYPE mechanism, const Template& parameters) {
    return *host.GenerateKeyPair(mechanism, both.With(parameters), both);
  };
  switch (type) {
    case KeyType::kRsa1024:
      return generate(CKM_RSA_PKCS_KEY_PAIR_GEN, {{CKA_MODULUS_BITS, CK_ULONG{1024}}});
    case KeyType::kRsa2048:
      return ImportRsa2048(host, both);
    case KeyType::kP256:
      return generate(CKM_EC_KEY_PAIR_GEN,
                      {{CKA_EC_PARAMS, Bytes{6, 8, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 3, 1, 7}}});
    case KeyType::kGost2001:
      return generate(CKM_GOSTR3410_KEY_PAIR_GEN,
                      {{CKA_GOSTR3411_PARAMS, Bytes{6, 7, 0x2A, 0x85, 3, 2, 2, 0x1E, 1}}});
    // Reached by kGost2012, which names no parameters of its own and leaves their choice to the
    // library.
    default:
      return generate(CKM_GOSTR3410_KEY_PAIR_GEN, {});
  }
}

CK_RV RequestInto(sim::Host& host, const ObjectHandle& publicKey, const RequestTexts& texts,
                  const ObjectHandle* privateKey, uint8_t* output, uint32_t* length) {
  // The counts are of entries, not strings. A subject of CN and Signer has two strings and counts
  // as one entry; an extension takes three strings with criticality and two without. Absent
  // extensions give a null pointer and a count of 0, while a list that is present but empty gives
  // a pointer to an empty block with the same count.
  const auto extensions = texts.extensions.value_or(std::vector<std::string>());
  return host.Call(&EntryTable::createCertificateRequest, &publicKey, privateKey,
                   Block(texts.subject).c_str(), Length(texts.subject) / 2, output, length,
                   Block(texts.attributes).c_str(), Length(texts.attributes) / 2,
                   texts.extensions ? Block(extensions).c_str() : nullptr,
                   Length(extensions) / (texts.withCriticality ? 3 : 2), !texts.withCriticality);
}

sim::Result<Bytes> Request(sim::Host& host, const ObjectHandle& publicKey,
                           const RequestTexts& texts, const ObjectHandle* privateKey) {
  return sim::TwoCalls([&](uint8_t* output, uint32_t* length) {
    return RequestInto(host, publicKey, texts, privateKey, output, length);
  });
}

ObjectHandle StoreCertificate(sim::Host& host, const Bytes& der, const Template& attributes) {
  return *host.CreateObject(attributes.With({{CKA_CLASS, CKO_CERTIFICATE},
                                             {CKA_CERTIFICATE_TYPE, CKC_X_509},
                                             {CKA_TOKEN, true},
                                             {CKA_VALUE, der}}));
}

ObjectHandle TrustCertificate(sim::Host& host, const Bytes& der) {
  // PKCS#11 lets only the security officer set CKA_TRUSTED to true, and one login must end before
  // the other kind can begin. Both PINs must still be the ones the test token starts with.
  host.Logout();
  host.Login(kUserTypeSecurityOfficer, kSoPin);
  const ObjectHandle handle = StoreCertificate(host, der, {{CKA_TRUSTED, true}});
  host.Logout();
  host.Login(kUserTypeUser, kUserPin);
  return handle;
}

Signer MakeSigner(sim::Host& host, KeyType type, const Authority& issuer, const Terms& terms,
                  std::string_view id) {
  // The same CKA_ID goes to both keys and to the certificate, which is how PKCS#11 ties them
  // together. An empty id leaves all three without the attribute.
  const Template link = id.empty() ? Template() : Template{{CKA_ID, id}};
  const sim::KeyPair keys = MakeKeyPair(host, type, link);
  const Bytes der = issuer.Issue(*Request(host, keys.publicKey), terms);
  return {keys, der, StoreCertificate(host, der, link)};
}

CK_RV SignInto(sim::Host& host, const ObjectHandle& certificate, const Bytes& data,
               const SignOptions& options, uint8_t* output, uint32_t* length) {
  // The attribute for the time stamp holds the address of this variable, not of the text, so the
  // variable has to stay in scope until the call is over. The stream attribute holds the record's
  // own address. Both have a length of 0.
  const char* url = options.timeStampUrl.c_str();
  std::vector<CK_ATTRIBUTE> attributes;
  if (*url != 0) attributes.push_back({CKA_VENDOR_TSA_URL, &url, 0});
  if (options.stream) attributes.push_back({CKA_VENDOR_STREAM_CALLBACKS, options.stream, 0});
  // Holds the arguments that the two signing slots share, so that they cannot drift apart. The
  // slot with options takes the attributes and their number after these.
  const auto call = [&](auto slot, auto... rest) {
    return host.Call(slot, data.data(), Length(data), &certificate, output, length,
                     options.privateKey, Entries(options.further).data(), Length(options.further),
                     options.flags, rest...);
  };
  // The plain slot is used whenever no option needs an attribute, so tests reach both slots
  // through the same function.
  return attributes.empty()
             ? call(&EntryTable::signPkcs7)
             : call(&EntryTable::signPkcs7WithOptions, attributes.data(), Length(attributes));
}

sim::Result<Bytes> SignPkcs7(sim::Host& host, const ObjectHandle& certificate, const Bytes& data,
                             const SignOptions& options) {
  // Leaves 16384 bytes for everything but the content, and adds the content's size unless the
  // signature is detached: 1000 bytes signed with their content get 17384. The length goes in as
  // the room available and comes back as the size used. After a failure the output is empty.
  Bytes output(0x4000 + (options.flags & kPkcs7Detached ? 0 : data.size()));
  uint32_t length = Length(output);
  const CK_RV rv = SignInto(host, certificate, data, options, output.data(), &length);
  output.resize(rv == CKR_OK ? length : 0);
  return {rv, output};
}

CK_RV VerifySignature(sim::Host& host, const Bytes& signature, const Bytes& content) {
  // Null stands in the first three places, so this check takes nothing from the host but its
  // table.
  return host.slots.verifyPkcs7Signature(nullptr, nullptr, nullptr, signature.data(),
                                         Length(signature), content.data(), Length(content));
}

CK_RV VerifyWithCrls(sim::Host& host, const Bytes& signature, const Bytes& content,
                     const std::optional<std::vector<Bytes>>& crls) {
  // An absent optional and an empty vector both give zero lists and differ only in the last
  // argument, !crls. It is true for the absent one, which skips revocation, and false for the
  // empty one.
  const std::vector<Bytes> lists = crls.value_or(std::vector<Bytes>());
  const CrlArrays arrays(lists);
  return host.slots.verifyPkcs7WithCrls(
      &host.context, &host.session, signature.data(), Length(signature), content.data(),
      Length(content), arrays.pointers.data(), arrays.lengths.data(), Length(lists), !crls);
}

CK_RV VerifyWithOcsp(sim::Host& host, const Bytes& signature, const Bytes& content) {
  return host.slots.verifyPkcs7WithOcsp(&host.context, &host.session, signature.data(),
                                        Length(signature), content.data(), Length(content));
}

CK_RV VerifyChain(sim::Host& host, const ObjectHandle& certificate,
                  const std::vector<ObjectHandle>& trusted,
                  const std::vector<ObjectHandle>& intermediates, const std::vector<Bytes>& crls) {
  const CrlArrays arrays(crls);
  return host.Call(&EntryTable::verifyCertificateChain, &certificate, Entries(trusted).data(),
                   Length(trusted), Entries(intermediates).data(), Length(intermediates),
                   arrays.pointers.data(), arrays.lengths.data(), Length(crls));
}

}  // namespace tolven::test
