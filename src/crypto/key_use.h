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

// A private key works for a session that has logged in only. The card's verified state, which all
// programs on the token share, would let any other session use it too.
inline void CheckKeyAccess(const Token& token, bool isPrivate) {
  Require(!isPrivate || token.IsLoggedIn(), CKR_USER_NOT_LOGGED_IN);
}

template <typename Key>
void CheckKeyAccess(const Token& token, const Key& key) {
  CheckKeyAccess(token, key.Flag(CKA_PRIVATE));
}

// A key of another CSP's container has no record; its private keys are all private.
inline void CheckKeyAccess(const Token& token, const KeyNumberHandle& key) {
  CheckKeyAccess(token, key.objectClass == CKO_PRIVATE_KEY);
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
