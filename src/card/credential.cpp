#include "card/credential.h"

#include "base/byte_reader.h"
#include "base/host_arguments.h"
#include "gost/streebog.h"

namespace tolven {

std::optional<CardPin> ToCardPin(ByteView pin) {
  if (pin.size() > kMaxPinLength) return std::nullopt;
  CardPin cardPin;
  cardPin.fill(0xFF);
  if (pin.size() <= cardPin.size()) {
    CopyInto(cardPin, pin);
  } else {
    CopyInto(cardPin, FirstAtMost(DigestStreebog256(pin), cardPin.size()));
  }
  return cardPin;
}

std::optional<Credential> CredentialOf(const SessionRecord& session) {
  if (session.userType > kUserTypeUser) return std::nullopt;
  const Role role = RoleOf(session.userType);

  // A length beyond the field leaves a PIN that is still too long to be sent.
  static_assert(sizeof session.pin > kMaxPinLength);
  if (session.pinLength != 0)
    return Credential{role, {}, FirstAtMost(session.pin, session.pinLength)};

  return CredentialOf(role, session.credentialKind, ArgumentSpan(session.credential));
}

std::optional<Credential> CredentialOf(Role role, uint8_t kind, ByteView credential) {
  if (kind == kCredentialPin) return Credential{role, {}, credential};
  if (kind != kCredentialFinger) return std::nullopt;
  ByteReader reader(credential);
  const uint8_t finger = reader.AtEnd() ? 0 : reader.Byte();
  return Credential{role, finger, reader.Rest()};
}

void RefuseSession(CardChannel& card) {
  card.NoteRefusedSession();
  throw CallEndingError(CKR_SESSION_HANDLE_INVALID);
}

void RequireAccepted(CardChannel& card, CardResult presentation) {
  if (presentation == kPinIncorrect || presentation == kPinBlocked) RefuseSession(card);
  Require(presentation);
}

}  // namespace tolven
