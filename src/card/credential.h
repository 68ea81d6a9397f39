// PINs and fingers in the form in which they go to either applet.
#pragma once

#include <optional>

#include "card/card_channel.h"
#include "card/file_system.h"

namespace tolven {

inline constexpr size_t kMaxPinLength = 100;
inline constexpr size_t kMaxFingerTemplateSize = 450;

using CardPin = SecureArray<8>;

// The PIN rule: up to 8 bytes are padded with FF, a longer PIN becomes the start of its
// GOST R 34.11-2012 digest, and one above kMaxPinLength has no card form.
std::optional<CardPin> ToCardPin(ByteView pin);

// What a session presents to the card. It points into the host's record.
struct Credential {
  Role role;
  std::optional<uint8_t> finger;  // set when the secret is a finger's template and not a PIN
  ByteView secret;

  KeyReference reference() const { return finger ? FingerReference(*finger) : PinReference(role); }
};

// Nothing when nobody is logged in.
std::optional<Credential> CredentialOf(const SessionRecord& session);
// The same for a credential in the form in which a SessionRecord holds it, of the given kind.
std::optional<Credential> CredentialOf(Role role, uint8_t kind, ByteView credential);

// Ends the call with CKR_SESSION_HANDLE_INVALID, which no step may swallow, and notes why on the
// channel.
[[noreturn]] void RefuseSession(CardChannel& card);

// After the session's credential went to either applet again: a wrong or blocked one refuses the
// session, and any other failure fails the call.
void RequireAccepted(CardChannel& card, CardResult presentation);

}  // namespace tolven
