/*
 * Runs a fingerprint slot on a second thread while the test's own thread plays the user. The Start
 * methods launch the call and keep its future in call_; clicks and touches then drive the dialog,
 * and Finish takes the result out of call_. One start therefore pairs with one Finish or Exit. A
 * credential carried from one login to the next step lives in the host's session, not here.
 */
#include "bio/dialog_fixture.h"

namespace tolven::test {

Bytes FingerCredential(uint8_t finger, const Bytes& print) {
  Bytes credential = {finger};
  std::ranges::copy(print, std::back_inserter(credential));
  return credential;
}

DialogFixture::DialogFixture(uint8_t tries, uint8_t features) : token(FactoryCard()) {
  const auto label = sim::Text("Fingers                         ");
  EXPECT_EQ(host.slots.initTokenWithPolicy(&host.context, Text(kSoPin).data(), Length(kSoPin),
                                           label.data(), 0, 5, tries, 0, 4, 0, 4, 0, 4, 0, 4, 0, 4,
                                           0, features),
            CKR_OK);
  EXPECT_EQ(host.LoadProfile(), CKR_OK);
  EXPECT_EQ(host.Login(kUserTypeUser, kUserPin), CKR_OK);
  scanners.aetDevices = 1;
}

void DialogFixture::Start(std::function<CK_RV(uint8_t**, uint32_t*, uint8_t*)> slot) {
  call_ = std::async(std::launch::async, [this, slot] {
    uint8_t* credential = nullptr;
    uint32_t length = 0;
    Outcome outcome{};
    outcome.rv = slot(&credential, &length, &outcome.kind);
    outcome.credential.assign(credential, credential + length);
    // The bytes are copied above before the slot's buffer is released. A slot that leaves the
    // pointer null and the length zero gives an empty credential.
    host.slots.freeBuffer(credential);
    return outcome;
  });
}

void DialogFixture::StartEnrolment(const EntryTable& slots) {
  // The table is held by reference on the other thread, so it must outlive the call.
  Start([this, &slots](auto... outputs) {
    return slots.enrollFingerprint(&host.context, &host.session, host.profile(), outputs...);
  });
}

void DialogFixture::StartLogin(const EntryTable& slots) {
  EXPECT_EQ(host.Logout(), CKR_OK);
  Start([this, &slots](auto... outputs) {
    return slots.loginWithFingerprint(&host.context, host.profile(), nullptr, nullptr,
                                      kUserTypeUser, outputs...);
  });
}

bool DialogFixture::HasReturned() const {
  return call_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

Outcome DialogFixture::Finish() {
  Await("the slot", [&] { return HasReturned(); });
  // get() empties call_, so HasReturned and Finish need another start before they are used again.
  const Outcome outcome = call_.get();
  if (!outcome.credential.empty()) host.UseCredential(outcome.kind, outcome.credential);
  return outcome;
}

Outcome DialogFixture::Exit() {
  user.Click(kExit);
  return Finish();
}

void DialogFixture::Scan(int button, const Bytes& print, const std::string& status) {
  user.Click(button);
  // Waiting for the prompt first shows that the dialog has left the choice of a finger.
  user.AwaitText(kStatus, kUseScanner);
  scanners.Touch(print);
  user.AwaitText(kStatus, status);
  user.Click(kBack);
}

void DialogFixture::Enrol(int button, const Bytes& print) {
  StartEnrolment();
  Scan(button, print);
  EXPECT_EQ(Exit().rv, CKR_OK);
}

Outcome DialogFixture::LogInWith(int button, const Bytes& print) {
  // With a remembered finger the dialog would skip the choice that the click below needs.
  std::filesystem::remove(LastFingerFile());
  StartLogin();
  user.Click(button);
  scanners.Touch(print);
  return Finish();
}

void DialogFixture::AwaitScannerCalls(const std::string& call, int count) {
  // Calls from earlier in the test count too, so a second capture is awaited with a count of 2.
  Await(call, [&] { return std::ranges::count(scanners.Calls(), call) >= count; });
}

std::filesystem::path DialogFixture::LastFingerFile() const {
  return user.temporaryDirectory() / "TOLVENBioF.dat";
}

}  // namespace tolven::test
