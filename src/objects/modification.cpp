/*
 * Applies a host's attribute changes to an object, in memory for a session object and on the card
 * for a token object. SetAttributeValue() settles whether the caller may change the object, then
 * selects its file for ChangeTokenObject(). That function builds the new record and checks the new
 * value before its own first write. The record is written before the value, and is put back if the
 * value cannot be changed.
 */
#include "objects/modification.h"

#include "base/host_arguments.h"
#include "objects/minidriver.h"
#include "objects/record_allocation.h"
#include "objects/secret_key_files.h"
#include "objects/session_objects.h"
#include "objects/value_files.h"

namespace tolven {
namespace {

bool IsChangeable(CK_OBJECT_CLASS objectClass, CK_ATTRIBUTE_TYPE type) {
  switch (objectClass) {
    case CKO_DATA:
      return IsOneOf(type, {CKA_LABEL, CKA_VALUE, CKA_APPLICATION});
    case CKO_CERTIFICATE:
      // The serial number is accepted, but is always read from the certificate itself.
      return IsOneOf(type, {CKA_LABEL, CKA_ID, CKA_SERIAL_NUMBER});
    case CKO_SECRET_KEY:
      return IsOneOf(type, {CKA_LABEL, CKA_ID, CKA_VALUE});
    default:
      return IsOneOf(type, {CKA_LABEL, CKA_ID});
  }
}

// All types are checked before any value, so a forbidden type is reported even when an attribute
// ahead of it has no value.
void CheckChangeableAttributes(CK_OBJECT_CLASS objectClass, const AttributeList& changes) {
  for (const Attribute& change : changes) {
    Require(IsChangeable(objectClass, change.type), CKR_ATTRIBUTE_TYPE_INVALID);
  }
  for (const Attribute& change : changes) Require(change.HasValue(), CKR_ATTRIBUTE_VALUE_INVALID);
}

void ChangeSessionObject(SessionObject& object, const AttributeList& changes) {
  CheckChangeableAttributes(object.objectClass, changes);
  // The changes go to a copy that replaces the attributes at the end, so a failure halfway leaves
  // the object untouched.
  AttributeTemplate changed = object.attributes;
  for (const Attribute& change : changes) changed.Replace(change.type, change.value);
  object.attributes = std::move(changed);
}

// Nothing when no change concerns the record. All that can change there is stored as it is given.
std::optional<ObjectRecord> ChangedRecord(const ObjectRecord& record,
                                          const AttributeList& changes) {
  std::vector<ObjectRecord::Entry> entries = record.Entries();
  bool changed = false;
  for (const Attribute& change : changes) {
    // Values kept outside the record are left to AcceptedValue(). Of a type given more than once,
    // only the attribute that Find() returns counts.
    if (LivesOutsideRecord(change.type) || changes.Find(change.type) != &change) continue;
    changed = true;
    // A type new to the record gets an empty entry, which the loop below fills like an existing
    // one.
    if (!record.Find(change.type)) entries.push_back({change.type, {}});
    for (ObjectRecord::Entry& entry : entries) {
      if (entry.type == change.type) entry.value = change.value;
    }
  }
  if (!changed) return std::nullopt;
  // Rewriting a partly read record would lose the rest of it. The check comes after the return
  // above, so a change of the value alone does not need a whole record.
  Require(record.IsWhole());
  // Entries that no longer fit into one record give CKR_DEVICE_MEMORY.
  return Required(ObjectRecord::FromEntries(entries), CKR_DEVICE_MEMORY);
}

// The value that the changes give the object, once it is known that it may take it.
std::optional<ByteView> AcceptedValue(const StoredObject& object, const AttributeList& changes) {
  const auto value = changes.Value(CKA_VALUE);
  const bool isKey = object.file.id == kSecretKeyFile;
  // An empty value leaves a secret key as it is, but for a data object it is a new value like any
  // other.
  if (!value || (isKey && value->empty())) return std::nullopt;
  Require(object.record.Flag(CKA_MODIFIABLE, true), CKR_ATTRIBUTE_READ_ONLY);
  if (isKey) {
    CheckNewSecretKeyValue(object.record, *value);
  } else {
    CheckValueSize(object.file, *value);
  }
  return value;
}

void ChangeTokenObject(Token& token, const StoredObject& object, const AttributeList& changes) {
  CardChannel& card = token.card;
  // Both steps may refuse the change, so they come before the first write below.
  const auto record = ChangedRecord(object.record, changes);
  const auto value = AcceptedValue(object, changes);

  if (record) Require(UpdateRecord(card, object.number, record->bytes()));
  // This moves the selection off the object's file. No write to that file follows, as a public
  // key's CKA_VALUE is not changeable and the function ends on the next line.
  if (object.file.id == kPublicKeyFile) UpdateContainerMapRecord(card, object.number, changes);
  if (!value) return;

  const auto change =
      object.file.id == kSecretKeyFile ? ChangeSecretKeyValue : ChangeDataObjectValue;
  // The failure is caught as a code, so that the record already written can be put back before the
  // call fails.
  const CK_RV rv = Attempt([&] { change(card, object, *value); });
  // The file is selected again because the failed change may have left another one selected. An
  // error while restoring is ignored, and the host gets the one that stopped the change.
  if (rv != CKR_OK && record && SelectFileById(card, object.file.id) == kOk) {
    Ignore(UpdateRecord(card, object.number, object.record.bytes()));
  }
  Require(rv == CKR_OK, rv);
}

}  // namespace

void SetAttributeValue(CardContext* context, const SessionRecord* session,
                       const ByteVector* profile, const ObjectHandle* handle,
                       const CK_ATTRIBUTE* attributes, uint32_t count) {
  const FileId fileId = FileOf(Argument(handle));
  Require(fileId != kKeyNumbers, CKR_FUNCTION_NOT_SUPPORTED);
  const AttributeList changes = HostAttributes(attributes, count);
  // Session objects are settled here, before a Token is set up.
  if (fileId == kSessionObjects) {
    return ChangeSessionObject(GetSessionObject(Argument(context), *handle), changes);
  }

  Token token(context, session, profile);
  const ObjectFile& file = Required(FindObjectFile(fileId), CKR_ATTRIBUTE_TYPE_INVALID);
  CheckChangeableAttributes(file.objectClass, changes);
  CheckFingerMayWrite(token, file);
  token.BeginProtectedCall();
  const StoredObject object = ReadObject(token, file, handle->recordNumber);
  token.RequireRight(FileRight::kUpdate);
  // Whether the object is private stands in its record, so it has to be read before this can be
  // decided.
  Require(token.MaySee(object.IsPrivate()), CKR_USER_NOT_LOGGED_IN);

  // The change is known to be allowed before anything is written.
  ReturnToApplicationDf(token, file);
  UpdateFreshnessCounters(token.card, Stale::kContainersAndFiles);
  // The counter update may have moved the selection, and ChangeTokenObject() writes to whichever
  // file is selected.
  Require(SelectObjectFile(token, file));
  ChangeTokenObject(token, object, changes);
}

}  // namespace tolven
