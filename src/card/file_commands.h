// The main applet's file and record commands.
#pragma once

#include <functional>

#include "card/card_channel.h"
#include "card/file_templates.h"

namespace tolven {

// READ and UPDATE BINARY cannot address more.
inline constexpr size_t kMaxFileSize = 32768;

// ---- Selection: afterwards card.file() describes the file ----

// A child of the current DF, or the master file.
CardResult SelectFileById(CardChannel& card, FileId id);
// From below the master file. Succeeds even when the card's description of the file is malformed.
CardResult SelectFileByPath(CardChannel& card, std::initializer_list<FileId> path);
CardResult SelectWithoutFcp(CardChannel& card, std::initializer_list<FileId> path);

CardResult SelectTokenDf(CardChannel& card);
CardResult SelectApplicationDf(CardChannel& card);
CardResult SelectApplicationFile(CardChannel& card, FileId id);
CardResult SelectMinidriverDf(CardChannel& card);

// Whether the file that a SELECT looked for is there, for a step that must not take a refusal for
// a missing file as the SELECT does: only the card's own word for one says that the file is not
// there. Not knowing fails the call.
bool FoundForCertain(const CardChannel& card, CardResult selection);

// Which of the two a step needs: a listing or a reading may take any "not found" of a SELECT for
// one, but what a call writes or deletes in a file's place needs the card's own word.
enum class Absence : uint8_t { kAsTheCardSaysIt, kCertain };
bool Found(const CardChannel& card, CardResult selection, Absence absence);

// Whether the token's rules file is the variant that lists the fingers, by its size. Selects the
// file, and so leaves the application DF current. A card that does not show the file fails the
// call, unless it says that there is none.
bool RulesListFingers(CardChannel& card);

// ---- Transparent files ----

// Reads until the buffer is full or the card gives less than it was asked for. `received` says how
// many bytes came; the rest of the buffer is zeroed.
CardResult ReadBinary(CardChannel& card, size_t offset, MutableBytes buffer, size_t& received);
// The same where a short answer is a failure.
CardResult ReadExactly(CardChannel& card, size_t offset, MutableBytes buffer);
// All of the selected file, by the size that the card stated.
CardResult ReadSelectedFile(CardChannel& card, SecureBytes& content);

CardResult UpdateBinary(CardChannel& card, size_t offset, ByteView data,
                        AutoGetResponse getResponse = AutoGetResponse::kOn);

// ---- Record files: a record that was read is card.response() ----

// kWrongLength when the record has another length than `length`, which is then card.sw2().
CardResult ReadRecord(CardChannel& card, uint8_t record, size_t length);
CardResult ReadWholeRecord(CardChannel& card, uint8_t record);
CardResult GetRecordLength(CardChannel& card, uint8_t record, size_t& length);

CardResult UpdateRecord(CardChannel& card, uint8_t record,
                        const ByteArray<kObjectRecordSize>& data);
CardResult AppendRecord(CardChannel& card, ByteView data);
CardResult EraseRecordsFrom(CardChannel& card, uint8_t record);
// Appends `count` records of zeros.
CardResult AppendEmptyRecords(CardChannel& card, size_t count, size_t recordSize);

// Stores the references that satisfy a rule in the selected rules file.
CardResult WriteSecurityRule(CardChannel& card, Access rule, ByteView references);

// ---- A file's life: a new file is selected ----

CardResult CreateFile(CardChannel& card, const Fcp& fcp,
                      AutoGetResponse getResponse = AutoGetResponse::kOn);
CardResult CreateTransparentFile(CardChannel& card, FileId id, size_t size, FileAccess access);
CardResult CreateDataFile(CardChannel& card, FileId id, size_t size);
CardResult CreateContainerMapFile(CardChannel& card, size_t size);
// Makes the trusted-certificate DF anew, with an empty object file, and stays in it.
CardResult CreateTrustedCertificateFiles(CardChannel& card);

CardResult ActivateCurrentFile(CardChannel& card);
CardResult ActivateFile(CardChannel& card, FileId id);
CardResult DeleteFile(CardChannel& card, FileId id);

// The card cannot resize a file, so it is deleted and `createNew` makes and fills its successor.
// When that fails, `createOld` gets one attempt to put the old file back.
CardResult ReplaceFile(CardChannel& card, FileId id, const std::function<CardResult()>& createNew,
                       const std::function<CardResult()>& createOld);

}  // namespace tolven
