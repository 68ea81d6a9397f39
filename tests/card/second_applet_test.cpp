/*
 * Checks the second applet's commands, and the errands made of them, by the exact bytes sent to a
 * scripted card and by the outcome its answers lead to. Single commands run through Call; whole
 * errands run through Errand, which turns a thrown TokenError into a result that a table row can
 * name. Expected traffic is put together from shared pieces for entering, PIN verification and
 * leaving, and Accepting lays down answers in that same order. A row gets a fresh card, so no
 * answer or log entry carries over to the next.
 */
#include "card/second_applet.h"

#include "scripted_card.h"

namespace tolven::test {
namespace {

constexpr KeyReference kKey = 0xC1;

// The first five bytes of this eight-byte name are the name that kLeave selects before it goes on
// to 3F00.
const Wire kEnter = "00A40400 08 F0 56454C4B 4448 00;";
const Wire kLeave = "00A40400 05 F0 56454C4B; 00A40000 02 3F00;";
// The applet's count comes first, so that a stale PIN never spends its last try.
const Wire kQuery = "80200083 00;";
// The PIN goes out as text, 31323334 for "1234", filled up to eight bytes with FF. The session
// holds it without the filling.
const Wire kVerify = kQuery + "80200083 08 31323334FFFFFFFF;";

SessionRecord UserSession() {
  SessionRecord session{};
  session.userType = kUserTypeUser;
  CopyInto(session.pin, TextBytes("1234"));
  session.pinLength = 4;
  return session;
}

// The card answers this many commands with 9000, goes on with `then`, and lets the module return.
Answers Accepting(size_t commands, const Answers& then = {}) {
  // Accepting(1, {"63C0"}) gives 9000, 63C0, 9000 and the master file's answer. The last two
  // belong to the two selections of kLeave.
  Answers answers(commands, "9000");
  for (const std::string& answer : then) answers.push_back(answer);
  answers.emplace_back("9000");
  answers.push_back(kMasterFileFcp);
  return answers;
}

// An errand as a command, whose result is kFailed when it fails the call.
constexpr CardResult kFailed = kUnexpectedStatus;
template <typename Function, typename... Arguments>
Command Errand(Function function, Arguments... arguments) {
  return [=](CardChannel& card) {
    try {
      // What the errand returns is dropped, so only a throw makes a row fail. An exception of
      // another type is not caught here.
      function(card, arguments...);
      return kOk;
    } catch (const TokenError&) {  // a refused credential too, which no step may swallow
      return kFailed;
    }
  };
}

TEST(SecondApplet, Commands) {
  using enum Piece;
  const Bytes data = Hex("ABCD");
  const Mac mac = {1, 2, 3, 4};
  // 300 bytes take two commands: 255 (FF) under class 90, which announces more, and 45 (2D) under
  // class 80. When the first is refused, the second must not follow.
  const Bytes finger = Hex(Times(255, "AB") + Times(45, "CD"));
  const Wire firstPiece = "90240302 FF" + Times(255, "AB") + ";";
  const Command writeFinger = Call(SecondAppletWriteFingerTemplate, uint8_t{2}, finger, uint8_t{3});
  // Curve 5 is refused before anything is sent, hence the empty wire in its row.
  const auto generate = [](uint8_t curve, bool signs) {
    return Call(SecondAppletGenerateKeyPair, kKey, curve, signs, GostKeyPair());
  };
  const Answers pair = {Times(96, "11") + "9000"};
  ExpectDialogues({
      {writeFinger, firstPiece + "80240302 2D" + Times(45, "CD") + ";"},
      {writeFinger, firstPiece, {"6982"}, kUnexpectedStatus},
      {Call(SecondAppletVerifyFinger, uint8_t{2}, Bytes(255)),
       "80200002 FF" + Times(255, "00") + ";"},
      {generate(1, false), "8046C185 60;", pair},
      {generate(2, true), "8046C100 60;", pair},
      {generate(5, true), "", {}, kBadArgument},
      {Call(SecondAppletLoadPrivateKey, kKey, uint8_t{4}, Bytes(32)),
       "8054C102 20" + Times(32, "00") + ";"},
      {Call(SecondAppletMseSet, kKey, CipherMode::kFeedback, Gost28147Iv{1}),
       "802202C1 08 0100000000000000;"},
      {Call(SecondAppletMseSet, kKey, CipherMode::kEcb, Gost28147Iv{}),
       "802201C1 08 0000000000000000;"},
      {Call(SecondAppletPsoCipher, Direction::kEncrypt, kMore, data), "902A0000 02 ABCD;", pair},
      {Call(SecondAppletPsoCipher, Direction::kDecrypt, kLast, data), "802A0100 02 ABCD;", pair},
      {Call(SecondAppletPsoComputeMac, kMore, data, mac), "902A0200 02 ABCD;"},
      {Call(SecondAppletPsoVerifyMac, kMore, data, mac), "902A0300 02 ABCD;"},
      {Call(SecondAppletPsoVerifyMac, kLast, data, mac), "802A0300 06 ABCD 01020304;"},
  });
}

TEST(SecondApplet, ErrandsEndOnTheMainAppletHoweverTheyGo) {
  const Bytes credential = Hex("03 ABCD");
  SessionRecord byFinger = UserSession();
  byFinger.pinLength = 0;
  byFinger.credentialKind = kCredentialFinger;
  // Points into the local bytes, which must outlive the rows below. The first byte, 03, ends up in
  // the command header and the other two become its data.
  byFinger.credential = {credential.data(), credential.data() + 3, credential.data() + 3};

  const Command deletePair = Errand(DeleteKeyPairOnSecondApplet, UserSession(), kKey);
  const auto import = [](uint8_t curve) {
    return Errand([curve](CardChannel& card) {
      // The visit encloses the import. For curve 5 the import throws before the PIN is asked for,
      // and the applet is still left.
      SecondAppletVisit visit(card);
      ImportPrivateKeyOnSecondApplet(visit, UserSession(), kKey, curve, Bytes(32));
    });
  };
  // An absent applet (6A82) ends the errand without an error. With no try left (63C0) or a blocked
  // PIN (6983) no PIN is sent, while a query answered 6700 does not stop the verification. If the
  // first selection on leaving fails in transport, it is sent once more, and the errand still
  // fails.
  const Wire deletion = kEnter + kVerify + "8056C100;";
  const Wire query = kEnter + "80CA0000 02;" + kLeave;
  ExpectDialogues({
      {deletePair, deletion + kLeave, Accepting(4)},
      {deletePair, kEnter, {"6A82"}},
      {deletePair, kEnter + kVerify + kLeave, Accepting(2, {"63C1"}), kFailed},
      {deletePair, kEnter + kQuery + kLeave, Accepting(1, {"63C0"}), kFailed},
      {deletePair, kEnter + kQuery + kLeave, Accepting(1, {"6983"}), kFailed},
      {deletePair, deletion + kLeave, Accepting(1, {"6700", "9000", "05"}), kFailed},
      {deletePair, deletion + "00A40400 05 F0 56454C4B;" + kLeave, Accepting(4, {"05"}), kFailed},
      {Errand(DeleteSecretKeyOnSecondApplet, byFinger, kKey),
       kEnter + "80200003 00; 80200003 02 ABCD; 8056C101;" + kLeave,
       Accepting(1, {"63C3", "9000", "9000"})},
      {import(4), kEnter + kVerify + "8054C102 20" + Times(32, "00") + ";" + kLeave, Accepting(4)},
      {import(5), kEnter + kLeave, Accepting(1), kFailed},
      {Errand(NotifySecondAppletOfPurge), kEnter + "80560002;" + kLeave, Accepting(1, {"6D00"})},
      {Errand(GetSecondAppletCapability), query, Accepting(1, {"6D00"})},
      {Errand(GetSecondAppletCapability), query, Accepting(1, {"6F00"}), kFailed},
  });
}

TEST(SecondApplet, DerivationAsksOnlyForWhatTheAppletCanDo) {
  using enum CipherParamSet;
  const auto derive = [](Capability capability, CipherParamSet set, bool extractable) {
    // The rows with capability 1 and with kCardOnly are refused before the applet is even
    // selected.
    return Errand(DeriveKeyOnSecondApplet, UserSession(), capability,
                  Derivation{{kKey, {}, {7}, true, true, 0}, set, 0xB1, false, extractable});
  };
  const auto agree = [](const std::string& options) {
    // Length 48 is 72 bytes: 64 zeros for the empty field of the Derivation, then eight bytes that
    // start with its 7.
    return kEnter + kVerify + "8048C1" + options + "48" + Times(64, "00") + "0700000000000000;";
  };
  // The 32 bytes (20) that command 8052 fetches in the rows with capability 0. The last row then
  // deletes the derived key with 8056.
  const Answers value = {Times(32, "11") + "9000"};
  ExpectDialogues({
      {derive(3, kTc26Z, true), agree("C1") + "8050B104 01 03;" + kLeave, Accepting(5)},
      {derive(2, kCryptoProC, false), agree("01") + "8050B102 01 01;" + kLeave, Accepting(5)},
      {derive(1, kTc26Z, true), "", {}, kFailed},
      {derive(3, kCardOnly, true), "", {}, kFailed},
      {derive(0, kTc26Z, true), agree("01") + "8050B100 01 01; 8052B100 20;" + kLeave,
       Accepting(5, value)},
      {derive(0, kCryptoProA, false),
       agree("01") + "8050B100 01 01; 8052B100 20; 8056B101;" + kLeave,
       Accepting(5, {value[0], "9000"})},
  });
}

}  // namespace
}  // namespace tolven::test
