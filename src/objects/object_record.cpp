/*
 * Turns attribute lists into the fixed-size records of the card and reads them back. A table gives
 * the types a kind, and the kind decides the length check, the stored form and the way back to the
 * host's form. On the way in, EncodeObjectRecord checks the values first, encodes them one by one
 * and has FromEntries lay them out. On the way out, lookups go through Walk, which finds where an
 * entry ends; they differ in whether a broken entry fails the call or counts as absent.
 */
#include "objects/object_record.h"

#include "base/byte_reader.h"
#include "base/table.h"
#include "objects/calendar.h"

namespace tolven {
namespace {

constexpr size_t kTypeSize = 4;
constexpr size_t kEntryHeaderSize = kTypeSize + 1;

enum class Kind { kBoolean, kNumber, kDate, kCalendarTime, kBytes, kOutside };

struct StoredType {
  CK_ATTRIBUTE_TYPE type;
  Kind kind;
};

// EncodeValue leaves out a type without a row just as it does a kOutside one, so a new attribute
// that belongs in the record needs a row here or is dropped without an error.
constexpr StoredType kStoredTypes[] = {
    {CKA_TOKEN, Kind::kBoolean},
    {CKA_PRIVATE, Kind::kBoolean},
    {CKA_TRUSTED, Kind::kBoolean},
    {CKA_SENSITIVE, Kind::kBoolean},
    {CKA_ENCRYPT, Kind::kBoolean},
    {CKA_DECRYPT, Kind::kBoolean},
    {CKA_WRAP, Kind::kBoolean},
    {CKA_UNWRAP, Kind::kBoolean},
    {CKA_SIGN, Kind::kBoolean},
    {CKA_SIGN_RECOVER, Kind::kBoolean},
    {CKA_VERIFY, Kind::kBoolean},
    {CKA_VERIFY_RECOVER, Kind::kBoolean},
    {CKA_DERIVE, Kind::kBoolean},
    {CKA_EXTRACTABLE, Kind::kBoolean},
    {CKA_LOCAL, Kind::kBoolean},
    {CKA_NEVER_EXTRACTABLE, Kind::kBoolean},
    {CKA_ALWAYS_SENSITIVE, Kind::kBoolean},
    {CKA_MODIFIABLE, Kind::kBoolean},
    {CKA_VENDOR_SECOND_APPLET_KEY, Kind::kBoolean},
    {CKA_CERTIFICATE_TYPE, Kind::kNumber},
    {CKA_CERTIFICATE_CATEGORY, Kind::kNumber},
    {CKA_KEY_TYPE, Kind::kNumber},
    {CKA_MODULUS_BITS, Kind::kNumber},
    {CKA_VALUE_LEN, Kind::kNumber},
    {CKA_START_DATE, Kind::kDate},
    {CKA_END_DATE, Kind::kDate},
    {CKA_VENDOR_KEY_EXPIRY_TIME, Kind::kCalendarTime},
    {CKA_LABEL, Kind::kBytes},
    {CKA_APPLICATION, Kind::kBytes},
    {CKA_OBJECT_ID, Kind::kBytes},
    {CKA_CHECK_VALUE, Kind::kBytes},
    {CKA_ID, Kind::kBytes},
    {CKA_EC_PARAMS, Kind::kBytes},
    {CKA_GOSTR3410_PARAMS, Kind::kBytes},
    {CKA_GOSTR3411_PARAMS, Kind::kBytes},
    {CKA_GOST28147_PARAMS, Kind::kBytes},
    {CKA_VALUE, Kind::kOutside},
    {CKA_ISSUER, Kind::kOutside},
    {CKA_SERIAL_NUMBER, Kind::kOutside},
    {CKA_SUBJECT, Kind::kOutside},
    {CKA_MODULUS, Kind::kOutside},
    {CKA_PUBLIC_EXPONENT, Kind::kOutside},
    {CKA_PRIVATE_EXPONENT, Kind::kOutside},
    {CKA_PRIME_1, Kind::kOutside},
    {CKA_PRIME_2, Kind::kOutside},
    {CKA_EXPONENT_1, Kind::kOutside},
    {CKA_EXPONENT_2, Kind::kOutside},
    {CKA_COEFFICIENT, Kind::kOutside},
    {CKA_EC_POINT, Kind::kOutside},
};

std::optional<Kind> KindOf(CK_ATTRIBUTE_TYPE type) {
  const StoredType* row = FindRow(kStoredTypes, &StoredType::type, type);
  return row != nullptr ? std::optional(row->kind) : std::nullopt;
}

bool FitsKind(Kind kind, size_t hostLength) {
  switch (kind) {
    case Kind::kBoolean:
      return hostLength == sizeof(CK_BBOOL);
    case Kind::kNumber:
      return hostLength == sizeof(CK_ULONG);
    case Kind::kDate:
      return hostLength == kDateSize || hostLength == 0;
    case Kind::kCalendarTime:
      return hostLength == sizeof(CalendarTime);
    default:
      return true;
  }
}

// Nothing for an attribute that the record leaves out.
std::optional<SecureBytes> EncodeValue(const Attribute& attribute) {
  const ByteView value = attribute.value;
  switch (KindOf(attribute.type).value_or(Kind::kOutside)) {
    case Kind::kBoolean:
      // Reading the first byte counts on CheckAttributeValues having refused an empty value. Only
      // CK_TRUE itself is stored as true: a host byte of 2 becomes CK_FALSE.
      return Join(value[0] == CK_TRUE ? CK_TRUE : CK_FALSE);
    case Kind::kNumber:
      return Join(BigEndian<4>(RecordFrom<CK_ULONG>(value)));
    case Kind::kDate:
      // An empty date passes FitsKind but gets no entry, so a later lookup finds it absent.
      return value.empty() ? std::nullopt : std::optional(attribute.value);
    case Kind::kCalendarTime:
      return PackCalendarTime(RecordFrom<CalendarTime>(value));
    case Kind::kBytes:
      return attribute.value;
    default:
      return std::nullopt;
  }
}

}  // namespace

// After a short read the rest of bytes_ stays zero, while size_ keeps the length that came, so
// that Walk can tell a cut entry from one that ends in zeros. IsFree needs the first four bytes,
// hence the minimum.
ObjectRecord::ObjectRecord(ByteView stored) : size_(stored.size()) {
  Require(stored.size() >= kTypeSize);
  CopyInto(bytes_, stored);
}

std::optional<ObjectRecord> ObjectRecord::FromEntries(std::span<const Entry> entries) {
  Bytes stored;
  for (const auto& [type, value] : entries) {
    // The header counts too: a value of 20 bytes takes 25. A sum of exactly kObjectRecordSize
    // still fits, and then no zero type follows the last entry.
    if (stored.size() + kEntryHeaderSize + value.size() > kObjectRecordSize) return std::nullopt;
    Append(stored, BigEndian<kTypeSize>(type), LowByte(value.size()), value);
  }
  // The zero padding is also the end mark at which Walk stops. Without any entries the result is a
  // record that IsFree calls free.
  stored.resize(kObjectRecordSize);
  return ObjectRecord(stored);
}

bool ObjectRecord::IsFree() const { return IsAllZero(FirstAtMost(bytes_, kTypeSize)); }

template <typename Visit>
bool ObjectRecord::Walk(Visit&& visit) const {
  ByteReader reader(FirstAtMost(bytes_, size_));
  // Fewer than four bytes may be left here. If one of them is not zero, the header check below
  // reports a broken entry.
  while (!IsAllZero(FirstAtMost(reader.Rest(), kTypeSize))) {
    if (!reader.Has(kEntryHeaderSize)) return false;
    const CK_ATTRIBUTE_TYPE type = reader.BigEndian32();
    const uint8_t length = reader.Byte();
    // When ten bytes came, a first entry of length 8 has only five left after its header and is
    // broken.
    if (!reader.Has(length)) return false;
    // Stopping early counts as success, so nothing behind the wanted entry is checked.
    if (visit(Entry{type, reader.Take(length)})) break;
  }
  return true;
}

std::vector<ObjectRecord::Entry> ObjectRecord::Entries() const {
  std::vector<Entry> entries;
  Require(Walk([&](Entry entry) {
    entries.push_back(entry);
    return false;
  }));
  return entries;
}

std::optional<ByteView> ObjectRecord::Scan(CK_ATTRIBUTE_TYPE type) const {
  std::optional<ByteView> value;
  // The result of Walk is ignored: a broken entry leaves `value` empty, as an absent one does.
  Walk([&](Entry entry) {
    if (entry.type == type) value = entry.value;
    return value.has_value();
  });
  return value;
}

std::optional<ByteView> ObjectRecord::Find(CK_ATTRIBUTE_TYPE type) const {
  const auto value = Scan(type);
  // A miss in Scan may mean absent or broken, so the record is walked once more to its end to tell
  // them apart. A hit skips that, and damage behind it goes unnoticed.
  Require(value || Walk([](Entry) { return false; }));
  return value;
}

std::optional<bool> ObjectRecord::Bool(CK_ATTRIBUTE_TYPE type) const {
  const auto value = Find(type);
  if (!value) return std::nullopt;
  return RecordFrom<CK_BBOOL>(*value) == CK_TRUE;
}

std::optional<CK_ULONG> ObjectRecord::Ulong(CK_ATTRIBUTE_TYPE type) const {
  const auto value = Find(type);
  if (!value) return std::nullopt;
  // EncodeValue stores a number in four bytes, so this check counts on a CK_ULONG of four bytes.
  Require(value->size() == sizeof(CK_ULONG));
  return FromBigEndian(*value);
}

bool ObjectRecord::Flag(CK_ATTRIBUTE_TYPE type, bool whenAbsent) const {
  // Scan keeps a damaged record from failing the call. IsSensitive relies on that: it passes true
  // for CKA_SENSITIVE, so a key whose entry cannot be read counts as sensitive.
  const auto value = Scan(type);
  return value && value->size() == sizeof(CK_BBOOL) ? value->front() == CK_TRUE : whenAbsent;
}

// False for a type without a row, whereas CheckAttributeValues treats such a type as kOutside.
bool LivesOutsideRecord(CK_ATTRIBUTE_TYPE type) { return KindOf(type) == Kind::kOutside; }

void CheckAttributeValues(const AttributeList& attributes) {
  for (const Attribute& attribute : attributes) {
    const Kind kind = KindOf(attribute.type).value_or(Kind::kOutside);
    if (kind == Kind::kOutside && !attribute.IsAvailable()) continue;
    Require(attribute.HasValue() && FitsKind(kind, attribute.length), CKR_ATTRIBUTE_VALUE_INVALID);
  }
}

ObjectRecord EncodeObjectRecord(const AttributeList& attributes, CK_RV tooLong) {
  CheckAttributeValues(attributes);
  std::vector<SecureBytes> values;
  // The entries are views into these values. Reserving room for all of them keeps the elements
  // from moving while more are added.
  values.reserve(attributes.size());
  std::vector<ObjectRecord::Entry> entries;
  for (const Attribute& attribute : attributes) {
    if (auto value = EncodeValue(attribute)) {
      entries.push_back({attribute.type, values.emplace_back(*std::move(value))});
    }
  }
  return Required(ObjectRecord::FromEntries(entries), tooLong);
}

std::optional<SecureBytes> DecodeStoredValue(CK_ATTRIBUTE_TYPE type, ByteView stored) {
  const auto kind = KindOf(type);
  if (!kind) return std::nullopt;
  ByteReader reader(stored);
  switch (*kind) {
    case Kind::kBoolean:
      return Join(reader.Byte() != 0 ? CK_TRUE : CK_FALSE);
    case Kind::kNumber:
      return Join(BytesOf(reader.BigEndian32()));
    case Kind::kDate:
      return Join(reader.Take(kDateSize));
    case Kind::kCalendarTime:
      return Join(BytesOf(UnpackCalendarTime(reader.Take(kPackedTimeSize)).local));
    default:
      return Join(stored);
  }
}

std::optional<SecureBytes> DefaultValue(CK_ATTRIBUTE_TYPE type) {
  if (IsOneOf(type, {CKA_TOKEN, CKA_PRIVATE, CKA_TRUSTED, CKA_SIGN_RECOVER, CKA_VERIFY_RECOVER,
                     CKA_DERIVE, CKA_EXTRACTABLE, CKA_ALWAYS_AUTHENTICATE})) {
    return Join(CK_FALSE);
  }
  if (IsOneOf(type,
              {CKA_SENSITIVE, CKA_ENCRYPT, CKA_DECRYPT, CKA_WRAP, CKA_UNWRAP, CKA_SIGN, CKA_VERIFY,
               CKA_LOCAL, CKA_NEVER_EXTRACTABLE, CKA_ALWAYS_SENSITIVE, CKA_MODIFIABLE})) {
    return Join(CK_TRUE);
  }
  // An empty value is an answer here, unlike the nothing returned below for types such as
  // CKA_KEY_TYPE.
  if (IsOneOf(type, {CKA_LABEL, CKA_OBJECT_ID, CKA_ID})) return SecureBytes();
  return std::nullopt;
}

}  // namespace tolven
