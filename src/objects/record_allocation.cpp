#include "objects/record_allocation.h"

#include "objects/minidriver.h"
#include "token/minidriver_format.h"

namespace tolven {
namespace {

// No key reference belongs to a higher number.
constexpr uint8_t kHighestKeyRecord = 32;

// What is known of an object file once a free record has been looked for.
struct Survey {
  bool exists = false;
  uint8_t capacity = 0;
  std::optional<uint32_t> freeMemory;
  std::vector<ObjectRecord> records;  // all of them unless a free one was found
  std::optional<uint8_t> freeRecord;
};

Survey SurveySelectedFile(CardChannel& card, std::optional<uint8_t> wanted) {
  Survey survey{true, RecordCount(card), card.file().proprietarySize, {}, {}};
  survey.records = ReadRecords(card, [&](uint8_t number, const ObjectRecord& record) {
    if (record.IsFree() && wanted.value_or(number) == number) survey.freeRecord = number;
    return survey.freeRecord.has_value();
  });
  if (survey.freeRecord || survey.records.size() == survey.capacity) return survey;

  // The file's creation was cut short; the records that it lacks are free ones.
  const uint8_t present = LowByte(survey.records.size());
  Require(AppendEmptyRecords(card, survey.capacity - survey.records.size(), kObjectRecordSize));
  survey.records.resize(survey.capacity);
  const uint8_t candidate = wanted.value_or(present + 1);
  if (candidate > present && candidate <= survey.capacity) survey.freeRecord = candidate;
  return survey;
}

uint8_t GrownCapacity(const Survey& survey, const ObjectFile& file, const TokenProfile& profile,
                      uint8_t needed) {
  const size_t step = survey.exists ? 1 : profile.*file.growth;
  const size_t growth = std::max<size_t>(step, needed - survey.capacity);
  const size_t mapRoom = file.id == kPublicKeyFile ? sizeof(ContainerRecord) : 0;
  Require(survey.freeMemory >= growth * (kObjectRecordSize + mapRoom), CKR_DEVICE_MEMORY);
  Require(survey.capacity <= file.recordLimit && step <= file.recordLimit);
  Require(needed <= file.recordLimit, CKR_DEVICE_MEMORY);
  return LowByte(std::min<size_t>(survey.capacity + growth, file.recordLimit));
}

// A minidriver, which knows nothing of the login, manages the certificates in its own DF.
Access WriterOfNewFile(const Token& token, const ObjectFile& file) {
  return LiesInApplicationDf(file, token.profile) ? kUser : kAlways;
}

CardResult CreateRecordFile(Token& token, const ObjectFile& file, uint8_t capacity,
                            std::vector<ObjectRecord> records) {
  const Access writer = WriterOfNewFile(token, file);
  const CardResult result =
      CreateFile(token.card, Fcp::Records(file.id, capacity, {.remove = writer, .update = writer}));
  if (result != kOk) return result;
  records.resize(capacity);
  for (const ObjectRecord& record : records) {
    if (AppendRecord(token.card, record.bytes()) != kOk) return kUnexpectedStatus;
  }
  return kOk;
}

void Grow(Token& token, const ObjectFile& file, const Survey& survey, uint8_t capacity) {
  // The map comes first, so that no key record ever lacks its container record.
  if (file.HoldsKeyPairs()) GrowContainerMap(token.card, capacity);

  const auto createNew = [&] { return CreateRecordFile(token, file, capacity, survey.records); };
  const auto createOld = [&] {
    return CreateRecordFile(token, file, survey.capacity, survey.records);
  };
  Require(survey.exists ? ReplaceFile(token.card, file.id, createNew, createOld) : createNew(),
          {kNoMemory, kSecurityStatus});
}

std::vector<ObjectRecord> ScanKeyRecords(CardChannel& card, const ObjectFile& file) {
  // A file that the card does not show for certain could hide the key that a new one would replace.
  return FoundForCertain(card, SelectFileById(card, file.id)) ? ReadRecords(card)
                                                              : std::vector<ObjectRecord>();
}

// Both key files, as they are before a key is added.
class KeyRecords {
 public:
  explicit KeyRecords(CardChannel& card)
      : publicKeys_(ScanKeyRecords(card, kPublicKeys)),
        privateKeys_(ScanKeyRecords(card, kPrivateKeys)) {}

  std::optional<uint8_t> FindKeyById(FileId file, ByteView id) const {
    const auto& records = file == kPublicKeyFile ? publicKeys_ : privateKeys_;
    for (size_t i = 0; i < records.size() && !id.empty(); ++i) {
      if (Equal(records[i].Find(CKA_ID).value_or(ByteView()), id)) return LowByte(i + 1);
    }
    return std::nullopt;
  }

