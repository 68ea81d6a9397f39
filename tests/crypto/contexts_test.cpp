// Several programs on one token: each has its own context, and the card's verified state is theirs
// together.
#include <set>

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

// That many programs, each logged in as the user.
std::vector<std::unique_ptr<sim::Host>> LoggedInPrograms(TestToken& token, int count) {
  std::vector<std::unique_ptr<sim::Host>> programs;
  for (int program = 0; program < count; ++program) {
    programs.push_back(std::make_unique<sim::Host>(Slots(), token.reader));
    EXPECT_EQ(programs.back()->Login(kUser, kUserPin), CKR_OK);
  }
  return programs;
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

const std::string kToSecondApplet = "00A4040008F056454C4B444800";

// What the second applet shows for the user PIN, asked of a copy of the card.
std::string SecondAppletUserPinStatus(const softcard::Card& card) {
  softcard::Card copy = card;
  copy.Exchange(Hex(kToSecondApplet));
  return HexOf(copy.Exchange(Hex("80200083")));
}

// The applet counts its tries apart, and logins go to the main applet only, so two wrong tries of
// stale programs there must not lock out a session whose PIN is right.
TEST(Contexts, ARightPinGetsPastTheStaleTriesOnTheSecondApplet) {
  UserToken token;
  sim::Host& a = token.host;
  const ObjectHandle base = MakeKnownBaseKey(a);
  const auto stale = LoggedInPrograms(token, 3);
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

// Under alwaysVerify 1 each check of a call presents the credential again, but only the first looks
// up the PIN file's limit: once the main applet has taken the credential, it is right for the rest
// of the call, on either applet.
TEST(Contexts, ACallProvesTheCredentialOnce) {
  using Call = std::function<CK_RV(sim::Host&, const ObjectHandle&)>;
  const Call writeFile = [](sim::Host& host, const ObjectHandle&) { return ProtectedCall(host); };
  const Call derive = [](sim::Host& host, const ObjectHandle& base) {
    return host.DeriveKey(KnownDerivation(), base, kSessionKey).rv;
  };
  const struct {
    const char* name;
    Call call;
    uint8_t alwaysVerify;
    bool staleTriesOnTheSecondApplet;
    size_t exchanges;
  } rows[] = {
      {"write a data file", writeFile, 0, false, 7},
      {"write a data file", writeFile, 1, false, 10},
      {"derive on the second applet", derive, 0, false, 30},
      {"derive on the second applet", derive, 1, false, 34},
      // The stale calls left the secret key file made. With alwaysVerify 0 the main applet proves
      // the PIN before the second applet takes it; with 1 the call's first check has proved it.
      {"derive where stale programs left the second applet one try", derive, 0, true, 35},
      {"derive where stale programs left the second applet one try", derive, 1, true, 31},
  };
  for (const auto& [name, call, alwaysVerify, staleTries, exchanges] : rows) {
    SCOPED_TRACE(testing::Message() << name << ", alwaysVerify " << int{alwaysVerify});
    UserToken token;
    sim::Host& host = token.host;
    const ObjectHandle base = MakeKnownBaseKey(host);
    if (staleTries) {
      const auto stale = LoggedInPrograms(token, 2);
      ASSERT_EQ(host.SetPin(kUser, kUserPin, kNewPin), CKR_OK);
      for (const auto& program : stale) {
        ASSERT_EQ(program->DeriveKey(KnownDerivation(), base, kSessionKey).rv, 0xB3u);
      }
      ASSERT_EQ(SecondAppletUserPinStatus(token.card), "63C1");
      ASSERT_EQ(host.Login(kUser, kNewPin), CKR_OK);
    }
    host.session.alwaysVerify = alwaysVerify;
    token.reader.TakeLog();
    EXPECT_EQ(call(host, base), CKR_OK);
    EXPECT_EQ(token.TakeCommands().size(), exchanges);
  }
}

// A record that claims a login but holds no credential has nothing to show the card, which would
// otherwise go by what another program has verified.
TEST(Contexts, ASessionWithoutACredentialHoldsNothing) {
  UserToken token;
  const KeyPair pair = GenerateGostPair(token.host);
  const ObjectHandle secret = *token.host.CreateObject(
      {{CKA_CLASS, CKO_DATA}, {CKA_TOKEN, true}, {CKA_PRIVATE, true}, {CKA_VALUE, Bytes{1}}});
  for (const uint8_t userType : {kUser, kSo}) {
    SCOPED_TRACE(int{userType});
    sim::Host empty(Slots(), token.reader);
    empty.session.userType = userType;
    empty.context.hostLoggedIn = 1;
    EXPECT_EQ(empty.Sign(CKM_GOSTR3410, pair.privateKey, Counting(32)).rv, CKR_USER_NOT_LOGGED_IN);
    EXPECT_EQ(empty.GetAttribute(secret, CKA_VALUE).rv, CKR_USER_NOT_LOGGED_IN);
    EXPECT_EQ(empty.CreateObject({{CKA_CLASS, CKO_DATA}, {CKA_TOKEN, true}}).rv,
              CKR_USER_NOT_LOGGED_IN);
  }
  EXPECT_EQ(token.host.Sign(CKM_GOSTR3410, pair.privateKey, Counting(32)).rv, CKR_OK);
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
    const auto stale = LoggedInPrograms(token, 3);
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

// A verified PIN has every try of its limit; with a limit of one, that try is the person's.
TEST(Contexts, WithOneTryAStaleProgramLeavesThePinAlone) {
  TestToken blank(FactoryCard());
  ASSERT_EQ(blank.host.slots.initTokenWithRetryCounts(&blank.host.context, Text(kSoPin).data(),
                                                      kSoPin.size(), Bytes(32).data(), 3, 1),
            CKR_OK);
  blank.card.Reset();

  for (const bool onSecondApplet : {false, true}) {
    SCOPED_TRACE(onSecondApplet ? "derive on the second applet" : "sign under alwaysVerify");
    UserToken token(blank.card);
    sim::Host& a = token.host;
    const ObjectHandle base = MakeKnownBaseKey(a);
    sim::Host b(Slots(), token.reader);
    ASSERT_EQ(b.Login(kUser, kUserPin), CKR_OK);
    b.session.alwaysVerify = onSecondApplet ? 0 : 1;
    ASSERT_EQ(a.SetPin(kUser, kUserPin, kNewPin), CKR_OK);

    token.reader.TakeLog();
    if (onSecondApplet) {
      b.DeriveKey(KnownDerivation(), base, kSessionKey);
    } else {
      b.Sign(CKM_GOSTR3410, base, Counting(32));
    }
    EXPECT_THAT(token.TakeCommands(),
                testing::Not(testing::Contains("0020008308" + HexOf(kUserPin))));
    EXPECT_EQ(UserTriesLeft(a), 1);
    sim::Host c(Slots(), token.reader);
    EXPECT_EQ(c.Login(kUser, kNewPin), CKR_OK);
  }
}

// The keys that anyone may use stay open to a context that a call has refused.
TEST(Contexts, ARefusedContextStillVerifiesWithAPublicKey) {
  UserToken token;
  sim::Host& host = token.host;
  const auto& row = KnownAnswers()["gostr3410"][1];
  const Bytes point = HexField(row, "public");
  const ObjectHandle publicKey =
      *host.CreateObject(GostHalf(CKO_PUBLIC_KEY, kCurveA, point).With({{CKA_TOKEN, false}}));
  MakeLoginStale(host);
  host.session.alwaysVerify = 1;
  ASSERT_EQ(ProtectedCall(host), 0xB3u);
  EXPECT_EQ(
      host.Verify(CKM_GOSTR3410, publicKey, HexField(row, "hash"), HexField(row, "signature")),
      CKR_OK);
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

// The commands with which the card uses a key or keeps something.
bool UsesAKeyOrWrites(const std::string& command) {
  static const std::set<std::string> instructions = {"22", "2A", "D6", "DC", "E0", "E2", "E4"};
  return instructions.contains(command.substr(2, 2));
}

// Slot 64 as a host calls it before it has a session.
CK_RV DescribeWithoutSession(sim::Host& host, const ObjectHandle& handle, bool& showsValue) {
  CK_ATTRIBUTE* attributes = nullptr;
  uint32_t count = 0;
  CK_OBJECT_CLASS objectClass = 0;
  CK_BBOOL isPrivate = 0;
  const CK_RV rv = host.slots.getObjectAttributes(&host.context, nullptr, host.profile(), &handle,
                                                  &attributes, &count, &objectClass, &isPrivate);
  showsValue = std::ranges::any_of(std::span(attributes, count),
                                   [](const CK_ATTRIBUTE& each) { return each.type == CKA_VALUE; });
  host.slots.freeSensitiveBuffer(attributes, count);
  host.slots.freeBuffer(attributes);
  return rv;
}

// A data file that another tool made in the token DF with rules of its own: only the officer
// updates it.
void MakeOfficersDataFile(softcard::Card& card, uint8_t number) {
  ASSERT_THAT(HexOf(card.Exchange(Hex("00A40800 02 8F01"))), testing::StartsWith("61"));
  ASSERT_EQ(HexOf(card.Exchange(Hex("00E00000 1B 6219 8002 0001 820101 8302 01" +
                                    HexOf(Bytes{number}) + "8609 FFFF 810081 FFFF0000 8A0105"))),
            "9000");
}

// Rewrites an object's record as another tool may have written it, with CKA_PRIVATE false. The
// card must have the user verified.
void MakeRecordPublic(softcard::Card& card, uint16_t file, uint8_t number) {
  Bytes record = card.Records(InApplicationDf({file})).at(number - 1u);
  const Bytes isPrivate = Hex("00000002 01 01");
  const auto at = std::ranges::search(record, isPrivate).begin();
  ASSERT_NE(at, record.end());
  at[isPrivate.size() - 1] = 0;
  ASSERT_THAT(
      HexOf(card.Exchange(Hex("00A40800 06 8F01 7F01" + HexOf(softcard::ToBigEndian(file, 2))))),
      testing::StartsWith("61"));
  ASSERT_EQ(HexOf(card.Exchange(Join({Hex("00DC"), Bytes{number}, Hex("04 FF"), record}))), "9000");
}

// The user's program has the user PIN verified on the card, and the officer's program the SO PIN.
// Every other session is refused where its own login alone would not get past the card, before the
// card is asked to use a key or to keep anything.
TEST(Contexts, ACallGetsWhatItWouldGetAloneOnTheCard) {
  UserToken token;
  sim::Host& user = token.host;
  sim::Host nobody(Slots(), token.reader);
  sim::Host officer(Slots(), token.reader);
  sim::Host refused(Slots(), token.reader);

  const KeyPair gost = GenerateGostPair(user);  // its private half is not CKA_PRIVATE
  const KeyPair rsa = *user.GenerateKeyPair(CKM_RSA_PKCS_KEY_PAIR_GEN,
                                            kOnToken.With({{CKA_MODULUS_BITS, 1024u}}), kOnToken);
  const Bytes encrypted = *user.Encrypt(CKM_RSA_PKCS, rsa.publicKey, {7});
  const Bytes gostSignature = *user.Sign(CKM_GOSTR3410, gost.privateKey, Counting(32));
  const Bytes rsaSignature = *user.Sign(CKM_RSA_PKCS, rsa.privateKey, Counting(20));
  // A second-applet key that shows its value, and whose record another tool has made public.
  const ObjectHandle appletKey = *user.DeriveKey(
      KnownDerivation(), MakeKnownBaseKey(user),
      kSecretKeyClass.With({{CKA_TOKEN, true}, {CKA_SENSITIVE, false}, {CKA_EXTRACTABLE, true}}));
  MakeRecordPublic(token.card, 0x5003, appletKey.recordNumber);
  ASSERT_EQ(*user.GetAttribute(appletKey, CKA_VALUE), GostKeyValue());
  MakeOfficersDataFile(token.card, 2);
  const ObjectHandle aes = MakeSecretKey(user, CKK_AES, Counting(16));
  const ObjectHandle macKey = MakeSecretKey(user, CKK_GOST28147, GostKeyValue());
  const ObjectHandle letter = *user.CreateObject(
      {{CKA_CLASS, CKO_DATA}, {CKA_TOKEN, true}, {CKA_PRIVATE, true}, {CKA_VALUE, "letter"}});
  const Template note = {{CKA_CLASS, CKO_DATA}, {CKA_TOKEN, true}, {CKA_VALUE, "note"}};
  // A key of another CSP's container, named by a handle that claims the public half.
  constexpr uint8_t kContainerKey = 0x93;
  token.card.PlantKeyPair(InApplicationDf({0xF024}), kContainerKey, softcard::Curve::kGostA,
                          Counting(32));
  const KeyNumberHandle containerKey = {{1, {0xFF, 0xFE}}, CKO_PUBLIC_KEY, kContainerKey, 0x05};

  // Each keeps a private session key of its own in its memory.
  const Template privateSessionKey = {{CKA_TOKEN, false}, {CKA_PRIVATE, true}};
  ASSERT_EQ(officer.Login(kUser, kUserPin), CKR_OK);
  const ObjectHandle officersKey =
      MakeSecretKey(officer, CKK_GOST28147, GostKeyValue(), privateSessionKey);
  ASSERT_EQ(officer.Login(kSo, kSoPin), CKR_OK);
  const ObjectHandle root = *officer.CreateObject({{CKA_CLASS, CKO_CERTIFICATE},
                                                   {CKA_TOKEN, true},
                                                   {CKA_TRUSTED, true},
                                                   {CKA_LABEL, "root"},
                                                   {CKA_VALUE, Fixture("p256.der")}});
  ASSERT_EQ(refused.Login(kUser, kUserPin), CKR_OK);
  const ObjectHandle refusedKey =
      MakeSecretKey(refused, CKK_GOST28147, GostKeyValue(), privateSessionKey);
  MakeLoginStale(refused);
  refused.session.alwaysVerify = 1;
  ASSERT_EQ(ProtectedCall(refused), 0xB3u);
  // The stale PIN made the card forget the user's.
  ASSERT_EQ(user.Login(kUser, kUserPin), CKR_OK);
  // A key that shows its value, in a value file that the card keeps for the user. The login would
  // have purged it.
  const ObjectHandle plainKey = MakeSecretKey(user, CKK_GOST28147, GostKeyValue(),
                                              {{CKA_TOKEN, false},
                                               {CKA_SENSITIVE, false},
                                               {CKA_EXTRACTABLE, true},
                                               {CKA_VENDOR_SECOND_APPLET_KEY, false}});

  using Call = std::function<CK_RV(sim::Host&)>;
  const auto sign = [](Mechanism mechanism, ObjectHandle key, Bytes input) -> Call {
    return [=](sim::Host& host) { return host.Sign(mechanism, key, input).rv; };
  };
  const auto encrypt = [](Mechanism mechanism, ObjectHandle key, Bytes input) -> Call {
    return [=](sim::Host& host) { return host.Encrypt(mechanism, key, input).rv; };
  };
  const auto relabel = [](ObjectHandle object) -> Call {
    return [=](sim::Host& host) { return host.SetAttributes(object, {{CKA_LABEL, "mine"}}); };
  };
  const auto destroy = [](ObjectHandle object) -> Call {
    return [=](sim::Host& host) { return host.DestroyObject(object); };
  };
  const Call makeData = [&](sim::Host& host) { return host.CreateObject(note).rv; };
  const Call generate = [&](sim::Host& host) {
    const Template id = {{CKA_ID, "new"}};
    return host
        .GenerateKeyPair(CKM_GOSTR3410_KEY_PAIR_GEN,
                         kOnToken.With(id).With({{CKA_GOSTR3410_PARAMS, peer::Oid(kCurveA)}}),
                         kOnToken.With(id))
        .rv;
  };
  const Call makePublicKey = [&](sim::Host& host) {
    const Bytes point = *user.GetAttribute(gost.publicKey, CKA_VALUE);
    return host.CreateObject(GostHalf(CKO_PUBLIC_KEY, kCurveA, point)).rv;
  };
  const auto verify = [](Mechanism mechanism, ObjectHandle key, Bytes input,
                         Bytes signature) -> Call {
    return [=](sim::Host& host) { return host.Verify(mechanism, key, input, signature); };
  };
  const auto writeFile = [](uint8_t number, Bytes data) -> Call {
    return [=](sim::Host& host) { return WriteFile(host, number, data); };
  };
  // Through slots 13, 64 and 62, without a word to the second applet.
  const auto showsNoValue = [&](ObjectHandle key) -> Call {
    return [&, key](sim::Host& host) {
      const auto read = host.GetAttribute(key, CKA_VALUE);
      EXPECT_THAT(read.value, testing::IsEmpty());
      const auto described = host.GetObjectAttributes(key);
      EXPECT_FALSE(described.value.attributes.Find(CKA_VALUE).has_value());
      const auto walk = host.EnumerateObjects();
      for (const sim::Object& object : walk.value) {
        if (object.handle.object == key) {
          EXPECT_FALSE(object.attributes.Find(CKA_VALUE).has_value());
        }
      }
      EXPECT_THAT(token.TakeCommands(), testing::Not(testing::Contains(kToSecondApplet)));
      for (const CK_RV rv : {read.rv, described.rv}) {
        if (rv != CKR_OK) return rv;
      }
      return walk.rv;
    };
  };
  const Call describeWithoutSession = [&](sim::Host& host) {
    bool showsValue = true;
    const CK_RV rv = DescribeWithoutSession(host, letter, showsValue);
    EXPECT_FALSE(showsValue);
    return rv;
  };

  const struct {
    const char* name;
    sim::Host& caller;
    Call call;
    CK_RV rv;
  } rows[] = {
      {"sign with a key that is not CKA_PRIVATE", nobody,
       sign(CKM_GOSTR3410, gost.privateKey, Counting(32)), CKR_USER_NOT_LOGGED_IN},
      {"sign with a container key by a handle that says public", nobody,
       sign(CKM_GOSTR3410, containerKey.object, Counting(32)), CKR_USER_NOT_LOGGED_IN},
      {"read, list and describe a plain secret key", nobody, showsNoValue(plainKey), CKR_OK},
      {"read, list and describe a plain secret key", officer, showsNoValue(plainKey), CKR_OK},
      {"read, list and describe a second-applet key", nobody, showsNoValue(appletKey), CKR_OK},
      {"read, list and describe a second-applet key", officer, showsNoValue(appletKey), CKR_OK},
      // Public keys are for every session.
      {"verify with a GOST key", nobody,
       verify(CKM_GOSTR3410, gost.publicKey, Counting(32), gostSignature), CKR_OK},
      {"verify with a GOST key", officer,
       verify(CKM_GOSTR3410, gost.publicKey, Counting(32), gostSignature), CKR_OK},
      {"verify with an RSA key", nobody,
       verify(CKM_RSA_PKCS, rsa.publicKey, Counting(20), rsaSignature), CKR_OK},
      {"encrypt with an RSA key", nobody, encrypt(CKM_RSA_PKCS, rsa.publicKey, {7}), CKR_OK},
      {"encrypt with an RSA key", officer, encrypt(CKM_RSA_PKCS, rsa.publicKey, {7}), CKR_OK},
      {"make a token data object", nobody, makeData, CKR_USER_NOT_LOGGED_IN},
      {"make a token data object", officer, makeData, CKR_USER_NOT_LOGGED_IN},
      {"generate a key pair", nobody, generate, CKR_USER_NOT_LOGGED_IN},
      {"generate a key pair", officer, generate, CKR_USER_NOT_LOGGED_IN},
      {"make a public key", officer, makePublicKey, CKR_USER_NOT_LOGGED_IN},
      {"sign", officer, sign(CKM_GOSTR3410, gost.privateKey, Counting(32)), CKR_USER_NOT_LOGGED_IN},
      {"decrypt with RSA", officer,
       [&](sim::Host& host) { return host.Decrypt(CKM_RSA_PKCS, rsa.privateKey, encrypted).rv; },
       CKR_USER_NOT_LOGGED_IN},
      {"encrypt with AES", officer, encrypt(CKM_AES_ECB, aes, Counting(16)),
       CKR_USER_NOT_LOGGED_IN},
      {"MAC with a card key", officer, sign(CKM_GOST28147_MAC, macKey, Counting(8)),
       CKR_USER_NOT_LOGGED_IN},
      {"request a certificate", officer,
       [&](sim::Host& host) { return Request(host, rsa.publicKey).rv; }, CKR_USER_NOT_LOGGED_IN},
      {"encrypt with its own private session key", refused,
       encrypt(CKM_GOST28147_ECB, refusedKey, Counting(8)), 0xB3u},
      {"MAC with its own private session key", refused,
       sign(CKM_GOST28147_MAC, refusedKey, Counting(8)), 0xB3u},
      {"relabel a trusted certificate", user, relabel(root), CKR_USER_NOT_LOGGED_IN},
      {"destroy a trusted certificate", user, destroy(root), CKR_USER_NOT_LOGGED_IN},
      {"relabel a trusted certificate", nobody, relabel(root), CKR_USER_NOT_LOGGED_IN},
      {"destroy a trusted certificate", nobody, destroy(root), CKR_USER_NOT_LOGGED_IN},
      // Session objects live in the program's own memory, whatever its login.
      {"relabel its own private session key", officer, relabel(officersKey), CKR_OK},
      {"destroy its own private session key", officer, destroy(officersKey), CKR_OK},
      {"relabel its own private session key", refused, relabel(refusedKey), CKR_OK},
      {"destroy its own private session key", refused, destroy(refusedKey), CKR_OK},
      {"describe a private object without a session", nobody, describeWithoutSession, CKR_OK},
      // Data files: a new one needs a login, an update the file's own rule, a deletion the officer.
      {"make a data file", nobody, writeFile(5, {1}), CKR_USER_NOT_LOGGED_IN},
      {"make a data file", officer, writeFile(6, {1}), CKR_OK},
      {"update a data file open to all", nobody, writeFile(1, {2}), CKR_OK},
      {"update a data file open to all", officer, writeFile(1, {3}), CKR_OK},
      {"update the officer's data file", nobody, writeFile(2, {4}), CKR_USER_NOT_LOGGED_IN},
      {"update the officer's data file", user, writeFile(2, {4}), CKR_USER_NOT_LOGGED_IN},
      {"update the officer's data file", officer, writeFile(2, {5}), CKR_OK},
      {"delete a data file", user, writeFile(1, {}), CKR_USER_NOT_LOGGED_IN},
      {"delete a data file", nobody, writeFile(1, {}), CKR_USER_NOT_LOGGED_IN},
      {"delete a data file", officer, writeFile(1, {}), CKR_OK},
  };
  const auto who = [&](const sim::Host& caller) {
    if (&caller == &user) return "the user";
    if (&caller == &officer) return "the officer";
    return &caller == &refused ? "a refused program" : "a program that never logged in";
  };
  for (const auto& [name, caller, call, rv] : rows) {
    SCOPED_TRACE(std::string(name) + ", by " + who(caller));
    token.reader.TakeLog();
    EXPECT_EQ(call(caller), rv);
    const std::vector<std::string> commands = token.TakeCommands();
    if (rv == 0xB3u) {
      EXPECT_THAT(commands, testing::IsEmpty());
    } else if (rv != CKR_OK) {
      EXPECT_THAT(commands, testing::Each(testing::Not(testing::Truly(UsesAKeyOrWrites))));
    }
  }
  EXPECT_EQ(*officer.GetAttribute(root, CKA_LABEL), Text("root"));
  EXPECT_FALSE(token.card.Exists({0x8F01, 0x0101}));
  EXPECT_EQ(token.card.Content({0x8F01, 0x0102}), Bytes{5});
  EXPECT_FALSE(token.card.Exists({0x8F01, 0x0105}));
}

}  // namespace
}  // namespace tolven::test
