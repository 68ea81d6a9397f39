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

// A private key or a secret key that the card holds works for the user's own session only,
// whatever its CKA_PRIVATE says; a public key for every session.
inline void CheckKeyAccess(Token& token, const ObjectHandle& key) {
  if (FileOf(key) != kPublicKeyFile) token.RequireHolds(kUser);
}

// A key of another CSP's container has no record.
inline void CheckKeyAccess(Token& token, const KeyNumberHandle& key) {
  if (key.objectClass != CKO_PUBLIC_KEY) token.RequireHolds(kUser);
}

// A session key lives in the calling program's own memory, and its CKA_PRIVATE decides.
inline void CheckSessionKeyAccess(Token& token, const AttributeList& key) {
  if (key.Flag(CKA_PRIVATE)) token.RequireHolds(kUser);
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
