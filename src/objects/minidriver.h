// Keeps the minidriver's container map and directory in step with the key pairs and certificates.
// Each function may start in any DF.
#pragma once

#include "objects/object_files.h"
#include "token/minidriver_format.h"

namespace tolven {

// What the map says of every key whose size it is not told.
inline constexpr CK_ULONG kDefaultContainerKeyBits = 256;

// The container of key pair `number` is named after its CKA_ID.
void AddContainerMapRecord(CardChannel& card, uint8_t number, const AttributeList& key,
                           CK_ULONG keyBits);
void UpdateContainerMapRecord(CardChannel& card, uint8_t number, const AttributeList& changes);
void RemoveContainerMapRecord(CardChannel& card, uint8_t number);

// A card without room for it fails the call with CKR_DEVICE_MEMORY.
void GrowContainerMap(CardChannel& card, uint8_t containers);

// How a new certificate gets its name in the minidriver's directory.
struct CertificateLink {
  uint8_t keyNumber;
  bool encrypts;
  size_t entry;             // the one that names the key's container already, or else a free one
  DirectoryEntry replaced;  // what that entry holds before the certificate's goes there
};

// Starts in the application DF. Nothing when the CKA_ID is empty, or when the card shows for
// certain that no public key has it; a card that does not show it either way fails the call. A full
// directory that does not name the key's container yet is CKR_DEVICE_MEMORY.
std::optional<CertificateLink> FindKeyPairById(CardChannel& card, ByteView id);

void AddCertificateEntry(CardChannel& card, const CertificateLink& link, FileId valueFile);
// Writes back what the entry held before.
void RestoreCertificateEntry(CardChannel& card, const CertificateLink& link);
// Stays in the minidriver DF.
void RemoveCertificateEntry(CardChannel& card, FileId valueFile);

}  // namespace tolven
