// What one program on a token changes, the others see at their next login or PIN change.
#include "token/token_steps.h"

namespace tolven::test {
namespace {

// Two hosts on one reader and so on one card, each with its own context and session. The second is
// declared after the token because it is built on the token's reader.
struct TwoPrograms {
  TestToken token{InitialisedCard()};
  sim::Host& a = token.host;
  sim::Host b{Slots(), token.reader};
};

TEST(Contexts, EachLoginDecidesWhetherTheOfficerMustChangeThePinFirst) {
  TwoPrograms programs;
  sim::Host& a = programs.a;
  sim::Host& b = programs.b;
  ASSERT_EQ(SetPolicy(a, "000000 00000000 0000003C 00000010 0000"), CKR_OK);
  // A change time this early makes the PIN too old under the policy just set.
  SetChangeTime(programs.token, "00000001");

  ASSERT_EQ(b.Login(kSo, kSoPin), CKR_OK);
  EXPECT_EQ(ProtectedCall(b), 0xB3u);
  // The change by the first program renews the PIN's time on the card. The second program logs in
  // again with the new PIN, and its protected call then goes through.
  ASSERT_EQ(a.SetPin(kSo, kSoPin, "5678"), CKR_OK);
  ASSERT_EQ(b.Login(kSo, "5678"), CKR_OK);
  EXPECT_EQ(ProtectedCall(b), CKR_OK);

  SetChangeTime(programs.token, "00000001");
  ASSERT_EQ(b.Login(kSo, "5678"), CKR_OK);
  EXPECT_EQ(ProtectedCall(b), 0xB3u);
  // The officer's PIN is still too old here, yet the user's protected call succeeds: the demand
  // for a change binds the officer only.
  ASSERT_EQ(b.Logout(), CKR_OK);
  ASSERT_EQ(b.Login(kUser, kUserPin), CKR_OK);
  EXPECT_EQ(ProtectedCall(b), CKR_OK);
}

TEST(Contexts, AnOfficerWhoChangedTheOldPinGoesOnUnlessTheLoginIsStale) {
  // The refusal before the change is 0xB3 in each case, but only an old PIN is cured by changing
  // it. A login that went stale through the other program stays refused even after its own change,
  // whether or not the PIN was also too old.
  const struct {
    const char* refusal;
    bool overAge;
    bool changedElsewhere;
    CK_RV afterChange;
  } cases[] = {
      {"an old PIN", true, false, CKR_OK},
      {"a PIN changed by another program", false, true, 0xB3},
      {"both", true, true, 0xB3},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.refusal);
    TwoPrograms programs;
    sim::Host& a = programs.a;
    sim::Host& b = programs.b;
    ASSERT_EQ(SetPolicy(a, "000000 00000000 0000003C 00000010 0000"), CKR_OK);
    if (each.overAge) SetChangeTime(programs.token, "00000001");
    ASSERT_EQ(b.Login(kSo, kSoPin), CKR_OK);
    if (each.changedElsewhere) {
      ASSERT_EQ(a.SetPin(kSo, kSoPin, "5678"), CKR_OK);
    }

    ASSERT_EQ(ProtectedCall(b), 0xB3u);
    // The old PIN given here must be the one that the card holds now, not the one this host logged
    // in with.
    ASSERT_EQ(b.SetPin(kSo, each.changedElsewhere ? "5678" : kSoPin, "9012"), CKR_OK);
    EXPECT_EQ(ProtectedCall(b), each.afterChange);
  }
}

TEST(Contexts, ALoginReadsThePolicyThatAnotherProgramLeft) {
  TwoPrograms programs;
  sim::Host& a = programs.a;
  sim::Host& b = programs.b;
  ASSERT_EQ(SetPolicy(a, "00 0000 00000000 00000000 0000000C 0000"), CKR_OK);
  ASSERT_EQ(b.Login(kUser, kUserPin), 0xA3u);
  // Initialising the token again removes what refused the login above. The second program then
  // gets in without being told, so it does not rely on the policy it met before.
  ASSERT_EQ(a.InitToken(kSoPin, ""), CKR_OK);
  EXPECT_EQ(b.Login(kUser, kUserPin), CKR_OK);
}

TEST(Contexts, APinChangeFollowsThePolicyThatAnotherProgramSet) {
  TwoPrograms programs;
  sim::Host& a = programs.a;
  sim::Host& b = programs.b;
  ASSERT_EQ(SetPolicy(a, kLenientPolicy), CKR_OK);
  ASSERT_EQ(b.Login(kUser, kUserPin), CKR_OK);
  ASSERT_EQ(SetPolicy(a, "00 0800 00000000 00000000 00000000 0500"), CKR_OK);
  // This host logged in under the lenient policy, so the refusal shows that a PIN change reads the
  // policy afresh. The four characters of abc1 and the eight of abcdefg1 fail with different
  // codes.
  EXPECT_EQ(b.SetPin(kUser, kUserPin, "abc1"), CKR_PIN_INVALID);
  EXPECT_EQ(a.SetPin(kUser, kUserPin, "abc1"), CKR_PIN_INVALID);
  EXPECT_EQ(b.SetPin(kUser, kUserPin, "abcdefg1"), CKR_VENDOR_PIN_POLICY_VIOLATED);
}

}  // namespace
}  // namespace tolven::test
