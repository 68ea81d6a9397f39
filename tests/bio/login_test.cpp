/*
 * Checks logins by finger and by PIN, and what the session may do afterwards. Most tests prepare
 * keys or fingers under the fixture's PIN login, then start a login, which logs that session out
 * first, and act in the dialog. Finish gives the new credential to the host, so the operations
 * that follow run under it. Many checks read the commands sent to the card or its files directly,
 * because return codes alone would not show which applet was used or how many tries were spent.
 */
#include <fstream>

#include "bio/dialog_fixture.h"
#include "support/pki_steps.h"

namespace tolven::test {
namespace {

using FingerprintLogin = DialogFixture;

// Only keys that the second applet has agreed on stay there.
ObjectHandle DeriveOnSecondApplet(sim::Host& host, const sim::KeyPair& pair) {
  // The pair agrees with its own public key, so no second party is needed. publicData has room for
  // 64 bytes, which the copied key value must not exceed.
  InlineDeriveParams params = {
      .kdf = CKD_NULL, .publicDataLength = 64, .publicData = {}, .ukmLength = 8, .ukm = {1}};
  std::ranges::copy(*host.GetAttribute(pair.publicKey, CKA_VALUE), params.publicData);
  // The mechanism takes its parameters as raw bytes, so the whole structure is passed as it lies
  // in memory.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&params);
  return *host.DeriveKey({CKM_GOSTR3410_DERIVE, Bytes(bytes, bytes + sizeof params)},
                         pair.privateKey,
                         {{CKA_CLASS, CKO_SECRET_KEY}, {CKA_TOKEN, true}, {CKA_SIGN, true}});
}

class EachScanner : public DialogFixture, public testing::WithParamInterface<std::string> {
 protected:
  EachScanner() {
    scanners.aetDevices = GetParam() == "Aet";
    // The Futronic scanner is present in both runs, so the Aet run also shows which one is used
    // when both are attached.
    scanners.futronicInterfaces = {2};
  }

