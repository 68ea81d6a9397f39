// The token as one slot call sees it: the way to the card, the host's login and the profile.
#pragma once

#include "card/credential.h"
#include "card/file_commands.h"

namespace tolven {

class Token {
 public:
  // For slots that do not read the profile.
  Token(CardContext* context, const SessionRecord* session);
  Token(CardContext* context, const SessionRecord* session, const ByteVector* profile);
  Token(const Token&) = delete;
  // Remembers a refusal in the token cache.
  ~Token();

  // A null session is a bad argument only to a call that needs it.
  const SessionRecord& session() const;
  bool IsUser() const { return session().userType == kUserTypeUser; }
  bool IsSecurityOfficer() const { return session().userType == kUserTypeSecurityOfficer; }
  bool IsLoggedIn() const { return session().userType <= kUserTypeUser; }
  // Only the user's session sees, changes or makes what a private object holds, whatever the card
  // has verified for other programs. A session that a call has refused is refused here too.
  bool MaySee(bool isPrivate);

  // What comes before every protected command: selects the application DF, then CheckSession.
  void BeginProtectedCall();

  // Once a call has refused the session, the context's protected calls refuse it before they send
  // anything, until the host logs in again through it, or the officer changes the PIN that was
  // refused as too old. Slots that go to the card before their first CheckSession ask this first.
  void CheckStanding();

  // Makes sure that the session's PIN has not been changed elsewhere and that the card still has
  // it verified; fails with CKR_SESSION_HANDLE_INVALID otherwise. May enter the application DF.
  void CheckSession();

  // Verifies the session's credential, whatever the card remembers.
  CardResult PresentCredential();

  CardChannel card;
  TokenProfile profile{};

 private:
  void CheckTokenUnchanged();
  void EnsureAuthenticated();

  const SessionRecord* session_;
};

// The first 17 bytes of the host's vector.
TokenProfile ProfileArgument(const ByteVector* profile);

}  // namespace tolven
