// Several programs on one token: each has its own context, and the card's verified state is theirs
// together.
#include "crypto/keys.h"
#include "support/pki_steps.h"

namespace tolven::test {
namespace {

constexpr std::string_view kNewPin = "24681357";
const Template kSessionKey = kSecretKeyClass.With({{CKA_TOKEN, false}});

struct TwoPrograms {
  UserToken token;
  sim::Host& a = token.host;
  sim::Host b{Slots(), token.reader};
};

uint8_t UserTriesLeft(sim::Host& host) {
  uint8_t tries = 0;
  EXPECT_EQ(host.slots.getPinTriesLeft(&host.context, nullptr, nullptr, kUser, &tries), CKR_OK);
  return tries;
}

TEST(Contexts, AStaleCredentialIsRefusedOnceOnTheSecondApplet) {
  TwoPrograms programs;
  sim::Host& a = programs.a;
  sim::Host& b = programs.b;
  ASSERT_EQ(b.Login(kUser, kUserPin), CKR_OK);
  const ObjectHandle base = MakeKnownBaseKey(a);
  ASSERT_EQ(a.SetPin(kUser, kUserPin, kNewPin), CKR_OK);

  EXPECT_EQ(b.DeriveKey(KnownDerivation(), base, kSessionKey).rv, 0xB3u);
  EXPECT_EQ(b.DeriveKey(KnownDerivation(), base, kSessionKey).rv, 0xB3u);
  programs.token.reader.TakeLog();
  EXPECT_EQ(b.DeriveKey(KnownDerivation(), base, kSessionKey).rv, 0xB3u);
  EXPECT_THAT(programs.token.TakeCommands(), testing::IsEmpty());

  EXPECT_EQ(a.DeriveKey(KnownDerivation(), base, kSessionKey).rv, CKR_OK);
  programs.token.card.Reset();
  sim::Host c(Slots(), programs.token.reader);
  ASSERT_EQ(c.Login(kUser, kNewPin), CKR_OK);
  EXPECT_EQ(c.DeriveKey(KnownDerivation(), base, kSessionKey).rv, CKR_OK);

  // Its own login lets the stale program in again.
  ASSERT_EQ(b.Login(kUser, kNewPin), CKR_OK);
  EXPECT_EQ(b.DeriveKey(KnownDerivation(), base, kSessionKey).rv, CKR_OK);
}

// What the second applet shows for the user PIN, asked of a copy of the card.
std::string SecondAppletUserPinStatus(const softcard::Card& card) {
  softcard::Card copy = card;
  copy.Exchange(Hex("00A40400 08 F056454C4B444800"));
  return HexOf(copy.Exchange(Hex("80200083")));
}

// The applet counts its tries apart, and logins go to the main applet only, so two wrong tries of
// stale programs there must not lock out a session whose PIN is right.
TEST(Contexts, ARightPinGetsPastTheStaleTriesOnTheSecondApplet) {
  UserToken token;
  sim::Host& a = token.host;
  const ObjectHandle base = MakeKnownBaseKey(a);
  std::vector<std::unique_ptr<sim::Host>> stale;
  for (int program = 0; program < 3; ++program) {
    stale.push_back(std::make_unique<sim::Host>(Slots(), token.reader));
    ASSERT_EQ(stale.back()->Login(kUser, kUserPin), CKR_OK);
  }
  ASSERT_EQ(a.SetPin(kUser, kUserPin, kNewPin), CKR_OK);

  for (const auto& program : stale) {
    EXPECT_EQ(program->DeriveKey(KnownDerivation(), base, kSessionKey).rv, 0xB3u);
  }
  EXPECT_EQ(SecondAppletUserPinStatus(token.card), "63C1");

  sim::Host c(Slots(), token.reader);
  ASSERT_EQ(c.Login(kUser, kNewPin), CKR_OK);
  token.reader.TakeLog();
  EXPECT_EQ(c.DeriveKey(KnownDerivation(), base, kSessionKey).rv, CKR_OK);
  // The PIN is proved on the main applet before it goes to the second.
  const std::vector<std::string> commands = token.TakeCommands();
  const auto presentation = [&](const std::string& header) {
    return std::ranges::find(commands, header + WithPin(kNewPin).substr(0, 18)) - commands.begin();
  };
  EXPECT_LT(presentation("00200083"), presentation("80200083"));
  EXPECT_LT(presentation("80200083"), std::ssize(commands));
}

TEST(Contexts, AStaleCredentialSpendsOneTryOfTheMainApplet) {
  for (const bool byOfficer : {false, true}) {
    SCOPED_TRACE(byOfficer ? "set by the officer" : "changed by the user");
    TwoPrograms programs;
    sim::Host& a = programs.a;
    sim::Host& b = programs.b;
    ASSERT_EQ(b.Login(kUser, kUserPin), CKR_OK);
    const KeyPair pair = GenerateGostPair(a);
    if (byOfficer) {
      ASSERT_EQ(a.Login(kSo, kSoPin), CKR_OK);
      ASSERT_EQ(a.InitPin(kNewPin), CKR_OK);
    } else {
      ASSERT_EQ(a.SetPin(kUser, kUserPin, kNewPin), CKR_OK);
    }

    programs.token.card.Reset();
    for (int call = 0; call < 3; ++call) {
      EXPECT_EQ(b.Sign(CKM_GOSTR3410, pair.privateKey, Counting(32)).rv, 0xB3u);
    }
    EXPECT_EQ(UserTriesLeft(a), 2);
    ASSERT_EQ(a.Login(kUser, kNewPin), CKR_OK);
    EXPECT_EQ(a.Sign(CKM_GOSTR3410, pair.privateKey, Counting(32)).rv, CKR_OK);
  }
}

// Without a PIN policy the card keeps no change record, so a stale login shows only after a reset.
TEST(Contexts, StaleProgramsLeaveThePersonTheLastTry) {
  for (const bool byOfficer : {false, true}) {
    SCOPED_TRACE(byOfficer ? "set by the officer" : "changed by the user");
    UserToken token;
    sim::Host& a = token.host;
    const KeyPair pair = GenerateGostPair(a);
    std::vector<std::unique_ptr<sim::Host>> stale;
    for (int program = 0; program < 3; ++program) {
      stale.push_back(std::make_unique<sim::Host>(Slots(), token.reader));
      ASSERT_EQ(stale.back()->Login(kUser, kUserPin), CKR_OK);
    }
    if (byOfficer) {
      ASSERT_EQ(a.Login(kSo, kSoPin), CKR_OK);
      ASSERT_EQ(a.InitPin(kNewPin), CKR_OK);
    } else {
      ASSERT_EQ(a.SetPin(kUser, kUserPin, kNewPin), CKR_OK);
    }

    token.card.Reset();
    for (const auto& program : stale) {
      EXPECT_EQ(program->Sign(CKM_GOSTR3410, pair.privateKey, Counting(32)).rv, 0xB3u);
    }
    token.reader.TakeLog();
    EXPECT_EQ(stale.back()->Sign(CKM_GOSTR3410, pair.privateKey, Counting(32)).rv, 0xB3u);
    EXPECT_THAT(token.TakeCommands(), testing::Each(testing::Not(testing::StartsWith("0020"))));
    EXPECT_EQ(UserTriesLeft(a), 1);
    ASSERT_EQ(a.Login(kUser, kNewPin), CKR_OK);
    EXPECT_EQ(a.Sign(CKM_GOSTR3410, pair.privateKey, Counting(32)).rv, CKR_OK);
  }
}

TEST(Contexts, APrivateKeyWorksOnlyForASessionThatLoggedIn) {
  TwoPrograms programs;
  sim::Host& a = programs.a;
  sim::Host& b = programs.b;
  const Template secret = {{CKA_PRIVATE, true}};
  const KeyPair gost =
      GenerateGostPair(a, kCurveA, kOnToken.With(secret).With({{CKA_DERIVE, true}}));
  const KeyPair rsa = *a.GenerateKeyPair(
      CKM_RSA_PKCS_KEY_PAIR_GEN, kOnToken.With({{CKA_MODULUS_BITS, 1024u}}), kOnToken.With(secret));
  const Bytes encrypted = *a.Encrypt(CKM_RSA_PKCS, rsa.publicKey, {7});

  const struct {
    const char* name;
    std::function<CK_RV()> use;
  } uses[] = {
      {"sign", [&] { return b.Sign(CKM_GOSTR3410, gost.privateKey, Counting(32)).rv; }},
      {"decrypt", [&] { return b.Decrypt(CKM_RSA_PKCS, rsa.privateKey, encrypted).rv; }},
      {"derive", [&] { return b.DeriveKey(KnownDerivation(), gost.privateKey, kSessionKey).rv; }},
      // The card signs with the private half of the pair that either half names.
      {"request", [&] { return Request(b, rsa.publicKey, {}, &rsa.publicKey).rv; }},
      {"request by CKA_ID", [&] { return Request(b, rsa.publicKey).rv; }},
  };
  for (const bool loggedIn : {false, true}) {
    if (loggedIn) {
      ASSERT_EQ(b.Login(kUser, kUserPin), CKR_OK);
    }
    for (const auto& [name, use] : uses) {
      SCOPED_TRACE(name);
      programs.token.reader.TakeLog();
      EXPECT_EQ(use(), loggedIn ? CKR_OK : CKR_USER_NOT_LOGGED_IN);
      if (!loggedIn) {
        EXPECT_THAT(programs.token.TakeCommands(),
                    testing::Each(testing::Not(testing::StartsWith("002A"))));
      }
    }
  }
}

}  // namespace
}  // namespace tolven::test
