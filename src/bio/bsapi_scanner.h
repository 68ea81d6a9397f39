// AET scanners, through bsapi.dll and the template converter in kvlib.dll.
#pragma once

#include "bio/capture.h"
#include "platform/library.h"

namespace tolven {

class BsapiScanner {
 public:
  // A library that is missing or incomplete has no devices.
  BsapiScanner();
  ~BsapiScanner();

  size_t CountDevices();
  // One of the devices that were counted last.
  bool Open(size_t number);
  bool IsOpen() const { return connection_.has_value(); }

  // Waits for a finger.
  Capture CaptureBsapiTemplate(Purpose purpose, const StatusSink& show);
  // For another thread. The library forgets a cancel that comes before its operation has begun.
  void Cancel();

 private:
  using Status = int32_t;
  using Connection = uint32_t;
  using DeviceEntry = ByteArray<516>;
  struct Operation;

  static void BsapiProgressCallback(const Operation* operation, uint32_t message,
                                    const uint8_t* data) noexcept;

  Library library_;
  Status (*initialize_)() = nullptr;
  Status (*terminate_)() = nullptr;
  Status (*open_)(const DeviceEntry* device, Connection* connection) = nullptr;
  Status (*close_)(Connection) = nullptr;
  Status (*enumerateDevices_)(const char* bus, uint8_t** list) = nullptr;
  void (*free_)(void* memory) = nullptr;
  Status (*enroll_)(Connection, Operation*, uint8_t** record, uint32_t flags) = nullptr;
  Status (*capture_)(Connection, Operation*, uint32_t purpose, uint8_t** record,
                     uint32_t flags) = nullptr;
  Status (*cancelOperation_)(Connection, uint32_t operation) = nullptr;
  bool complete_;

  std::vector<DeviceEntry> devices_;
  std::optional<Connection> connection_;
};

}  // namespace tolven
