#pragma once

#include <cstdint>

#include "softcard/bytes.h"
#include "softcard/cipher.h"
#include "softcard/command.h"
#include "softcard/file_system.h"

namespace softcard {

// The main applet's cryptography: MANAGE SECURITY ENVIRONMENT names a key and what it is for,
// PERFORM SECURITY OPERATION uses it. Only the latest setting counts, and the key's access rules
// are checked at every use.
class SecurityEnvironment {
 public:
  Bytes Manage(FileSystem& files, const Command& command);
  Bytes Perform(FileSystem& files, Command& command) const;

 private:
  enum class Purpose { kNone, kSignature, kRsa, kCipher, kMac };

  bool Suits(const KeyFile& key) const;
  const KeyFile& OpenKey(FileSystem& files, Purpose purpose, Operation operation) const;

  Bytes Sign(FileSystem& files, const Command& command) const;
  Bytes VerifySignature(FileSystem& files, const Command& command) const;
  Bytes Transform(FileSystem& files, Command& command, Direction direction) const;
  Bytes ComputeChecksum(FileSystem& files, Command& command) const;
  Bytes VerifyChecksum(FileSystem& files, Command& command) const;

  Purpose purpose_ = Purpose::kNone;
  uint8_t reference_ = 0;
  CipherMode mode_ = CipherMode::kEcb;
  Bytes iv_;
};

}  // namespace softcard
