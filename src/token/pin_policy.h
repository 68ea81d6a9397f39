// The PIN policy and the PIN-change record on the card, and the rules that follow from them.
#pragma once

#include "card/card_channel.h"
#include "token/pin_records.h"

namespace tolven {

// A missing file reads as zeros; nothing when the file cannot be read. Both leave the application
// DF current when the file exists. The policy is cached, the record is not.
std::optional<PinPolicy> LoadPinPolicy(CardChannel& card);
std::optional<PinChangeRecord> LoadPinChangeRecord(CardChannel& card);

// The policy as the card has it now, which the cache then holds: another program may have set a
// new one, or initialised the token afresh. For logins, which go on without a policy that cannot
// be read.
std::optional<PinPolicy> ReadPinPolicy(CardChannel& card);

// The same for a PIN change, which must not go on without rules that the card failed to show: that
// fails the call. A file too short for a policy reads as zeros, as a missing one does.
PinPolicy ReadPinPolicyForPinChange(CardChannel& card);

// Notes a change of the role's PIN, which ends that role's sessions in every other context.
void UpdatePinChangeRecord(CardChannel& card, Role role);

// The PIN is over age, or is the initial user PIN and the policy wants that changed.
bool IsPinToBeChanged(Role role, const PinPolicy& policy, const PinChangeRecord& record);

// Refuses a user login with an over-age PIN where the policy says so.
void CheckPinAge(uint8_t userType, const PinPolicy& policy, const PinChangeRecord& record);

// Whether a login of the role leaves the session unusable until the SO PIN is changed: the policy
// says so of an over-age SO PIN.
bool MustChangeSoPinFirst(uint8_t userType, const PinPolicy& policy, const PinChangeRecord& record);

// Length, difference and character classes, on the PINs as the user typed them.
void CheckNewPin(const PinPolicy& policy, Role role, ByteView oldPin, ByteView newPin);

// ---- Slots ----

void SetPinPolicy(CardContext* context, const void*, const uint8_t* policy, uint32_t policyLength,
                  const uint8_t* soPin, uint32_t soPinLength);
void GetPinPolicy(CardContext* context, uint8_t* output, uint32_t length);

}  // namespace tolven
