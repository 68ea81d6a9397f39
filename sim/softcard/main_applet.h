#pragma once

#include <cstdint>

#include "softcard/bytes.h"
#include "softcard/command.h"
#include "softcard/file_system.h"
#include "softcard/security_environment.h"

namespace softcard {

// The applet with the file system, in which PINs, fingers and keys are files too.
class MainApplet {
 public:
  // As it leaves the factory.
  MainApplet(ByteView soPin, uint32_t memoryBytes);

  // Returns the data of the answer, or refuses.
  Bytes Process(Command& command);

  // Goes back to the master file. Whoever is verified stays so until a reset.
  void Deselect();
  void Reset();

  FileSystem& Files() { return files_; }
  const FileSystem& Files() const { return files_; }

 private:
  Bytes ProcessIso(Command& command);
  Bytes ProcessProprietary(const Command& command);

  FileSystem files_;
  SecurityEnvironment environment_;
};

}  // namespace softcard
