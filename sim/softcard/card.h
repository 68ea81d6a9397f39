#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "softcard/bytes.h"
#include "softcard/command.h"
#include "softcard/curve.h"
#include "softcard/file_system.h"
#include "softcard/main_applet.h"
#include "softcard/second_applet.h"

namespace softcard {

// A smart card with two applets. It is a plain value: a copy is an independent snapshot, down to
// who is verified and what is selected. One thread at a time.
class Card {
 public:
  static constexpr int kNoSecondApplet = -1;

  // A factory-fresh card. `soPin` is in card form, padded with 0xFF. `capability` is the second
  // applet's capability byte, 0 to 3, or kNoSecondApplet; else throws std::invalid_argument.
  Card(std::array<uint8_t, kPinSize> soPin, int capability, uint32_t memoryBytes);

  // Power cycle: forgets verified references, chains and selections; keeps the files.
  void Reset();

  // One APDU in; at most 256 bytes of data, SW1 and SW2 out. A command that carries data and has
  // data to return is answered 61xx, and GET RESPONSE (00 C0 00 00 xx) fetches them.
  Bytes Exchange(std::span<const uint8_t> apdu);

  // Looking inside, past the access rules. A path that names no file of the fitting kind throws
  // std::invalid_argument. The rules file has both a content and records, one for each rule.
  bool Exists(const Path& path) const;
  Bytes Content(const Path& path) const;
  std::vector<Bytes> Records(const Path& path) const;
  std::vector<uint16_t> Children(const Path& path) const;
  uint32_t FreeMemory() const;
  bool MainAppletSelected() const;
  bool SecondAppletHasKeyPair(uint8_t number) const;
  bool SecondAppletHasSecretKey(uint8_t number) const;
  bool SecondAppletHasFinger(uint8_t finger) const;

  // Planting, past the access rules. Planted files are open to all and replace what is there.
  // Missing directories on the way are planted too.
  void PlantDirectory(const Path& path);
  void PlantFile(const Path& path, Bytes content);
  // A linear file with no room for more records.
  void PlantRecords(const Path& path, std::vector<Bytes> records);
  // Both take a big-endian private key and return the public key: X then Y, big-endian.
  Bytes PlantKeyPair(const Path& path, uint8_t reference, Curve curve, Bytes privateKey);
  Bytes PlantSecondAppletKeyPair(uint8_t number, Curve curve, Bytes privateKey);
  void Remove(const Path& path);
  void SetFreeMemory(uint32_t bytes);

 private:
  Bytes GetResponse(const Command& command, const Bytes& waiting);
  Bytes Run(Command command);
  Bytes SelectApplet(const Command& command);
  void Plant(const Path& path, FileBody body);

  MainApplet mainApplet_;
  std::optional<SecondApplet> secondApplet_;
  bool mainAppletSelected_ = true;

  // Three things outlast an exchange, each only until a command comes that does not continue it.
  Bytes waiting_;                 // what GET RESPONSE would fetch
  Bytes envelope_;                // the start of a command that comes in ENVELOPEs
  std::optional<Command> chain_;  // the latest piece of an open chain
};

}  // namespace softcard
