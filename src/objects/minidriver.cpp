/*
 * Edits the two card files that tell the minidriver about keys and certificates: a map with one
 * fixed-size record per key pair, and a directory whose entry names tie certificate files to
 * containers. A map record is found by its offset, which follows from the key number. Linking a
 * certificate is split in two: FindKeyPairById() chooses the directory entry and remembers its
 * content, and AddCertificateEntry() writes it, so that RestoreCertificateEntry() can undo the
 * step.
 */
#include "objects/minidriver.h"

#include "base/utf8.h"

namespace tolven {
namespace {

using ContainerName = decltype(ContainerRecord::name);

constexpr uint8_t kContainerValid = 1;
constexpr FileId kFreeEntry = 0;

// Key numbers start at 1 and containers at 0, so key 3 has container 2. Number 0 would wrap to 255
// and must not get here.
uint8_t ContainerOf(uint8_t keyNumber) { return keyNumber - 1; }

ContainerName MakeContainerName(ByteView id) {
  ContainerName name{};
  std::u16string text = Utf8ToUtf16(id).value_or(u"");
  // The name needs room for a closing zero, so an ID that fills all its UTF-16 units is already
  // too long. Such an ID, an empty one and one that is not UTF-8 share the fixed name.
  if (text.empty() || text.size() >= name.size() / sizeof(char16_t)) text = u"BROKENID";
  Bytes encoded;
  for (char16_t unit : text) Append(encoded, LittleEndian<2>(unit));
  CopyInto(name, encoded);
  return name;
}

void SelectContainerMap(CardChannel& card) {
  Require(SelectMinidriverDf(card));
  Require(SelectFileById(card, kContainerMapFile));
}

// `start` may be shorter than a record, and the rest of the record then stays as it is. A change
// of name relies on this, and on the name being the record's first field. Key 3 is written at
// twice the record size.
void WriteContainerRecord(CardChannel& card, uint8_t number, ByteView start) {
  SelectContainerMap(card);
  Require(UpdateBinary(card, ContainerOf(number) * sizeof(ContainerRecord), start));
  Require(SelectApplicationDf(card));
}

// The directory of the current DF.
MinidriverDirectory ReadDirectory(CardChannel& card) {
  MinidriverDirectory directory;
  Require(SelectFileById(card, kMinidriverDirectoryFile));
  Require(ReadExactly(card, 0, MutableBytesOf(directory)));
  return directory;
}

std::optional<size_t> FindContainerIndex(const MinidriverDirectory& directory, FileId file) {
  // File IDs are stored little-endian. Looking for kFreeEntry with the same search gives the first
  // unused entry.
  const DirectoryEntry* entry = FindRow(directory, &DirectoryEntry::fileId, LittleEndian<2>(file));
  if (entry == nullptr) return std::nullopt;
  return entry - directory.data();
}

DirectoryEntry CertificateEntry(FileId valueFile, uint8_t container, bool encrypts) {
  // Container 2 gives "kxc02" for a key that encrypts and "ksc02" for one that does not.
  const std::string name = (encrypts ? "kxc" : "ksc") + ToHex(BytesOf(container));
  return DirectoryEntry::For(valueFile, FileKind::kTransparent, 1, name);
}

// The minidriver knows one certificate per container, whichever use of the key its name tells.
std::optional<size_t> FindCertificateEntry(const MinidriverDirectory& directory,
                                           uint8_t container) {
  const auto name = [&](bool encrypts) {
    // Only the name of the built entry is compared, so the file ID given here does not matter.
    return CertificateEntry(kFreeEntry, container, encrypts).name;
  };
  for (size_t index = 0; index < directory.size(); ++index) {
    if (IsOneOf(directory[index].name, {name(false), name(true)})) return index;
  }
  return std::nullopt;
}

void WriteDirectoryEntry(CardChannel& card, size_t index, const DirectoryEntry& entry) {
  Require(SelectFileById(card, kMinidriverDirectoryFile));
  Require(UpdateBinary(card, index * sizeof entry, BytesOf(entry)));
}

}  // namespace

void AddContainerMapRecord(CardChannel& card, uint8_t number, const AttributeList& key,
                           CK_ULONG keyBits) {
  // Just one of the two key sizes is filled in: the exchange size if the key may encrypt or the
  // template does not say, otherwise the signature size.
  ContainerRecord record{};
  record.name = MakeContainerName(key.Value(CKA_ID).value_or(ByteView()));
  record.flags = kContainerValid;
  (key.Flag(CKA_ENCRYPT, true) ? record.exchangeKeyBits : record.signatureKeyBits) =
      LittleEndian<2>(keyBits);
  WriteContainerRecord(card, number, BytesOf(record));
}

void UpdateContainerMapRecord(CardChannel& card, uint8_t number, const AttributeList& changes) {
  // Without a new CKA_ID the card is not touched, and the current DF stays selected.
  if (const auto id = changes.Value(CKA_ID)) {
    WriteContainerRecord(card, number, MakeContainerName(*id));
  }
}

void RemoveContainerMapRecord(CardChannel& card, uint8_t number) {
  // Overwritten in place and not cut out, because the records behind it are found by their
  // offsets.
  WriteContainerRecord(card, number, BytesOf(ContainerRecord()));
}

void GrowContainerMap(CardChannel& card, uint8_t containers) {
  SelectContainerMap(card);
  const size_t newSize = ContainerMapSize(containers);
  const size_t oldSize = Required(card.file().fileSize);
  Require(oldSize != 0);
  // The map only ever grows; one that is large enough already stays as it is.
  if (oldSize < newSize) {
    // The room of the old file comes back when it is deleted, so only the growth has to fit.
    Require(card.file().proprietarySize >= newSize - oldSize, CKR_DEVICE_MEMORY);
    // Read before the replacement, which deletes the old file. From then on this copy is the only
    // source of the old records.
    SecureBytes content;
    Require(ReadSelectedFile(card, content));
    content.resize(newSize);
    // Serves both ways. With the new size it writes the whole extended content; with the old size,
    // as the fallback, FirstAtMost() cuts the content back to the former records.
    const auto create = [&](size_t size) {
      const CardResult result = CreateContainerMapFile(card, size);
      return result == kOk ? UpdateBinary(card, 0, FirstAtMost(content, size)) : result;
    };
    Require(ReplaceFile(
                card, kContainerMapFile, [&] { return create(newSize); },
                [&] { return create(oldSize); }),
            {kNoMemory});
  }
  Require(SelectApplicationDf(card));
}

std::optional<CertificateLink> FindKeyPairById(CardChannel& card, ByteView id) {
  if (id.empty() || !FoundForCertain(card, SelectFileById(card, kPublicKeyFile))) {
    return std::nullopt;
  }
  const auto number = FindRecordById(card, id);
  if (!number) return std::nullopt;
  // Has to come before the change of DF, while the public key file is still selected.
  const bool encrypts =
      Required(ReadRecordIfPresent(card, *number)).Bool(CKA_ENCRYPT).value_or(false);

  Require(SelectMinidriverDf(card));
  const MinidriverDirectory directory = ReadDirectory(card);
  // Another entry for the container would name the certificate of a key that was there before.
  const auto named = FindCertificateEntry(directory, ContainerOf(*number));
  const size_t entry =
      Required(named ? named : FindContainerIndex(directory, kFreeEntry), CKR_DEVICE_MEMORY);
  Require(SelectApplicationDf(card));
  // Nothing is written yet. The index and the old entry describe the directory as just read, so
  // the link holds only until the directory changes.
  return CertificateLink{*number, encrypts, entry, directory[entry]};
}

void AddCertificateEntry(CardChannel& card, const CertificateLink& link, FileId valueFile) {
  Require(SelectMinidriverDf(card));
  WriteDirectoryEntry(card, link.entry,
                      CertificateEntry(valueFile, ContainerOf(link.keyNumber), link.encrypts));
  Require(SelectApplicationDf(card));
}

void RestoreCertificateEntry(CardChannel& card, const CertificateLink& link) {
  Require(SelectMinidriverDf(card));
  WriteDirectoryEntry(card, link.entry, link.replaced);
  Require(SelectApplicationDf(card));
}

void RemoveCertificateEntry(CardChannel& card, FileId valueFile) {
  Require(SelectMinidriverDf(card));
  // Searched by file ID, as the container is not known here. A certificate without an entry leaves
  // the directory alone.
  if (const auto index = FindContainerIndex(ReadDirectory(card), valueFile)) {
    WriteDirectoryEntry(card, *index, {});
  }
}

}  // namespace tolven
