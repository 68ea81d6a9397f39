// Reading and writing the records of the object files.
//
// Unless said otherwise, a function of the object store starts in the application DF and ends there
// when it succeeds. Only certificates lie elsewhere.
#pragma once

#include "objects/object_layout.h"
#include "objects/object_record.h"
#include "token/token.h"

namespace tolven {

struct StoredObject {
  const ObjectFile& file;
  uint8_t number;
  ObjectRecord record;

  ObjectHandle handle() const { return MakeHandle(file.id, number); }
  FileId valueFile() const { return file.ValueFile(number); }
  bool IsPrivate() const { return record.Flag(CKA_PRIVATE); }
};

bool LiesInApplicationDf(const ObjectFile& file, const TokenProfile& profile);

// From the application DF to the one in which the object file lies.
CardResult EnterRecordDf(Token& token, const ObjectFile& file);

// Selects the object file and stays in its DF.
CardResult SelectObjectFile(Token& token, const ObjectFile& file);

// The way back from there.
void ReturnToApplicationDf(Token& token, const ObjectFile& file);

// From the DF of the object's record to that of its value.
void EnterValueDf(CardChannel& card, const ObjectFile& file);

// ---- On the selected object file ----

uint8_t RecordCount(const CardChannel& card);

// Nothing past the file's last record.
std::optional<ObjectRecord> ReadRecordIfPresent(CardChannel& card, uint8_t number);

// Whether a read finds the record free. One that fails finds nothing, and so does a record past the
// file's last one. It tells whether a clear that the card did not answer 9000 was made all the
// same.
bool FoundFree(CardChannel& card, uint8_t number);

// A record that is missing or free is CKR_OBJECT_HANDLE_INVALID.
ObjectRecord ReadOccupiedRecord(CardChannel& card, uint8_t number);

// The whole records from the first on, up to and including the one for which `isLast` says so. A
// file may end before its size says.
std::vector<ObjectRecord> ReadRecords(
    CardChannel& card, const std::function<bool(uint8_t, const ObjectRecord&)>& isLast = nullptr);

// The first object with this CKA_ID.
std::optional<uint8_t> FindRecordById(CardChannel& card, ByteView id);

// ---- Whole errands ----

// Stays in the object file's DF.
StoredObject ReadObject(Token& token, const ObjectFile& file, uint8_t number);

// The record of a key that a cryptographic call names, whatever file its handle says. A free record
// is CKR_OBJECT_HANDLE_INVALID.
ObjectRecord ReadKeyRecord(CardChannel& card, const ObjectHandle& handle);
ObjectRecord ReadSelectedKeyRecord(CardChannel& card, uint8_t number);

// The number of the key's other half: the record with its own number when their CKA_IDs agree, and
// otherwise the first with that CKA_ID. An empty CKA_ID matches no other number.
std::optional<uint8_t> FindPartner(CardChannel& card, const StoredObject& key,
                                   Absence absence = Absence::kAsTheCardSaysIt);

}  // namespace tolven
