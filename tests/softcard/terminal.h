#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>

#include "softcard/card.h"
#include "support/known_answers.h"

namespace softcard::test {

using tolven::test::Hex;

inline std::string ToHex(ByteView bytes) {
  std::string text;
  for (uint8_t byte : bytes) {
    text += "0123456789ABCDEF"[byte >> 4];
    text += "0123456789ABCDEF"[byte & 15];
  }
  return text;
}

inline std::string ByteHex(size_t value) { return ToHex(ToBigEndian(value, 1)); }

// Puts the length in front: one byte, or the extended form of Lc.
inline std::string Sized(const std::string& hex) {
  const size_t size = Hex(hex).size();
  return ToHex(ToBigEndian(size, size > 255 ? 3 : 1)) + hex;
}

inline const std::string kSoPin = Sized("31323334FFFFFFFF");
inline const std::string kUserPin = Sized("3630393137333932");
inline const std::string kWrongPin = Sized("0000000000000000");
inline const std::string kOfficerLogin = "00200081" + kSoPin;
inline const std::string kUserLogin = "00200083" + kUserPin;
inline const std::string kSelectApplication = "00A40800 04 8F017F01";
inline const std::string kSelectMainApplet = "00A40400 05 F056454C4B";
inline const std::string kSelectSecondApplet = "00A40400 08 F056454C4B444800";

inline std::string CreateCommand(const std::string& fcp) {
  return "00E00000" + Sized("62" + Sized(fcp));
}

// A template with the minutiae numbered from `first` on.
inline std::string Finger(size_t first, size_t count) {
  std::string hex = ToHex(Bytes(27)) + ByteHex(count);
  for (size_t i = first; i < first + count; ++i) hex += ToHex(ToBigEndian(i, 6));
  return hex + "0000";
}

// A command and its whole answer, in hex. A status word alone says nothing about the data.
struct Step {
  std::string command;
  std::string answer = "9000";
};

// Talks to a card as a reader would: long commands in ENVELOPEs, waiting data fetched.
class Terminal {
 public:
  explicit Terminal(int capability = 3)
      : card({'1', '2', '3', '4', 0xFF, 0xFF, 0xFF, 0xFF}, capability, 0x12000) {}

  std::string Send(const std::string& hex) {
    Bytes command = Hex(hex);
    if (command.size() > 260) {
      for (size_t offset = 0; offset < command.size(); offset += 250) {
        const ByteView piece =
            ByteView(command).subspan(offset, std::min<size_t>(250, command.size() - offset));
        EXPECT_EQ(Send("00C20000" + Sized(ToHex(piece))), "9000");
      }
      command = Hex("00C20000 00");
    }
    Bytes answer = card.Exchange(command);
    if (answer.size() == 2 && answer[0] == 0x61)
      answer = card.Exchange(Hex("00C00000" + ByteHex(answer[1])));
    return ToHex(answer);
  }

  // The data of a command that has to succeed.
  std::string Fetch(const std::string& command) {
    const std::string answer = Send(command);
    EXPECT_EQ(answer.substr(answer.size() - 4), "9000") << command;
    return answer.substr(0, answer.size() - 4);
  }

  void Play(std::initializer_list<Step> steps) {
    int number = 0;
    for (const Step& step : steps) {
      const std::string expected = ToHex(Hex(step.answer));
      std::string answer = Send(step.command);
      if (expected.size() == 4) answer.erase(0, answer.size() - 4);
      ++number;
      EXPECT_EQ(answer, expected) << "row " << number << ": " << step.command;
    }
  }

  // Makes an application directory with its rules and a user PIN of three tries on both applets.
  // It ends up selected, with nobody verified.
  Terminal& Personalise() {
    Play({
        {"00A40900 02 8F01"},
        {kOfficerLogin},
        {CreateCommand("800100 820138 83027F01 8400 8606FFFF81FF1006 8A0103 A5038A0101")},
        {CreateCommand("80020010 820112 830250E2 8A0103 8605FFFFFF00FF A503840103")},
        {"80DC0110 08 0183 01A1 0181 0185"},
        {"80DC0112 04 0183 01A1"},
        {"80DC0114 04 0181 0185"},
        {"00440000"},
        {CreateCommand(
            "820111 83020002 8608FFFFFF00FF1014FF 8A0103 A50D 850100 86020800 870183 890103")},
        {"00240183" + kUserPin},
        {"00440000"},
        {"00440000 02 7F01"},
        {kSelectSecondApplet},
        {"80200081" + kSoPin},
        {"80240383" + kUserPin},
    });
    card.Reset();
    Play({{kSelectApplication}});
    return *this;
  }

  Card card;
};

}  // namespace softcard::test
