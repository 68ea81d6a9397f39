// Where objects lie. Each has one record in the object file of its class, and its value or key in a
// file whose id ends in the record's number.
#pragma once

#include "base/table.h"
#include "card/file_system.h"
#include "token/card_cache_file.h"

namespace tolven {

// The file ids of handles that name no record.
inline constexpr FileId kSessionObjects = 0xFFFF;
inline constexpr FileId kKeyNumbers = 0xFFFE;

struct ObjectFile {
  FileId id;
  CK_OBJECT_CLASS objectClass;
  FileId valueFiles;
  uint8_t recordLimit;
  uint8_t TokenProfile::*growth;  // null for the one file that never grows
  ObjectCount count;
  uint8_t FindState::*left;

  FileId ValueFile(uint8_t record) const { return valueFiles | record; }
  bool HoldsKeyPairs() const { return id == kPublicKeyFile || id == kPrivateKeyFile; }
  bool HoldsCertificates() const { return objectClass == CKO_CERTIFICATE; }
};

// In the order of a walk. Both halves of a pair have one number and live in one key file.
inline constexpr ObjectFile kObjectFiles[] = {
    {kPrivateKeyFile, CKO_PRIVATE_KEY, 0x6100, 15, &TokenProfile::privateKeyGrowth,
     &CardCacheFile::privateKeyCount, &FindState::privateKeysLeft},
    {kPublicKeyFile, CKO_PUBLIC_KEY, 0x6100, 15, &TokenProfile::publicKeyGrowth,
     &CardCacheFile::publicKeyCount, &FindState::publicKeysLeft},
    {kSecretKeyFile, CKO_SECRET_KEY, 0x6300, 30, &TokenProfile::secretKeyGrowth,
     &CardCacheFile::secretKeyCount, &FindState::secretKeysLeft},
    {kDataObjectFile, CKO_DATA, 0x6700, 254, &TokenProfile::dataGrowth, &CardCacheFile::dataCount,
     &FindState::dataLeft},
    {kCertificateFile, CKO_CERTIFICATE, 0x6400, 254, &TokenProfile::certificateGrowth,
     &CardCacheFile::certificateCount, &FindState::certificatesLeft},
    {kTrustedCertificateFile, CKO_CERTIFICATE, 0x6400, 10, nullptr, &CardCacheFile::trustedCount,
     &FindState::trustedLeft},
};

// Null for any other file or class. Trusted certificates are found only by their file.
constexpr const ObjectFile* FindObjectFile(FileId id) {
  return FindRow(kObjectFiles, &ObjectFile::id, id);
}
constexpr const ObjectFile* MapClassToObjectFile(CK_OBJECT_CLASS objectClass) {
  return FindRow(kObjectFiles, &ObjectFile::objectClass, objectClass);
}

inline constexpr const ObjectFile& kPrivateKeys = kObjectFiles[0];
inline constexpr const ObjectFile& kPublicKeys = kObjectFiles[1];
inline constexpr const ObjectFile& kSecretKeys = kObjectFiles[2];
inline constexpr const ObjectFile& kDataObjects = kObjectFiles[3];
inline constexpr const ObjectFile& kCertificates = kObjectFiles[4];
inline constexpr const ObjectFile& kTrustedCertificates = kObjectFiles[5];

constexpr const ObjectFile& PartnerFile(const ObjectFile& half) {
  return half.id == kPublicKeyFile ? kPrivateKeys : kPublicKeys;
}

constexpr KeyReference KeyPairReference(uint8_t record) { return LowByte(0xC0u + record); }

// The references C0 to D0 are the key pairs', so secret keys go round them.
constexpr KeyReference SecretKeyReference(uint8_t record) {
  return LowByte(record < 16 ? 0xB0u + record : 0xC1u + record);
}

constexpr FileId FileOf(const ObjectHandle& handle) {
  return static_cast<FileId>(FromBigEndian(handle.fileId));
}

constexpr ObjectHandle MakeHandle(FileId file, uint8_t record) {
  return {record, {LowByte(file >> 8), LowByte(file)}};
}

// Only for a handle of the file kKeyNumbers, behind which the host keeps three more bytes.
inline const KeyNumberHandle& AsKeyNumberHandle(const ObjectHandle& handle) {
  return reinterpret_cast<const KeyNumberHandle&>(handle);
}

}  // namespace tolven
