/*
 * Puts one half of a host's key pair into the pair's key file, which whichever half arrives first
 * creates. Both entry points branch on CKA_KEY_TYPE, check the sizes of the template's values, and
 * let PendingKeyFile select or create the file before the components are loaded. An RSA private
 * key brings its modulus along, so the public half of a paired RSA key has nothing left to load. A
 * GOST private key that may derive goes on to the second applet, which is why its path needs the
 * whole Token.
 */
#include "objects/key_import.h"

#include "base/table.h"
#include "card/reference_commands.h"
#include "card/second_applet.h"
#include "objects/object_layout.h"

namespace tolven {
namespace {

ByteView SizedValue(const AttributeList& attributes, CK_ATTRIBUTE_TYPE type,
                    std::initializer_list<size_t> sizes) {
  const ByteView value = attributes.RequiredValue(type);
  Require(IsOneOf(value.size(), sizes), CKR_ATTRIBUTE_VALUE_INVALID);
  return value;
}

void Load(PendingKeyFile& keyFile, KeyComponent component, ByteView value) {
  Require(LoadKeyComponent(keyFile.card(), KeyPairReference(keyFile.number()), component, value));
}

// An existing file keeps the kind it was made with; `kind` counts only when Select() finds none.
void LoadPublicKey(PendingKeyFile& keyFile, KeyKind kind, ByteView value) {
  if (!keyFile.Select()) keyFile.Create(kind);
  Load(keyFile, KeyComponent::kPublic, value);
}

void ImportRsaPublicKey(PendingKeyFile& keyFile, bool paired, const AttributeList& attributes) {
  if (paired) return;  // the private key has brought its modulus
  const ByteView modulus = SizedValue(attributes, CKA_MODULUS, {kRsa1024Size, kRsa2048Size});
  // The value is not used here, but the line makes it mandatory: RsaKeyKind() alone would take
  // 65537 for a missing exponent.
  attributes.RequiredValue(CKA_PUBLIC_EXPONENT);
  LoadPublicKey(keyFile, RsaKeyKind(modulus.size(), attributes), modulus);
}

void ImportGostPublicKey(PendingKeyFile& keyFile, const AttributeList& attributes) {
  const ByteView point = SizedValue(attributes, CKA_VALUE, {kPointSize});
  LoadPublicKey(keyFile, GostKeyKind(attributes), ReverseBytes32(point));
}

void ImportEcPublicKey(PendingKeyFile& keyFile, const AttributeList& attributes) {
  // 67 bytes in all: the three of the prefix, then X and Y of 32 bytes each. The exact size also
  // keeps first() and last() below within the value, and only the last 64 bytes go to the card.
  const ByteView point = SizedValue(attributes, CKA_EC_POINT, {sizeof kEcPointPrefix + kPointSize});
  Require(Equal(point.first(sizeof kEcPointPrefix), kEcPointPrefix), CKR_ATTRIBUTE_VALUE_INVALID);
  LoadPublicKey(keyFile, EcKeyKind(attributes), point.last(kPointSize));
}

RsaCrtParts CrtParts(const AttributeList& attributes) {
  const RsaCrtParts parts = {
      attributes.RequiredValue(CKA_PRIME_1), attributes.RequiredValue(CKA_PRIME_2),
      attributes.RequiredValue(CKA_EXPONENT_1), attributes.RequiredValue(CKA_EXPONENT_2),
      attributes.RequiredValue(CKA_COEFFICIENT)};
  // Lengths must match exactly, so a part whose leading zeros were dropped is refused and not
  // padded.
  for (ByteView part : parts) Require(part.size() == kRsaCrtPartSize, CKR_ATTRIBUTE_VALUE_INVALID);
  return parts;
}

// Whether the selected key file holds its public part, which an RSA key needs to sign.
bool HoldsPublicKey(CardChannel& card) {
  Bytes key;
  // Any result but kOk counts as no public part. A failed read thus makes the caller ask for
  // CKA_MODULUS and does not end the call here.
  return ReadPublicKey(card, key) == kOk;
}

// The modulus is loaded too in three cases: the pair has no public half yet, the key file had to
// be created, or the file exists but its public part cannot be read. Otherwise the template may do
// without CKA_MODULUS.
void ImportRsaPrivateKey(PendingKeyFile& keyFile, bool paired, const AttributeList& attributes) {
  CardChannel& card = keyFile.card();
  const ByteView exponent =
      SizedValue(attributes, CKA_PRIVATE_EXPONENT, {kRsa1024Size, kRsa2048Size});
  // Also a public key that has outlived its key file gives the modulus here, and so does the host
  // where an interrupted import left a file without it.
  bool needsModulus = !paired;
  if (!keyFile.Select()) {
    keyFile.Create(RsaKeyKind(exponent.size(), attributes));
    needsModulus = true;
  } else if (!needsModulus) {
    needsModulus = !HoldsPublicKey(card);
  }

  // The template is checked whole first, so that no private part goes to a file that the call
  // then takes back.
  const auto parts =
      exponent.size() == kRsa2048Size ? std::optional(CrtParts(attributes)) : std::nullopt;
  const auto modulus =
      needsModulus ? std::optional(attributes.RequiredValue(CKA_MODULUS)) : std::nullopt;
  // The exponent's length has stood for the key size so far, so the modulus must agree: 256 bytes
  // of exponent with 128 of modulus fail the call. No modulus at all passes, since it is then not
  // needed.
  Require(!modulus || modulus->size() == exponent.size());

  // A 2048-bit key is loaded as its five CRT parts, and its private exponent has served only to
  // tell the size. A 1024-bit key is loaded as the exponent itself.
  if (parts) {
    Require(LoadRsaCrtKey(card, KeyPairReference(keyFile.number()), *parts));
  } else {
    Load(keyFile, KeyComponent::kPrivate, exponent);
  }
  // A call cut off before this load leaves a file without its public part, which is what
  // HoldsPublicKey() looks for in a later import.
  if (modulus) Load(keyFile, KeyComponent::kPublic, *modulus);
}

// The kind of the pair's key file, which is made from the template if the public half has not
// made it.
KeyKind EnsureKeyFile(PendingKeyFile& keyFile, const AttributeList& attributes,
                      KeyKind (*kindOf)(const AttributeList&)) {
  // The file's own kind goes before the template's. For GOST its curve code is also handed to the
  // second applet, so both places hold the key under the same parameter.
  if (keyFile.Select()) return SelectedKeyKind(keyFile.card());
  const KeyKind kind = kindOf(attributes);
  keyFile.Create(kind);
  return kind;
}

void ImportGostPrivateKey(Token& token, PendingKeyFile& keyFile, const AttributeList& attributes) {
  CardChannel& card = token.card;
  // Size check and byte order come before the file is touched. The same reversed bytes serve the
  // key file and the second applet.
  const SecureBytes value = ReverseBytes32(SizedValue(attributes, CKA_VALUE, {kScalarSize}));
  const KeyKind kind = EnsureKeyFile(keyFile, attributes, GostKeyKind);
  Load(keyFile, KeyComponent::kPrivate, value);
  if (!attributes.Flag(CKA_DERIVE)) return;

  SecondAppletVisit visit(card);
  Require(visit.HasApplet(), CKR_ATTRIBUTE_VALUE_INVALID);
  // The take-back hears of the second applet's pair before the import starts, so that an import
  // that fails halfway is covered too.
  keyFile.takeBack().SecondAppletKeyPair(keyFile.number());
  ImportPrivateKeyOnSecondApplet(visit, token.session(), KeyPairReference(keyFile.number()),
                                 kind.parameter, value);
  // The visit has left the application DF, so it is selected again before the credential is
  // presented.
  Require(SelectApplicationDf(card));
  token.PresentCredentialAgain();
}

void ImportEcPrivateKey(PendingKeyFile& keyFile, const AttributeList& attributes) {
  const ByteView value = SizedValue(attributes, CKA_VALUE, {kScalarSize});
  // Called only for its effect: P-256 is the one EC curve here, so the returned kind has no
  // further use.
  EnsureKeyFile(keyFile, attributes, EcKeyKind);
  Load(keyFile, KeyComponent::kPrivate, value);
}

CK_KEY_TYPE KeyType(const AttributeList& attributes) {
  // A missing type is an incomplete template, while a type that the entry points do not know is an
  // invalid value.
  return Required(attributes.Ulong(CKA_KEY_TYPE), CKR_TEMPLATE_INCOMPLETE);
}

}  // namespace

void ImportPublicKey(PendingKeyFile& keyFile, bool paired, const AttributeList& attributes) {
  switch (KeyType(attributes)) {
    case CKK_RSA:
      return ImportRsaPublicKey(keyFile, paired, attributes);
    case CKK_GOSTR3410:
      return ImportGostPublicKey(keyFile, attributes);
    case CKK_EC:
      return ImportEcPublicKey(keyFile, attributes);
    default:
      Fail(CKR_ATTRIBUTE_VALUE_INVALID);
  }
}

void ImportPrivateKey(Token& token, PendingKeyFile& keyFile, bool paired,
                      const AttributeList& attributes) {
  switch (KeyType(attributes)) {
    case CKK_RSA:
      return ImportRsaPrivateKey(keyFile, paired, attributes);
    case CKK_GOSTR3410:
      return ImportGostPrivateKey(token, keyFile, attributes);
    case CKK_EC:
      return ImportEcPrivateKey(keyFile, attributes);
    default:
      Fail(CKR_ATTRIBUTE_VALUE_INVALID);
  }
}

}  // namespace tolven
