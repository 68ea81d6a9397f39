// A host that calls the fingerprint slots on a thread, while the test plays the user.
#pragma once

#include <future>

#include "bio/desktop.h"
#include "scanners/scanners.h"
#include "support/test_token.h"

namespace tolven::test {

using sim::MakeFingerprint;

enum ControlId {
  kBackLabel = 5002,
  kLeftLittle = 5003,
  kLeftRing = 5004,
  kLeftThumb = 5007,
  kRightThumb = 5008,
  kRightIndex = 5009,
  kRightLittle = 5012,
  kPinEdit = 5014,
  kNext = 5300,
  kStatus = 5301,
  kBack = 5303,
  kExit = 5304,
  kFingerName = 5305,
};

inline constexpr char kChooseFinger[] = "Укажите палец, который будете сканировать";
inline constexpr char kUseScanner[] = "Используйте сканер";
inline constexpr char kWritten[] = "OK, шаблон был записан";

struct Outcome {
  CK_RV rv;
  uint8_t kind = kCredentialNone;
  Bytes credential = {};
};

Bytes FingerCredential(uint8_t finger, const Bytes& print);

// The token takes fingers, its user PIN is kUserPin, and the user is logged in with it. The PIN and
// each finger have `tries`; the token's feature bits are `features`.
class DialogFixture : public testing::Test {
 protected:
  explicit DialogFixture(uint8_t tries = 10, uint8_t features = kFeatureFingerLogin);

  void Start(std::function<CK_RV(uint8_t**, uint32_t*, uint8_t*)> slot);
  void StartEnrolment(const EntryTable& slots = Slots());
  // After a logout.
  void StartLogin(const EntryTable& slots = Slots());
  bool HasReturned() const;
  // Waits for the slot to return. A credential that it handed out becomes the session's.
  Outcome Finish();
  Outcome Exit();

  // In an open enrolment dialog, from the choice of a finger and back to it.
  void Scan(int button, const Bytes& print, const std::string& status = kWritten);
  // A whole enrolment of one finger.
  void Enrol(int button, const Bytes& print);
  // A whole login that begins with the choice of a finger.
  Outcome LogInWith(int button, const Bytes& print);

  void AwaitScannerCalls(const std::string& call, int count = 1);
  std::filesystem::path LastFingerFile() const;

  sim::Scanners scanners;
  TestToken token;
  sim::Host& host = token.host;

 private:
  // Outlives the desktop, whose end frees a slot that a failed test has left waiting.
  std::future<Outcome> call_;

 protected:
  Desktop user;
};

}  // namespace tolven::test
