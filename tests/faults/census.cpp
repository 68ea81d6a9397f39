/*
 * Takes stock of a card's files and second-applet keys and matches each part found to the record
 * that should own it. The occupied records are gathered first, because all later steps look their
 * owners up among them. Key files, value files, second-applet keys, containers and directory
 * entries then go through `found`, which files them under their owners or among the strays.
 */
#include "faults/census.h"

#include <algorithm>
#include <functional>
#include <map>

#include "support/test_token.h"
#include "support/wire.h"

namespace tolven::test {
namespace {

using softcard::Card;
using softcard::ChildOf;
using softcard::Path;

const Path kMinidriverDf = InApplicationDf({0x7001});
const Path kTrustedDf = InApplicationDf({0x6F01});

std::string Hex16(uint16_t value) { return HexOf(Bytes{uint8_t(value >> 8), uint8_t(value)}); }
std::string Hex8(size_t value) { return HexOf(Bytes{uint8_t(value)}); }

// The numbers of the occupied records.
std::set<uint8_t> Occupied(const Card& card, const Path& file) {
  // A file that does not exist counts as one without occupied records.
  std::set<uint8_t> numbers;
  if (!card.Exists(file)) return numbers;
  const std::vector<Bytes> records = card.Records(file);
  for (size_t i = 0; i < records.size(); ++i) {
    // A record is occupied if any of its first four bytes is not zero, std::identity making the
    // byte itself the test. Records must therefore have at least four bytes.
    if (std::any_of(records[i].begin(), records[i].begin() + 4, std::identity())) {
      // Record numbers start at 1, so index 0 is record 1.
      numbers.insert(uint8_t(i + 1));
    }
  }
  return numbers;
}

// The files of the directory whose ids begin with `prefix`, by the number in their low byte.
std::set<uint8_t> ValueFiles(const Card& card, const Path& directory, uint8_t prefix) {
  std::set<uint8_t> numbers;
  if (!card.Exists(directory)) return numbers;
  for (uint16_t id : card.Children(directory)) {
    // With prefix 0x61, id 0x6103 gives number 3, and 0x6303 is passed over.
    if (id >> 8 == prefix) numbers.insert(uint8_t(id));
  }
  return numbers;
}

// For a missing file the result is empty, and the loops over its entries do not run.
Bytes ContentIfAny(const Card& card, const Path& file) {
  return card.Exists(file) ? card.Content(file) : Bytes();
}

}  // namespace

Census::Census(const Card& card) {
  // The certificate records are read from the minidriver's directory if it has them, otherwise
  // from the application's. Both are filed under 5004.
  const Path certificates = card.Exists(ChildOf(kMinidriverDf, 0x5004))
                                ? ChildOf(kMinidriverDf, 0x5004)
                                : InApplicationDf({0x5004});
  const std::pair<uint16_t, Path> kObjectFiles[] = {
      {0x5000, InApplicationDf({0x5000})},   {0x5001, InApplicationDf({0x5001})},
      {0x5003, InApplicationDf({0x5003})},   {0x5004, certificates},
      {0x5005, ChildOf(kTrustedDf, 0x5005)}, {0x5007, InApplicationDf({0x5007})}};
  std::map<uint16_t, std::set<uint8_t>> occupied;
  for (const auto& [id, path] : kObjectFiles) {
    occupied[id] = Occupied(card, path);
    for (uint8_t number : occupied[id]) objects.insert(Hex16(id) + "#" + Hex8(number));
  }

  // Names just those records that are occupied, so an empty result means that the part has no
  // owner.
  const auto recordsOf = [&](std::initializer_list<uint16_t> files, size_t number) {
    std::vector<std::string> names;
    for (uint16_t id : files) {
      if (occupied[id].contains(uint8_t(number))) names.push_back(Hex16(id) + "#" + Hex8(number));
    }
    return names;
  };
  // The two halves of a pair have records of the same number, and either may be there alone.
  const auto ofKeyPair = [&](size_t number) { return recordsOf({0x5000, 0x5001}, number); };
  // A part goes with its records, or is a stray.
  const auto found = [&](const std::vector<std::string>& owners, const std::string& kind,
                         const std::string& what) {
    if (owners.empty()) strays.insert(kind + " " + what);
    // Key file 6103 is noted under both 5000#03 and 5001#03 if both are occupied, and is a stray
    // only if neither is.
    for (const std::string& owner : owners) parts[owner].insert(kind);
  };

  // Prefix 0x64 occurs in two directories with different owners, so the directory decides. The
  // stray's text names the object file too, which keeps 6403 of 5004 apart from 6403 of 5005.
  const struct {
    Path directory;
    uint8_t prefix;
    uint16_t objectFile;
  } kValueFiles[] = {{InApplicationDf({}), 0x63, 0x5003},
                     {InApplicationDf({}), 0x67, 0x5007},
                     {kMinidriverDf, 0x64, 0x5004},
                     {kTrustedDf, 0x64, 0x5005}};
  for (uint8_t number : ValueFiles(card, InApplicationDf({}), 0x61)) {
    found(ofKeyPair(number), "key file", "61" + Hex8(number));
  }
  for (const auto& [directory, prefix, objectFile] : kValueFiles) {
    for (uint8_t number : ValueFiles(card, directory, prefix)) {
      found(recordsOf({objectFile}, number), "value file",
            Hex8(prefix) + Hex8(number) + " of " + Hex16(objectFile));
    }
  }

  // The second applet knows its keys by the main applet's references. A pair there is the private
  // half's.
  for (uint8_t number = 1; number <= 15; ++number) {
    const uint8_t reference = 0xC0 + number;
    if (card.SecondAppletHasKeyPair(reference)) {
      found(recordsOf({0x5000}, number), "second-applet key pair", Hex8(reference));
    }
  }
  for (uint8_t number = 1; number <= 30; ++number) {
    // Numbers 1 to 15 give B1 to BF, and 16 to 30 give D1 to DF, which leaves C1 to CF to the key
    // pairs above.
    const uint8_t reference = number < 16 ? 0xB0 + number : 0xC1 + number;
    if (card.SecondAppletHasSecretKey(reference)) {
      found(recordsOf({0x5003}, number), "second-applet secret key", Hex8(reference));
    }
  }

  // Container n belongs to key pair n + 1; entries name certificates by their value files.
  const Bytes map = ContentIfAny(card, ChildOf(kMinidriverDf, 0x70FD));
  // Entries are 86 bytes long, and an incomplete one at the end is ignored: 200 bytes hold two.
  // One that is all zeros is empty.
  for (size_t start = 0; start + 86 <= map.size(); start += 86) {
    if (std::any_of(map.begin() + start, map.begin() + start + 86, std::identity())) {
      // Counted from 1 like the records: the entry at offset 86 is container 2, of key pair 2.
      found(ofKeyPair(start / 86 + 1), "container", std::to_string(start / 86 + 1));
    }
  }
  const Bytes directory = ContentIfAny(card, ChildOf(kMinidriverDf, 0x7000));
  for (size_t start = 0; start + 12 <= directory.size(); start += 12) {
    const uint8_t number = directory[start];
    // The file id has its low byte first, so 05 64 means 6405 and belongs to record 5 of 5004.
    // Entries with another high byte are skipped.
    if (directory[start + 1] == 0x64) {
      found(recordsOf({0x5004}, number), "directory entry", "of 64" + Hex8(number));
    }
  }
}

}  // namespace tolven::test
