// Logging in and out. The host keeps the login; the module checks the credential, keeps the journal
// and notes which PIN the session began with.
#pragma once

#include "card/credential.h"

namespace tolven {

// Deletes the non-token keys that earlier sessions left on the card. The second applet sees the
// credential that the login has just proved.
using Purge = void (*)(CardChannel& card, const std::optional<Credential>& credential);

// How the user answered the fingerprint dialog.
struct DialogLogin {
  CardResult result;  // of the verification on the card, or kCancelled
  uint8_t kind = kCredentialNone;
  SecureBytes credential = {};  // as a SessionRecord holds it
};
using FingerprintFlow = DialogLogin (*)(CardChannel& card, const TokenProfile& profile,
                                        uint8_t minPinLength);

// The optional outputs through which a slot hands the host a credential for its SessionRecord.
struct CredentialOutput {
  uint8_t** credential;
  uint32_t* length;
  uint8_t* kind;

  // No bytes clear the outputs.
  void Store(uint8_t credentialKind, ByteView bytes) const;
};

// ---- Slots ----

void Login(Purge purge, CardContext* context, const ByteVector* profile, const uint8_t* pin,
           uint32_t pinLength, uint8_t userType);
void LoginWithFingerprint(Purge purge, FingerprintFlow flow, CardContext* context,
                          const ByteVector* profile, const void*, const void*, uint8_t userType,
                          uint8_t** credential, uint32_t* credentialLength,
                          uint8_t* credentialKind);
void Logout(CardContext* context, const SessionRecord* session);
void GetPinTriesLeft(CardContext* context, const void*, const void*, uint8_t userType,
                     uint8_t* tries);

}  // namespace tolven
