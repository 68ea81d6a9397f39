// The library of AET scanners.
#include <cstdlib>
#include <cstring>

#include "scanners/stand_in.h"

namespace tolven::sim {
namespace {

constexpr int32_t kFailure = -5001;
constexpr int32_t kCancelled = -5012;
constexpr uint32_t kConnection = 77;
constexpr size_t kEntrySize = 516;

struct Operation {
  uint32_t id;
  void* context;
  void (*callback)(const Operation*, uint32_t message, const void* data);
  int32_t timeout;
  uint32_t flags;
};

int32_t Answer(const std::string& call, bool argumentsFit = true) {
  return script->Enter(call) && argumentsFit ? 0 : kFailure;
}

// Hands out zeros behind a number, and returns where they begin.
uint8_t* Allocate(uint8_t** memory, size_t prefix, size_t size) {
  const auto number = static_cast<uint32_t>(prefix);
  *memory = static_cast<uint8_t*>(std::calloc(sizeof number + size, 1));
  std::memcpy(*memory, &number, sizeof number);
  return *memory + sizeof number;
}

int32_t Capture(const char* call, bool argumentsFit, const Operation& operation, uint8_t** record) {
  const bool plain = operation.id == 1 && operation.timeout == 0 && operation.flags == 0;
  if (Answer(call, argumentsFit && plain) != 0) return kFailure;
  for (const ScannerMessage& message : script->messages) {
    const uint32_t data[] = {0, message.percent};
    operation.callback(&operation, message.code, data);
  }
  const std::optional<Fingerprint> finger = script->AwaitFinger();
  if (!finger) return kCancelled;
  std::ranges::reverse_copy(*finger,
                            Allocate(record, sizeof(uint32_t) + finger->size(), finger->size()));
  return 0;
}

}  // namespace

SCANNER_EXPORT int32_t ABSInitialize() { return Answer("ABSInitialize"); }

SCANNER_EXPORT int32_t ABSTerminate() { return Answer("ABSTerminate"); }

// An entry ends with its device's number.
SCANNER_EXPORT int32_t ABSEnumerateDevices(const char* bus, uint8_t** list) {
  if (Answer("ABSEnumerateDevices", std::string_view(bus) == "usb") != 0) return kFailure;
  uint8_t* entries = Allocate(list, script->aetDevices, script->aetDevices * kEntrySize);
  for (size_t i = 0; i < script->aetDevices; ++i) {
    entries[(i + 1) * kEntrySize - 1] = static_cast<uint8_t>(i);
  }
  return 0;
}

SCANNER_EXPORT int32_t ABSOpen(const uint8_t* entry, uint32_t* connection) {
  *connection = kConnection;
  return Answer("ABSOpen " + std::to_string(entry[kEntrySize - 1]));
}

SCANNER_EXPORT int32_t ABSClose(uint32_t connection) {
  return Answer("ABSClose", connection == kConnection);
}

SCANNER_EXPORT void ABSFree(void* memory) {
  script->Enter("ABSFree");
  std::free(memory);
}

SCANNER_EXPORT int32_t ABSEnroll(uint32_t connection, const Operation* operation, uint8_t** record,
                                 uint32_t flags) {
  return Capture("ABSEnroll", connection == kConnection && flags == 0, *operation, record);
}

SCANNER_EXPORT int32_t ABSCapture(uint32_t connection, const Operation* operation, uint32_t purpose,
                                  uint8_t** record, uint32_t flags) {
  return Capture("ABSCapture", connection == kConnection && purpose == 1 && flags == 0, *operation,
                 record);
}

SCANNER_EXPORT int32_t ABSCancelOperation(uint32_t connection, uint32_t operation) {
  const int32_t status = Answer("ABSCancelOperation", connection == kConnection && operation == 1);
  if (status == 0) script->Cancel();
  return status;
}

SCANNER_EXPORT void ABSGrab() { std::abort(); }

#ifndef INCOMPLETE
SCANNER_EXPORT void ABSBinarizeSampleImage() { std::abort(); }
#endif

}  // namespace tolven::sim
