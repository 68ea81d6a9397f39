#include "objects/attribute_reading.h"

#include "base/host_arguments.h"
#include "card/reference_commands.h"
#include "card/second_applet.h"
#include "objects/certificate.h"
#include "objects/key_pair_files.h"
#include "objects/session_objects.h"
#include "objects/value_files.h"

namespace tolven {
namespace {

using Types = std::initializer_list<CK_ATTRIBUTE_TYPE>;

// What lies in the value files of data objects and certificates.
constexpr Types kDataValue = {CKA_VALUE};
constexpr Types kCertificateValues = {CKA_VALUE, CKA_SUBJECT, CKA_ISSUER, CKA_SERIAL_NUMBER};

Types ValueFileTypes(CK_OBJECT_CLASS objectClass) {
  if (objectClass == CKO_DATA) return kDataValue;
  return objectClass == CKO_CERTIFICATE ? kCertificateValues : Types{};
}

bool Asks(HostTemplate wanted, Types types) {
  return std::ranges::any_of(wanted,
                             [types](CK_ATTRIBUTE entry) { return IsOneOf(entry.type, types); });
}

CK_RV Answer(CK_ATTRIBUTE& entry, const std::optional<SecureBytes>& value) {
  const bool fits = value && (entry.pValue == nullptr || entry.ulValueLen >= value->size());
  if (!fits) {
    entry.ulValueLen = CK_UNAVAILABLE_INFORMATION;
    return value ? CKR_BUFFER_TOO_SMALL : CKR_ATTRIBUTE_TYPE_INVALID;
  }
  if (entry.pValue != nullptr) std::ranges::copy(*value, static_cast<uint8_t*>(entry.pValue));
  entry.ulValueLen = static_cast<CK_ULONG>(value->size());
  return CKR_OK;
}

// `valueOf` gives an attribute in the host's form, or nothing; it is not asked for the `secrets`.
template <typename ValueOf>
CK_RV FillTemplate(HostTemplate wanted, Types secrets, ValueOf&& valueOf) {
  CK_RV verdict = CKR_OK;
  for (CK_ATTRIBUTE& entry : wanted) {
    const CK_ATTRIBUTE_TYPE type = entry.type;
    if (IsOneOf(type, secrets)) {
      entry.ulValueLen = CK_UNAVAILABLE_INFORMATION;
      if (verdict == CKR_OK) verdict = CKR_ATTRIBUTE_SENSITIVE;
    } else if (const CK_RV rv = Answer(entry, valueOf(type)); rv != CKR_OK) {
      verdict = rv;
    }
  }
  return verdict;
}

// Each of the following adds those values from outside the record that the template asks for.

void FetchKeyPairValues(CardChannel& card, const StoredObject& key, HostTemplate wanted,
                        AttributeList& values) {
  const bool isPublic = key.file.id == kPublicKeyFile;
  const bool needKey =
      Asks(wanted, {CKA_MODULUS}) || (isPublic && Asks(wanted, {CKA_VALUE, CKA_EC_POINT}));
  if (!needKey && !Asks(wanted, {CKA_PUBLIC_EXPONENT})) return;

  const auto number = isPublic ? key.number : FindPartner(card, key);
  if (needKey) Required(key.record.Ulong(CKA_KEY_TYPE));
  if (!number || !Found(SelectFileById(card, key.file.ValueFile(*number)))) return;
  const KeyKind kind = SelectedKeyKind(card);
  if (kind.IsRsa()) values.Add(CKA_PUBLIC_EXPONENT, PublicExponent(kind.parameter));
  if (!needKey) return;

  Bytes cardKey;
  Require(ReadPublicKey(card, cardKey));
  if (kind.IsRsa() || isPublic) {
    values.Add(kind.IsRsa() ? CKA_MODULUS : CKA_VALUE, PublicKeyValue(kind, cardKey));
  }
}

// The value file's own rule decides, since it may be closed to a session that sees the record.
SecureBytes ReadSelectedValueFor(Token& token) {
  token.RequireRight(FileRight::kReadOrUse);
  return Required(ReadSelectedValue(token.card));
}

void FetchCertificateValues(Token& token, const StoredObject& certificate, HostTemplate wanted,
                            AttributeList& values) {
  CardChannel& card = token.card;
  if (!Asks(wanted, kCertificateValues)) return;
  EnterValueDf(card, certificate.file);
  if (Found(SelectFileById(card, certificate.valueFile()))) {
    AddCertificateAttributes(values, ReadSelectedValueFor(token));
  }
  Require(SelectApplicationDf(card));
}

void FetchDataValue(Token& token, const StoredObject& object, HostTemplate wanted,
                    AttributeList& values) {
  if (Asks(wanted, kDataValue) && Found(SelectFileById(token.card, object.valueFile()))) {
    values.Add(CKA_VALUE, ReadSelectedValueFor(token));
  }
}

// Only the second applet gives a secret key back.
void FetchSecretKeyValue(Token& token, const StoredObject& key, HostTemplate wanted,
                         AttributeList& values) {
  if (!Asks(wanted, {CKA_VALUE}) || IsSensitive(key.record)) return;
  if (!key.record.Bool(CKA_VENDOR_SECOND_APPLET_KEY).value_or(false) ||
      !token.Holds(kUser, RuleScope::kRole)) {
    return;
  }
  SecondAppletVisit visit(token.card);
  values.Add(CKA_VALUE,
             ReadKeyValueFromSecondApplet(visit, token.session(), SecretKeyReference(key.number)));
  Require(SelectApplicationDf(token.card));
}

// A finger that the rules file does not list reads no value that the module keeps for the user, and
// is refused before the prologue presents it. Its record may be read first.
void CheckFingerMayRead(Token& token, const ObjectFile& file, uint8_t number, HostTemplate wanted) {
  if (!token.IsFingerSession() || !Asks(wanted, ValueFileTypes(file.objectClass))) return;
  if (token.Holds(kUser)) return;
  Require(SelectApplicationDf(token.card));
  token.RequireHolds(ValueReader(ReadObject(token, file, number)));
}

AttributeList FetchOutsideValues(Token& token, const StoredObject& object, HostTemplate wanted) {
  AttributeList values;
  switch (object.file.objectClass) {
    case CKO_DATA:
      FetchDataValue(token, object, wanted, values);
      break;
    case CKO_CERTIFICATE:
      FetchCertificateValues(token, object, wanted, values);
      break;
    case CKO_SECRET_KEY:
      FetchSecretKeyValue(token, object, wanted, values);
      break;
    default:
      FetchKeyPairValues(token.card, object, wanted, values);
  }
  return values;
}

}  // namespace

CK_RV ReadObjectAttributes(Token& token, const StoredObject& object, HostTemplate wanted) {
  const AttributeList outside = FetchOutsideValues(token, object, wanted);
  const auto valueOf = [&](CK_ATTRIBUTE_TYPE type) -> std::optional<SecureBytes> {
    if (type == CKA_CLASS) return Join(BytesOf(object.file.objectClass));
    if (LivesOutsideRecord(type) && type != CKA_PRIVATE_EXPONENT) {
      return Join(outside.Value(type == CKA_EC_POINT ? CKA_VALUE : type).value_or(ByteView()));
    }
    const auto stored = object.record.Find(type);
    return stored ? DecodeStoredValue(type, *stored) : DefaultValue(type);
  };

  const FileId secretsOf = IsSensitive(object.record) ? object.file.id : kNoFile;
  if (secretsOf == kSecretKeyFile) return FillTemplate(wanted, {CKA_VALUE}, valueOf);
  if (secretsOf != kPrivateKeyFile) return FillTemplate(wanted, {}, valueOf);
  return FillTemplate(
      wanted,
      {CKA_VALUE, CKA_PRIME_1, CKA_PRIME_2, CKA_EXPONENT_1, CKA_EXPONENT_2, CKA_COEFFICIENT},
      valueOf);
}

CK_RV ReadSessionObjectAttributes(const SessionObject& object, HostTemplate wanted) {
  const auto valueOf = [&](CK_ATTRIBUTE_TYPE type) -> std::optional<SecureBytes> {
    if (const auto value = object.attributes.Value(type)) return Join(*value);
    // As for an object on the card, a value that the key does not have is an empty one.
    if (LivesOutsideRecord(type) && type != CKA_PRIVATE_EXPONENT) return SecureBytes();
    return DefaultValue(type);
  };
  return IsSensitive(object) ? FillTemplate(wanted, {CKA_VALUE}, valueOf)
                             : FillTemplate(wanted, {}, valueOf);
}

CK_RV GetAttributeValue(CardContext* context, const SessionRecord* session,
                        const ByteVector* profile, const ObjectHandle* handle,
                        CK_ATTRIBUTE* attributes, uint32_t count) {
  Token token(context, session, profile);
  const ObjectFile* file = FindObjectFile(FileOf(Argument(handle)));
  const HostTemplate wanted = ArgumentSpan(attributes, count);

  CheckFingerMayRead(token, Required(file), handle->recordNumber, wanted);
  token.BeginProtectedCall();
  const StoredObject object = ReadObject(token, *file, handle->recordNumber);
  Require(token.MaySee(object.IsPrivate()), CKR_USER_NOT_LOGGED_IN);
  return ReadObjectAttributes(token, object, wanted);
}

}  // namespace tolven
