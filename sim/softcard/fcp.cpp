/*
 * Translates between the file control parameters of an APDU and a File. ParseFcp builds an empty
 * file from a CREATE: first the identifier, then the life cycle and the body, and last the access
 * rules, whose layout depends on the body. EncodeFcp goes the other way, but is no exact inverse:
 * it adds the footprint and the free memory, and says nothing of rules that were given in expanded
 * form.
 */
#include "softcard/fcp.h"

#include <optional>
#include <span>
#include <utility>

#include "softcard/status_word.h"
#include "softcard/tlv.h"

namespace softcard {
namespace {

// These tags stand in the outer template. The proprietary template inside numbers its own, so 0x82
// is the descriptor here and the free memory there.
constexpr uint8_t kFcpTag = 0x62;
constexpr uint8_t kCapacityTag = 0x80;
constexpr uint8_t kFootprintTag = 0x81;
constexpr uint8_t kDescriptorTag = 0x82;
constexpr uint8_t kIdTag = 0x83;
constexpr uint8_t kNameTag = 0x84;
constexpr uint8_t kCompactAccessTag = 0x86;
constexpr uint8_t kLifeCycleTag = 0x8A;
constexpr uint8_t kExpandedAccessTag = 0xA0;
constexpr uint8_t kProprietaryTag = 0xA5;

// Inside the proprietary template. The card accepts the last three without acting on them.
constexpr uint8_t kFreeMemoryTag = 0x82;
constexpr uint8_t kKeyTypeTag = 0x85;
constexpr uint8_t kKeyReferenceTag = 0x87;
constexpr uint8_t kTryLimitTag = 0x89;
constexpr uint8_t kKeyParameterTag = 0x8E;
constexpr uint8_t kKeyFlagsTag = 0x86;
constexpr uint8_t kMatchingTag = 0x90;
constexpr uint8_t kKeyUsageTag = 0xAB;

constexpr uint8_t kTransparentDescriptor = 0x01;
constexpr uint8_t kLinearDescriptor = 0x02;
constexpr uint8_t kCyclicDescriptor = 0x06;
constexpr uint8_t kKeyDescriptor = 0x11;
constexpr uint8_t kRulesDescriptor = 0x12;
constexpr uint8_t kDirectoryDescriptor = 0x38;
// The second byte of a record file's descriptor. DescriptorOf sends it, but ParseRecordFile does
// not look at what came in its place.
constexpr uint8_t kDataCoding = 0xC1;

constexpr uint16_t kReservedId = 0xFFFF;
constexpr size_t kMaxAccessBytes = 9;
constexpr size_t kMaxRecords = 254;

// One table for each kind of file tells which access byte governs which operation. The same number
// changes its meaning with the kind: 5 is creating children in a directory, updating in a
// transparent file and loading in a key file.
constexpr AccessByte kDirectoryAccess[] = {{5, Operation::kCreateChild}};
constexpr AccessByte kTransparentAccess[] = {{4, Operation::kRead}, {5, Operation::kUpdate}};
constexpr AccessByte kRecordAccess[] = {
    {4, Operation::kRead}, {5, Operation::kUpdate}, {6, Operation::kAppend}};
constexpr AccessByte kSecretAccess[] = {
    {4, Operation::kUse}, {5, Operation::kLoad}, {6, Operation::kChange}, {7, Operation::kUnblock}};
constexpr AccessByte kKeyPairAccess[] = {
    {4, Operation::kUse}, {5, Operation::kLoad}, {8, Operation::kUsePublicKey}};

// A rules file has no table of its own and falls through to that of a transparent file. The spans
// point at constants, so they stay valid after the return.
std::span<const AccessByte> AccessLayoutOf(const File& file) {
  if (file.As<Directory>()) return kDirectoryAccess;
  if (file.As<RecordFile>()) return kRecordAccess;
  const auto* key = file.As<KeyFile>();
  if (key == nullptr) return kTransparentAccess;
  if (key->IsPair()) return kKeyPairAccess;
  return kSecretAccess;
}

// One or two bytes, so a capacity ends at 65535; 01 00 is 256.
size_t CapacityIn(const Template& fcp) {
  const ByteView capacity = fcp.Get(kCapacityTag);
  Require(capacity.size() == 1 || capacity.size() == 2, StatusWord::kWrongData);
  return FromBigEndian(capacity);
}

// The descriptor is the structure, a coding byte and the record size. A record size of 0x20 with a
// capacity of 0x0140 gives 320 / 32 = 10 records.
RecordFile ParseRecordFile(const Template& fcp) {
  const ByteView descriptor = fcp.Get(kDescriptorTag, 3);
  const size_t recordSize = descriptor[2];
  const size_t capacity = CapacityIn(fcp);
  // The test for zero has to stay first, as it keeps the divisions behind it from dividing by
  // zero.
  Require(recordSize != 0 && capacity % recordSize == 0 && capacity / recordSize <= kMaxRecords,
          StatusWord::kWrongData);
  return {.cyclic = descriptor[0] == kCyclicDescriptor,
          .recordSize = recordSize,
          .maxRecords = capacity / recordSize};
}

// The type must be set before the parameter, whose default comes from the traits of that type. A
// GOST 28147 key without a parameter gets 0x11, which is SboxSet::kA; a GOST R 34.10 pair gets 2,
// which is Curve::kGostA.
KeyFile ParseKeyFile(const Template& fcp) {
  const Template given(fcp.Get(kProprietaryTag),
                       {kKeyTypeTag, kKeyReferenceTag, kTryLimitTag, kKeyParameterTag, kKeyFlagsTag,
                        kMatchingTag, kKeyUsageTag});
  KeyFile key;
  key.type = static_cast<KeyType>(given.FindByte(kKeyTypeTag).value_or(0));
  key.reference = given.FindByte(kKeyReferenceTag).value_or(0);
  key.parameter = given.FindByte(kKeyParameterTag).value_or(key.Traits().defaultParameter);
  Require(key.ParameterIsValid(), StatusWord::kWrongData);

  // A secret key is a credential only if it was made with a try limit.
  const std::optional<uint8_t> tryLimit = given.FindByte(kTryLimitTag);
  key.verifier = Verifier(tryLimit.value_or(KeyFile::kDefaultTryLimit));
  // Outside the secret keys the try limit does not matter here: PINs and fingers answer VERIFY,
  // key pairs do not.
  key.answersVerify = key.Family() == KeyFamily::kSecretKey ? tryLimit.has_value() : !key.IsPair();
  return key;
}

// A descriptor of more than one byte must be a record file's. A lone 02 or 06 ends in the default
// case and is refused, since the record size is missing.
FileBody ParseBody(const Template& fcp) {
  if (fcp.Get(kDescriptorTag).size() > 1) {
    const uint8_t structure = fcp.Get(kDescriptorTag)[0];
    Require(structure == kLinearDescriptor || structure == kCyclicDescriptor,
            StatusWord::kWrongData);
    return ParseRecordFile(fcp);
  }
  switch (fcp.GetByte(kDescriptorTag)) {
    case kDirectoryDescriptor:
      return Directory{};
    case kTransparentDescriptor:
      // A transparent file has its full size from the start, whereas the capacity of a rules file
      // is only a number and its rules start empty.
      return TransparentFile{Bytes(CapacityIn(fcp))};
    case kRulesDescriptor:
      return RulesFile{.capacity = CapacityIn(fcp)};
    case kKeyDescriptor:
      return ParseKeyFile(fcp);
    default:
      Refuse(StatusWord::kWrongData);
  }
}

Bytes DescriptorOf(const File& file) {
  if (file.As<Directory>()) return {kDirectoryDescriptor};
  if (file.As<KeyFile>()) return {kKeyDescriptor};
  if (file.As<RulesFile>()) return {kRulesDescriptor};
  const auto* records = file.As<RecordFile>();
  if (records == nullptr) return {kTransparentDescriptor};
  return {records->cyclic ? kCyclicDescriptor : kLinearDescriptor, kDataCoding,
          static_cast<uint8_t>(records->recordSize)};
}

// 65535 is sent as FF FF, and 65536 as 00 01 00 00.
Bytes WrapSize(uint8_t tag, size_t size) {
  return Wrap(tag, ToBigEndian(size, size > 0xFFFF ? 4 : 2));
}

}  // namespace

NewFile ParseFcp(ByteView bytes) {
  const Template fcp(Unwrap(kFcpTag, bytes),
                     {kCapacityTag, kDescriptorTag, kIdTag, kNameTag, kCompactAccessTag,
                      kLifeCycleTag, kExpandedAccessTag, kProprietaryTag});
  const auto id = static_cast<uint16_t>(FromBigEndian(fcp.Get(kIdTag, 2)));
  Require(id != kMasterFileId && id != kReservedId, StatusWord::kWrongData);

  File file{.lifeCycle = static_cast<LifeCycle>(fcp.GetByte(kLifeCycleTag)),
            .body = ParseBody(fcp)};
  Require(file.lifeCycle == LifeCycle::kInitialisation || file.lifeCycle == LifeCycle::kActivated,
          StatusWord::kWrongData);

  // The two forms of access rules exclude each other. With the expanded form accessBytes stays
  // empty, and so EncodeFcp leaves out the compact tag.
  if (const std::optional<ByteView> expanded = fcp.Find(kExpandedAccessTag)) {
    Require(!fcp.Find(kCompactAccessTag), StatusWord::kWrongData);
    file.access = AccessRules::FromExpanded(*expanded);
  } else {
    file.accessBytes = ToBytes(fcp.Get(kCompactAccessTag));
    Require(file.accessBytes.size() <= kMaxAccessBytes, StatusWord::kWrongData);
    // AccessLayoutOf looks at the body, so this has to come after ParseBody.
    file.access = AccessRules::FromCompact(file.accessBytes, AccessLayoutOf(file));
  }
  return {id, std::move(file)};
}

// Of a key only the type, reference, try limit and parameter are told, not its value.
Bytes EncodeFcp(uint16_t id, const File& file, uint32_t freeMemory) {
  Bytes proprietary = WrapSize(kFreeMemoryTag, freeMemory);
  if (const auto* key = file.As<KeyFile>()) {
    Append(proprietary, Wrap(kKeyTypeTag, static_cast<uint8_t>(key->type)));
    Append(proprietary, Wrap(kKeyReferenceTag, key->reference));
    Append(proprietary, Wrap(kTryLimitTag, key->verifier.TryLimit()));
    if (key->HasParameter()) Append(proprietary, Wrap(kKeyParameterTag, key->parameter));
  }

  Bytes fcp;
  // Directories and keys have no capacity, so this tag is missing for them.
  if (const std::optional<size_t> capacity = file.Capacity())
    Append(fcp, WrapSize(kCapacityTag, *capacity));
  Append(fcp, WrapSize(kFootprintTag, file.Footprint()));
  Append(fcp, Wrap(kDescriptorTag, DescriptorOf(file)));
  Append(fcp, Wrap(kIdTag, ToBigEndian(id, 2)));
  if (!file.accessBytes.empty()) Append(fcp, Wrap(kCompactAccessTag, file.accessBytes));
  Append(fcp, Wrap(kLifeCycleTag, static_cast<uint8_t>(file.lifeCycle)));
  Append(fcp, Wrap(kProprietaryTag, proprietary));
  return Wrap(kFcpTag, fcp);
}

}  // namespace softcard
