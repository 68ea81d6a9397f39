#include "bio/bsapi_scanner.h"

#include "base/byte_reader.h"
#include "base/table.h"

namespace tolven {
namespace {

constexpr int32_t kSuccess = 0;
constexpr int32_t kOperationCancelled = -5012;
constexpr uint32_t kOperationId = 1;
constexpr uint32_t kPurposeVerify = 1;

// The library's lists and records begin with a count or a length.
constexpr size_t kPrefixSize = sizeof(uint32_t);
using LibraryMemory = std::unique_ptr<uint8_t, void (*)(void*)>;

uint32_t PrefixOf(const LibraryMemory& memory) {
  return FromLittleEndian({&Required(memory.get()), kPrefixSize});
}

// Leaves only the length, which counts the whole record, in the library's memory.
SecureBytes TakeRecord(const LibraryMemory& memory) {
  const MutableBytes record(memory.get(), PrefixOf(memory));
  Require(record.size() >= kPrefixSize);
  SecureBytes copy = ToSecureBytes(record);
  const MutableBytes body = record.subspan(kPrefixSize);
  WipeBuffer(body.data(), body.size());
  return copy;
}

SecureBytes ConvertToIso(SecureBytes record) {
  constexpr uint32_t kUnset = UINT32_MAX;
  std::array<uint32_t, 12> options = {2, 18, 0, 0, kUnset, kUnset, 500, 500, 0, kUnset, kUnset, 1};
  int32_t (*convertTemplate)(uint32_t, uint32_t, uint8_t * input, uint32_t inputLength, uint32_t,
                             uint32_t, uint8_t * output, uint32_t * outputLength, void* options);
  const Library converter("kvlib.dll");
  Require(converter.Resolve("KVConvertTemplate", convertTemplate));

  return ConvertInTwoCalls([&](uint8_t* output, uint32_t* length) {
    return convertTemplate(2, 4, record.data(), static_cast<uint32_t>(record.size()), 0, 6, output,
                           length, output != nullptr ? options.data() : nullptr) == kSuccess;
  });
}

struct Message {
  uint32_t code;
  const char* text;
};

constexpr Message kMessages[] = {
    {0x13000000, "operation has been suspended"},
    {0x14000000, "operation has been resumed"},
    {0x16000000, "Получение шаблона завершено"},
    {0x17000000, ""},
    {0x21000000, kUseScannerText},
};

constexpr uint32_t kProgressMessage = 0x15000000;

constexpr uint32_t kQualityMessages[] = {
    0x31000000, 0x31100000, 0x31110000, 0x31120000, 0x31130000, 0x31140000, 0x31200000, 0x31210000,
    0x31220000, 0x31230000, 0x32000000, 0x33000000, 0x34000000, 0x35000000, 0x36000000, 0x37000000,
};

std::optional<std::string> ProgressText(const uint8_t* data) {
  struct Progress {
    uint32_t stage;
    uint32_t percent;
  };
  const uint32_t percent = RecordFrom<Progress>({&Required(data), sizeof(Progress)}).percent;
  if (percent == 0) return std::nullopt;
  if (percent > 100) return "...";
  return "Получение шаблона выполнено на (" + std::to_string(percent) + "%)...";
}

std::optional<std::string> TextOf(uint32_t message, const uint8_t* data) {
  if (const Message* row = FindRow(kMessages, &Message::code, message)) return row->text;
  if (FindRow(kQualityMessages, std::identity(), message)) return "Плохое качество...";
  return message == kProgressMessage ? ProgressText(data) : std::nullopt;
}

}  // namespace

struct BsapiScanner::Operation {
  uint32_t id;
  const StatusSink* context;
  decltype(BsapiProgressCallback)* callback;
  int32_t timeout = 0;
  uint32_t flags = 0;
};

BsapiScanner::BsapiScanner()
    : library_("bsapi.dll"),
      complete_(library_.Resolve("ABSInitialize", initialize_) &&
                library_.Resolve("ABSTerminate", terminate_) &&
                library_.Resolve("ABSOpen", open_) && library_.Resolve("ABSClose", close_) &&
                library_.Resolve("ABSEnumerateDevices", enumerateDevices_) &&
                library_.Resolve("ABSFree", free_) && library_.Resolve("ABSEnroll", enroll_) &&
                library_.Resolve("ABSCapture", capture_) && library_.Exports("ABSGrab") &&
                library_.Resolve("ABSCancelOperation", cancelOperation_) &&
                library_.Exports("ABSBinarizeSampleImage")) {}

BsapiScanner::~BsapiScanner() {
  if (!connection_) return;
  close_(*connection_);
  terminate_();
}

size_t BsapiScanner::CountDevices() {
  devices_.clear();
  if (!complete_ || initialize_() != kSuccess) return 0;
  uint8_t* answer = nullptr;
  const Status status = enumerateDevices_("usb", &answer);
  terminate_();
  if (status != kSuccess || answer == nullptr) return 0;

  const LibraryMemory list(answer, free_);
  ByteReader entries({answer, kPrefixSize + PrefixOf(list) * sizeof(DeviceEntry)});
  entries.Skip(kPrefixSize);
  while (!entries.AtEnd()) {
    devices_.push_back(RecordFrom<DeviceEntry>(entries.Take(sizeof(DeviceEntry))));
  }
  return devices_.size();
}

bool BsapiScanner::Open(size_t number) {
  if (IsOpen() || number >= devices_.size() || initialize_() != kSuccess) return false;
  if (Connection connection = 0; open_(&devices_[number], &connection) == kSuccess) {
    connection_ = connection;
  } else {
    terminate_();
  }
  return IsOpen();
}

Capture BsapiScanner::CaptureBsapiTemplate(Purpose purpose, const StatusSink& show) {
  const Connection connection = Required(connection_);
  Operation operation = {kOperationId, &show, BsapiProgressCallback};
  uint8_t* answer = nullptr;
  const Status status = purpose == Purpose::kEnrolment
                            ? enroll_(connection, &operation, &answer, 0)
                            : capture_(connection, &operation, kPurposeVerify, &answer, 0);
  if (status == kOperationCancelled) return std::nullopt;
  Require(status == kSuccess);

  const LibraryMemory record(answer, free_);
  return ConvertToIso(TakeRecord(record));
}

void BsapiScanner::Cancel() {
  if (connection_) cancelOperation_(*connection_, kOperationId);
}

void BsapiScanner::BsapiProgressCallback(const Operation* operation, uint32_t message,
                                         const uint8_t* data) noexcept {
  try {
    if (const auto text = TextOf(message, data)) Required(Required(operation).context)(*text);
  } catch (...) {  // The capture can do without a line of progress.
  }
}

}  // namespace tolven
