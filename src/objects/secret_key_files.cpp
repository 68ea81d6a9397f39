#include "objects/secret_key_files.h"

#include "base/tlv.h"
#include "card/reference_commands.h"
#include "gost/gost28147.h"
#include "objects/value_files.h"

namespace tolven {
namespace {

struct SecretKeyKind {
  CK_KEY_TYPE keyType;
  size_t size;
  KeyAlgorithm algorithm;
};

// The card has no three-key triple DES.
constexpr SecretKeyKind kSecretKeyKinds[] = {
    {CKK_GOST28147, kGost28147KeySize, kKeyAlgGost28147},
    {CKK_DES, 8, kKeyAlgDes},
    {CKK_DES2, 16, kKeyAlgDes2},
    {CKK_AES, 16, kKeyAlgAes128},
    {CKK_AES, 24, kKeyAlgAes192},
    {CKK_AES, 32, kKeyAlgAes256},
};

KeyAlgorithm AlgorithmFor(CK_KEY_TYPE keyType, ByteView value) {
  Required(FindRow(kSecretKeyKinds, &SecretKeyKind::keyType, keyType), CKR_ATTRIBUTE_VALUE_INVALID);
  for (const SecretKeyKind& kind : kSecretKeyKinds) {
    if (kind.keyType == keyType && kind.size == value.size()) return kind.algorithm;
  }
  Fail(CKR_TEMPLATE_INCONSISTENT);
}

// Whether the card has the S-boxes of set Z. Leaves the application DF.
bool CardHasCapability(CardChannel& card) {
  constexpr uint8_t kTagCapabilities = 0xE1;
  constexpr uint8_t kTagCipherOptions = 0xC6;
  SecureBytes content;
  CardResult result = SelectFileByPath(card, {kTokenDf, kCapabilityFile});
  if (result == kOk) result = ReadSelectedFile(card, content);
  Require(result != kTransportFailure);

  const auto options = FindDerPath(content, {kTagCapabilities, kTagCipherOptions});
  return result == kOk && options && !options->empty() && (options->front() & 1) != 0;
}

uint8_t SupportedParamSet(CardChannel& card, const AttributeList& attributes) {
  const CipherParamSet set =
      Required(MapGost28147ParamSet(attributes.RequiredValue(CKA_GOST28147_PARAMS)),
               CKR_ATTRIBUTE_VALUE_INVALID);
  Require(set != CipherParamSet::kTc26Z || CardHasCapability(card), CKR_ATTRIBUTE_VALUE_INVALID);
  Require(SelectApplicationDf(card));
  return static_cast<uint8_t>(set);
}

}  // namespace

bool HasPlainValueFile(const ObjectRecord& key) {
  const CK_KEY_TYPE keyType = Required(key.Ulong(CKA_KEY_TYPE));
  return keyType == CKK_DES3 || (keyType == CKK_GOST28147 && !key.Flag(CKA_TOKEN));
}

void WriteSecretKeyValue(CardChannel& card, TakeBack& takeBack, const StoredObject& key,
                         const AttributeList& attributes) {
  const ByteView value = attributes.RequiredValue(CKA_VALUE);
  Require(!value.empty(), CKR_ATTRIBUTE_VALUE_INVALID);
  const KeyAlgorithm algorithm = AlgorithmFor(Required(key.record.Ulong(CKA_KEY_TYPE)), value);
  std::optional<uint8_t> paramSet;
  if (algorithm == kKeyAlgGost28147) paramSet = SupportedParamSet(card, attributes);

  DeleteIfPresent(card, key.valueFile());
  takeBack.ValueFile(key);
  if (HasPlainValueFile(key.record)) {
    Require(takeBack.Created(
                CreateTransparentFile(card, key.valueFile(), value.size(), {kUser, kUser, kUser})),
            {kNoMemory});
    Require(UpdateBinary(card, 0, value));
  } else {
    const KeyReference reference = SecretKeyReference(key.number);
    Require(takeBack.Created(
                CreateFile(card, Fcp::SecretKey(key.valueFile(), algorithm, reference, paramSet))),
            {kNoMemory});
    Require(ChangeReferenceData(card, reference, value));
  }
}

void CheckNewSecretKeyValue(const ObjectRecord& key, ByteView value) {
  std::ignore = key.Bool(CKA_TOKEN);  // a malformed one leaves the kind of value file in doubt
  const CK_KEY_TYPE keyType = Required(key.Ulong(CKA_KEY_TYPE));
  Require(!key.Bool(CKA_VENDOR_SECOND_APPLET_KEY).value_or(false), CKR_ATTRIBUTE_TYPE_INVALID);

  if (keyType == CKK_DES3) {
    Require(value.size() == kDes3KeySize, CKR_TEMPLATE_INCONSISTENT);
  } else {
    AlgorithmFor(keyType, value);
  }
  // An AES key file is made for one length.
  const auto length = keyType == CKK_AES ? key.Ulong(CKA_VALUE_LEN) : std::nullopt;
  Require(!length || length == value.size(), CKR_TEMPLATE_INCONSISTENT);
}

void ChangeSecretKeyValue(CardChannel& card, const StoredObject& key, ByteView value) {
  Require(SelectFileById(card, key.valueFile()));
  Require(HasPlainValueFile(key.record) ? UpdateBinary(card, 0, value)
                                        : ChangeReferenceData(card, kSelectedKeyFile, value),
          {kSecurityStatus});
}

SecureBytes ReadPlainKeyValue(Token& token, uint8_t number, size_t size) {
  CardChannel& card = token.card;
  SecureBytes value(size);
  Require(SelectFileById(card, kSecretKeys.ValueFile(number)));
  token.RequireRight(FileRight::kReadOrUse);
  Require(ReadExactly(card, 0, value));
  return value;
}

}  // namespace tolven
