#include "softcard/main_applet.h"

#include <string_view>

#include "softcard/file_commands.h"
#include "softcard/key_commands.h"
#include "softcard/libgcrypt.h"
#include "softcard/reference_commands.h"
#include "softcard/status_word.h"

namespace softcard {
namespace {

constexpr uint16_t kIssuerDirectory = 0x8F01;
constexpr uint16_t kSoPinFile = 0x0001;
constexpr uint16_t kCapabilityFile = 0x0006;

// Says that the values of secret keys may be written.
constexpr uint8_t kCapabilities[] = {0xE1, 0x03, 0xC6, 0x01, 0x01};
constexpr uint8_t kSerial[] = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0x60, 0x71};
constexpr std::string_view kVersion = "SOFTWARE CARD   QUELT_1.0       ";
constexpr size_t kChallengeSize = 8;

// P1 and P2 of GET CARD DATA.
constexpr uint16_t kSerialData = 0x0000;
constexpr uint16_t kVersionData = 0x0300;

// P1 of CHANGE REFERENCE DATA.
constexpr uint8_t kNewValue = 0x01;
constexpr uint8_t kPrivateKey = 0x02;
constexpr uint8_t kPublicKey = 0x03;

// P1 of GENERATE ASYMMETRIC KEY PAIR.
constexpr uint8_t kReadPublicKey = 0x81;
constexpr uint8_t kGenerate = 0x84;

Bytes GetCardData(const Command& command) {
  Require(command.P1P2() == kSerialData || command.P1P2() == kVersionData,
          StatusWord::kWrongParameters);
  Bytes data =
      command.P1P2() == kSerialData ? ToBytes(kSerial) : Bytes(kVersion.begin(), kVersion.end());
  command.ExpectLe(data.size());
  return data;
}

Bytes GetChallenge(const Command& command) {
  command.ExpectParameters(0, 0);
  command.ExpectLe(kChallengeSize);
  return RandomBytes(kChallengeSize);
}

}  // namespace

MainApplet::MainApplet(ByteView soPin, uint32_t memoryBytes) : files_(memoryBytes) {
  files_.Add({kIssuerDirectory},
             {.access = AccessRules().Allow(Operation::kCreateChild, Condition::AnyoneVerified()),
              .body = Directory{}});
  files_.Add({kIssuerDirectory, kSoPinFile},
             {.access = AccessRules()
                            .Allow(Operation::kUse, Condition::Always())
                            .Allow(Operation::kChange, Condition::Reference(kSoPinReference)),
              .body = KeyFile{.type = KeyType::kPin,
                              .reference = kSoPinReference,
                              .answersVerify = true,
                              .verifier = Verifier(kSoPinTryLimit),
                              .secret = ToBytes(soPin)}});
  files_.Add({kIssuerDirectory, kCapabilityFile},
             {.access = AccessRules().Allow(Operation::kRead, Condition::Always()),
              .body = TransparentFile{ToBytes(kCapabilities)}});
}

void MainApplet::Deselect() {
  files_.Select({});
  environment_ = {};
}

void MainApplet::Reset() {
  Deselect();
  files_.ForgetVerifications();
}

Bytes MainApplet::Process(Command& command) {
  if (command.cla == kIsoClass) return ProcessIso(command);
  Require(command.cla == kProprietaryClass, StatusWord::kUnknownClass);
  return ProcessProprietary(command);
}

Bytes MainApplet::ProcessIso(Command& command) {
  switch (command.ins) {
    case Instruction::kSelect:
      return Select(files_, command);
    case Instruction::kCreate:
      return Create(files_, command);
    case Instruction::kDelete:
      return Delete(files_, command);
    case Instruction::kActivate:
      return Activate(files_, command);
    case Instruction::kReadBinary:
      return ReadBinary(files_, command);
    case Instruction::kUpdateBinary:
      return UpdateBinary(files_, command);
    case Instruction::kReadRecord:
      return ReadRecord(files_, command);
    case Instruction::kUpdateRecord:
      return UpdateRecord(files_, command);
    case Instruction::kAppendRecord:
      return AppendRecord(files_, command);
    case Instruction::kEraseRecords:
      return EraseRecords(files_, command);
    case Instruction::kVerify:
      return Verify(files_, command);
    case Instruction::kResetRetryCounter:
      return ResetRetryCounter(files_, command);
    case Instruction::kChangeReferenceData:
      if (command.p1 == kNewValue) return ChangeReferenceData(files_, command);
      if (command.p1 == kPrivateKey) return LoadPrivateKey(files_, command);
      if (command.p1 == kPublicKey) return LoadPublicKey(files_, command);
      Refuse(StatusWord::kWrongParameters);
    case Instruction::kGenerateKeyPair:
      if (command.p1 == kGenerate) return GenerateKeyPair(files_, command);
      if (command.p1 == kReadPublicKey) return ReadPublicKey(files_, command);
      Refuse(StatusWord::kWrongParameters);
    case Instruction::kManageEnvironment:
      return environment_.Manage(files_, command);
    case Instruction::kPerformOperation:
      return environment_.Perform(files_, command);
    case Instruction::kGetChallenge:
      return GetChallenge(command);
    default:
      Refuse(StatusWord::kUnknownInstruction);
  }
}

Bytes MainApplet::ProcessProprietary(const Command& command) {
  switch (command.ins) {
    case Instruction::kGetCardData:
      return GetCardData(command);
    case Instruction::kUpdateRecord:
      return UpdateRule(files_, command);
    default:
      Refuse(StatusWord::kUnknownInstruction);
  }
}

}  // namespace softcard
