#include "objects/enumeration.h"

#include <cstring>

#include "base/host_arguments.h"
#include "card/reference_commands.h"
#include "card/second_applet.h"
#include "objects/certificate.h"
#include "objects/foreign_containers.h"
#include "objects/key_pair_files.h"
#include "objects/object_walk.h"
#include "objects/session_objects.h"
#include "objects/value_files.h"

namespace tolven {
namespace {

using Types = std::span<const CK_ATTRIBUTE_TYPE>;

// What every listed object has, with its default value if need be.
constexpr CK_ATTRIBUTE_TYPE kListedBooleans[] = {CKA_PRIVATE,
                                                 CKA_TOKEN,
                                                 CKA_MODIFIABLE,
                                                 CKA_ENCRYPT,
                                                 CKA_DECRYPT,
                                                 CKA_SIGN,
                                                 CKA_VERIFY,
                                                 CKA_WRAP,
                                                 CKA_EXTRACTABLE,
                                                 CKA_UNWRAP,
                                                 CKA_DERIVE,
                                                 CKA_TRUSTED,
                                                 CKA_LOCAL,
                                                 CKA_ALWAYS_SENSITIVE,
                                                 CKA_NEVER_EXTRACTABLE,
                                                 CKA_SENSITIVE,
                                                 CKA_ALWAYS_AUTHENTICATE};
constexpr CK_ATTRIBUTE_TYPE kListedNames[] = {CKA_LABEL, CKA_OBJECT_ID, CKA_ID};

// The query templates.
constexpr CK_ATTRIBUTE_TYPE kObjectQuery[] = {CKA_PRIVATE, CKA_TOKEN, CKA_MODIFIABLE};
constexpr CK_ATTRIBUTE_TYPE kPublicKeyQuery[] = {CKA_DERIVE, CKA_LOCAL, CKA_ENCRYPT,
                                                 CKA_VERIFY, CKA_WRAP,  CKA_TRUSTED};
constexpr CK_ATTRIBUTE_TYPE kPrivateKeyQuery[] = {CKA_DERIVE,
                                                  CKA_LOCAL,
                                                  CKA_SENSITIVE,
                                                  CKA_DECRYPT,
                                                  CKA_SIGN,
                                                  CKA_UNWRAP,
                                                  CKA_EXTRACTABLE,
                                                  CKA_ALWAYS_SENSITIVE,
                                                  CKA_NEVER_EXTRACTABLE,
                                                  CKA_ALWAYS_AUTHENTICATE};
constexpr CK_ATTRIBUTE_TYPE kSecretKeyQuery[] = {
    CKA_DERIVE,  CKA_LOCAL,       CKA_SENSITIVE,        CKA_ENCRYPT,
    CKA_DECRYPT, CKA_SIGN,        CKA_VERIFY,           CKA_WRAP,
    CKA_UNWRAP,  CKA_EXTRACTABLE, CKA_ALWAYS_SENSITIVE, CKA_NEVER_EXTRACTABLE};

struct Query {
  CK_OBJECT_CLASS objectClass;
  Types ofClass;  // after those of every object
};

constexpr Query kQueries[] = {{CKO_DATA, {}},
                              {CKO_CERTIFICATE, {}},
                              {CKO_PUBLIC_KEY, kPublicKeyQuery},
                              {CKO_PRIVATE_KEY, kPrivateKeyQuery},
                              {CKO_SECRET_KEY, kSecretKeyQuery}};

void AddDefaults(AttributeList& attributes, Types types) {
  for (CK_ATTRIBUTE_TYPE type : types) {
    if (!attributes.Has(type)) attributes.Add(type, Required(DefaultValue(type)));
  }
}

// Whether a listing reads the value of this object, if it is a secret key: only of one that is not
// sensitive, from the second applet or from a plain file.
bool ShowsSecretValue(const StoredObject& key) {
  const ObjectRecord& record = key.record;
  if (key.file.objectClass != CKO_SECRET_KEY || IsSensitive(record)) return false;
  if (record.Bool(CKA_VENDOR_SECOND_APPLET_KEY) == true) return true;
  return Required(record.Ulong(CKA_KEY_TYPE)) == CKK_GOST28147 && !record.Flag(CKA_TOKEN);
}

// Each of the following adds no value where the file is missing or closed to the session.

void AddSecretKeyValue(Token& token, const StoredObject& key, AttributeList& attributes) {
  CardChannel& card = token.card;
  const ObjectRecord& record = key.record;
  if (!ShowsSecretValue(key)) return;

  if (record.Bool(CKA_VENDOR_SECOND_APPLET_KEY) == true) {
    if (!token.Holds(kUser, RuleScope::kRole)) return;
    const SessionRecord& session = token.session();
    const auto value = [&] {
      SecondAppletVisit visit(card);
      Require(visit.HasApplet());
      return Tried([&] {
        return ReadKeyValueFromSecondApplet(visit, session, SecretKeyReference(key.number));
      });
    }();
    if (value) attributes.Add(CKA_VALUE, *value);
    Require(SelectApplicationDf(card));
  } else if (Found(SelectFileById(card, key.valueFile())) &&
             token.HasRight(FileRight::kReadOrUse)) {
    SecureArray<kGost28147KeySize> value;
    if (Permitted(ReadExactly(card, 0, value))) attributes.Add(CKA_VALUE, value);
  }
}

void AddKeyPairValues(CardChannel& card, const StoredObject& key, AttributeList& attributes) {
  if (!Found(SelectFileById(card, key.valueFile()))) return;
  const KeyKind kind = SelectedKeyKind(card);
  Bytes cardKey;
  if (!Permitted(ReadPublicKey(card, cardKey))) return;

  if (kind.IsRsa()) {
    const ByteView exponent = PublicExponent(kind.parameter);
    attributes.Add(CKA_MODULUS, cardKey);
    attributes.Add(CKA_PUBLIC_EXPONENT, exponent.empty() ? Join(uint8_t{0}) : Join(exponent));
  } else if (key.file.id == kPublicKeyFile) {
    attributes.Add(kind.algorithm == kKeyAlgGost256 ? CKA_VALUE : CKA_EC_POINT,
                   PublicKeyValue(kind, cardKey));
  }
}

std::optional<SecureBytes> ReadValue(Token& token, const StoredObject& object) {
  CardChannel& card = token.card;
  EnterValueDf(card, object.file);
  if (!Found(SelectFileById(card, object.valueFile()))) return std::nullopt;
  return token.HasRight(FileRight::kReadOrUse) ? ReadSelectedValue(card) : std::nullopt;
}

// Starts in the DF of the object's record, and ends in the application DF.
void AddOutsideValues(Token& token, const StoredObject& object, AttributeList& attributes) {
  switch (object.file.objectClass) {
    case CKO_DATA:
      if (const auto value = ReadValue(token, object)) attributes.Add(CKA_VALUE, *value);
      break;
    case CKO_CERTIFICATE:
      if (const auto der = ReadValue(token, object)) AddCertificateAttributes(attributes, *der);
      Require(SelectApplicationDf(token.card));
      break;
    case CKO_SECRET_KEY:
      AddSecretKeyValue(token, object, attributes);
      break;
    default:
      AddKeyPairValues(token.card, object, attributes);
  }
}

// A walk checks the login only at its start, and slot 64 not at all. A login that has gone stale
// since then must see nothing that only its PIN opens, and a finger must know what the rules file
// lists before a value file's rule is asked, in whichever DF that lies.
void CheckLoginBeforeShowing(Token& token, const StoredObject& object) {
  const bool opensPrivate = token.IsLoggedIn() && (object.IsPrivate() || ShowsSecretValue(object));
  if (!opensPrivate && !token.IsFingerSession()) return;
  if (opensPrivate) {
    token.CheckTokenUnchanged();
  } else {
    token.LearnRules();
  }
  Require(SelectApplicationDf(token.card));
  Require(EnterRecordDf(token, object.file));
}

// Starts in the DF of the object's record. `checked` says that this call began with the prologue.
DescribedObject Describe(Token& token, const StoredObject& object, bool checked) {
  if (!checked) CheckLoginBeforeShowing(token, object);
  AttributeList attributes;
  for (const auto& [type, stored] : object.record.Entries()) {
    if (const auto value = DecodeStoredValue(type, stored)) attributes.Add(type, *value);
  }
  attributes.AddUlong(CKA_CLASS, object.file.objectClass);
  AddDefaults(attributes, kListedBooleans);
  AddDefaults(attributes, kListedNames);

  // What lies outside the record of a private object is for the user's eyes alone.
  if (token.MaySee(object.IsPrivate())) {
    AddOutsideValues(token, object, attributes);
  } else if (object.file.objectClass == CKO_CERTIFICATE) {
    Require(SelectApplicationDf(token.card));
  }
  return {std::move(attributes), object.file.objectClass, object.IsPrivate()};
}

DescribedObject Describe(Token& token, const SessionObject& object) {
  AttributeList attributes = object.attributes.Unbounded();
  if (IsSensitive(object) || !token.MaySee(IsPrivate(object))) attributes.Remove(CKA_VALUE);
  AddDefaults(attributes, kListedBooleans);
  return {std::move(attributes), object.objectClass, IsPrivate(object)};
}

struct DescriptionOutput {
  CK_ATTRIBUTE*& attributes;
  uint32_t& count;
  CK_OBJECT_CLASS& objectClass;
  CK_BBOOL& isPrivate;

