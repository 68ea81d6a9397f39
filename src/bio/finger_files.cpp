#include "bio/finger_files.h"

#include "card/file_commands.h"
#include "card/reference_commands.h"

namespace tolven {

FingerMask FindEnrolledFingers(CardChannel& card) {
  FingerMask mask;
  for (uint8_t finger = 1; finger <= kFingerCount; ++finger) {
    mask[finger - 1u] = Found(SelectFileById(card, FingerFile(finger)));
  }
  return mask;
}

void WriteFingerTemplate(CardChannel& card, uint8_t finger, ByteView fingerTemplate,
                         uint8_t tries) {
  Require(finger != kNoFinger && finger <= kFingerCount && !fingerTemplate.empty());
  // A failed write deletes a new file, so only the card's own word makes a file new.
  const bool isNew = !FoundForCertain(card, SelectFileById(card, FingerFile(finger)));
  const bool hasFile =
      !isNew || CreateFile(card, Fcp::Finger(finger, tries), AutoGetResponse::kOff) == kOk;
  const bool written = hasFile && ChangeBiometricReference(card, finger, fingerTemplate) == kOk &&
                       ResetRetryCounter(card, FingerReference(finger)) == kOk;
  // An empty file would be offered at login as an enrolled finger.
  if (!written && isNew) Ignore(DeleteFile(card, FingerFile(finger)));
  Require(written);
}

}  // namespace tolven
