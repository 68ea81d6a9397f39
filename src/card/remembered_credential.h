// The credential that the host remembers, and that the module presents again on its own before
// protected work, while nobody types anything. A stale one, left by a PIN change elsewhere, must
// not block the PIN of the person who changed it: it goes to the card only while the card shows
// at least two tries left for its reference, unless this call has already proved it right.
#pragma once

#include "card/credential.h"

namespace tolven {

// What VERIFY without data showed: the tries left, or kVerified. Nothing when the applet answered
// without a count; the presentation then goes ahead.
using ReferenceStatus = std::optional<uint8_t>;
// A wrong presentation would block the reference.
inline constexpr uint8_t kLastTry = 1;

ReferenceStatus QueryMainApplet(CardChannel& card, const Credential& credential);
ReferenceStatus QuerySecondApplet(CardChannel& card, const Credential& credential);

// Whether a wrong presentation would still leave the person a try.
bool SparesTheLastTry(ReferenceStatus status);

// The same on the main applet, whose application DF is current and stays so, for the state that
// the caller's query showed: a reference that somebody has verified has all the tries of its
// limit, which the card is asked for.
bool MayPresentUnasked(CardChannel& card, const Credential& credential, ReferenceStatus status);

// Presents the credential to the main applet, whose application DF is current. `status` is what
// the caller's query just showed; the other form asks the card itself when it needs to. Refuses
// the session where the last try would be at stake, or where the card does not take it; a
// reference verified under a limit of one try is left as it is.
void PresentRemembered(CardChannel& card, const Credential& credential, ReferenceStatus status);
void PresentRemembered(CardChannel& card, const Credential& credential);

}  // namespace tolven
