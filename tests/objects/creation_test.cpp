// What a creation refuses, what it writes, and how the files grow.
#include "object_steps.h"
#include "support/failures.h"

namespace tolven::test {
namespace {

using testing::Contains;
using testing::Each;
using testing::ElementsAre;
using testing::Not;
using testing::Pair;
using testing::SizeIs;

// Pads a template with copies of one attribute until it holds `size` entries, so a test can hit
// the limit on the number of attributes. A template that already has that many comes back
// unchanged. The filler type leaves no trace in a stored record, as WritesTheseRecords shows with
// the same type.
Template Filled(Template attributes, size_t size) {
  while (attributes.size() < size) attributes.emplace_back(0x80001000, "not stored");
  return attributes;
}

// Each pair holds the raw PKCS#11 return value and the template that must produce it. The code
// matters as much as the refusal, because neighbouring cases differ only in which check answers
// first: a data object filled to 31 entries gets another code than a certificate filled to 30.
TEST(Creation, RefusesBadTemplates) {
  const Template gost = SecretKey(CKK_GOST28147, 32);
  const Template rsa = RsaPublicKey("r");
  // The 245-byte label shows the record limit. An entry takes four bytes of type, one of length
  // and then the value, so the label needs 250 bytes and the CKA_TOKEN entry 6 more. That makes
  // 256, one more than a record of 255 holds.
  const std::pair<CK_RV, Template> cases[] = {
      {0xD0, {}},
      {0x12, {{CKA_CLASS, 5u}}},
      {0x80000001, Filled(DataObject(), 31)},
      {0x12, Certificate().With({{CKA_TRUSTED, true}})},
      {0x06, DataObject().With({{CKA_PRIVATE, 1u}})},
      {0x13, DataObject().With(kNotToken)},
      {0x06, DataObject().With({{CKA_LABEL, Bytes(245)}})},
      {0x31, DataObject(Bytes(32767))},
      {0x13, Certificate().With({{CKA_VALUE, "no certificate"}})},
      {0xD0, Certificate().Without(CKA_VALUE)},
      {0xD0, SecretKey().Without(CKA_KEY_TYPE)},
      {0xD1, SecretKey().With({{CKA_VALUE_LEN, 32u}})},
      {0xD1, SecretKey(CKK_AES, 20)},
      {0x13, SecretKey(CKK_DES3, 24)},
      {0x13, gost.With({{CKA_GOST28147_PARAMS, Hex("06 07 2A 85 03 02 02 1F 05")}})},
      {0x12, rsa.With({{CKA_MODULUS_BITS, 1024u}})},
      {0x13, rsa.With({{CKA_PUBLIC_EXPONENT, Hex("01 0000 0001 0001")}})},
      {0x13, rsa.With({{CKA_MODULUS, Bytes(192, 1)}})},
      {0x13, GostPublicKey("g").With({{CKA_GOSTR3411_PARAMS, ""}})},
      {0xD0, GostPrivateKey("g").Without(CKA_GOSTR3410_PARAMS)},
      {0x06, GostPrivateKey("g").With({{CKA_END_DATE, "2030"}})},
      // No room for what the module has to add.
      {0x07, Filled(Certificate().Without(CKA_ID), 30)},
      {0x06, Filled(gost, 27)},
      {0x06, Filled(SecretKey(), 27)},
      {0x06, Filled(rsa, 29)},
      {0x06, Filled(GostPrivateKey("g"), 25)},
  };
  for (const auto& [rv, attributes] : cases) {
    // A new store for each case, so that whatever one creation leaves behind cannot change the
    // result of the next.
    Store store;
    EXPECT_EQ(store.host.CreateObject(attributes).rv, rv) << testing::PrintToString(attributes);
    // The return value alone would not show a half-finished creation. The counts, one byte for
    // each kind of object, must all still be zero.
    EXPECT_EQ(store.Counts(), Bytes(6));
  }
}

// The attributes are built as raw CK_ATTRIBUTE structures, since the test needs pointers and
// lengths that contradict each other or the type. The store is shared by all the calls, so the
// single check after the loop covers every one of them.
TEST(Creation, AValueThatDoesNotFitItsKindIsRefusedBeforeTheCardHearsOfIt) {
  Store store;
  const Bytes some(8);
  // CK_ATTRIBUTE carries a pointer and a length, not the bytes. The buffer therefore has to
  // outlive the loop, and the cast is needed because the pointer field is not const. Eight bytes
  // cover every length below that is meant to be readable.
  void* value = const_cast<uint8_t*>(some.data());
  // Booleans of 0 and 4 bytes, a number of 2, a date of 7, then null pointers with a length, and a
  // pointer with the length that PKCS#11 reserves for unavailable information.
  for (const CK_ATTRIBUTE& misfit : {CK_ATTRIBUTE{CKA_MODIFIABLE, value, 0},
                                     {CKA_MODIFIABLE, value, 4},
                                     {CKA_CERTIFICATE_TYPE, value, 2},
                                     {CKA_START_DATE, value, 7},
                                     {CKA_VENDOR_KEY_EXPIRY_TIME, value, 8},
                                     {CKA_LABEL, nullptr, 5},
                                     {CKA_LABEL, value, CK_UNAVAILABLE_INFORMATION},
                                     {CKA_VALUE, nullptr, 5}}) {
    // The value is taken out because the last misfit is itself a CKA_VALUE, which would otherwise
    // stand in the template twice.
    const Template rest = DataObject().Without(CKA_VALUE);
    auto array = rest.Array();
    array.push_back(misfit);
    EXPECT_EQ(
        store.host.Call(&EntryTable::createObject, array.data(), Length(array), nullptr, nullptr),
        CKR_ATTRIBUTE_VALUE_INVALID);
  }
  EXPECT_TRUE(Sent(store, ""));
}

// Asks the card itself, not a host, whether the user PIN counts as verified. A VERIFY without data
// tries no PIN: it only reports the state, and 9000 means verified.
bool UserPinVerified(const softcard::Card& card) {
  // The exchange works on a copy, because the SELECT below would move the current directory of the
  // real card under the hosts that are using it.
  softcard::Card copy = card;
  copy.Exchange(Hex("00A40800 04 8F01 7F01"));
  return HexOf(copy.Exchange(Hex("00200083"))) == "9000";
}

// The first object of each kind, judged by the rule that its object file would be made with. What
// the card has verified for the user's own program counts for no other.
TEST(Creation, NeedsTheUserExceptForPublicCertificatesInTheMinidriverDf) {
  // With `besideTheUser` set, the call comes from a second host on the same reader while the
  // store's own host stays logged in. The card then has the user PIN verified, yet the caller has
  // no right to it.
  const struct {
    const char* name;
    bool besideTheUser;
    uint8_t userType;
  } callers[] = {
      {"the user's program, logged out", false, kUserTypeNone},
      {"a program that never logged in", true, kUserTypeNone},
      {"the officer", true, kSo},
  };
  for (const uint8_t layout : Bytes{1, 2}) {
    for (const auto& [name, besideTheUser, userType] : callers) {
      SCOPED_TRACE(testing::Message() << name << " in layout " << int{layout});
      Store store(layout);
      sim::Host beside(Slots(), store.reader);
      // Both hosts must work with the same profile, or the second would not be judged under the
      // layout being tested.
      beside.profileBytes = store.host.profileBytes;
      sim::Host& host = besideTheUser ? beside : store.host;
      // Only the first caller logs the store's host out. For the other two its login is what makes
      // the test meaningful.
      if (!besideTheUser) store.Become(kUserTypeNone);
      if (userType == kSo) {
        ASSERT_EQ(host.Login(kSo, kSoPin), CKR_OK);
      }
      // Guards the premise. Without a verified PIN on the card, the refusals below would prove
      // nothing about telling one program from another.
      ASSERT_EQ(UserPinVerified(store.card), besideTheUser);

      for (const Template& attributes :
           {DataObject(), SecretKey(), RsaPublicKey("r"), Certificate().With(kPrivate)}) {
        EXPECT_EQ(host.CreateObject(attributes).rv, CKR_USER_NOT_LOGGED_IN)
            << testing::PrintToString(attributes);
      }
      // Layout 2 takes the public certificate from all three callers. In layout 1 the same
      // certificate needs the user, and even the officer is refused.
      EXPECT_EQ(host.CreateObject(Certificate()).rv, layout == 1 ? CKR_USER_NOT_LOGGED_IN : CKR_OK);
      // The second count belongs to certificates, and the refused objects must not have raised
      // any. The uint8_t braces are needed because a conditional int would be a narrowing
      // conversion inside the initializer list.
      EXPECT_EQ(store.Counts(), Bytes({0, layout == 1 ? uint8_t{0} : uint8_t{1}, 0, 0, 0, 0}));
    }
  }
}

// A record is a row of entries: four bytes of attribute type, one byte of length, then the value.
// "00000003 03 616263" is CKA_LABEL with the three bytes of "abc". The expected strings fix the
// order of the entries as well as their content.
TEST(Creation, WritesTheseRecords) {
  Store store;
  // Three things to watch in the record: the CKA_MODIFIABLE byte of 2 is stored as 00, while the
  // empty start date and the last attribute leave no entry at all.
  const Template data = DataObject().With(
      {{CKA_LABEL, "abc"}, {CKA_MODIFIABLE, Bytes{2}}, {CKA_START_DATE, ""}, {0x80001000, "x"}});
  // Both fields start at 9 because the right answers are zero. A call that never filled the
  // structure would otherwise pass.
  CreatedObjectInfo info{9, 9};
  EXPECT_EQ(
      store.host.Call(&EntryTable::createObject, data.Array().data(), Length(data), nullptr, &info),
      CKR_OK);
  EXPECT_TRUE(info.objectClass == CKO_DATA && info.isPrivate == 0);
  EXPECT_EQ(store.Record(kData, 1), Padded("00000001 01 01  00000003 03 616263  00000170 01 00"));

  // CKA_LOCAL, CKA_ALWAYS_SENSITIVE and CKA_NEVER_EXTRACTABLE, all false, as befits a key that
  // came from outside. The secret key and the private key share them, while the public key has
  // only the first.
  const std::string imported = "00000163 01 00  00000165 01 00  00000164 01 00";
  store.Create(SecretKey(CKK_GOST28147, 32));
  EXPECT_EQ(store.Record(kSecretKeys, 1), Padded("00000001 01 01  00000100 04 00000032" + imported +
                                                 "00000252 09 06072A850302021F01"));
  // The record still gets an empty CKA_ID although the template has none, and a modulus size of
  // 0x400, or 1024 bits. That size has to come from the modulus, since a template that states it
  // is refused.
  store.Create(RsaPublicKey("").Without(CKA_ID));
  EXPECT_EQ(store.Record(kPublicKeys, 1), Padded("00000001 01 01  00000100 04 00000000  00000102 00"
                                                 "00000163 01 00  00000121 04 00000400"));
  // This is the first private key, yet it lands in record 2, because the RSA public key already
  // holds number 1 and is not its other half. The start date is a leap day: three years later
  // there is no 29 February, so the end date is 20310228.
  store.Create(GostPrivateKey("k").With({{CKA_START_DATE, "20280229"}}));
  EXPECT_EQ(store.Record(kPrivateKeys, 2),
            Padded("00000001 01 01  00000100 04 00000030  00000102 01 6B"
                   "00000250 09 06072A850302022302  00000251 09 06072A850302021E01  00000002 01 01"
                   "00000110 08" +
                   HexOf("20280229") + imported + "00000111 08" + HexOf("20310228") +
                   "80000003 08 000000 1C 01 0083 00"));
}

// Checks the commands that create and fill the files. Each expected command has to occur somewhere
// among those sent; neither their order nor additional commands matter here.
TEST(Creation, MakesTheseFiles) {
  // Builds the CREATE FILE command for a transparent file. The lengths are fixed in the text, so
  // `size` and `id` must be two bytes each and `access` three: 4 + 3 + 4 + 11 + 3 = 25, the 19
  // after the 62, and with that header 27, the leading 1B.
  const auto transparent = [](const std::string& size, const std::string& id,
                              const std::string& access) {
    return "00E000001B 6219 8002" + size + "820101 8302" + id + "8609 FFFF" + access +
           "FFFF0000 8A0105";
  };
  // The same for a file of records, with four bytes of access conditions. Its size 02FD is 765,
  // which is three records of 255 bytes.
  const auto records = [](const std::string& id, const std::string& access) {
    return "00E000001C 621A 8002 02FD 8203 02C1FF 8302" + id + "8608 FFFF" + access + "0000 8A0105";
  };
  // A certificate's file is three bytes longer than the certificate. A data object's is two
  // longer, for a length in front: ABCD is written as 0002ABCD into a file of 4 bytes, and an
  // empty value gets 0402, or 1024 + 2.
  const size_t der = Fixture("p256.der").size() + 3;
  // The size goes out high byte first. The conversion to uint8_t cuts off everything above the low
  // byte.
  const std::string derSize = HexOf(Bytes{uint8_t(der >> 8), uint8_t(der)});
  const std::pair<Template, std::vector<std::string>> cases[] = {
      {DataObject(Hex("ABCD")).With(kPrivate),
       {records("5007", "12001212"), transparent("0004", "6701", "121212"),
        "00D60000 04 0002ABCD"}},
      {DataObject({}), {transparent("0402", "6701", "120012")}},
      {Certificate().With(kPrivate),
       {records("5004", "00000000"), transparent(derSize, "6401", "001212")}},
      {Certificate().With({{CKA_TRUSTED, true}}), {transparent(derSize, "6401", "810081")}},
      {SecretKey(CKK_GOST28147, 32),
       {"00E0000036 6234 820111 83026301 8608FFFF12121212FFFF 8A0105 A51E 850101 86020330 8701B1"
        "AB0F 800100 810100 82010F 830101 840100 8E0111",
        "002401B1 20" + Times(32, "5B")}},
      {SecretKey(CKK_AES, 24),
       {"00E0000033 6231 820111 83026301 8608FFFF12121212FFFF 8A0105 A51B 850105 86020030 8701B1"
        "AB0F 800100 810100 82010F 830100 840100"}},
      {SecretKey(CKK_GOST28147, 32).With(kNotToken).With({{CKA_VENDOR_SECOND_APPLET_KEY, false}}),
       {transparent("0020", "6301", "121212"), "00D60000 20" + Times(32, "5B")}},
      {RsaPublicKey("r").With({{CKA_PUBLIC_EXPONENT, Hex("11")}}),
       {"00E0000037 6235 820111 83026101 8609FFFF121212FFFF00FF 8A0105 A51E 850122 860200F0 8701C1"
        "AB0F 800100 810101 820100 830100 840100 8E0102"}},
  };
  for (const auto& [attributes, commands] : cases) {
    Store store;
    // A trusted certificate is created as the officer, so the role has to change before the
    // creation.
    if (attributes.Find(CKA_TRUSTED)) store.Become(kSo);
    store.Create(attributes);
    const auto sent = store.TakeCommands();
    for (const std::string& command : commands) EXPECT_THAT(sent, HasCommand(command));
  }
}

// The same host creates the same key twice, and only a file on the card changes in between. The
// second result must therefore follow from the card as it is at that moment, not from what the
// first creation learned.
TEST(Creation, SetZNeedsACardThatHasIt) {
  Store store;
  const Template key = SecretKey(CKK_GOST28147, 32)
                           .With({{CKA_GOST28147_PARAMS, Hex("06 09 2A 85 03 07 01 02 05 01 01")}});
  EXPECT_EQ(store.host.CreateObject(key).rv, CKR_OK);
  store.card.PlantFile({0x8F01, 0x0006}, Hex("E1 03 C6 01 02"));
  EXPECT_EQ(store.host.CreateObject(key).rv, CKR_ATTRIBUTE_VALUE_INVALID);
}

// An end date in the past does not prevent the creation; it is the signature that fails. An empty
// date sets no limit.
TEST(Creation, AGostKeySignsUntilItsEndDate) {
  Store store;
  const auto until = [&](std::string_view date) {
    return store.Create(GostPrivateKey("").With({{CKA_END_DATE, date}}));
  };
  EXPECT_TRUE(store.Signs(until("")));
  EXPECT_TRUE(store.Signs(until("99991231")));
  EXPECT_EQ(store.host.Sign(CKM_GOSTR3410, until("20200101"), Bytes(32)).rv, CKR_FUNCTION_FAILED);
}

// A container record has 86 bytes: 80 for the name in UTF-16, two single bytes, then the signing
// and the exchange key size, low byte first. "0004 0000" is thus a 1024-bit signing key, "0000
// 0001" a 256-bit exchange key.
TEST(Minidriver, ContainersAndCertificateNamesFollowTheKeys) {
  Store store;
  // 39 characters are the longest name that fits: 78 bytes and a terminating zero of two make 80.
  // The 40 of the next key would need 82, and its container gets a replacement name instead.
  store.Create(RsaPublicKey(Times(39, "a")).With({{CKA_ENCRYPT, false}}));
  store.Create(GostPrivateKey(Times(40, "a")));
  const ObjectHandle key = store.Create(GostPublicKey("my key").With({{CKA_ENCRYPT, true}}));
  store.Create(GostPublicKey(""));
  EXPECT_EQ(store.Container(1), ContainerRecord(Times(39, "a"), "01 00 0004 0000"));
  EXPECT_EQ(store.Container(2), ContainerRecord("BROKENID", "01 00 0000 0001"));
  EXPECT_EQ(store.Container(3), ContainerRecord("my key", "01 00 0000 0001"));
  // One byte besides the four container records.
  EXPECT_THAT(store.File({0x7001, 0x70FD}), SizeIs(4 * 86 + 1));

  store.Create(Certificate(""));  // an empty CKA_ID links nothing
  store.Create(Certificate("my key"));
  // Container(3) counts from one, the name from zero, hence "kxc02". The prefix says that the key
  // is for exchange. The certificate has file 0x6402 because the unlinked one was stored first.
  EXPECT_THAT(store.CertificateNames(), ElementsAre(Pair(0x6402, "kxc02")));

  // The new identifier is UTF-8: D0AF is the character U+042F, which UTF-16 with the low byte
  // first writes as 2F04. Renaming the key must rename its container and leave the key sizes
  // alone.
  EXPECT_EQ(store.host.SetAttributes(key, {{CKA_ID, Hex("D0AF")}}), CKR_OK);
  EXPECT_EQ(store.Container(3), Hex(HexOf(Padded("2F04", 80)) + "01 00 0000 0001"));
}

// The old certificate outlives its keys, and its directory entry goes on naming container 0. Once
// a new pair takes over that container, the entry must pass to the new pair's certificate, or the
// name would lead to a certificate with the wrong key.
TEST(Minidriver, AContainerNamesOnlyTheCertificateOfItsLatestKey) {
  for (const bool encrypts : {false, true}) {
    SCOPED_TRACE(encrypts);
    Store store;
    const ObjectHandle oldKeys[] = {store.Create(GostPublicKey("old")),
                                    store.Create(GostPrivateKey("old"))};
    store.Create(Certificate("old"));
    ASSERT_THAT(store.CertificateNames(), ElementsAre(Pair(0x6401, "ksc00")));
    for (const ObjectHandle& half : oldKeys) ASSERT_EQ(store.host.DestroyObject(half), CKR_OK);

    const Template newKey = {{CKA_ENCRYPT, encrypts}};
    // Getting record 1 again is the premise: the new key has to reuse the container of the
    // destroyed pair.
    ASSERT_EQ(store.Create(GostPublicKey("new", 2).With(newKey)), Handle(kPublicKeys, 1));
    store.Create(GostPrivateKey("new", 2).With(newKey));
    store.Create(Certificate("new"));
    EXPECT_THAT(store.CertificateNames(), ElementsAre(Pair(0x6402, encrypts ? "kxc00" : "ksc00")));

    // Certificates of other containers fill the directory.
    Bytes directory = store.File({0x7001, 0x7000});
    // The directory has 21 entries of 12 bytes. Only entries that are entirely zero are filled, so
    // that the one for container 0 survives.
    for (size_t entry = 0; entry < 21; ++entry) {
      const auto at = directory.begin() + static_cast<ptrdiff_t>(12 * entry);
      if (!std::all_of(at, at + 12, [](uint8_t byte) { return byte == 0; })) continue;
      // Two decimal digits from 20 to 40 serve as a hex byte and as the container number. Entry 3
      // becomes file 0x6423, low byte first, with the name "ksc23". One byte, 64, two bytes, five
      // characters and three zeros add up to 12.
      const std::string number = std::to_string(20 + entry);
      std::ranges::copy(Hex(number + "64 0101" + HexOf("ksc" + number) + "000000"), at);
    }
    store.card.PlantFile(InApplicationDf({0x7001, 0x7000}), directory);
    store.Create(GostPublicKey("other", 3));
    // A certificate for a container without an entry needs a free one, and there is none left.
    EXPECT_EQ(store.host.CreateObject(Certificate("other")).rv, CKR_DEVICE_MEMORY);
    // This certificate replaces the entry its container already has, so a full directory is no
    // obstacle. It gets 0x6403, which shows that the refused certificate has not used up that
    // number.
    store.Create(Certificate("new"));
    EXPECT_EQ(store.CertificateNames().at(0x6403), encrypts ? "kxc00" : "ksc00");
    EXPECT_FALSE(store.CertificateNames().contains(0x6402));
  }
}

// A refusal says nothing of the file that a SELECT looked for. Where the call would write or delete
// on the strength of its absence, it fails instead: the trusted certificates stay, no certificate
// is stored without the link to its key, and a second attempt does the work.
TEST(Creation, ASelectionThatTheCardRefusesKeepsWhatIsThere) {
  const Template trusted = Certificate().With({{CKA_TRUSTED, true}});
  const Bytes der = Fixture("gost2012.der");
  const Bytes pkcs12 = Fixture("gost2012.p12");
  const auto asOfficerWithRoot = [&](Store& store) {
    store.Become(kSo);
    store.Create(trusted);
  };
  const auto withPair = [](Store& store) {
    store.Create(GostPublicKey("k"));
    store.Create(GostPrivateKey("k"));
  };
  const auto nothing = [](Store&) {};
  const auto linksTheCertificate = [](Store& store) {
    // The container of the pair, for signing or for exchange.
    EXPECT_THAT(store.CertificateNames(),
                ElementsAre(Pair(testing::_, testing::AnyOf("ksc00", "kxc00"))));
  };
  const auto keepsBothRoots = [](Store& store) {
    // Exactly two records with a byte other than zero: the old root and the new one.
    EXPECT_THAT(store.Records({0x6F01, 0x5005}), Contains(Not(Each(0))).Times(2));
  };
  const struct {
    const char* name;
    std::function<void(Store&)> prepare;
    std::function<CK_RV(Store&)> call;
    std::vector<std::string> refused;  // the last of these commands, after the others
    std::function<void(Store&)> done;
  } cases[] = {
      {"a second trusted root, its DF refused",
       asOfficerWithRoot,
       [&](Store& store) { return store.host.CreateObject(trusted).rv; },
       {"00A4090002 6F01"},
       keepsBothRoots},
      {"a second trusted root, its object file refused",
       asOfficerWithRoot,
       [&](Store& store) { return store.host.CreateObject(trusted).rv; },
       {"00A4090002 5005"},
       keepsBothRoots},
      {"a certificate for a stored pair",
       withPair,
       [](Store& store) { return store.host.CreateObject(Certificate("k")).rv; },
       {"00A4090002 5004", "00A4090002 5001"},
       linksTheCertificate},
      {"an imported certificate for a stored pair",
       withPair,
       [&](Store& store) {
         return store.host.Call(&EntryTable::importCertificate, "label", Text("k").data(), 1u,
                                der.data(), Length(der));
       },
       {"00A4090002 5004", "00A4090002 5001"},
       linksTheCertificate},
      {"the certificate of a PKCS#12 file",
       nothing,
       [&](Store& store) {
         ObjectHandle handles[3];
         return store.host.Call(&EntryTable::importPkcs12, pkcs12.data(), Length(pkcs12), "secret",
                                6u, &handles[0], &handles[1], &handles[2]);
       },
       {"00A4090002 5004", "00A4090002 5001"},
       linksTheCertificate},
      // Size 0 would say that the object has no value.
      {"the size of a data object",
       [](Store& store) { store.Create(DataObject()); },
       [](Store& store) {
         const ObjectHandle object = Handle(kData, 1);
         uint32_t size = 0;
         const CK_RV rv = store.host.Call(&EntryTable::getObjectSize, &object, &size);
         return rv == CKR_OK && size == 0 ? CKR_GENERAL_ERROR : rv;
       },
       {"00A4090002 6701"},
       nothing},
  };
  // What the host and the minidriver see of the objects.
  const auto look = [](Store& store) {
    std::string seen = testing::PrintToString(store.List()) +
                       testing::PrintToString(store.CertificateNames()) + HexOf(store.Counts());
    // The file of trusted certificates exists only in some of the cases, so its records are read
    // only when it is there.
    if (store.Has({0x6F01, 0x5005})) {
      // Enough of each record to tell the certificates apart.
      for (const Bytes& record : store.Records({0x6F01, 0x5005})) {
        seen += HexOf(record).substr(0, 128);
      }
    }
    return seen;
  };
  // Two passes for each case. The probe runs undisturbed to find which exchange carries the SELECT
  // in question; an identically prepared store then has exactly that exchange refused. This works
  // only while equal preparation leads to equal exchanges.
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    Store probe;
    each.prepare(probe);
    // Drops the exchanges of the preparation, so that the position found below counts from the
    // first exchange of the call.
    probe.reader.TakeLog();
    ASSERT_EQ(each.call(probe), CKR_OK);
    const size_t refused = FindCommand(probe.reader.TakeLog(), each.refused);

    Store store;
    each.prepare(store);
    const std::string before = look(store);
    store.reader.TakeLog();
    AnswerExchange(store.reader, refused, 0x6982, false);
    EXPECT_EQ(each.call(store), CKR_FUNCTION_FAILED);
    // Both hooks must go before the state is read and the call repeated, since the card has to
    // answer normally from here on.
    store.reader.before = nullptr;
    store.reader.after = nullptr;
    EXPECT_EQ(look(store), before);

    ASSERT_EQ(each.call(store), CKR_OK);
    each.done(store);
  }
}

TEST(Allocation, EachFileEndsAtItsLimit) {
  const std::pair<Template, size_t> cases[] = {{GostPrivateKey(""), 15},
                                               {RsaPublicKey(""), 15},
                                               {SecretKey(), 30},
                                               {DataObject(), 254},
                                               {Certificate().With({{CKA_TRUSTED, true}}), 10}};
  for (const auto& [attributes, limit] : cases) {
    // Ample memory, so that the refusal comes from the limit of the file and not from a full card.
    Store store(2, {.memory = 0x20000});
    // A growth step of 250 is larger than every limit here except 254, so the limit and not the
    // step has to decide where those files end.
    store.host.profileBytes.at(6) = 250;
    if (attributes.Find(CKA_TRUSTED)) store.Become(kSo);
    for (size_t number = 1; number <= limit; ++number) {
      ASSERT_EQ(store.Create(attributes).recordNumber, number);
      // Emptied on every round, so that the commands examined below are those of the refused
      // creation alone.
      store.reader.TakeLog();
    }
    EXPECT_EQ(store.host.CreateObject(attributes).rv, CKR_DEVICE_MEMORY);
    // 00E4 deletes a file. A creation that cannot succeed must not begin by removing the file it
    // would have replaced.
    EXPECT_THAT(store.TakeCommands(), Not(HasCommand("00E4")));
    EXPECT_THAT(store.List(), SizeIs(limit));
  }
}

// One record of 255 bytes and one container of 86 make 341. With 340 free the creation is refused,
// with 341 it succeeds.
TEST(Allocation, APublicKeyNeedsRoomForOneRecordAndOneContainer) {
  const std::pair<uint32_t, CK_RV> cases[] = {{340, CKR_DEVICE_MEMORY}, {341, CKR_OK}};
  for (const auto& [room, rv] : cases) {
    Store store;
    for (const char* id : {"a", "b", "c", "d"}) store.Create(GostPublicKey(id));
    store.Create(GostPrivateKey("e"));
    // A map that has fallen behind the key files, so that the public half has to grow it.
    Bytes map = store.File({0x7001, 0x70FD});
    map.resize(4 * 86 + 1);
    store.card.PlantFile(InApplicationDf({0x7001, 0x70FD}), map);
    // Set only after the preparation, so that just the creation under test feels the shortage.
    store.card.SetFreeMemory(room);

    const auto created = store.host.CreateObject(GostPublicKey("e"));
    ASSERT_EQ(created.rv, rv) << room;
    const bool grown = rv == CKR_OK;
    if (grown) {
      EXPECT_EQ(*created, Handle(kPublicKeys, 5));
    }
    EXPECT_THAT(store.Records({kPublicKeys}), SizeIs(grown ? 5 : 4));
    // With one byte too few, neither file may have changed: four records and four containers, as
    // before.
    EXPECT_THAT(store.File({0x7001, 0x70FD}), SizeIs(grown ? 5 * 86 + 1 : 4 * 86 + 1));
  }
}

TEST(Allocation, AGrowthStepOfZeroCountsAsOne) {
  Store store;
  store.host.profileBytes.at(6) = 0;
  EXPECT_EQ(store.Create(DataObject()), Handle(kData, 1));
  EXPECT_THAT(store.Records({kData}), SizeIs(1));
}

TEST(Allocation, AFileThatFailsToGrowIsPutBack) {
  const std::pair<std::string, int> lost[] = {
      {"00E0", 1},  // the container map's creation,
      {"00D6", 2},  // its content,
      {"00E0", 2},  // the object file's creation
      {"00E2", 3},  // and its records
  };
  for (const auto& [command, nth] : lost) {
    SCOPED_TRACE(command);
    Store store;
    // The three keys give the file contents worth losing. The fourth key makes it grow, and that
    // is where the command goes missing.
    for (const char* id : {"a", "b", "c"}) store.Create(GostPrivateKey(id));
    const auto records = store.Records({kPrivateKeys});
    store.Lose(command, nth);
    EXPECT_EQ(store.host.CreateObject(GostPrivateKey("d")).rv, CKR_FUNCTION_FAILED);
    EXPECT_EQ(store.Records({kPrivateKeys}), records);
    EXPECT_EQ(store.Container(3), ContainerRecord("c", "01 00 0000 0001"));
    // The failed attempt must not have taken number 4, and it must leave the card fit for an
    // ordinary second one.
    EXPECT_EQ(store.Create(GostPrivateKey("d")), Handle(kPrivateKeys, 4));
  }
}

TEST(Allocation, AFileWithFewerRecordsThanItsSizeEndsThere) {
  Store store;
  store.Lose("00E2", 2);
  // Losing the second record command leaves a file that was meant to hold more records but has
  // only one.
  EXPECT_EQ(store.host.CreateObject(GostPublicKey("a")).rv, CKR_FUNCTION_FAILED);
  ASSERT_THAT(store.Records({kPublicKeys}), SizeIs(1));
  const ObjectHandle first = store.Create(GostPublicKey("a"));
  // The fourth count, that of the public keys, now claims nine. Listing must stop where the
  // records end instead of trusting the count or failing.
  store.PlantCounts("00 00 00 09 00 00");
  EXPECT_EQ(store.List(), Handles{first});
  store.Create(Certificate("b"));
  // Record 2 does not exist yet, so this creation has to extend the short file, which ends up with
  // three records of full length.
  EXPECT_EQ(store.Create(GostPublicKey("b")), Handle(kPublicKeys, 2));
  EXPECT_THAT(store.Records({kPublicKeys}), testing::AllOf(SizeIs(3), Each(SizeIs(255))));
}

}  // namespace
}  // namespace tolven::test
