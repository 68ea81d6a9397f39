#include "card/fcp.h"

#include "base/tlv.h"

namespace tolven {
namespace {

constexpr uint8_t kUnknownByte = 0xFF;
constexpr uint32_t kUnknownNumber = 0xFFFFFFFF;

template <typename Byte>
bool TakeRequiredByte(ByteView elements, uint8_t tag, std::optional<Byte>& field) {
  const auto value = FindBerTlv(elements, tag).value;
  if (!value || value->size() != 1) return false;
  if (value->front() != kUnknownByte) field = static_cast<Byte>(value->front());
  return true;
}

bool TakeOptionalNumber(ByteView elements, uint8_t tag, std::optional<uint32_t>& field) {
  const auto [value, malformed] = FindBerTlv(elements, tag);
  if (!value) return !malformed;
  if (value->empty() || value->size() > sizeof(uint32_t)) return false;
  if (FromBigEndian(*value) != kUnknownNumber) field = FromBigEndian(*value);
  return true;
}

bool TakeIdentity(ByteView elements, FileInfo& info) {
  const auto descriptor = FindBerTlv(elements, kTagDescriptor).value;
  if (!descriptor || descriptor->empty()) return false;
  info.descriptor = static_cast<FileKind>(descriptor->front());
  if (descriptor->size() > 2) info.recordSize = (*descriptor)[2];

  const auto id = FindBerTlv(elements, kTagFileId).value;
  if (!id || id->size() != sizeof(FileId)) return false;
  info.fileId = static_cast<FileId>(FromBigEndian(*id));
  return TakeRequiredByte(elements, kTagLifeCycle, info.lifeCycle);
}

bool TakeProprietary(ByteView elements, FileInfo& info) {
  const auto [inner, malformed] = FindBerTlv(elements, kTagProprietary);
  if (!inner) return !malformed;
  if (!TakeOptionalNumber(*inner, kTagFreeMemory, info.proprietarySize)) return false;
  if (info.descriptor != FileKind::kKey) return true;

  if (!TakeRequiredByte(*inner, kTagKeyType, info.keyType)) return false;
  const bool hasParameter = info.keyType != kKeyAlgPin && info.keyType != kKeyAlgFingerTemplate;
  return (!hasParameter || TakeRequiredByte(*inner, kTagKeyParameter, info.keyParameter)) &&
         TakeRequiredByte(*inner, kTagKeyReference, info.keyReference) &&
         TakeRequiredByte(*inner, kTagKeyRetries, info.keyRetryByte);
}

bool CountRecords(FileInfo& info) {
  if (info.descriptor != FileKind::kLinearRecords) return true;
  if (info.recordSize == 0u) return false;
  if (info.fileSize && info.recordSize) info.recordCount = *info.fileSize / *info.recordSize;
  return true;
}

}  // namespace

bool ParseFcp(ByteView answer, FileInfo& info) {
  info = {};
  const auto fcp = ParseTlv(answer);
  if (!fcp || !TakeIdentity(fcp->value, info)) return false;
  if (const auto access = FindBerTlv(fcp->value, kTagAccess).value) {
    info.securityAttributes.Put(*access);
  }
  return TakeOptionalNumber(fcp->value, kTagFileSize, info.fileSize) &&
         TakeOptionalNumber(fcp->value, kTagTotalSize, info.totalSize) &&
         TakeProprietary(fcp->value, info) && CountRecords(info);
}

}  // namespace tolven
