// The halves of a pair share one key file, and nothing but the private key's destruction may take
// that key away.
#include "faults/census.h"
#include "object_steps.h"
#include "support/failures.h"

namespace tolven::test {
namespace {

using testing::IsEmpty;
using testing::Not;

// Adding this to a GOST private key also puts the key on the second applet, where the tests then
// look for private key 1 under the reference C1.
const Template kDerives = {{CKA_DERIVE, true}};

// Numbers are worked out in order. Private key 1 makes the next public key take 2, since 1 is no
// longer free in both files. The keys c, d and e follow as public keys 3, 4 and 5, so the private
// half of "e" joins its partner at 5 although private numbers 2 to 4 are empty.
TEST(KeyPair, HalvesMeetByIdAndOtherKeysTakeANumberThatIsFreeInBothFiles) {
  Store store;
  EXPECT_EQ(store.Create(GostPrivateKey("", 1)), Handle(kPrivateKeys, 1));
  EXPECT_EQ(store.Create(GostPublicKey("", 2)), Handle(kPublicKeys, 2));
  for (const char* id : {"c", "d", "e"}) store.Create(GostPublicKey(id, 3));
  EXPECT_EQ(store.Create(GostPrivateKey("e", 3)), Handle(kPrivateKeys, 5));
  // A second private key with an ID that a private key already has is refused outright, not given
  // another number.
  EXPECT_EQ(store.host.CreateObject(GostPrivateKey("e", 4)).rv, CKR_FUNCTION_FAILED);

  // The partner's number is taken by a key that has since been given another CKA_ID.
  ASSERT_EQ(store.host.SetAttributes(Handle(kPrivateKeys, 5), {{CKA_ID, "f"}}), CKR_OK);
  // No private key is called "e" any more, so the duplicate check lets this one pass. Its partner,
  // public key 5, still asks for number 5, which the renamed key holds, and the import fails
  // rather than split the pair over two numbers.
  EXPECT_EQ(store.host.CreateObject(GostPrivateKey("e", 4)).rv, CKR_DEVICE_MEMORY);
  // Neither refused import may have written over a key file: each key still signs with the seed it
  // was created from, 1 for the first and 3 for the one at number 5.
  EXPECT_TRUE(store.Signs(Handle(kPrivateKeys, 1), 1));
  EXPECT_TRUE(store.Signs(Handle(kPrivateKeys, 5), 3));
}

TEST(KeyPair, AFailedImportTakesItsKeyFileBackOrLeavesItToBeReplaced) {
  for (const bool deletionLost : {false, true}) {
    Store store;
    // An RSA public key's template turned into a private one has a modulus and a private exponent
    // but no primes. The import fails for that only after the key file has been created, which is
    // why there is something to take back.
    const Template withoutPrimes = RsaPublicKey("r").With(
        {{CKA_CLASS, CKO_PRIVATE_KEY}, {CKA_PRIVATE_EXPONENT, Bytes(256, 1)}});
    if (deletionLost) store.Lose("00E4");
    EXPECT_EQ(store.host.CreateObject(withoutPrimes).rv, CKR_TEMPLATE_INCOMPLETE);
    // The file 6101 stays only if the command that deletes it was lost.
    EXPECT_EQ(store.Has({0x6101}), deletionLost);
    // A leftover file without a record does not use up its number: the next key still gets 1, and
    // signing proves that its own key is in the file, not the remains of the failed import.
    EXPECT_EQ(store.Create(GostPrivateKey("g")), Handle(kPrivateKeys, 1));
    EXPECT_TRUE(store.Signs(Handle(kPrivateKeys, 1)));
  }
}

TEST(KeyPair, AFailedGenerationLeavesNoKeyFile) {
  Store store;
  // The command that makes the key pair on the card gets lost, so generation stops before there is
  // a key to record. The empty list below shows that no record of either half stays behind.
  store.Lose("004684");
  EXPECT_NE(
      store.host
          .GenerateKeyPair(CKM_RSA_PKCS_KEY_PAIR_GEN,
                           {{CKA_TOKEN, true}, {CKA_MODULUS_BITS, 1024u}}, {{CKA_TOKEN, true}})
          .rv,
      CKR_OK);
  EXPECT_FALSE(store.Has({0x6101}));
  EXPECT_EQ(store.List(), Handles{});
}

// A half that fails beside the other takes back only what it wrote itself.
TEST(KeyPair, AHalfThatFailsLeavesTheOtherAsItWas) {
  // A trial run on a card of its own counts the exchanges that creating the public half takes. The
  // loop then repeats the same steps on a fresh card for each position and disturbs one exchange
  // at a time, so new steps in the import are covered without a change here.
  Store probe;
  probe.Create(GostPrivateKey("k").With(kDerives));
  // Emptying the log here keeps the private key's own exchanges out of the count.
  probe.reader.TakeLog();
  probe.Create(GostPublicKey("k"));
  const size_t steps = probe.reader.TakeLog().size();
  for (size_t n = 0; n < steps; ++n) {
    SCOPED_TRACE("exchange " + std::to_string(n));
    Store store;
    const ObjectHandle key = store.Create(GostPrivateKey("k").With(kDerives));
    // Both halves share container record 1, so its contents before the attempt are what a failed
    // import has to leave or put back.
    const Bytes container = store.Container(1);
    store.reader.TakeLog();
    FailExchange(store.reader, n, {"AnswerLost", true, false});
    // Some exchanges can fail without failing the import. Such a run has nothing to take back, so
    // the checks below apply only to imports that reported an error.
    if (store.host.CreateObject(GostPublicKey("k")).rv == CKR_OK) continue;
    // The hooks have to go before the checks, which talk to the card through the same reader.
    store.reader.before = nullptr;
    store.reader.after = nullptr;
    EXPECT_EQ(store.List(), Handles{key});
    EXPECT_EQ(store.Container(1), container);
    EXPECT_TRUE(store.card.SecondAppletHasKeyPair(0xC1));
    EXPECT_TRUE(store.Signs(key));
    // The retry must get number 1 beside its private half. A record left by the failed attempt
    // would count as a duplicate of "k" and stop it.
    EXPECT_EQ(store.Create(GostPublicKey("k")), Handle(kPublicKeys, 1));
  }
}

// A refusal, which the card may give to any command, proves nothing about the files: a key that is
// there already stays there, whichever half it serves.
TEST(KeyPair, ARefusedStepLeavesTheKeysThatWereThere) {
  // Answers exchange n with status 6982, which ISO 7816 defines as security status not satisfied,
  // in place of a lost command or answer.
  const auto refused = [](sim::Reader& reader, size_t n) {
    AnswerExchange(reader, n, 0x6982, false);
  };
  // Each row first creates the key that must survive, then attempts the second one with a refusal
  // at every exchange in turn. In the last row the IDs differ, so the added key belongs at number
  // 2 and has no claim on file 6101.
  const struct {
    const char* name;
    Template present;
    Template added;
  } rows[] = {
      {"a public half beside its private half", GostPrivateKey("k").With(kDerives),
       GostPublicKey("k")},
      {"a private half beside its public half", GostPublicKey("k"), GostPrivateKey("k")},
      {"another private key beside a public key", GostPublicKey("k"), GostPrivateKey("x", 2)},
  };
  for (const auto& [name, present, added] : rows) {
    Store probe;
    probe.Create(present);
    probe.reader.TakeLog();
    probe.Create(added);
    const size_t steps = probe.reader.TakeLog().size();
    for (size_t n = 0; n < steps; ++n) {
      SCOPED_TRACE(std::string(name) + ", exchange " + std::to_string(n));
      Store store;
      const ObjectHandle key = store.Create(present);
      const bool isPrivate = key == Handle(kPrivateKeys, 1);
      // A public key is compared by its value, read before the disturbance. A private key's value
      // cannot be read back, so that one is checked by signing instead.
      const Bytes value = isPrivate ? Bytes() : *store.host.GetAttribute(key, CKA_VALUE);
      store.reader.TakeLog();
      refused(store.reader, n);
      // The result is ignored on purpose: whether the import gets through or fails, the key that
      // was there first has to come out unharmed.
      store.host.CreateObject(added);
      store.reader.before = nullptr;
      store.reader.after = nullptr;
      // In all three rows the first key has number 1, so 6101 is its file. The test stops here if
      // the file is gone, as the checks after it read or use the key inside.
      ASSERT_TRUE(store.Has({0x6101}));
      if (isPrivate) {
        EXPECT_TRUE(store.Signs(key));
      } else {
        EXPECT_EQ(*store.host.GetAttribute(key, CKA_VALUE), value);
      }
    }
  }
}

// Where the card may hold the record that it did not clear, nothing else is taken back, and the
// count stays.
TEST(KeyPair, AKeyWhoseRecordStaysStaysWhole) {
  Store store;
  int writes = 0;
  // The counter sits behind the prefix check, so only record writes (00DC) raise it. The first
  // write goes through and the second, which is the attempt to clear the record again, is held
  // back.
  store.reader.before = [&](size_t, const sim::Exchange& exchange) {
    return HexOf(exchange.command).starts_with("00DC") && ++writes == 2 ? 2u : 0u;
  };
  // This hook runs after the one above has counted the command, so a count of 1 means the first
  // record write: the card has carried it out, but the host gets an error instead of the answer.
  store.reader.after = [&](size_t, sim::Exchange& exchange) {
    if (HexOf(exchange.command).starts_with("00DC") && writes == 1) exchange.result = 7;
  };
  EXPECT_EQ(store.host.CreateObject(GostPrivateKey("k").With(kDerives)).rv, CKR_FUNCTION_FAILED);
  // Exactly two writes show that the faults hit the steps they were meant for, namely the record
  // and its clearing. Otherwise the checks below would describe another situation.
  ASSERT_EQ(writes, 2);
  store.reader.before = nullptr;
  store.reader.after = nullptr;
  EXPECT_EQ(store.List(), Handles{Handle(kPrivateKeys, 1)});
  // The six counts stand for data, certificates, secret keys, public keys, private keys and
  // trusted certificates. The fifth stays at 1 because the record may still be there, and here it
  // is.
  EXPECT_EQ(store.Counts(), Hex("00 00 00 00 01 00"));
  EXPECT_TRUE(store.Signs(Handle(kPrivateKeys, 1)));
  EXPECT_TRUE(store.card.SecondAppletHasKeyPair(0xC1));
}

// Whatever a generation's failed take-back leaves signs: the public record, which keeps the key
// file, never stays without the private one.
TEST(KeyPair, AGeneratedPairThatCannotBeTakenBackStaysWhole) {
  const Template p256 = {{CKA_EC_PARAMS, Hex("06 08 2A 86 48 CE 3D 03 01 07")}};
  // The record write whose answer is lost; the clear that comes next is lost too.
  for (const int lost : {1, 2}) {
    SCOPED_TRACE(lost);
    Store store;
    int writes = 0;
    store.reader.before = [&](size_t, const sim::Exchange& exchange) {
      return HexOf(exchange.command).starts_with("00DC") && ++writes == lost + 1 ? 2u : 0u;
    };
    store.reader.after = [&](size_t, sim::Exchange& exchange) {
      if (HexOf(exchange.command).starts_with("00DC") && writes == lost) exchange.result = 7;
    };
    EXPECT_EQ(store.host
                  .GenerateKeyPair(CKM_EC_KEY_PAIR_GEN, Template{{CKA_TOKEN, true}}.With(p256),
                                   {{CKA_TOKEN, true}, {CKA_SIGN, true}})
                  .rv,
              CKR_FUNCTION_FAILED);
    ASSERT_EQ(writes, lost + 1);
    store.reader.before = nullptr;
    store.reader.after = nullptr;
    // After a fault at the first record only the private key is listed, as the public record was
    // not yet written. After one at the second both halves stay. A public key alone would be wrong
    // in either case.
    const Handles left = lost == 1 ? Handles{Handle(kPrivateKeys, 1)}
                                   : Handles{Handle(kPrivateKeys, 1), Handle(kPublicKeys, 1)};
    EXPECT_EQ(store.List(), left);
    EXPECT_EQ(store.Counts(), lost == 1 ? Hex("00 00 00 00 01 00") : Hex("00 00 00 01 01 00"));
    EXPECT_NE(store.Container(1), Bytes(86, 0));
    // A listed key is not enough: signing shows that its key file was kept along with the record.
    EXPECT_EQ(store.host.Sign(CKM_ECDSA, Handle(kPrivateKeys, 1), Bytes(32, 0x5A)).rv, CKR_OK);
  }
}

TEST(KeyPair, ThePrivateKeyOutlivesItsPublicHalf) {
  // The public half goes in one of two ways. As a token object it is destroyed by the call below;
  // as a session object it has already been purged by the user's login when that call comes.
  for (const bool purged : {false, true}) {
    Store store;
    const ObjectHandle key = store.Create(GostPrivateKey("k").With(kDerives));
    const ObjectHandle half =
        store.Create(GostPublicKey("k").With(kDerives).With(kPrivate).With({{CKA_TOKEN, !purged}}));
    ASSERT_EQ(half, Handle(kPublicKeys, 1));
    if (purged) store.Become(kUser);
    EXPECT_EQ(store.List().size(), purged ? 1u : 2u);
    const Bytes container = store.Container(1);
    // Destroying a half that the purge has already removed still succeeds, and must not reach the
    // container or key file that the private key goes on using.
    EXPECT_EQ(store.host.DestroyObject(half), CKR_OK);
    EXPECT_EQ(store.List(), Handles{key});
    EXPECT_EQ(store.Container(1), container);
    EXPECT_TRUE(store.Signs(key));
    EXPECT_TRUE(store.card.SecondAppletHasKeyPair(0xC1));

    // Only with the private key do the key file and the pair on the second applet go.
    EXPECT_EQ(store.host.DestroyObject(key), CKR_OK);
    EXPECT_FALSE(store.Has({0x6101}));
    EXPECT_FALSE(store.card.SecondAppletHasKeyPair(0xC1));
  }
}

TEST(KeyPair, PairsWithTheSameOrNoIdKeepToThemselves) {
  for (const std::string_view id : {"", "same"}) {
    Store store;
    std::vector<sim::KeyPair> pairs;
    for (int i = 0; i < 2; ++i) {
      pairs.push_back(*store.host.GenerateKeyPair(CKM_RSA_PKCS_KEY_PAIR_GEN,
                                                  {{CKA_TOKEN, true}, {CKA_MODULUS_BITS, 1024u}},
                                                  {{CKA_TOKEN, true}}));
      // The IDs are made equal only after generation, when each pair already has its own number.
      // From then on only the number can tell the pairs apart.
      for (const ObjectHandle& half : {pairs.back().publicKey, pairs.back().privateKey}) {
        ASSERT_EQ(store.host.SetAttributes(half, {{CKA_ID, id}}), CKR_OK);
      }
    }
    const auto modulus = [&](ObjectHandle key) {
      return *store.host.GetAttribute(key, CKA_MODULUS);
    };
    const Bytes first = modulus(pairs[0].publicKey);
    // Each private key must find the modulus of its own public half, not that of the first pair
    // with the same ID.
    EXPECT_EQ(modulus(pairs[1].privateKey), modulus(pairs[1].publicKey));
    EXPECT_NE(modulus(pairs[1].privateKey), first);

    ASSERT_EQ(store.host.DestroyObject(pairs[1].publicKey), CKR_OK);
    // A private key gets its modulus from the public half. With that half gone and no ID to search
    // by, the answer is empty rather than the other pair's modulus.
    if (id.empty()) {
      EXPECT_EQ(modulus(pairs[1].privateKey), Bytes());
    }
    // Not even a key that has lost its own file takes the other's.
    for (const bool fileLost : {false, true}) {
      // The card is copied so that both passes start with the second private key in place; the
      // copy goes back at the end of the pass.
      const softcard::Card before = store.card;
      if (fileLost) store.card.Remove(InApplicationDf({0x6102}));
      EXPECT_EQ(store.host.DestroyObject(pairs[1].privateKey), CKR_OK);
      EXPECT_FALSE(store.Has({0x6102}));
      // Destroying the second key must leave the first pair complete, also when 6102 was already
      // missing and the shared ID could point to 6101.
      EXPECT_EQ(modulus(pairs[0].privateKey), first);
      store.card = before;
    }
  }
}

TEST(KeyPair, APrivateKeyWithoutItsOwnFileTakesThatOfItsId) {
  Store store;
  store.Create(GostPublicKey("k"));
  // Planted records give private keys without key files of their own. Only 6101 exists, and it
  // came with the public key.
  store.PlantRecords(kPrivateKeys, {"", "00000001 01 01  00000102 01 6B"});
  // Having the same number as file 6101 is not enough to take the file along. Key 2, which has no
  // file 6102, does take it, because it finds the public key through the ID.
  EXPECT_EQ(store.host.DestroyObject(Handle(kPrivateKeys, 1)), CKR_OK);
  EXPECT_TRUE(store.Has({0x6101}));
  EXPECT_EQ(store.host.DestroyObject(Handle(kPrivateKeys, 2)), CKR_OK);
  EXPECT_FALSE(store.Has({0x6101}));
}

TEST(SecondApplet, KeepsItsKeysUntilTheMainAppletHasLetGo) {
  Store store;
  // Deriving also leaves private key 1 on the card, whose pair sits on the second applet as C1
  // beside the derived key B1. The loop destroys both, the private key first.
  const ObjectHandle secret = store.Derive({{CKA_TOKEN, true}});
  for (const ObjectHandle& key : {Handle(kPrivateKeys, 1), secret}) {
    store.reader.TakeLog();
    // The first two attempts break off at different steps in the main applet. The log covers both,
    // and no 8056 command may be in it: the second applet must not drop a key while the main
    // applet's part is unfinished. The third attempt then completes.
    store.Lose("00A40800");
    EXPECT_EQ(store.host.DestroyObject(key), CKR_GENERAL_ERROR);
    store.Lose(key == secret ? "00A40900 02 6301" : "00E4");
    EXPECT_EQ(store.host.DestroyObject(key), CKR_FUNCTION_FAILED);
    EXPECT_THAT(store.TakeCommands(), Not(HasCommand("8056")));
    EXPECT_EQ(store.host.DestroyObject(key), CKR_OK);
    EXPECT_FALSE(store.card.SecondAppletHasKeyPair(0xC1));
    // After the first pass the derived key must still be there, since destroying the pair it came
    // from does not affect it. After the second pass it is gone.
    EXPECT_EQ(store.card.SecondAppletHasSecretKey(0xB1), key != secret);
    EXPECT_TRUE(store.card.MainAppletSelected());
  }
}

// Another program has changed the PIN, and the card has the new one verified.
TEST(SecondApplet, ARefusedSessionLeavesTheRecordForTheNextAttempt) {
  Store store;
  const ObjectHandle key = store.Create(GostPrivateKey("k").With(kDerives));
  // The second host works through the same reader and card but has a login of its own, which then
  // goes stale while that of the store's host stays good.
  sim::Host stale(Slots(), store.reader);
  ASSERT_EQ(stale.Login(kUser, kUserPin), CKR_OK);
  MakeLoginStale(stale);
  // The refusal has to come before anything is removed, so that record and applet key stay
  // together and the other host can finish the job.
  EXPECT_EQ(stale.DestroyObject(key), CKR_SESSION_HANDLE_INVALID);
  EXPECT_EQ(store.List(), Handles{key});
  EXPECT_TRUE(store.card.SecondAppletHasKeyPair(0xC1));

  EXPECT_EQ(store.host.DestroyObject(key), CKR_OK);
  EXPECT_EQ(store.List(), Handles{});
  EXPECT_EQ(store.Container(1), Bytes(86));
  EXPECT_FALSE(store.card.SecondAppletHasKeyPair(0xC1));
}

TEST(SecondApplet, GetsAPrivateKeyWithTheParameterSetOfItsFile) {
  Store store;
  store.Create(GostPublicKey("k"));
  // The template lacks its parameter set, so the set has to come from the public half stored just
  // before. The expected command ends with it.
  store.Create(GostPrivateKey("k").With(kDerives).Without(CKA_GOSTR3410_PARAMS));
  EXPECT_THAT(store.TakeCommands(), HasCommand("8054 C1 01 20" + Times(31, "21") + "01"));

  // A card without the second applet has no place for a key that derives, so the same template is
  // turned down.
  Store without(2, {.capability = kNoSecondApplet});
  EXPECT_EQ(without.host.CreateObject(GostPrivateKey("k").With(kDerives)).rv,
            CKR_ATTRIBUTE_VALUE_INVALID);
}

TEST(Purge, AUserLoginSendsExactlyTheseCommands) {
  // The setup yields private key 1 with the derived session key 1, token secret key 2, session
  // secret key 3 and session public key 2. The public key skips number 1 because the private key
  // has it. A purge should leave just private key 1 and secret key 2.
  Store store;
  store.Derive(kNotToken);
  store.Create(SecretKey());
  store.Create(SecretKey().With(kNotToken));
  store.Create(RsaPublicKey("r").With(kNotToken));
  store.Become(kSo);  // purges nothing, and leaves the journal settled
  ASSERT_EQ(store.host.Logout(), CKR_OK);
  store.reader.TakeLog();

  Wire commands = kToPolicy + kToChanges + "00A40800 04 8F01 0001; 00200081 00;" +
                  kToApplicationDf + Select("0002") + "00200083 00;";
  for (char finger : std::string_view("123456789A"))
    commands += Select("100" + std::string{finger});
  commands += kToApplicationDf + "00200083" + WithPin(kUserPin);

  // Records are read from the highest number down, and the files in the order secret, public,
  // private.
  const Wire readDown = "00B20304 FF; 00B20204 FF; 00B20104 FF;";
  const auto erase = [](const std::string& file) { return "!00E40000 02" + file + ";"; };
  const auto clear = [](const Wire& select, const std::string& record) {
    return select + "00DC" + record + "04 FF" + Times(255, "00") + ";" + Select("70FE") +
           "00B00000 0E; 00D60000 0E" + Times(14, "??") + ";";
  };
  commands += kToApplicationDf + Select("5003") + readDown + Select("5001") + readDown +
              Select("5000") + readDown;
  // The public key's container goes with it, as in a destruction.
  commands += Select("5000") + "00B20204 FF;" + Select("6102") + erase("6102") +
              "00A40800 06 8F01 7F01 7001;" + Select("70FD") + "00D60056 56" + Times(86, "00") +
              ";" + kToApplicationDf + clear("00A40800 06 8F01 7F01 5001;", "02");
  commands += Select("6303") + erase("6303") + erase("6303") + clear(Select("5003"), "03");
  // The second applet's key keeps its record until the applet has dropped the key.
  commands += kToSecondApplet + "80560002;" + kToMainApplet;
  // Key 1 was derived on the second applet: its file is looked up but no deletion follows, and its
  // record is cleared only after 8056.
  commands += kToApplicationDf + Select("6301") + clear(Select("5003"), "01");
  commands += "00A40800 04 8F01 0007; 00B20204 06;";

  EXPECT_EQ(store.host.Login(kUser, kUserPin), CKR_OK);
  EXPECT_TRUE(Sent(store, commands));
  // Remaining objects keep their numbers, so secret key 2 does not move up to the free place 1 and
  // handles in use stay valid.
  EXPECT_EQ(store.List(), (Handles{Handle(kPrivateKeys, 1), Handle(kSecretKeys, 2)}));
  EXPECT_EQ(store.Counts(), Hex("00 00 01 00 01 00"));
  EXPECT_FALSE(store.card.SecondAppletHasSecretKey(0xB1));
}

TEST(Purge, OnDemandSparesWhatItCannotRead) {
  Store store;
  const auto purge = [&] {
    return store.host.slots.purgeSessionKeys(&store.host.context, &store.host.session);
  };
  store.Create(RsaPublicKey("stays"));
  store.Create(RsaPublicKey("goes").With(kNotToken));
  // Record 1 comes back cut to five bytes, so the purge cannot tell whether its key belongs to a
  // session. It must pass over the record and still go on to remove key 2.
  Falsify(store, "00B201", [](sim::Exchange& exchange) { exchange.response.resize(5); });
  EXPECT_EQ(purge(), CKR_OK);
  store.reader.after = nullptr;
  EXPECT_EQ(store.List(), Handles{Handle(kPublicKeys, 1)});

  store.Become(kSo);
  store.reader.TakeLog();
  // For the security officer the purge succeeds without sending a single command.
  EXPECT_EQ(purge(), CKR_OK);
  EXPECT_TRUE(Sent(store, ""));
}

// A pair that slot 20 makes on the second applet.
sim::KeyPair GenerateOnSecondApplet(sim::Host& host, bool token) {
  // The two pairs get different IDs, so a token pair and a session pair can lie side by side
  // without their halves being matched across.
  const Template half = {{CKA_TOKEN, token}, {CKA_ID, token ? "token" : "session"}};
  return *host.GenerateKeyPair(
      CKM_GOSTR3410_KEY_PAIR_GEN,
      half.With(
          {{CKA_CLASS, CKO_PUBLIC_KEY}, {CKA_GOSTR3410_PARAMS, Hex("06 07 2A 85 03 02 02 23 02")}}),
      half.With({{CKA_CLASS, CKO_PRIVATE_KEY}, {CKA_PRIVATE, true}, {CKA_DERIVE, true}}));
}

// Calls the table entry within the session that the host already has, so no login takes part.
CK_RV PurgeOnDemand(Store& store) {
  return store.host.slots.purgeSessionKeys(&store.host.context, &store.host.session);
}

CK_RV LoginOfAnotherProgram(Store& store) {
  // A separate host on the same reader stands for the other program. Its login as user brings on
  // the purge, and its result is what the test checks.
  sim::Host other(Slots(), store.reader);
  return other.Login(kUser, kUserPin);
}

// Neither half of a session pair outlives the next purge, nor does anything that it used, on
// either applet; a token pair beside it keeps all of its own.
TEST(Purge, TakesASessionPairWholeFromBothApplets) {
  const struct {
    const char* name;
    std::function<CK_RV(Store&)> purge;
    bool publicHalfDestroyedFirst = false;
  } kCases[] = {
      {"another program's login", LoginOfAnotherProgram},
      {"the maker's next login",
       [](Store& store) {
         // The new login runs the purge, but Become hands back no code, so this case reports
         // success and relies on the checks of the card afterwards.
         store.Become(kUser);
         return CKR_OK;
       }},
      {"slot 67", PurgeOnDemand},
      {"slot 67 after the public half", PurgeOnDemand, true},
  };
  for (const auto& each : kCases) {
    SCOPED_TRACE(each.name);
    Store store;
    const sim::KeyPair kept = GenerateOnSecondApplet(store.host, true);
    const sim::KeyPair session = GenerateOnSecondApplet(store.host, false);
    // The token pair comes first and takes number 1, so everything with number 2 (C2, container 2)
    // belongs to the session pair and must vanish.
    ASSERT_EQ(session.privateKey, Handle(kPrivateKeys, 2));
    ASSERT_TRUE(store.card.SecondAppletHasKeyPair(0xC2));
    if (each.publicHalfDestroyedFirst) {
      ASSERT_EQ(store.host.DestroyObject(session.publicKey), CKR_OK);
    }

    EXPECT_EQ(each.purge(store), CKR_OK);
    const Census census(store.card);
    EXPECT_EQ(census.objects, (std::set<std::string>{"5000#01", "5001#01"}));
    EXPECT_THAT(census.strays, IsEmpty());
    EXPECT_FALSE(store.card.SecondAppletHasKeyPair(0xC2));
    EXPECT_TRUE(store.card.SecondAppletHasKeyPair(0xC1));
    EXPECT_EQ(store.Container(2), Bytes(86));
    EXPECT_NE(store.Container(1), Bytes(86));
    EXPECT_EQ(store.Counts(), Hex("00 00 00 01 01 00"));

    // A new host has nothing remembered from before the purge, so its answers come from the card:
    // the old session handle is invalid and the token key signs.
    sim::Host later(Slots(), store.reader);
    ASSERT_EQ(later.Login(kUser, kUserPin), CKR_OK);
    EXPECT_EQ(later.Sign(CKM_GOSTR3410, session.privateKey, Bytes(32, 1)).rv,
              CKR_OBJECT_HANDLE_INVALID);
    EXPECT_EQ(later.Sign(CKM_GOSTR3410, kept.privateKey, Bytes(32, 1)).rv, CKR_OK);
  }
}

// What the second applet has not answered for keeps its record, so that the next purge sends the
// command again; the purge itself succeeds.
TEST(Purge, LeavesTheRecordOfAKeyThatTheSecondAppletHasNotLetGo) {
  // Here the applet has received the command and only its answer is lost. The repeat may thus name
  // a key that is already gone, and has to succeed all the same.
  const auto answerLost = [](sim::Exchange& exchange) { exchange.result = 7; };
  const auto cardError = [](sim::Exchange& exchange) {
    exchange.response.clear();
    exchange.status = 0x6F00;
  };
  const std::string enter = "00A4040008F056454C4B444800";
  const struct {
    const char* name;
    bool secretKey;  // derived, else a session pair
    std::string command;
    std::function<void(sim::Exchange&)> answer;  // none: the command is lost
    std::function<CK_RV(Store&)> purge;
  } kCases[] = {
      {"lost notice", true, "80560002", nullptr, PurgeOnDemand},
      {"lost notice at a login", true, "80560002", nullptr, LoginOfAnotherProgram},
      {"the notice's answer lost", true, "80560002", answerLost, PurgeOnDemand},
      {"notice answered 6F00", true, "80560002", cardError, LoginOfAnotherProgram},
      {"SELECT before the notice lost", true, enter, nullptr, PurgeOnDemand},
      {"lost pair deletion", false, "8056C200", nullptr, PurgeOnDemand},
      {"pair deletion's answer lost", false, "8056C200", answerLost, LoginOfAnotherProgram},
      {"SELECT before the pair deletion lost", false, enter, nullptr, LoginOfAnotherProgram},
  };
  for (const auto& each : kCases) {
    SCOPED_TRACE(each.name);
    Store store;
    if (each.secretKey) {
      store.Derive(kNotToken);
    } else {
      GenerateOnSecondApplet(store.host, true);
      GenerateOnSecondApplet(store.host, false);
    }
    // The pair that derives the secret key has no public half.
    const std::set<std::string> kept = each.secretKey ? std::set<std::string>{"5000#01"}
                                                      : std::set<std::string>{"5000#01", "5001#01"};
    std::set<std::string> left = kept;
    // Just the record whose key is in doubt may stay: 5003#01 for the derived key, 5000#02 for the
    // session pair. The pair's public record, 5001#02, is expected to go at the first attempt.
    left.insert(each.secretKey ? "5003#01" : "5000#02");
    if (each.answer) {
      Falsify(store, each.command, each.answer);
    } else {
      store.Lose(each.command);
    }
    store.reader.TakeLog();
    EXPECT_EQ(each.purge(store), CKR_OK);
    store.reader.before = nullptr;
    store.reader.after = nullptr;
    // A fault in the middle of the second applet's part must not leave that applet selected, or
    // later commands would reach the wrong one.
    EXPECT_TRUE(store.card.MainAppletSelected());
    Census census(store.card);
    EXPECT_EQ(census.objects, left);
    EXPECT_THAT(census.strays, IsEmpty());

    // With the hooks gone the card answers again, so this purge clears the record that was held
    // back, and only the token objects are left.
    EXPECT_EQ(PurgeOnDemand(store), CKR_OK);
    EXPECT_THAT(store.TakeCommands(), HasCommand(each.secretKey ? "80560002" : "8056C200"));
    census = Census(store.card);
    EXPECT_EQ(census.objects, kept);
    EXPECT_THAT(census.strays, IsEmpty());
    EXPECT_FALSE(store.card.SecondAppletHasSecretKey(0xB1));
    EXPECT_FALSE(store.card.SecondAppletHasKeyPair(0xC2));
  }
}

}  // namespace
}  // namespace tolven::test
