#include "objects/key_import.h"

#include "card/reference_commands.h"
#include "card/second_applet.h"
#include "objects/key_pair_files.h"

namespace tolven {
namespace {

ByteView SizedValue(const AttributeList& attributes, CK_ATTRIBUTE_TYPE type,
                    std::initializer_list<size_t> sizes) {
  const ByteView value = attributes.RequiredValue(type);
  Require(IsOneOf(value.size(), sizes), CKR_ATTRIBUTE_VALUE_INVALID);
  return value;
}

bool SelectKeyFile(CardChannel& card, KeyPlace place) {
  return Found(SelectFileById(card, kPrivateKeys.ValueFile(place.number)));
}

void Load(CardChannel& card, KeyPlace place, KeyComponent component, ByteView value) {
  Require(LoadKeyComponent(card, KeyPairReference(place.number), component, value));
}

void LoadPublicKey(CardChannel& card, KeyPlace place, KeyKind kind, ByteView value) {
  if (!SelectKeyFile(card, place)) CreateKeyFile(card, place.number, kind);
  Load(card, place, KeyComponent::kPublic, value);
}

void ImportRsaPublicKey(CardChannel& card, KeyPlace place, const AttributeList& attributes) {
  if (place.paired) return;  // the private key has brought its modulus
  const ByteView modulus = SizedValue(attributes, CKA_MODULUS, {kRsa1024Size, kRsa2048Size});
  attributes.RequiredValue(CKA_PUBLIC_EXPONENT);
  LoadPublicKey(card, place, RsaKeyKind(modulus.size(), attributes), modulus);
}

void ImportGostPublicKey(CardChannel& card, KeyPlace place, const AttributeList& attributes) {
  const ByteView point = SizedValue(attributes, CKA_VALUE, {kPointSize});
  LoadPublicKey(card, place, GostKeyKind(attributes), ReverseBytes32(point));
}

void ImportEcPublicKey(CardChannel& card, KeyPlace place, const AttributeList& attributes) {
  const ByteView point = SizedValue(attributes, CKA_EC_POINT, {sizeof kEcPointPrefix + kPointSize});
  Require(Equal(point.first(sizeof kEcPointPrefix), kEcPointPrefix), CKR_ATTRIBUTE_VALUE_INVALID);
  LoadPublicKey(card, place, EcKeyKind(attributes), point.last(kPointSize));
}

RsaCrtParts CrtParts(const AttributeList& attributes) {
  const RsaCrtParts parts = {
      attributes.RequiredValue(CKA_PRIME_1), attributes.RequiredValue(CKA_PRIME_2),
      attributes.RequiredValue(CKA_EXPONENT_1), attributes.RequiredValue(CKA_EXPONENT_2),
      attributes.RequiredValue(CKA_COEFFICIENT)};
  for (ByteView part : parts) Require(part.size() == kRsaCrtPartSize, CKR_ATTRIBUTE_VALUE_INVALID);
  return parts;
}

void ImportRsaPrivateKey(CardChannel& card, KeyPlace place, const AttributeList& attributes) {
  const ByteView exponent =
      SizedValue(attributes, CKA_PRIVATE_EXPONENT, {kRsa1024Size, kRsa2048Size});
  const bool newFile = !SelectKeyFile(card, place);
  if (newFile) CreateKeyFile(card, place.number, RsaKeyKind(exponent.size(), attributes));

  if (exponent.size() == kRsa1024Size) {
    Load(card, place, KeyComponent::kPrivate, exponent);
  } else {
    Require(LoadRsaCrtKey(card, KeyPairReference(place.number), CrtParts(attributes)));
  }
  // A public key may have outlived its key file, and the modulus went with that.
  if (newFile || !place.paired) {
    const ByteView modulus = attributes.RequiredValue(CKA_MODULUS);
    Require(modulus.size() == exponent.size());
    Load(card, place, KeyComponent::kPublic, modulus);
  }
}

// The kind of the pair's key file, which is made from the template if the public half has not
// made it.
KeyKind EnsureKeyFile(CardChannel& card, KeyPlace place, const AttributeList& attributes,
                      KeyKind (*kindOf)(const AttributeList&)) {
  if (SelectKeyFile(card, place)) return SelectedKeyKind(card);
  const KeyKind kind = kindOf(attributes);
  CreateKeyFile(card, place.number, kind);
  return kind;
}

void ImportGostPrivateKey(Token& token, KeyPlace place, const AttributeList& attributes) {
  CardChannel& card = token.card;
  const SecureBytes value = ReverseBytes32(SizedValue(attributes, CKA_VALUE, {kScalarSize}));
  const KeyKind kind = EnsureKeyFile(card, place, attributes, GostKeyKind);
  Load(card, place, KeyComponent::kPrivate, value);
  if (!attributes.Flag(CKA_DERIVE)) return;

  SecondAppletVisit visit(card);
  Require(visit.HasApplet(), CKR_ATTRIBUTE_VALUE_INVALID);
  ImportPrivateKeyOnSecondApplet(visit, token.session(), KeyPairReference(place.number),
                                 kind.parameter, value);
  Require(SelectApplicationDf(card));
  Require(token.PresentCredential());
}

void ImportEcPrivateKey(CardChannel& card, KeyPlace place, const AttributeList& attributes) {
  const ByteView value = SizedValue(attributes, CKA_VALUE, {kScalarSize});
  EnsureKeyFile(card, place, attributes, EcKeyKind);
  Load(card, place, KeyComponent::kPrivate, value);
}

CK_KEY_TYPE KeyType(const AttributeList& attributes) {
  return Required(attributes.Ulong(CKA_KEY_TYPE), CKR_TEMPLATE_INCOMPLETE);
}

}  // namespace

void ImportPublicKey(CardChannel& card, KeyPlace place, const AttributeList& attributes) {
  switch (KeyType(attributes)) {
    case CKK_RSA:
      return ImportRsaPublicKey(card, place, attributes);
    case CKK_GOSTR3410:
      return ImportGostPublicKey(card, place, attributes);
    case CKK_EC:
      return ImportEcPublicKey(card, place, attributes);
    default:
      Fail(CKR_ATTRIBUTE_VALUE_INVALID);
  }
}

void ImportPrivateKey(Token& token, KeyPlace place, const AttributeList& attributes) {
  switch (KeyType(attributes)) {
    case CKK_RSA:
      return ImportRsaPrivateKey(token.card, place, attributes);
    case CKK_GOSTR3410:
      return ImportGostPrivateKey(token, place, attributes);
    case CKK_EC:
      return ImportEcPrivateKey(token.card, place, attributes);
    default:
      Fail(CKR_ATTRIBUTE_VALUE_INVALID);
  }
}

}  // namespace tolven