  std::string CaptureCall() const {
    // The call by which a test can tell that this scanner has begun to capture a finger for
    // enrolment.
    return GetParam() == "Aet" ? "ABSEnroll" : "ftrAnsiSdkCreateTemplate";
  }
};

INSTANTIATE_TEST_SUITE_P(, EachScanner, testing::Values("Aet", "Futronic"),
                         [](const auto& row) { return row.param; });

TEST_P(EachScanner, TwoFingersAreEnrolledAndOneLogsInAndSigns) {
  const sim::KeyPair pair = *host.GenerateKeyPair(
      CKM_GOSTR3410_KEY_PAIR_GEN,
      {{CKA_CLASS, CKO_PUBLIC_KEY}, {CKA_TOKEN, true}, {CKA_VERIFY, true}},
      {{CKA_CLASS, CKO_PRIVATE_KEY}, {CKA_TOKEN, true}, {CKA_SIGN, true}, {CKA_DERIVE, true}});
  const Bytes digest(32, 0x5A);
  const ObjectHandle macKey = DeriveOnSecondApplet(host, pair);
  // Made under the PIN login, as the value that the finger login must reproduce later.
  const Bytes mac = *host.Sign(CKM_GOST28147_MAC, macKey, digest);

  StartEnrolment();
  Scan(kLeftLittle, MakeFingerprint(5));
  Scan(kRightIndex, MakeFingerprint(7));
  ASSERT_EQ(Exit().rv, CKR_OK);
  EXPECT_TRUE(token.card.SecondAppletHasFinger(5) && token.card.SecondAppletHasFinger(7));

  // The print of finger 5 is enrolled, but under another button, so it must not open finger 7.
  const Outcome wrong = LogInWith(kRightIndex, MakeFingerprint(5));
  EXPECT_EQ(wrong.rv, CKR_PIN_INCORRECT);
  EXPECT_EQ(wrong.credential, Bytes());

  const Outcome right = LogInWith(kRightIndex, MakeFingerprint(7, 30));
  ASSERT_EQ(right.rv, CKR_OK);
  EXPECT_EQ(right.kind, kCredentialFinger);
  // The credential holds the print just scanned, with its 30, and not the one that was enrolled.
  EXPECT_EQ(right.credential, FingerCredential(7, MakeFingerprint(7, 30)));

  // The card forgets the login, so both applets have to be shown the finger again.
  token.card.Reset();
  const Bytes signature = *host.Sign(CKM_GOSTR3410, pair.privateKey, digest);
  EXPECT_EQ(host.Verify(CKM_GOSTR3410, pair.publicKey, digest, signature), CKR_OK);
  // Drops the commands of the first signature, so what is found below was sent for the second
  // applet's key.
  token.TakeCommands();
  EXPECT_EQ(*host.Sign(CKM_GOST28147_MAC, macKey, digest), mac);
  // The last byte, 07, is the finger's number: the second applet was shown finger 7.
  EXPECT_THAT(token.TakeCommands(), testing::Contains(testing::StartsWith("80200007")));
}

TEST_P(EachScanner, ClosingAtAnyMomentEndsTheCallAndItsThreads) {
  StartEnrolment();
  user.Click(kLeftThumb);
  AwaitScannerCalls(CaptureCall());
  EXPECT_EQ(Exit().rv, CKR_OK);
  const auto threads = CountThreads();  // by now a sanitizer has started its own

  // The delays vary how far the dialog and the capture have come when Escape arrives, from no
  // pause between keys to 60 ms.
  for (const char* keys : {"Escape", "Tab Return Escape", "--delay 0 Tab Return Escape",
                           "--delay 60 Tab space Tab space Tab space Escape"}) {
    StartEnrolment();
    user.Press(keys);
    EXPECT_EQ(Finish().rv, CKR_OK) << keys;
  }
  // Threads may still be ending when the slot returns, so the count is awaited rather than
  // compared once.
  Await("the threads to go", [&] { return CountThreads() <= threads; });
  EXPECT_EQ(scanners.Calls().back(), GetParam() == "Aet" ? "ABSTerminate" : "ftrScanCloseDevice");
  // No finger was laid on the scanner, so none of the cancelled captures may leave a file.
  EXPECT_FALSE(token.card.Exists(InApplicationDf({0x1001})));
}

TEST_F(FingerprintLogin, BeginsAGoodSessionAfterThePinWasChangedElsewhere) {
  Enrol(kLeftThumb, MakeFingerprint(1));
  const Bytes policy = {1, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};
  ASSERT_EQ(host.slots.setPinPolicy(&host.context, nullptr, policy.data(), Length(policy),
                                    Text(kSoPin).data(), Length(kSoPin)),
            CKR_OK);
  // A separate host on the same reader plays the other program, so this host's session learns
  // nothing of the change.
  ASSERT_EQ(sim::Host(Slots(), token.reader).SetPin(kUserTypeUser, kUserPin, "another"), CKR_OK);

  ASSERT_EQ(LogInWith(kLeftThumb, MakeFingerprint(1)).rv, CKR_OK);
  // Enrolment writes to both applets and needs a valid user login, so it shows that the finger
  // login left a usable session.
  Enrol(kLeftRing, MakeFingerprint(4));
}

TEST_F(FingerprintLogin, WithoutFingersAsksForThePin) {
  StartLogin();
  user.AwaitText(kStatus, "Введите PIN-код");
  EXPECT_EQ(user.TextOf(kFingerName), "Отсутствуют сохранённые отпечатки пальцев");
  EXPECT_FALSE(user.Shows(kBack) || user.Shows(kBackLabel) || user.Shows(kLeftThumb));
  // Three characters are one short of the minimum. The dialog stays open and lets the user try
  // again.
  user.Type("609\n");
  user.AwaitText(kStatus, "Неверная длина PIN. Введите хотя бы 4 символа!");
  user.Type("17392x");
  user.Press("BackSpace");
  // Next submits the PIN just as Return does elsewhere.
  user.Click(kNext);
  const Outcome outcome = Finish();
  EXPECT_EQ(outcome.rv, CKR_OK);
  EXPECT_EQ(outcome.kind, kCredentialPin);
  EXPECT_EQ(outcome.credential, Text(kUserPin));

  StartLogin();
  user.Type("wrong\n");
  EXPECT_EQ(Finish().rv, CKR_PIN_INCORRECT);
  StartLogin();
  // A complete PIN that is not submitted counts for nothing: Exit still cancels.
  user.Type(std::string(kUserPin));
  EXPECT_EQ(Exit().rv, CKR_FUNCTION_CANCELED);
}

TEST_F(FingerprintLogin, ThePinServesWhenTheScannerDoesNot) {
  Enrol(kLeftThumb, MakeFingerprint(1));
  // The scanner fails on opening, then on capture, and in the last row works but is left
  // untouched. The PIN must be accepted in all three.
  for (const auto& [failing, status] :
       {std::pair{"ABSOpen 0", "Ошибка сканера, авторизуйтесь по ПИН-коду"},
        {"ABSCapture", "Ошибка ABSCapture, авторизуйтесь по ПИН-коду"},
        {"", kUseScanner}}) {
    scanners.failing = failing;
    std::filesystem::remove(LastFingerFile());
    StartLogin();
    user.Click(kLeftThumb);
    user.AwaitText(kStatus, status);
    user.Type(std::string(kUserPin) + "\n");
    EXPECT_EQ(Finish().credential, Text(kUserPin));
  }
}

TEST_F(FingerprintLogin, BeginsWithTheFingerThatWasUsedLast) {
  Enrol(kRightThumb, MakeFingerprint(6));
  ASSERT_EQ(LogInWith(kRightThumb, MakeFingerprint(6)).rv, CKR_OK);
  // The touch is laid on beforehand and no button is clicked, so the login succeeds only if the
  // dialog chooses the right thumb by itself.
  scanners.Touch(MakeFingerprint(6));
  StartLogin();
  EXPECT_EQ(Finish().kind, kCredentialFinger);

  StartEnrolment();
  EXPECT_EQ(Exit().rv, CKR_OK);
  // Opening and leaving an enrolment resets the remembered finger to 0, so the next login begins
  // with the choice.
  EXPECT_EQ(std::ifstream(LastFingerFile()).get(), 0);

  // 11 is no finger at all, so the dialog offers the choice. 2 is a finger, but not an enrolled
  // one, so none is chosen. The + 0 turns the array into a pointer, the type that the second row's
  // text has.
  for (const auto& [last, control, text] :
       {std::tuple{'\x0B', kStatus, kChooseFinger + 0}, {'\x02', kFingerName, "Палец не выбран"}}) {
    std::ofstream(LastFingerFile()) << last;
    StartLogin();
    user.AwaitText(control, text);
    EXPECT_EQ(Exit().rv, CKR_FUNCTION_CANCELED);
    // A cancelled login leaves the remembered finger as it was, even when it is of no use.
    EXPECT_EQ(std::ifstream(LastFingerFile()).get(), last);
  }
}

TEST_F(FingerprintLogin, TheDefaultPinNeedsNoDialogAndCostsAtMostOneTry) {
  constexpr size_t kDefaultPinFlag = 14;
  const softcard::Path cacheFile = InApplicationDf({0x70FE});
  Bytes flagged = token.card.Content(cacheFile);
  // The flag says that the default PIN is still set. The changed copy is planted on the card
  // directly, and is used again below after the PIN has changed.
  flagged[kDefaultPinFlag] = 1;
  token.card.PlantFile(cacheFile, flagged);
  host.profileBytes.back() |= kFeatureDefaultPinTracking;
  StartLogin();
  // Nobody clicks or types here; the call must finish on its own and leave the scanners alone.
  EXPECT_EQ(Finish().credential, Text(kUserPin));
  EXPECT_THAT(scanners.Calls(), testing::IsEmpty());

  ASSERT_EQ(host.SetPin(kUserTypeUser, kUserPin, "another"), CKR_OK);
  // The flag now claims a default PIN that is no longer set.
  token.card.PlantFile(cacheFile, flagged);
  for (int round = 0; round < 2; ++round) {
    StartLogin();
    EXPECT_EQ(Exit().rv, CKR_FUNCTION_CANCELED);
  }
  // The first round tries the default PIN and loses one of the ten tries. The second must not try
  // it again, or 8 would be left.
  EXPECT_EQ(UserTriesLeft(host), 9);

  // The last try is the person's.
  while (UserTriesLeft(host) > 1) ASSERT_EQ(host.Login(kUserTypeUser, "wrong"), CKR_PIN_INCORRECT);
  token.card.PlantFile(cacheFile, flagged);
  StartLogin();
  EXPECT_EQ(Exit().rv, CKR_FUNCTION_CANCELED);
  // With the flag planted once more, a single try is left and must not be spent on a guess.
  EXPECT_EQ(UserTriesLeft(host), 1);
}

// A token may take fingers at login and yet name only the PIN in its rules file. What a finger
// session may do there must not hang on what the PIN of another program has opened.
class FingerRules : public DialogFixture, public testing::WithParamInterface<uint8_t> {
 protected:
  FingerRules() : DialogFixture(10, GetParam()) {}
};

INSTANTIATE_TEST_SUITE_P(, FingerRules, testing::Values(kFeatureFingerLogin, uint8_t{0x10}),
                         [](const auto& row) {
                           // Test names must be unique, so exactly one of the two values may have
                           // this bit.
                           return row.param & kFeatureFingerRules ? "FingersListed" : "PinOnly";
                         });

TEST_P(FingerRules, AFingerHoldsWhatTheTokensRulesGiveIt) {
  const bool listed = (GetParam() & kFeatureFingerRules) != 0;
  // Everything up to the enrolment is created under the PIN login, so a later refusal concerns the
  // finger session's rights and not a missing object.
  const sim::KeyPair pair = *host.GenerateKeyPair(CKM_GOSTR3410_KEY_PAIR_GEN,
                                                  {{CKA_CLASS, CKO_PUBLIC_KEY}, {CKA_TOKEN, true}},
                                                  {{CKA_CLASS, CKO_PRIVATE_KEY},
                                                   {CKA_TOKEN, true},
                                                   {CKA_PRIVATE, true},
                                                   {CKA_SIGN, true},
                                                   {CKA_DERIVE, true}});
  const ObjectHandle macKey = DeriveOnSecondApplet(host, pair);
  const ObjectHandle secret = *host.CreateObject(
      {{CKA_CLASS, CKO_DATA}, {CKA_TOKEN, true}, {CKA_PRIVATE, true}, {CKA_VALUE, Bytes{2}}});
  const Template dataObject = {{CKA_CLASS, CKO_DATA}, {CKA_TOKEN, true}, {CKA_VALUE, Bytes{1}}};
  // One victim for each pass of the loop below, since a permitted deletion uses it up.
  const ObjectHandle victims[] = {*host.CreateObject(dataObject), *host.CreateObject(dataObject)};
  const ObjectHandle cipherKey = *host.CreateObject({{CKA_CLASS, CKO_SECRET_KEY},
                                                     {CKA_KEY_TYPE, CKK_GOST28147},
                                                     {CKA_TOKEN, true},
                                                     {CKA_ENCRYPT, true},
                                                     {CKA_VALUE, Bytes(32, 9)}});
  const Template certificate = {{CKA_CLASS, CKO_CERTIFICATE},
                                {CKA_CERTIFICATE_TYPE, CKC_X_509},
                                {CKA_TOKEN, true},
                                {CKA_VALUE, Fixture("gost2012.der")}};
  const ObjectHandle privateCertificate =
      *host.CreateObject(certificate.With({{CKA_PRIVATE, true}}));
  const Template sessionHalf = {{CKA_TOKEN, false}, {CKA_ID, "session"}};
  // This pair is the second private key counted below, and the one that a login has to purge.
  ASSERT_EQ(host.GenerateKeyPair(CKM_GOSTR3410_KEY_PAIR_GEN,
                                 sessionHalf.With({{CKA_CLASS, CKO_PUBLIC_KEY}}),
                                 sessionHalf.With({{CKA_CLASS, CKO_PRIVATE_KEY}}))
                .rv,
            CKR_OK);
  const auto privateKeys = [&] {
    // A cleared record stays in the file as zeros, so records with a byte other than zero are the
    // ones in use.
    return std::ranges::count_if(token.card.Records(InApplicationDf({0x5000})), [](const Bytes& r) {
      return std::ranges::any_of(r, [](uint8_t byte) { return byte != 0; });
    });
  };
  Enrol(kLeftThumb, MakeFingerprint(1));
  ASSERT_EQ(privateKeys(), 2);
  ASSERT_EQ(LogInWith(kLeftThumb, MakeFingerprint(1)).rv, CKR_OK);
  // A finger that may clear no record purges nothing, rather than what another PIN lets it.
  EXPECT_EQ(privateKeys(), listed ? 1 : 2);
  // Both hosts share one card, so this login verifies the PIN on it while the finger session goes
  // on.
  sim::Host byPin(Slots(), token.reader);
  ASSERT_EQ(byPin.Login(kUserTypeUser, kUserPin), CKR_OK);
  // A refusal comes before anything uses the key, presents the finger or writes.
  using testing::StartsWith;
  const auto uses = testing::AnyOf(StartsWith("0022"), StartsWith("002A"));
  const auto writes = testing::AnyOf(StartsWith("00DC"), StartsWith("00D6"), StartsWith("00E0"));
  // These are hex strings, so ten digits are a five-byte header. A longer VERIFY carries data and
  // presents something; a short one just asks for the status.
  const auto presents = testing::AnyOf(
      StartsWith("00C2"), testing::AllOf(StartsWith("0020"), testing::SizeIs(testing::Gt(10u))));

  // The verified state comes first, because logging the other program out is what produces the
  // second.
  for (const bool pinVerified : {true, false}) {
    SCOPED_TRACE(pinVerified ? "the PIN is verified" : "nothing is verified");
    if (!pinVerified) {
      ASSERT_EQ(byPin.Logout(), CKR_OK);
    }
    const CK_RV expected = listed ? CKR_OK : CKR_USER_NOT_LOGGED_IN;

    // Empties the log, so the check on refused calls does not meet the writes made while
    // preparing.
    token.reader.TakeLog();
    EXPECT_EQ(host.Sign(CKM_GOSTR3410, pair.privateKey, Bytes(32, 7)).rv, expected);
    EXPECT_EQ(host.Encrypt(CKM_GOST28147_ECB, cipherKey, Bytes(8, 7)).rv, expected);
    EXPECT_EQ(host.CreateObject(dataObject).rv, expected);
    EXPECT_EQ(host.DestroyObject(victims[pinVerified ? 0 : 1]), expected);
    EXPECT_EQ(host.slots.purgeSessionKeys(&host.context, &host.session), expected);
    EXPECT_EQ(host.GetAttribute(secret, CKA_VALUE).rv, expected);
    if (!listed) {
      // A refusal must be decided before the card is asked to do the work, so the return code
      // alone is not enough.
      EXPECT_THAT(token.TakeCommands(),
                  testing::Each(testing::Not(testing::AnyOf(uses, writes, presents))));
    }
    EXPECT_EQ(VerifyChain(host, privateCertificate, {}) == CKR_USER_NOT_LOGGED_IN, !listed);

    // What the session's own login decides stays the same: the second applet's keys, the private
    // objects that it lists, and the journals. A minidriver's public certificates are open to all.
    EXPECT_EQ(host.Sign(CKM_GOST28147_MAC, macKey, Bytes(32, 7)).rv, CKR_OK);
    EXPECT_EQ(host.CreateObject(certificate).rv, CKR_OK);
    const auto objects = host.EnumerateObjects();
    EXPECT_TRUE(std::ranges::any_of(
        *objects, [](const sim::Object& object) { return object.objectClass == CKO_PRIVATE_KEY; }));
    // A null buffer with a zero length asks for the size, which is enough to show that the journal
    // is open to the session.
    uint32_t length = 0;
    EXPECT_EQ(host.slots.readJournal(&host.context, &host.session, 0, nullptr, &length), CKR_OK);
  }
}

// The second applet deletes a pair only for a verified user, and the finger is what the login has.
TEST_F(FingerprintLogin, TakesASessionPairOffTheSecondAppletWithTheFinger) {
  Enrol(kLeftThumb, MakeFingerprint(1));
  const Template half = {{CKA_TOKEN, false}, {CKA_ID, "session"}};
  ASSERT_EQ(
      host.GenerateKeyPair(CKM_GOSTR3410_KEY_PAIR_GEN, half.With({{CKA_CLASS, CKO_PUBLIC_KEY}}),
                           half.With({{CKA_CLASS, CKO_PRIVATE_KEY}, {CKA_DERIVE, true}}))
          .rv,
      CKR_OK);
  ASSERT_TRUE(token.card.SecondAppletHasKeyPair(0xC1));
  // Drops the commands of the enrolment, which also presented credentials to the second applet.
  token.TakeCommands();

  ASSERT_EQ(LogInWith(kLeftThumb, MakeFingerprint(1)).rv, CKR_OK);
  const auto commands = token.TakeCommands();
  // The finger, number 1, is presented to the second applet, and the next command names the pair
  // C1 that has to go.
  EXPECT_THAT(commands, testing::Contains(testing::StartsWith("80200001")));
  EXPECT_THAT(commands, testing::Contains("8056C100"));
  EXPECT_FALSE(token.card.SecondAppletHasKeyPair(0xC1));
  // The pair's records in both files must be cleared as well, or they would point to a key that
  // the second applet no longer has. Bytes(record.size()) is a record of zeros.
  for (uint16_t file : {uint16_t{0x5000}, uint16_t{0x5001}}) {
    for (const Bytes& record : token.card.Records(InApplicationDf({file}))) {
      EXPECT_EQ(record, Bytes(record.size())) << std::hex << file;
    }
  }
}

TEST_F(FingerprintLogin, TokenInformationSaysWhetherAScannerIsAttached) {
  EXPECT_TRUE(host.GetTokenInfo()->flags & CKF_PROTECTED_AUTHENTICATION_PATH);
  // The flag must follow the scanner from one call to the next, so an answer kept from the first
  // call would fail here.
  scanners.aetDevices = 0;
  EXPECT_FALSE(host.GetTokenInfo()->flags & CKF_PROTECTED_AUTHENTICATION_PATH);
}

}  // namespace
}  // namespace tolven::test
