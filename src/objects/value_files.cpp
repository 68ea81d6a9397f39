#include "objects/value_files.h"

#include "objects/certificate.h"

namespace tolven {
namespace {

constexpr size_t kLengthSize = 2;
// A data object without a value gets this much room for one, and no file keeps more to spare.
constexpr size_t kSpareRoom = 1024;

size_t FileSizeFor(const ObjectFile& file, ByteView value) {
  return kLengthSize + value.size() + (file.HoldsCertificates() ? 1 : 0);
}

SecureBytes WithLength(ByteView value) { return Join(BigEndian<kLengthSize>(value.size()), value); }

SecureBytes WholeFile(ByteView value, size_t fileSize) {
  SecureBytes content = WithLength(value);
  content.resize(fileSize);
  return content;
}

FileAccess ValueAccess(const StoredObject& object) {
  const Access owner = object.file.id == kTrustedCertificateFile ? kSecurityOfficer : kUser;
  const Access read = object.IsPrivate() ? owner : kAlways;
  if (object.file.id == kCertificateFile) return {.remove = kAlways, .read = read, .update = read};
  return {.remove = owner, .read = read, .update = owner};
}

CardResult CreateValueFile(CardChannel& card, const StoredObject& object, size_t size,
                           ByteView content) {
  const CardResult result =
      CreateTransparentFile(card, object.valueFile(), size, ValueAccess(object));
  return result == kOk ? UpdateBinary(card, 0, content) : result;
}

void WriteValueFile(CardChannel& card, TakeBack& takeBack, const StoredObject& object, size_t size,
                    ByteView content) {
  DeleteIfPresent(card, object.valueFile(), {kSecurityStatus});
  takeBack.ValueFile(object);
  Require(takeBack.Created(CreateValueFile(card, object, size, content)),
          {kSecurityStatus, kNoMemory});
}

}  // namespace

Access ValueReader(const StoredObject& object) { return ValueAccess(object).read; }

std::optional<SecureBytes> ReadSelectedValue(CardChannel& card) {
  const size_t fileSize = Required(card.file().fileSize);
  Require(fileSize >= kLengthSize);
  ByteArray<kLengthSize> length{};
  if (!Permitted(ReadExactly(card, 0, length))) return std::nullopt;

  SecureBytes value(FromBigEndian(length));
  Require(kLengthSize + value.size() <= fileSize);
  Require(ReadExactly(card, kLengthSize, value));
  return value;
}

void CheckValueSize(const ObjectFile& file, ByteView value) {
  Require(FileSizeFor(file, value) <= kMaxFileSize, CKR_DEVICE_MEMORY);
}

void DeleteIfPresent(CardChannel& card, FileId id, Reported reported) {
  if (FoundForCertain(card, SelectFileById(card, id))) Require(DeleteFile(card, id), reported);
}

void WriteCertificateValue(CardChannel& card, TakeBack& takeBack, const StoredObject& certificate,
                           const AttributeList& attributes) {
  EnterValueDf(card, certificate.file);
  const ByteView der = attributes.RequiredValue(CKA_VALUE);
  DecodeCertificate(der, CKR_ATTRIBUTE_VALUE_INVALID);
  WriteValueFile(card, takeBack, certificate, FileSizeFor(certificate.file, der), WithLength(der));
  Require(SelectApplicationDf(card));
}

void WriteDataObjectValue(CardChannel& card, TakeBack& takeBack, const StoredObject& object,
                          ByteView value) {
  const size_t size = kLengthSize + (value.empty() ? kSpareRoom : value.size());
  WriteValueFile(card, takeBack, object, size, WholeFile(value, size));
}

void ChangeDataObjectValue(CardChannel& card, const StoredObject& object, ByteView value) {
  Require(SelectFileById(card, object.valueFile()));
  const size_t size = Required(card.file().fileSize);
  const SecureBytes content = WithLength(value);
  if (size >= content.size() && size - content.size() <= kSpareRoom) {
    Require(UpdateBinary(card, 0, WholeFile(value, size)));
    return;
  }

  SecureBytes old;
  Require(ReadSelectedFile(card, old));
  Require(ReplaceFile(
              card, object.valueFile(),
              [&] { return CreateValueFile(card, object, content.size(), content); },
              [&] { return CreateValueFile(card, object, old.size(), old); }),
          {kNoMemory});
}

}  // namespace tolven
