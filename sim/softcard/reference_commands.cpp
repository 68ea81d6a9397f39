#include "softcard/reference_commands.h"

#include "softcard/finger.h"
#include "softcard/status_word.h"
#include "softcard/tlv.h"

namespace softcard {
namespace {

constexpr uint8_t kPresent = 0x00;
constexpr uint8_t kEndVerification = 0xFF;
constexpr uint8_t kResetWithoutData = 0x03;
constexpr uint16_t kBiometricDataTag = 0x5F2E;

Bytes ValueFor(const KeyFile& key, const Command& command) {
  if (key.Family() != KeyFamily::kFinger) {
    command.ExpectData(key.Traits().secretSize);
    return command.data;
  }
  command.ExpectData();
  const ByteView fingerTemplate = Unwrap(kBiometricDataTag, command.data);
  CheckFingerTemplate(fingerTemplate);
  return ToBytes(fingerTemplate);
}

KeyFile& OpenCredential(FileSystem& files, uint8_t reference, Operation operation) {
  const Path path = files.LocateKey(reference);
  Require(files.BodyOf<KeyFile>(path).answersVerify, StatusWord::kWrongFileStructure);
  return files.Open<KeyFile>(path, operation);
}

}  // namespace

Bytes Verify(FileSystem& files, const Command& command) {
  Require(command.p1 == kPresent || command.p1 == kEndVerification, StatusWord::kWrongParameters);
  KeyFile& key = OpenCredential(files, command.p2, Operation::kUse);
  if (command.p1 == kEndVerification) {
    command.ExpectNothing();
    key.verifier.Forget();
  } else if (AsksForState(command)) {
    key.verifier.Report();
  } else {
    const Bytes presented = ValueFor(key, command);
    Require(!key.secret.empty(), StatusWord::kConditionsNotMet);
    key.verifier.Attempt(key.Family() == KeyFamily::kFinger ? FingerMatches(key.secret, presented)
                                                            : key.secret == presented);
  }
  return {};
}

Bytes ChangeReferenceData(FileSystem& files, const Command& command) {
  const Path path = files.LocateKey(command.p2);
  KeyFile& key = files.BodyOf<KeyFile>(path);
  Require(!key.IsPair(), StatusWord::kWrongFileStructure);
  files.Authorise(path, key.secret.empty() ? Operation::kLoad : Operation::kChange);
  key.secret = ValueFor(key, command);
  return {};
}

Bytes ResetRetryCounter(FileSystem& files, const Command& command) {
  Require(command.p1 == kResetWithoutData, StatusWord::kWrongParameters);
  command.ExpectNothing();
  Verifier& verifier = OpenCredential(files, command.p2, Operation::kUnblock).verifier;
  verifier.Unblock(verifier.TryLimit());
  return {};
}

}  // namespace softcard