  void Store(const DescribedObject& object) const {
    ExportAttributeList(object.attributes, attributes, count);
    objectClass = object.objectClass;
    isPrivate = object.isPrivate;
  }
};

// A host that names no session asks as one that has not logged in.
const SessionRecord* OrNobody(const SessionRecord* session) {
  static const SessionRecord nobody = [] {
    SessionRecord record{};
    record.userType = kUserTypeNone;
    return record;
  }();
  return session != nullptr ? session : &nobody;
}

}  // namespace

CK_RV EnumerateObjects(CardContext* context, const SessionRecord* session,
                       const ByteVector* profile, FindState* state, CK_ATTRIBUTE** attributes,
                       uint32_t* count, KeyNumberHandle* handle, CK_OBJECT_CLASS* objectClass,
                       CK_BBOOL* isPrivate, void** containerCache) {
  Token token(context, session, profile);
  const DescriptionOutput out{Argument(attributes), Argument(count), Argument(objectClass),
                              Argument(isPrivate)};
  RequireArguments(session, state, handle);
  const auto report = [&](const DescribedObject& object, const auto& found) {
    out.Store(object);
    std::memcpy(handle, &found, sizeof found);
    return CKR_OK;
  };

  const bool starting = FileOf(*state) == kWalkNotStarted;
  // Only the first call authenticates, but a session refused since then ends the walk.
  token.CheckStanding();
  if (starting) token.BeginProtectedCall();
  ObjectWalk walk(token, *state,
                  starting ? ObjectWalk::Start::kInApplicationDf : ObjectWalk::Start::kAnywhere);

  if (FileOf(*state) != kKeyNumbers) {
    if (const auto object = walk.NextTokenObject()) {
      return report(Describe(token, *object, starting), object->handle());
    }
    if (const auto found = walk.NextSessionObject()) {
      return report(Describe(token, GetSessionObject(*context, *found)), *found);
    }
    StartContainerWalk(*state);
  }
  if (containerCache == nullptr) return CKR_NO_EVENT;
  const auto object = NextContainerObject(token.card, walk, *state, *containerCache);
  return object ? report(object->description, object->handle) : CKR_NO_EVENT;
}

void GetObjectAttributes(CardContext* context, const SessionRecord* session,
                         const ByteVector* profile, const ObjectHandle* handle,
                         CK_ATTRIBUTE** attributes, uint32_t* count, CK_OBJECT_CLASS* objectClass,
                         CK_BBOOL* isPrivate) {
  const DescriptionOutput out{Argument(attributes), Argument(count), Argument(objectClass),
                              Argument(isPrivate)};
  session = OrNobody(session);
  if (FileOf(Argument(handle)) == kSessionObjects) {
    const SessionObject& object = GetSessionObject(Argument(context), *handle);
    Token token(context, session);
    return out.Store(Describe(token, object));
  }

  Token token(context, session, profile);
  Require(SelectApplicationDf(token.card));
  const ObjectFile& file = Required(FindObjectFile(FileOf(*handle)));
  Require(SelectObjectFile(token, file));
  const uint8_t number = handle->recordNumber;
  Require(number <= RecordCount(token.card), CKR_VENDOR_RECORD_OUT_OF_RANGE);
  out.Store(Describe(token, {file, number, ReadOccupiedRecord(token.card, number)},
                     /*checked=*/false));
}

void MakeAttributeQueryTemplate(CardContext*, const SessionRecord*, const ByteVector*,
                                CK_ATTRIBUTE** attributes, uint32_t* count,
                                CK_OBJECT_CLASS objectClass) {
  AttributeList query;
  if (const Query* row = FindRow(kQueries, &Query::objectClass, objectClass)) {
    AddDefaults(query, kObjectQuery);
    AddDefaults(query, row->ofClass);
  }
  query.Add(CKA_LABEL, {});
  ExportAttributeList(query, Argument(attributes), Argument(count));
}

void FreeSensitiveBuffer(CK_ATTRIBUTE* attributes, uint32_t count) {
  FreeAttributeValues(OptionalSpan(attributes, count));
}

}  // namespace tolven
