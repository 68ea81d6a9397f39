#include <gtest/gtest.h>

#include "softcard/card.h"
#include "terminal.h"

namespace softcard::test {
namespace {

const std::string kUserStatus = "00200083 00";
const std::string kNewPin = Sized("39393939FFFFFFFF");

std::string BiometricData(const std::string& finger) {
  return Sized("5F2E 82" + ToHex(ToBigEndian(Hex(finger).size(), 2)) + finger);
}

TEST(SoftCardPins, CountsBlocksAndUnblocks) {
  Terminal().Personalise().Play({
      {kUserStatus, "63C3"},
      {"00200083" + kWrongPin, "63C2"},
      {"00200083 04 36303931", "6700"},
      {kUserStatus, "63C2"},
      {kUserLogin},
      {"002C0383", "6982"},
      {"00200083" + kWrongPin, "63C2"},
      {"00240183" + kNewPin, "6982"},
      {"00200083" + kWrongPin, "63C1"},
      {"00200083" + kWrongPin, "63C0"},
      {kUserLogin, "6983"},
      {kOfficerLogin},
      {"00240183" + kNewPin},
      {kUserStatus, "6983"},
      {"002C0383"},
      {kUserLogin, "63C2"},
      {"00200083" + kNewPin},
  });
}

TEST(SoftCardPins, VerificationOutlivesSelectionsButNotAReset) {
  Terminal terminal;
  terminal.Personalise().Play({
      {kUserLogin},
      {kSelectSecondApplet},
      {kSelectApplication, "6E00"},
      {kSelectMainApplet},
      {kUserStatus, "6A88"},
      {kSelectApplication},
      {kUserStatus},
  });
  Terminal snapshot = terminal;
  terminal.card.Reset();
  terminal.Play({{kSelectApplication}, {kUserStatus, "63C3"}});
  snapshot.Play({{kUserStatus}, {"0020FF83"}, {kUserStatus, "63C3"}});
}

TEST(SoftCardFingers, MatchesThreeQuartersOfThePresentedMinutiae) {
  Terminal().Personalise().Play({
      {kUserLogin},
      {CreateCommand("820111 83021001 8608FFFF1200121212FF 8A0105 A513 850131 86020800 8701A1 "
                     "890103 90040008FFFF")},
      {"002401A1" + BiometricData(Finger(0, 70))},
      {"0020FF83"},
      {"002000A1" + BiometricData(Finger(59, 16)), "63C2"},
      {"002000A1" + BiometricData(Finger(0, 0)), "6A80"},
      {"002C03A1", "6982"},
      {"002000A1" + BiometricData(Finger(58, 16))},
      {"002C03A1"},
      {"00E40000 02 1001"},
      {"00240183" + kNewPin, "6982"},
  });
}

TEST(SoftCardSecondApplet, KeepsItsOwnPinsAndFingers) {
  const std::string finger = Finger(0, 70);
  Terminal terminal;
  terminal.Personalise().Play({
      {kUserLogin},
      {kSelectSecondApplet},
      {"80240083" + kNewPin, "6982"},
      {"80200083" + kUserPin},
      {"80240081" + kNewPin, "6982"},
      {"80560003", "6982"},
      {"90240203" + Sized(finger.substr(0, 510))},
      {"80240203" + Sized(finger.substr(510))},
      {kSelectMainApplet},
      {kSelectSecondApplet},
      {"80240083" + kNewPin, "6982"},
      {"80200003" + Sized(Finger(59, 16)), "63C1"},
      {"80200003" + Sized(Finger(58, 16))},
      {"80200083" + kWrongPin, "63C2"},
      {"80240083" + kNewPin},
      {"80200083" + kUserPin, "63C2"},
  });
  EXPECT_TRUE(terminal.card.SecondAppletHasFinger(3));
  terminal.Play({{"80200081" + kSoPin}, {"80560003"}, {"80200083" + kNewPin}});
  EXPECT_FALSE(terminal.card.SecondAppletHasFinger(3));
}

// Asking costs no try and leaves a standing verification, so the finger is enrolled after it.
TEST(SoftCardSecondApplet, VerifyWithoutDataReportsTheState) {
  const std::string wrongFinger = Sized(Finger(40, 16));
  Terminal().Personalise().Play({
      {kSelectSecondApplet},
      {"80200081", "63CA"},
      {"80200083", "63C3"},
      {"80200083 00", "63C3"},
      {"80200083" + kUserPin},
      {"80200083"},
      {"80200083 00"},
      {"80240203" + Sized(Finger(0, 16))},
      {"80200003", "63C2"},
      {"80200003" + wrongFinger, "63C1"},
      {"80200003", "63C1"},
      {"80200003" + Sized(Finger(0, 16))},
      {"80200003"},
      {kSelectMainApplet},
      {kSelectSecondApplet},
      {"80200083", "63C3"},
      {"80200003", "63C2"},
      {"80200083" + kWrongPin, "63C2"},
      {"80200083" + kWrongPin, "63C1"},
      {"80200083" + kWrongPin, "63C0"},
      {"80200083", "6983"},
      {"80200003" + wrongFinger, "63C1"},
      {"80200003" + wrongFinger, "63C0"},
      {"80200003", "6983"},
  });
}

}  // namespace
}  // namespace softcard::test
