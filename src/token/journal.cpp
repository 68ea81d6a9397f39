#include "token/journal.h"

#include <ctime>

#include "base/byte_reader.h"
#include "card/file_commands.h"
#include "card/reference_commands.h"

namespace tolven {
namespace {

constexpr uint8_t kAuthenticationRecords = 50;
constexpr uint8_t kTokenLifeRecords = 100;
// The first record of the authentication journal says when the journals were made, and stays.
constexpr uint8_t kCreationRecord = 1;

constexpr PerRole<JournalEvent> kWrongPin = {JournalEvent::kWrongUserPin,
                                             JournalEvent::kWrongSoPin};
constexpr PerRole<JournalEvent> kUnexplainedTries = {JournalEvent::kUnexplainedUserTries,
                                                     JournalEvent::kUnexplainedSoTries};

SecureBytes MakeJournalRecord(JournalEvent event) {
  constexpr std::time_t kStartOf2016 = 1451606400;
  return Join(BigEndian<4>(static_cast<uint32_t>(std::time(nullptr) - kStartOf2016)), event,
              uint8_t{0});
}

FileId JournalFor(JournalEvent event) {
  switch (event) {
    case JournalEvent::kTokenInitialised:
    case JournalEvent::kUserPinChanged:
    case JournalEvent::kSoPinChanged:
      return kTokenLifeJournal;
    default:
      return kAuthenticationJournal;
  }
}

// Nothing past the last record of the selected journal.
std::optional<JournalRecord> ReadJournalRecord(CardChannel& card, uint8_t number) {
  if (!Found(ReadRecord(card, number, sizeof(JournalRecord)))) return std::nullopt;
  return RecordFrom<JournalRecord>(card.response());
}

std::vector<JournalRecord> ReadJournalRecords(CardChannel& card, uint8_t first, uint8_t last) {
  std::vector<JournalRecord> records;
  for (uint8_t number = first; number <= last; ++number) {
    const auto record = ReadJournalRecord(card, number);
    if (!record) break;
    records.push_back(*record);
  }
  return records;
}

// Whether used tries of the role need no further record.
bool CheckLastJournalRecord(CardChannel& card, Role role) {
  constexpr uint8_t kEventMask = 0x3F;  // unexplained tries count as a wrong PIN
  Require(SelectTokenDf(card));
  if (!Found(SelectFileById(card, kAuthenticationJournal))) return true;
  for (uint8_t number = 1; number <= kAuthenticationRecords; ++number) {
    const auto record = ReadJournalRecord(card, number);
    if (!record) break;
    const auto event = static_cast<uint8_t>(record->eventCode);
    if (static_cast<JournalEvent>(event & kEventMask) == kWrongPin[role]) return true;
  }
  return false;
}

void JournalFailedAttempts(CardChannel& card, UsedTries usedTries) {
  for (Role role : {Role::kSecurityOfficer, Role::kUser}) {
    if (usedTries[role] && !CheckLastJournalRecord(card, role)) {
      Require(WriteJournalEvent(card, kUnexplainedTries[role]));
    }
  }
}

void RotateJournal(CardChannel& card) {
  Require(SelectFileByPath(card, {kTokenDf, kAuthenticationJournal}));
  const auto records = ReadJournalRecords(card, kCreationRecord + 1, kAuthenticationRecords);
  if (records.empty()) return;

  Require(SelectFileById(card, kTokenLifeJournal));
  for (const JournalRecord& record : records) Require(AppendRecord(card, BytesOf(record)));
  Require(SelectFileById(card, kAuthenticationJournal));
  Require(EraseRecordsFrom(card, kCreationRecord + 1));
}

// For the reference whose file is selected.
bool HasUsedTries(CardChannel& card, KeyReference reference) {
  uint8_t status = 0;
  Require(GetReferenceStatus(card, reference, status));
  return status < kMostTriesShown && status < card.file().keyRetryByte.value_or(kMostTriesShown);
}

bool UserHasUsedTries(CardChannel& card) {
  if (!Found(SelectApplicationDf(card))) return false;
  const auto used = [&](FileId file, KeyReference reference) {
    return Found(SelectFileById(card, file)) && HasUsedTries(card, reference);
  };
  if (used(kUserPinFile, kUserPinReference)) return true;
  for (uint8_t finger = 1; finger <= kFingerCount; ++finger) {
    if (used(FingerFile(finger), FingerReference(finger))) return true;
  }
  return false;
}

void SelectJournal(CardChannel& card, FileId journal) {
  Require(Found(SelectFileById(card, journal)), CKR_VENDOR_JOURNAL_MISSING);
}

}  // namespace

void CreateJournalFiles(CardChannel& card) {
  Require(SelectTokenDf(card));
  if (!FoundForCertain(card, SelectFileById(card, kAuthenticationJournal))) {
    Require(CreateFile(card, Fcp::AuthenticationJournal(kAuthenticationRecords),
                       AutoGetResponse::kOff));
    Require(AppendRecord(card, MakeJournalRecord(JournalEvent::kJournalsCreated)));
  }
  if (!FoundForCertain(card, SelectFileById(card, kTokenLifeJournal))) {
    Require(CreateFile(card, Fcp::TokenLifeJournal(kTokenLifeRecords), AutoGetResponse::kOff));
    Require(AppendEmptyRecords(card, kTokenLifeRecords, sizeof(JournalRecord)));
  }
}

CardResult WriteJournalEvent(CardChannel& card, JournalEvent event) {
  if (const CardResult result = SelectTokenDf(card); result != kOk) return result;
  const CardResult result = SelectFileById(card, JournalFor(event));
  if (result == kOk) Ignore(AppendRecord(card, MakeJournalRecord(event)));
  return result == kNotFound ? kOk : result;
}

CardResult JournalIfWrong(CardChannel& card, Role role, CardResult verification) {
  if (verification == kPinIncorrect) Ignore(WriteJournalEvent(card, kWrongPin[role]));
  return verification;
}

CardResult VerifyPinAndJournal(CardChannel& card, Role role, ByteView pin) {
  return JournalIfWrong(card, role, VerifyPin(card, role, pin));
}

UsedTries ProbeRetryCounters(CardChannel& card) {
  UsedTries used;
  Attempt([&] {
    Require(SelectFileByPath(card, {kTokenDf, kSoPinFile}));
    used.so = HasUsedTries(card, kSoPinReference);
    used.user = UserHasUsedTries(card);
  });
  return used;
}

void SettleJournal(CardChannel& card, UsedTries usedTries) {
  Attempt([&] { JournalFailedAttempts(card, usedTries); });
  Attempt([&] { RotateJournal(card); });
}

Bytes CollectJournal(CardChannel& card, uint8_t selector) {
  constexpr uint8_t kCreationAndLife = 0;
  constexpr uint8_t kAuthentication = 1;

  const bool authentication = selector == kAuthentication;
  SelectJournal(card, authentication ? kAuthenticationJournal : kTokenLifeJournal);
  auto records =
      ReadJournalRecords(card, 1, authentication ? kAuthenticationRecords : kTokenLifeRecords);
  std::erase_if(records, [](const JournalRecord& record) { return IsAllZero(BytesOf(record)); });

  Bytes result;
  if (selector == kCreationAndLife) {
    SelectJournal(card, kAuthenticationJournal);
    if (const auto creation = ReadJournalRecord(card, kCreationRecord)) {
      Append(result, BytesOf(*creation));
    }
  }
  for (const JournalRecord& record : records) Append(result, BytesOf(record));
  return result;
}

}  // namespace tolven
