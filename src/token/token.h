// The token as one slot call sees it: the way to the card, the host's login and the profile.
#pragma once

#include "card/credential.h"
#include "card/file_commands.h"

namespace tolven {

// Where a rule byte stands. In the application DF its rules kAnyLogin and kUser name the references
// that the rules file lists for them. Above that DF, and where the module decides by the login
// itself (the private objects that a session lists, its own session keys, the second applet's own
// commands), they name the session's role.
enum class RuleScope : uint8_t { kApplication, kRole };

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
  // A user who logged in with a finger rather than the PIN.
  bool IsFingerSession() const;
  // Whether the card would let the calling session past `access` if the session's own credential
  // were the only one verified. What the card has verified for other programs on the token counts
  // for nothing. A session that a call has refused ends the call here, unless anyone may pass.
  // A finger session may need one SELECT to learn what the rules file lists.
  bool Holds(Access access, RuleScope scope = RuleScope::kApplication);
  // Ends the call with CKR_USER_NOT_LOGGED_IN where the session alone would not get past `access`.
  void RequireHolds(Access access, RuleScope scope = RuleScope::kApplication);
  // The same for a right over the file that was selected last, as its access rules say.
  bool HasRight(FileRight right, RuleScope scope = RuleScope::kApplication) {
    return Holds(AccessTo(card.file(), right), scope);
  }
  void RequireRight(FileRight right, RuleScope scope = RuleScope::kApplication) {
    RequireHolds(AccessTo(card.file(), right), scope);
  }
  // Whether the session holds any one of these references.
  bool HoldsAnyOf(ByteView references);

  // Only the user's session sees, changes or makes what a private object holds.
  bool MaySee(bool isPrivate) { return !isPrivate || Holds(kUser, RuleScope::kRole); }

  // What comes before every protected command: selects the application DF, then CheckSession.
  void BeginProtectedCall();

  // Once a call has refused the session, the context's protected calls refuse it before they send
  // anything, until the host logs in again through it, or the officer changes the PIN that was
  // refused as too old. Slots that go to the card before their first CheckSession ask this first.
  void CheckStanding();
  // The same for the slots that may go without a session: the keys of a refused context are
  // closed to it, their records too.
  void EndIfRefused() {
    if (card.sessionRefused()) RefuseSession(card);
  }

  // Makes sure that the session's PIN has not been changed elsewhere and that the card still has
  // it verified; fails with CKR_SESSION_HANDLE_INVALID otherwise. May enter the application DF.
  void CheckSession();

  // Only the first half of that, for a call that reads what a private object holds without the
  // whole prologue: a stale login ends the call, and the mark stays on the context. May enter the
  // application DF, and so leaves no file of the call selected.
  void CheckTokenUnchanged();

  // For a finger session, learns now what the rules file lists, while no file of the call matters;
  // the prologue does it too. Leaves the application DF current. A PIN session sends nothing.
  void LearnRules();

  // Verifies the session's credential on the main applet, whatever the card remembers; the session
  // is refused where that could spend the last try.
  void PresentCredentialAgain();

  CardChannel card;
  TokenProfile profile{};

 private:
  void CheckPinChangeRecord();
  void EnsureAuthenticated();
  bool FingerHoldsRules(RuleScope scope);

  const SessionRecord* session_;
  // Known once a finger session has needed it, for the rest of the call.
  std::optional<bool> rulesListFingers_;
};

// The first 17 bytes of the host's vector.
TokenProfile ProfileArgument(const ByteVector* profile);

}  // namespace tolven
