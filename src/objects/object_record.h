// An object's attributes as they lie on the card, without its class and its bulk values: entries of
// a big-endian type, a length byte and a value, up to a type of zero.
#pragma once

#include "base/attribute_template.h"
#include "card/file_templates.h"

namespace tolven {

class ObjectRecord {
 public:
  using Storage = ByteArray<kObjectRecordSize>;

  struct Entry {
    CK_ATTRIBUTE_TYPE type;
    ByteView value;
  };

  ObjectRecord() = default;
  // As the card gave it.
  explicit ObjectRecord(ByteView stored);

  // Nothing when the entries do not fit.
  static std::optional<ObjectRecord> FromEntries(std::span<const Entry> entries);

  const Storage& bytes() const { return bytes_; }
  bool IsFree() const;
  // Only a record that came whole may be written back.
  bool IsWhole() const { return size_ == kObjectRecordSize; }

  // A malformed record fails the call. The values point into this record.
  std::vector<Entry> Entries() const;

  // The first entry of the type. A broken entry before it fails the call.
  std::optional<ByteView> Find(CK_ATTRIBUTE_TYPE type) const;
  // The same, where a broken entry only ends the search.
  std::optional<ByteView> Scan(CK_ATTRIBUTE_TYPE type) const;

  // Nothing for an absent entry; one of another length fails the call.
  std::optional<bool> Bool(CK_ATTRIBUTE_TYPE type) const;
  std::optional<CK_ULONG> Ulong(CK_ATTRIBUTE_TYPE type) const;

  // A boolean that counts as absent when it has another length.
  bool Flag(CK_ATTRIBUTE_TYPE type, bool whenAbsent = false) const;

 private:
  // Visits entries until `visit` returns true. False when it meets a broken one.
  template <typename Visit>
  bool Walk(Visit&& visit) const;

  Storage bytes_{};
  size_t size_ = kObjectRecordSize;
};

// Whether a key keeps its secret value and private parts to itself: it shows them only where it
// holds CKA_SENSITIVE = false and CKA_EXTRACTABLE = true. For records and attribute lists alike.
template <typename Attributes>
bool IsSensitive(const Attributes& key) {
  return key.Flag(CKA_SENSITIVE, true) || !key.Flag(CKA_EXTRACTABLE);
}

// Whether the attribute's value lies in a value file or key file and never in the record.
bool LivesOutsideRecord(CK_ATTRIBUTE_TYPE type);

// Every value is there and has the length of its kind; CKR_ATTRIBUTE_VALUE_INVALID otherwise.
void CheckAttributeValues(const AttributeList& attributes);

ObjectRecord EncodeObjectRecord(const AttributeList& attributes,
                                CK_RV tooLong = CKR_FUNCTION_FAILED);

// A stored value in the host's form; nothing for a type that is never stored.
std::optional<SecureBytes> DecodeStoredValue(CK_ATTRIBUTE_TYPE type, ByteView stored);

// What an object that lacks the attribute answers; nothing when it has no answer.
std::optional<SecureBytes> DefaultValue(CK_ATTRIBUTE_TYPE type);

}  // namespace tolven
