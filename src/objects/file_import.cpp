#include "objects/file_import.h"

#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/x509v3.h>

#include "base/host_arguments.h"
#include "card/reference_commands.h"
#include "objects/certificate.h"
#include "objects/creation.h"
#include "objects/key_parts.h"
#include "objects/record_allocation.h"

namespace tolven {
namespace {

struct Names {
  ByteView label;
  ByteView id;
};

struct Pkcs12Contents {
  KeyPtr key;
  CertificatePtr certificate;
};

Pkcs12Contents OpenPkcs12(ByteView der, ByteView password) {
  const auto file = DecodeDer<Owned<PKCS12, PKCS12_free>>(d2i_PKCS12, der);
  Require(file != nullptr, CKR_DATA_INVALID);

  const SecureBytes terminated = Join(password, uint8_t{0});
  const char* text = password.empty() ? nullptr : reinterpret_cast<const char*>(terminated.data());
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  ERR_clear_error();
  const bool opened = PKCS12_parse(file.get(), text, &key, &certificate, nullptr) == 1;
  Pkcs12Contents contents = {KeyPtr(key), CertificatePtr(certificate)};

  const auto error = ERR_peek_error();
  const bool wrongPassword =
      ERR_GET_LIB(error) == ERR_LIB_PKCS12 && ERR_GET_REASON(error) == PKCS12_R_MAC_VERIFY_FAILURE;
  Require(opened || !wrongPassword, CKR_PIN_INCORRECT);
  Require(opened && contents.key && contents.certificate, CKR_DATA_INVALID);
  return contents;
}

// What the certificate lets its key do. One that does not say lets it encipher and sign.
struct KeyUsage {
  explicit KeyUsage(const X509& certificate) {
    constexpr int kEncipherGroup = KU_KEY_ENCIPHERMENT | KU_DATA_ENCIPHERMENT | KU_KEY_AGREEMENT;
    constexpr int kSignGroup =
        KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION | KU_KEY_CERT_SIGN | KU_CRL_SIGN;
    const Owned<ASN1_BIT_STRING, ASN1_BIT_STRING_free> extension(static_cast<ASN1_BIT_STRING*>(
        X509_get_ext_d2i(&certificate, NID_key_usage, nullptr, nullptr)));
    const ByteView bytes = extension ? StringBytes(*extension) : ByteView();
    const int bits = bytes.empty() ? 0 : bytes.front();

    enciphers = (bits & kEncipherGroup) != 0 || (bits & kSignGroup) == 0;
    signs = (bits & kSignGroup) != 0 || (bits & kEncipherGroup) == 0;
    derives = (bits & KU_KEY_AGREEMENT) != 0;
  }

  bool enciphers;
  bool signs;
  bool derives;
};

// Sixteen random bytes of the card's, written like a UUID.
std::string DrawIdentifier(CardChannel& card) {
  ByteArray<16> random{};
  Require(GetChallenge(card, random));
  std::string id = ToHex(random);
  for (size_t dash : {8u, 13u, 18u, 23u}) id.insert(dash, 1, '-');
  return id;
}

AttributeList ImportedObject(CK_OBJECT_CLASS objectClass, const Names& names) {
  AttributeList attributes;
  attributes.AddUlong(CKA_CLASS, objectClass);
  attributes.AddBool(CKA_TOKEN, true);
  attributes.AddBool(CKA_PRIVATE, objectClass == CKO_PRIVATE_KEY);
  attributes.AddBool(CKA_MODIFIABLE, false);
  attributes.Add(CKA_LABEL, names.label);
  attributes.Add(CKA_ID, names.id);
  return attributes;
}

AttributeList ImportedKey(CK_OBJECT_CLASS objectClass, const Names& names, const KeyParts& parts,
                          KeyUsage usage) {
  const bool isPublic = objectClass == CKO_PUBLIC_KEY;
  AttributeList attributes = ImportedObject(objectClass, names);
  for (const Attribute& part : isPublic ? parts.publicParts : parts.privateParts) {
    attributes.Add(part.type, part.value);
  }
  attributes.AddUlong(CKA_KEY_TYPE, parts.keyType);
  attributes.AddBool(isPublic ? CKA_ENCRYPT : CKA_DECRYPT, usage.enciphers);
  attributes.AddBool(isPublic ? CKA_VERIFY : CKA_SIGN, usage.signs);
  if (parts.keyType == CKK_RSA) {
    attributes.AddBool(isPublic ? CKA_VERIFY_RECOVER : CKA_SIGN_RECOVER, usage.signs);
  }
  if (parts.keyType == CKK_GOSTR3410 && !isPublic) attributes.AddBool(CKA_DERIVE, usage.derives);
  return attributes;
}

// Subject, issuer and serial number are never stored: they are read from the value.
AttributeList ImportedCertificate(const Names& names, ByteView der) {
  AttributeList attributes = ImportedObject(CKO_CERTIFICATE, names);
  attributes.Add(CKA_VALUE, der);
  attributes.AddUlong(CKA_CERTIFICATE_CATEGORY, CK_CERTIFICATE_CATEGORY_TOKEN_USER);
  attributes.AddUlong(CKA_CERTIFICATE_TYPE, CKC_X_509);
  attributes.AddBool(CKA_TRUSTED, false);
  return attributes;
}

}  // namespace

void ImportPkcs12(CardContext* context, const SessionRecord* session, const ByteVector* profile,
                  const uint8_t* file, uint32_t fileLength, const char* password,
                  uint32_t passwordLength, ObjectHandle* certificate, ObjectHandle* publicKey,
                  ObjectHandle* privateKey) {
  Token token(context, &Argument(session), profile);
  token.CheckStanding();
  const Pkcs12Contents contents =
      OpenPkcs12(ArgumentSpan(file, fileLength),
                 OptionalSpan(reinterpret_cast<const uint8_t*>(password), passwordLength));
  const KeyParts parts =
      FailingWith(CKR_DATA_INVALID, [&] { return ExtractKeyParts(*contents.key); });
  const Bytes der = FailingWith(CKR_DATA_INVALID,
                                [&] { return EncodeDer(i2d_X509, contents.certificate.get()); });
  const KeyUsage usage(*contents.certificate);

  const std::string id = DrawIdentifier(token.card);
  const std::string label = id + "(Import)";
  const Names names = {TextBytes(label), TextBytes(id)};
  const AttributeList objects[] = {ImportedKey(CKO_PUBLIC_KEY, names, parts, usage),
                                   ImportedKey(CKO_PRIVATE_KEY, names, parts, usage),
                                   ImportedCertificate(names, der)};
  for (const AttributeList& object : objects) CheckMayMake(token, object);
  TakeBack takeBack(token);
  ObjectHandle* const outputs[] = {publicKey, privateKey, certificate};
  for (size_t i = 0; i < std::size(objects); ++i) {
    MakeObject(token, takeBack, objects[i]).Report(outputs[i], nullptr);
  }
}

void ImportCertificate(CardContext* context, const SessionRecord* session,
                       const ByteVector* profile, const char* label, const uint8_t* id,
                       uint32_t idLength, const uint8_t* der, uint32_t derLength) {
  const ByteView value = NonEmptyArgument(der, derLength);
  Token token(context, session, profile);
  CheckFingerMayWrite(token, kCertificates);
  token.BeginProtectedCall();
  DecodeCertificate(value, CKR_DATA_INVALID);
  const Names names = {TextBytes(label != nullptr ? label : ""), OptionalSpan(id, idLength)};
  MakeObject(token, ImportedCertificate(names, value));
}

}  // namespace tolven
