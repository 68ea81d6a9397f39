// The commands and host calls that the tests of the token's life share.
#pragma once

#include "support/known_answers.h"
#include "support/test_token.h"
#include "support/wire.h"

namespace tolven::test {

constexpr uint8_t kSo = kUserTypeSecurityOfficer;
constexpr uint8_t kUser = kUserTypeUser;

inline const Wire kToTokenDf = "00A40800 02 8F01;";
inline const Wire kToApplicationDf = "00A40800 04 8F01 7F01;";
inline const Wire kToPolicy = "00A40800 06 8F01 7F01 3001;";
inline const Wire kToChanges = "00A40800 06 8F01 7F01 3002;";
inline const Wire kReadChanges = kToChanges + "00B00000 FF; 00B000FF 01;";
inline const Wire kToSecondApplet = "00A40400 08 F0 56454C4B 4448 00;";
inline const Wire kToMainApplet = "00A40400 05 F0 56454C4B; 00A40000 02 3F00;";

inline Wire Select(const std::string& id) { return "00A40900 02" + id + ";"; }

// The end of a command that carries a PIN of at most 8 bytes.
inline Wire WithPin(std::string_view pin) {
  return "08" + HexOf(pin) + Times(8 - pin.size(), "FF") + ";";
}

inline Wire AppendEvent(const std::string& code) { return "00E20000 06 ????????" + code + "00;"; }

inline Wire Journal(const std::string& file, const std::string& code) {
  return kToTokenDf + Select(file) + AppendEvent(code);
}

// Since the last look at the reader's log.
inline testing::AssertionResult Sent(TestToken& token, const Wire& expected) {
  return SentExactly(token.reader.TakeLog(), expected);
}

// The event codes in one of the journal files.
inline Bytes Events(const TestToken& token, uint16_t journal) {
  Bytes codes;
  for (const Bytes& record : token.card.Records({0x8F01, journal})) {
    if (record.at(4) != 0) codes.push_back(record[4]);
  }
  return codes;
}

inline const std::string kLenientPolicy = Times(17, "00");

inline CK_RV SetPolicy(sim::Host& host, const std::string& policy,
                       std::string_view soPin = kSoPin) {
  const Bytes bytes = Hex(policy);
  return host.slots.setPinPolicy(&host.context, nullptr, bytes.data(), Length(bytes),
                                 Text(soPin).data(), Length(soPin));
}

// Makes both PINs as old as the given time of their last change.
inline void SetChangeTime(TestToken& token, const std::string& time) {
  Bytes record = token.card.Content(InApplicationDf({0x3002}));
  std::ranges::copy(Hex(time + time), record.begin() + 5);
  token.card.PlantFile(InApplicationDf({0x3002}), record);
}

inline CK_RV WriteFile(sim::Host& host, uint8_t number, const Bytes& data) {
  return host.slots.writeDataFile(&host.context, &host.session, number,
                                  data.empty() ? nullptr : data.data(), Length(data));
}

// The least that runs under a session's protection.
inline CK_RV ProtectedCall(sim::Host& host) { return WriteFile(host, 1, {0xAB}); }

// The 15 policy values in hexadecimal. Only the low byte of each argument counts.
inline CK_RV InitWithPolicy(sim::Host& host, const std::string& values) {
  std::array<uint32_t, 15> arguments{};
  std::ranges::transform(Hex(values), arguments.begin(), [](uint8_t v) { return 0x700u | v; });
  const CK_RV rv = std::apply(
      [&](auto... each) {
        return host.slots.initTokenWithPolicy(&host.context, Text(kSoPin).data(), Length(kSoPin),
                                              Bytes(32, ' ').data(), each...);
      },
      arguments);
  return rv == CKR_OK ? host.LoadProfile() : rv;
}

// Changes the answers to the commands that begin with `start`.
inline void Falsify(TestToken& token, const std::string& start,
                    std::function<void(sim::Exchange&)> change) {
  token.reader.after = [start = HexOf(Hex(start)), change](size_t, sim::Exchange& exchange) {
    if (HexOf(exchange.command).starts_with(start)) change(exchange);
  };
}

}  // namespace tolven::test
