/*
 * Finds the file that holds an object's record and reads records from it. SelectObjectFile()
 * enters the right DF for the card's layout, the reading functions then work on the selected file,
 * and ReturnToApplicationDf() leads back. Free records are read like others, and only the
 * functions that need an actual object refuse them. The searches by CKA_ID go through
 * ReadRecords().
 */
#include "objects/object_files.h"

namespace tolven {
namespace {

constexpr uint8_t kLayoutFlat = 1;

// A missing record or a record without CKA_ID matches nothing, not even an empty `id`.
bool HasId(const std::optional<ObjectRecord>& record, ByteView id) {
  const auto own = record ? record->Scan(CKA_ID) : std::nullopt;
  return own && Equal(*own, id);
}

}  // namespace

bool LiesInApplicationDf(const ObjectFile& file, const TokenProfile& profile) {
  // The certificate file depends on the layout; another file that holds certificates is never in
  // the application DF, and the rest are there always.
  return file.id == kCertificateFile ? profile.layout == kLayoutFlat : !file.HoldsCertificates();
}

CardResult EnterRecordDf(Token& token, const ObjectFile& file) {
  // No command is sent in this case, so the application DF must be the current one already.
  if (LiesInApplicationDf(file, token.profile)) return kOk;
  return file.id == kCertificateFile ? SelectMinidriverDf(token.card)
                                     : SelectFileById(token.card, kTrustedCertificateDf);
}

CardResult SelectObjectFile(Token& token, const ObjectFile& file) {
  const CardResult result = EnterRecordDf(token, file);
  return result == kOk ? SelectFileById(token.card, file.id) : result;
}

void ReturnToApplicationDf(Token& token, const ObjectFile& file) {
  if (!LiesInApplicationDf(file, token.profile)) Require(SelectApplicationDf(token.card));
}

void EnterValueDf(CardChannel& card, const ObjectFile& file) {
  // The layout is not asked: certificate values are in the minidriver DF even when their records
  // are in the application DF.
  if (file.id == kCertificateFile) Require(SelectMinidriverDf(card));
}

uint8_t RecordCount(const CardChannel& card) {
  const uint32_t count = Required(card.file().recordCount);
  // The limit of 254 also lets the one-byte counter in ReadRecords() pass the end; at 255 it would
  // wrap to 0 and never stop.
  Require(count < UINT8_MAX);  // records have numbers of one byte, and FF is none
  return LowByte(count);
}

std::optional<ObjectRecord> ReadRecordIfPresent(CardChannel& card, uint8_t number) {
  // To a card, record 0 is whichever it used last.
  if (number == 0 || !Found(ReadRecord(card, number, kObjectRecordSize))) return std::nullopt;
  return ObjectRecord(card.response());
}

bool FoundFree(CardChannel& card, uint8_t number) {
  const auto record = Tried([&] { return ReadRecordIfPresent(card, number); });
  // True only when the card has shown a free record. One that is absent or cannot be read gives
  // false.
  return record && *record && (*record)->IsFree();
}

ObjectRecord ReadOccupiedRecord(CardChannel& card, uint8_t number) {
  const auto record = ReadRecordIfPresent(card, number);
  Require(record && !record->IsFree(), CKR_OBJECT_HANDLE_INVALID);
  return *record;
}

std::vector<ObjectRecord> ReadRecords(
    CardChannel& card, const std::function<bool(uint8_t, const ObjectRecord&)>& isLast) {
  std::vector<ObjectRecord> records;
  for (uint8_t number = 1, count = RecordCount(card); number <= count; ++number) {
    const auto record = ReadRecordIfPresent(card, number);
    // The first absent record ends the list, even below the reported count.
    if (!record) break;
    Require(record->IsWhole());
    // Free records are kept too, so that the record with number n is at index n - 1.
    records.push_back(*record);
    if (isLast && isLast(number, *record)) break;
  }
  return records;
}

std::optional<uint8_t> FindRecordById(CardChannel& card, ByteView id) {
  const auto matches = [id](uint8_t, const ObjectRecord& record) { return HasId(record, id); };
  const auto records = ReadRecords(card, matches);
  // Reading stops at the first match, so only the last record can have the ID and the list's
  // length is its number: a match in record 3 leaves three records.
  if (records.empty() || !HasId(records.back(), id)) return std::nullopt;
  return LowByte(records.size());
}

StoredObject ReadObject(Token& token, const ObjectFile& file, uint8_t number) {
  Require(SelectObjectFile(token, file));
  return {file, number, ReadOccupiedRecord(token.card, number)};
}

ObjectRecord ReadSelectedKeyRecord(CardChannel& card, uint8_t number) {
  // An absent record fails the call in general here, while ReadOccupiedRecord() reports it as an
  // invalid handle, like a free one.
  const ObjectRecord record = Required(ReadRecordIfPresent(card, number));
  Require(!record.IsFree(), CKR_OBJECT_HANDLE_INVALID);
  return record;
}

ObjectRecord ReadKeyRecord(CardChannel& card, const ObjectHandle& handle) {
  Require(SelectFileById(card, FileOf(handle)));
  return ReadSelectedKeyRecord(card, handle.recordNumber);
}

std::optional<uint8_t> FindPartner(CardChannel& card, const StoredObject& key, Absence absence) {
  const auto id = key.record.Scan(CKA_ID);
  if (!id || !Found(card, SelectFileById(card, PartnerFile(key.file).id), absence)) {
    return std::nullopt;
  }
  // The same number is tried first, which spares the search when both halves share it. The count
  // is that of the partner file just selected.
  if (key.number <= RecordCount(card) && HasId(ReadRecordIfPresent(card, key.number), *id)) {
    return key.number;
  }
  // An empty ID pairs keys by equal number only; a search would join it to any other key whose ID
  // is empty.
  return id->empty() ? std::nullopt : FindRecordById(card, *id);
}

}  // namespace tolven