  uint8_t FirstFreeNumber() const {
    size_t index = 0;
    while (IsTaken(publicKeys_, index) || IsTaken(privateKeys_, index)) ++index;
    return LowByte(index + 1);
  }

 private:
  static bool IsTaken(const std::vector<ObjectRecord>& records, size_t index) {
    return index < records.size() && !records[index].IsFree();
  }

  std::vector<ObjectRecord> publicKeys_;
  std::vector<ObjectRecord> privateKeys_;
};

void AllocateKeyRecordAt(Token& token, const ObjectFile& file, uint8_t number) {
  const CK_RV rv = Attempt([&] { AllocateObjectRecord(token, file, number); });
  // A session that may not write the key records is told so, as by every other slot.
  Require(rv != CKR_DEVICE_MEMORY && rv != CKR_USER_NOT_LOGGED_IN, rv);
  Require(rv == CKR_OK);
}

// A failed creation may have left one behind under a number that both files show as free.
void DeleteStaleKeyFile(CardChannel& card, uint8_t number) {
  const FileId keyFile = kPrivateKeys.ValueFile(number);
  if (FoundForCertain(card, SelectApplicationFile(card, keyFile))) {
    Require(DeleteFile(card, keyFile), {kSecurityStatus});
  }
}

}  // namespace

void CheckFingerMayWrite(Token& token, const ObjectFile& file) {
  if (token.IsFingerSession()) token.RequireHolds(WriterOfNewFile(token, file));
}

uint8_t AllocateObjectRecord(Token& token, const ObjectFile& file, std::optional<uint8_t> wanted) {
  CardChannel& card = token.card;
  Require(SelectApplicationDf(card));
  if (!LiesInApplicationDf(file, token.profile)) Require(SelectMinidriverDf(card));

  Survey survey;
  survey.freeMemory = card.file().proprietarySize;
  // A file that only seems to be missing would be made again, in place of the one that is there.
  if (FoundForCertain(card, SelectFileById(card, file.id))) {
    token.RequireRight(FileRight::kUpdate);
    survey = SurveySelectedFile(card, wanted);
  } else {
    token.RequireHolds(WriterOfNewFile(token, file));
  }

  const uint8_t number = survey.freeRecord.value_or(wanted.value_or(survey.capacity + 1));
  if (!survey.freeRecord) {
    Require(number > survey.capacity, CKR_DEVICE_MEMORY);
    Grow(token, file, survey, GrownCapacity(survey, file, token.profile, number));
  }
  ReturnToApplicationDf(token, file);

  const bool isKey = file.HoldsKeyPairs() || file.id == kSecretKeyFile;
  Require(!isKey || number <= kHighestKeyRecord, CKR_DEVICE_MEMORY);
  return number;
}

uint8_t AllocateTrustedCertRecord(Token& token) {
  CardChannel& card = token.card;
  // Making the store afresh deletes the DF, and with it every trusted certificate in it.
  if (FoundForCertain(card, SelectFileById(card, kTrustedCertificateDf)) &&
      FoundForCertain(card, SelectFileById(card, kTrustedCertificateFile))) {
    token.RequireRight(FileRight::kUpdate);
    return Required(SurveySelectedFile(card, std::nullopt).freeRecord, CKR_DEVICE_MEMORY);
  }
  token.RequireHolds(kSecurityOfficer);
  Require(CreateTrustedCertificateFiles(card), {kNoMemory, kSecurityStatus});
  return 1;
}

KeyPlace AllocateKeyRecord(Token& token, const ObjectFile& file, ByteView id) {
  const KeyRecords keys(token.card);
  Require(!keys.FindKeyById(file.id, id));
  const auto partner = keys.FindKeyById(PartnerFile(file).id, id);

  const uint8_t number = partner.value_or(keys.FirstFreeNumber());
  AllocateKeyRecordAt(token, file, number);
  if (!partner) DeleteStaleKeyFile(token.card, number);
  return {number, partner.has_value()};
}

uint8_t AllocateKeyPairRecords(Token& token, ByteView id) {
  const KeyRecords keys(token.card);
  Require(!keys.FindKeyById(kPublicKeyFile, id) && !keys.FindKeyById(kPrivateKeyFile, id));

  const uint8_t number = keys.FirstFreeNumber();
  AllocateKeyRecordAt(token, kPublicKeys, number);
  AllocateKeyRecordAt(token, kPrivateKeys, number);
  DeleteStaleKeyFile(token.card, number);
  return number;
}

}  // namespace tolven
