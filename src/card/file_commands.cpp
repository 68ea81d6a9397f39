#include "card/file_commands.h"

#include "base/byte_reader.h"

namespace tolven {
namespace {

// P1 of SELECT.
constexpr uint8_t kSelectMasterFile = 0x00;
constexpr uint8_t kSelectByPath = 0x08;
constexpr uint8_t kSelectChild = 0x09;
// P2 of the record commands.
constexpr uint8_t kRecordInP1 = 0x04;
constexpr uint8_t kRecordsFromP1 = 0x05;

constexpr size_t kMaxPathDepth = 50;
constexpr size_t kTrustedCertificateLimit = 10;

constexpr StatusRule kOnAnyParameterError{0x6A00, 0xFF00, kNotFound};
constexpr StatusRule kOnAnyMissing{0x0082, 0x00FF, kNotFound};

CardResult Select(CardChannel& card, uint8_t mode, std::initializer_list<FileId> ids,
                  AutoGetResponse wantFcp) {
  if (ids.size() == 0 || ids.size() > kMaxPathDepth) return kBadArgument;
  ByteWriter<kMaxPathDepth * sizeof(FileId)> path;
  for (FileId id : ids) path.Put(BigEndian<2>(id));
  card.file() = {};
  return card.Execute(Apdu(Instruction::kSelect, mode).Data(path),
                      {kOnAnyParameterError, kOnAnyMissing}, wantFcp);
}

bool IsAddressable(size_t offset, size_t length) { return offset + length <= kMaxFileSize; }

Apdu AtOffset(Instruction instruction, size_t offset) {
  return Apdu(instruction, LowByte(offset >> 8), LowByte(offset));
}

}  // namespace

CardResult SelectFileById(CardChannel& card, FileId id) {
  if (id == kNoFile) return kNotFound;
  const CardResult result = Select(card, id == kMasterFile ? kSelectMasterFile : kSelectChild, {id},
                                   AutoGetResponse::kOn);
  if (result != kOk) return result;
  return ParseFcp(card.response(), card.file()) ? kOk : kUnexpectedStatus;
}

CardResult SelectFileByPath(CardChannel& card, std::initializer_list<FileId> path) {
  const CardResult result = Select(card, kSelectByPath, path, AutoGetResponse::kOn);
  if (result == kOk) std::ignore = ParseFcp(card.response(), card.file());
  return result;
}

CardResult SelectWithoutFcp(CardChannel& card, std::initializer_list<FileId> path) {
  const CardResult result = Select(card, kSelectByPath, path, AutoGetResponse::kOff);
  if (result != kOk && result != kUnexpectedStatus) return result;
  return card.sw1() == kSw1MoreData ? kOk : kUnexpectedStatus;
}

CardResult SelectTokenDf(CardChannel& card) { return SelectFileByPath(card, {kTokenDf}); }

CardResult SelectApplicationDf(CardChannel& card) {
  return SelectFileByPath(card, {kTokenDf, kApplicationDf});
}

CardResult SelectApplicationFile(CardChannel& card, FileId id) {
  return SelectFileByPath(card, {kTokenDf, kApplicationDf, id});
}

CardResult SelectMinidriverDf(CardChannel& card) {
  return SelectApplicationFile(card, kMinidriverDf);
}

bool FoundForCertain(const CardChannel& card, CardResult selection) {
  if (selection == kNotFound && card.Interpret({kOnFileMissing}) == kNotFound) return false;
  Require(selection);
  return true;
}

bool RulesListFingers(CardChannel& card) {
  const CardResult selection =
      SelectFileByPath(card, {kTokenDf, kApplicationDf, kSecurityRulesFile});
  return FoundForCertain(card, selection) &&
         card.file().fileSize == SecurityRulesFor(/*fingers=*/true).FileSize();
}

bool Found(const CardChannel& card, CardResult selection, Absence absence) {
  return absence == Absence::kCertain ? FoundForCertain(card, selection) : Found(selection);
}

CardResult ReadBinary(CardChannel& card, size_t offset, MutableBytes buffer, size_t& received) {
  received = 0;
  if (!IsAddressable(offset, buffer.size())) return kBadArgument;
  std::ranges::fill(buffer, 0);
  while (received < buffer.size()) {
    const size_t wanted = std::min(buffer.size() - received, kMaxCommandData);
    const CardResult result =
        card.Execute(AtOffset(Instruction::kReadBinary, offset + received).Expect(wanted),
                     {kOnAccessDenied, kOnWrongOffset, kOnWrongLength});
    if (result != kOk) return result;
    if (card.response().size() > wanted) return kUnexpectedStatus;
    CopyInto(buffer.subspan(received), card.response());
    received += card.response().size();
    if (card.response().size() < wanted) break;
  }
  return kOk;
}

CardResult ReadExactly(CardChannel& card, size_t offset, MutableBytes buffer) {
  size_t received = 0;
  const CardResult result = ReadBinary(card, offset, buffer, received);
  return result == kOk && received < buffer.size() ? kWrongLength : result;
}

CardResult ReadSelectedFile(CardChannel& card, SecureBytes& content) {
  const auto size = card.file().fileSize;
  if (!size || *size > kMaxFileSize) return kUnexpectedStatus;
  content.resize(*size);
  return ReadExactly(card, 0, content);
}

CardResult UpdateBinary(CardChannel& card, size_t offset, ByteView data,
                        AutoGetResponse getResponse) {
  if (!IsAddressable(offset, data.size())) return kBadArgument;
  CardResult result = kOk;
  for (ByteReader rest(data); !rest.AtEnd() && result == kOk; offset += kMaxCommandData) {
    result = card.Execute(
        AtOffset(Instruction::kUpdateBinary, offset).Data(rest.TakeAtMost(kMaxCommandData)),
        {kOnAccessDenied}, getResponse);
  }
  return result;
}

CardResult ReadRecord(CardChannel& card, uint8_t record, size_t length) {
  if (length > kMaxCommandData) return kWrongLength;
  const CardResult result =
      card.Execute(Apdu(Instruction::kReadRecord, record, kRecordInP1).Expect(length),
                   {kOnAccessDenied, kOnRecordMissing, kOnWrongLength});
  const size_t room = length == 0 ? kMaxCommandData : length;
  return result == kOk && card.response().size() > room ? kUnexpectedStatus : result;
}

CardResult GetRecordLength(CardChannel& card, uint8_t record, size_t& length) {
  const CardResult result = ReadRecord(card, record, kMaxCommandData);
  if (result != kOk && result != kWrongLength) return result;
  length = card.sw2();
  return kOk;
}

CardResult ReadWholeRecord(CardChannel& card, uint8_t record) {
  size_t length = 0;
  const CardResult result = GetRecordLength(card, record, length);
  return result == kOk ? ReadRecord(card, record, length) : result;
}

CardResult UpdateRecord(CardChannel& card, uint8_t record,
                        const ByteArray<kObjectRecordSize>& data) {
  return card.Execute(Apdu(Instruction::kUpdateRecord, record, kRecordInP1).Data(data),
                      {kOnAccessDenied, kOnRecordMissing});
}

CardResult AppendRecord(CardChannel& card, ByteView data) {
  if (data.empty() || data.size() > kMaxCommandData) return kBadArgument;
  return card.Execute(Apdu(Instruction::kAppendRecord).Data(data), {kOnAccessDenied});
}

CardResult AppendEmptyRecords(CardChannel& card, size_t count, size_t recordSize) {
  constexpr ByteArray<kMaxCommandData> kZeros{};
  CardResult result = kOk;
  for (size_t i = 0; i < count && result == kOk; ++i) {
    result = AppendRecord(card, FirstAtMost(kZeros, recordSize));
  }
  return result;
}

CardResult EraseRecordsFrom(CardChannel& card, uint8_t record) {
  return card.Execute(Apdu(Instruction::kEraseRecords, record, kRecordsFromP1));
}

CardResult WriteSecurityRule(CardChannel& card, Access rule, ByteView references) {
  ByteWriter<kMaxCommandData> list;
  for (KeyReference reference : references) list.Put(LowByte(sizeof reference), reference);
  return ExchangeRawApdu(card, Apdu::Proprietary(Instruction::kUpdateRecord, 1, rule).Data(list));
}

CardResult CreateFile(CardChannel& card, const Fcp& fcp, AutoGetResponse getResponse) {
  return card.Execute(Apdu(Instruction::kCreateFile).Data(fcp.bytes),
                      {kOnAccessDenied, kOnCardFull}, getResponse);
}

CardResult CreateTransparentFile(CardChannel& card, FileId id, size_t size, FileAccess access) {
  if (size > kMaxFileSize) return kNoMemory;
  return CreateFile(card, Fcp::Transparent(id, size, access));
}

CardResult CreateDataFile(CardChannel& card, FileId id, size_t size) {
  if (size == 0) return kBadArgument;
  return CreateTransparentFile(card, id, size, {.remove = kSecurityOfficer, .update = kAlways});
}

CardResult CreateContainerMapFile(CardChannel& card, size_t size) {
  return CreateTransparentFile(card, kContainerMapFile, size, {.remove = kUser, .update = kUser});
}

CardResult CreateTrustedCertificateFiles(CardChannel& card) {
  if (DeleteFile(card, kTrustedCertificateDf) == kSecurityStatus) return kSecurityStatus;
  const Fcp objectFile = Fcp::Records(kTrustedCertificateFile, kTrustedCertificateLimit,
                                      {.remove = kSecurityOfficer, .update = kSecurityOfficer});
  CardResult result = CreateFile(card, Fcp::TrustedCertificateDf(), AutoGetResponse::kOff);
  if (result == kOk) result = CreateFile(card, objectFile, AutoGetResponse::kOff);
  if (result == kOk) result = AppendEmptyRecords(card, kTrustedCertificateLimit, kObjectRecordSize);
  return result;
}

CardResult ActivateCurrentFile(CardChannel& card) {
  return ExchangeRawApdu(card, Apdu(Instruction::kActivateFile));
}

CardResult ActivateFile(CardChannel& card, FileId id) {
  return ExchangeRawApdu(card, Apdu(Instruction::kActivateFile).Data(BigEndian<2>(id)));
}

CardResult DeleteFile(CardChannel& card, FileId id) {
  return ExchangeRawApdu(card, Apdu(Instruction::kDeleteFile).Data(BigEndian<2>(id)),
                         {kOnAccessDenied, kOnFileMissing});
}

CardResult ReplaceFile(CardChannel& card, FileId id, const std::function<CardResult()>& createNew,
                       const std::function<CardResult()>& createOld) {
  // An exception, from the host's callback or for lack of memory, waits until the old file is back.
  std::exception_ptr interruption;
  const auto run = [&](const auto& step) {
    try {
      return step();
    } catch (...) {
      interruption = std::current_exception();
      return kTransportFailure;
    }
  };

  CardResult result = run([&] { return DeleteFile(card, id); });
  if (result == kOk) {
    result = run(createNew);
    if (result == kOk) return kOk;
    if (result != kNoMemory) Ignore(DeleteFile(card, id));  // what was made of the new one
    Ignore(createOld());
  } else if (result != kSecurityStatus && SelectFileById(card, id) == kNotFound) {
    Ignore(createOld());  // the deletion happened, and only its answer was lost
  }
  if (interruption) std::rethrow_exception(interruption);
  return result;
}

}  // namespace tolven
