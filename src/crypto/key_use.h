// Whether a key may do what it is asked to.
#pragma once

#include "objects/object_files.h"

namespace tolven {

// For a key's record or a session object's attributes. A key may do what it does not forbid.
template <typename Key>
void CheckKeyUse(const Key& key, CK_ATTRIBUTE_TYPE usage, std::span<const CK_KEY_TYPE> types,
                 CK_RV wrongType = CKR_KEY_TYPE_INCONSISTENT) {
  const CK_KEY_TYPE type = Required(key.Ulong(CKA_KEY_TYPE));
  Require(key.Flag(usage, true), CKR_KEY_FUNCTION_NOT_PERMITTED);
  Require(std::ranges::find(types, type) != types.end(), wrongType);
}

template <typename Key>
void CheckKeyUse(const Key& key, CK_ATTRIBUTE_TYPE usage, CK_KEY_TYPE type,
                 CK_RV wrongType = CKR_KEY_TYPE_INCONSISTENT) {
  CheckKeyUse(key, usage, std::span(&type, 1), wrongType);
}

// An operation with the private half of a pair, or with a secret key that the card holds, is for
// the user's own session only, whatever the key's CKA_PRIVATE or the host's word for its class
// says; one with a public key is for every session. Asked before anything uses the key or presents
// a credential for it.
inline void CheckKeyAccess(Token& token, bool privateOperation,
                           RuleScope scope = RuleScope::kApplication) {
  if (privateOperation) token.RequireHolds(kUser, scope);
}

// For a key on the card, by the file that its handle names; a key number names a pair. A secret
// key may live on the second applet, which guards it by its own references: for a finger that the
// rules file does not list, the key's record tells where it lives before anything presents the
// finger. The operation and the value's file ask the main applet's rules again.
inline void CheckKeyAccess(Token& token, const ObjectHandle& key) {
  const FileId file = FileOf(key);
  if (file != kSecretKeyFile) return CheckKeyAccess(token, file != kPublicKeyFile);
  if (token.Holds(kUser)) return;
  token.RequireHolds(kUser, RuleScope::kRole);
  Require(SelectApplicationDf(token.card));
  const ObjectRecord record = ReadKeyRecord(token.card, key);
  Require(record.Scan(CKA_VENDOR_SECOND_APPLET_KEY).has_value(), CKR_USER_NOT_LOGGED_IN);
}

// A session key lives in the calling program's own memory, and its CKA_PRIVATE decides.
inline void CheckSessionKeyAccess(Token& token, const AttributeList& key) {
  if (key.Flag(CKA_PRIVATE)) token.RequireHolds(kUser, RuleScope::kRole);
}

// The record of a key that must lie in `file`; any other handle is CKR_KEY_HANDLE_INVALID.
inline ObjectRecord ReadKeyOf(CardChannel& card, const ObjectFile& file, const ObjectHandle& key) {
  Require(FileOf(key) == file.id, CKR_KEY_HANDLE_INVALID);
  return ReadKeyRecord(card, key);
}

// A template for a key that the module makes must not claim another class: as a data object, the
// key would be readable.
inline void CheckNewKeyClass(const AttributeList& attributes, CK_OBJECT_CLASS objectClass) {
  Require(
      attributes.Ulong(CKA_CLASS, CKR_ATTRIBUTE_VALUE_INVALID).value_or(objectClass) == objectClass,
      CKR_TEMPLATE_INCONSISTENT);
}

}  // namespace tolven
