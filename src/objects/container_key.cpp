/*
 * Finds the parts of a container header by following paths of DER tags, and turns one key block
 * into the attributes of a certificate, public key or private key object. The constructor parses
 * the block once; HandleFlags and Attributes work from what it kept, though a certificate is
 * decoded again for its fields. The certificate and parameter identifiers are views, so the bytes
 * passed in must outlive the ContainerKey.
 */
#include "objects/container_key.h"

#include "base/byte_reader.h"
#include "base/tlv.h"
#include "objects/certificate.h"
#include "tolven/records.h"

namespace tolven {
namespace {

Bytes PublicKeyOfCertificate(ByteView der) {
  const CertificatePtr certificate = DecodeCertificate(der);
  // OpenSSL keeps the number of unused bits apart from the string's data, so no byte is skipped
  // here, unlike in PublicKeyOfBlock.
  return ToBytes(StringBytes(Required(X509_get0_pubkey_bitstr(certificate.get()))));
}

Bytes PublicKeyOfBlock(ByteView keyBlock) {
  ByteReader bits(Required(FindDerPath(keyBlock, {ConstructedTag(0), kTagBitString})));
  bits.Skip(1);  // the number of unused bits
  return ToBytes(bits.Rest());
}

}  // namespace

std::optional<ByteView> FindContainerName(ByteView header) {
  return FindDerPath(header, {kTagSequence, kTagSequence, kTagUtf8String});
}

std::optional<ByteView> FindKeyBlock(ByteView header, uint8_t key) {
  // Key 0 lies under constructed tag 2; any other number selects tag 3.
  return FindDerPath(header, {kTagSequence, kTagSequence, ConstructedTag(key == 0 ? 2 : 3)});
}

std::optional<ByteView> FindKeyCertificate(ByteView keyBlock) {
  return FindDerPath(keyBlock, {ConstructedTag(1), kTagOctetString});
}

// certificate_ must be declared before publicKey_, since HasCertificate reads it to choose the
// source of the public key.
ContainerKey::ContainerKey(ByteView header, ByteView keyBlock)
    : certificate_(FindKeyCertificate(keyBlock).value_or(ByteView())),
      publicKey_(HasCertificate() ? PublicKeyOfCertificate(certificate_)
                                  : PublicKeyOfBlock(keyBlock)) {
  ReadKeyParameters(keyBlock);
  ReadKeyUsage(keyBlock);
  const ByteView name = Required(FindContainerName(header));
  Require(!name.empty());
  // Needs exchange_ from ReadKeyUsage: for a container named abc the label ends in abc_E or abc_S.
  label_ = Join(TextBytes("CPro "), name, TextBytes(exchange_ ? "_E" : "_S"));
}

void ContainerKey::ReadKeyParameters(ByteView keyBlock) {
  ByteView rest = Required(FindDerPath(keyBlock, {kTagSequence, ConstructedTag(0), kTagSequence}));
  // The first identifier found is taken for gostR3410Params_ and the second for gostR3411Params_,
  // with other elements passed over. `rest` runs on across both rounds, and the call fails once no
  // further element can be parsed.
  for (ByteView* oid : {&gostR3410Params_, &gostR3411Params_}) {
    while (oid->empty()) {
      const TlvElement element = Required(ParseTlv(rest));
      if (element.tag == kTagObjectIdentifier) *oid = element.whole;
      rest = rest.subspan(element.whole.size());
    }
  }
}

void ContainerKey::ReadKeyUsage(ByteView keyBlock) {
  constexpr unsigned kExchange = 0x20;
  constexpr unsigned kDerive = 0x04;
  ByteReader usage(FindDerPath(keyBlock, {kTagSequence, kTagBitString}).value_or(ByteView()));
  if (!usage.Has(2)) return;
  const unsigned unused = std::min<unsigned>(usage.Byte(), 8);
  // Clears the padding bits: 0x04 still means derive with 2 unused bits, but becomes 0 with 3. The
  // cap at 8 keeps the shift defined and clears the whole byte.
  const unsigned bits = unsigned{usage.Byte()} >> unused << unused;
  exchange_ = (bits & kExchange) != 0;
  derive_ = exchange_ || (bits & kDerive) != 0;
}

uint8_t ContainerKey::HandleFlags() const {
  // Only the length of the encoded identifier is compared, not its content.
  const bool oldDigest = gostR3411Params_.size() != sizeof kStreebog256Oid;
  return static_cast<uint8_t>((oldDigest ? kContainerOldDigest : 0) |
                              (derive_ ? kContainerKeyDerives : 0) |
                              (exchange_ ? kContainerExchangeKey : 0));
}

AttributeList ContainerKey::Attributes(CK_OBJECT_CLASS objectClass) const {
  AttributeList attributes;
  attributes.AddUlong(CKA_CLASS, objectClass);
  attributes.AddBool(CKA_TOKEN, true);
  attributes.AddBool(CKA_PRIVATE, objectClass == CKO_PRIVATE_KEY);
  attributes.AddBool(CKA_MODIFIABLE, false);
  attributes.Add(CKA_LABEL, label_);
  if (objectClass == CKO_CERTIFICATE) {
    AddCertificate(attributes);
  } else {
    AddKey(attributes, objectClass == CKO_PUBLIC_KEY);
  }
  return attributes;
}

void ContainerKey::AddCertificate(AttributeList& attributes) const {
  const CertificateFields fields(*DecodeCertificate(certificate_));
  attributes.AddUlong(CKA_CERTIFICATE_TYPE, CKC_X_509);
  attributes.AddBool(CKA_TRUSTED, false);
  attributes.Add(CKA_SUBJECT, fields.subject);
  // AddKey uses the same label as CKA_ID, which lets a host match the certificate with both keys.
  attributes.Add(CKA_ID, label_);
  attributes.Add(CKA_ISSUER, fields.issuer);
  attributes.Add(CKA_SERIAL_NUMBER, fields.serialNumber);
  attributes.Add(CKA_VALUE, certificate_);
}

void ContainerKey::AddKey(AttributeList& attributes, bool isPublic) const {
  attributes.AddUlong(CKA_KEY_TYPE, CKK_GOSTR3410);
  attributes.Add(CKA_ID, label_);
  attributes.AddBool(CKA_DERIVE, !isPublic && derive_);
  attributes.AddBool(CKA_LOCAL, true);
  attributes.AddBool(isPublic ? CKA_ENCRYPT : CKA_DECRYPT, false);
  attributes.AddBool(isPublic ? CKA_VERIFY : CKA_SIGN, true);
  attributes.AddBool(isPublic ? CKA_WRAP : CKA_UNWRAP, false);
  if (isPublic) attributes.Add(CKA_VALUE, publicKey_);
  attributes.Add(CKA_GOSTR3410_PARAMS, gostR3410Params_);
  attributes.Add(CKA_GOSTR3411_PARAMS, gostR3411Params_);
}

}  // namespace tolven
