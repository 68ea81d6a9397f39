// The ways in which a key comes to the token: generation, derivation and unwrapping.
#include "crypto/keys.h"

namespace tolven::test {
namespace {

using testing::Contains;
using testing::HasSubstr;
using testing::StartsWith;

// 32 bytes, so that the same data can serve as cipher blocks, as a digest to sign and as the value
// of a wrapped key.
const Bytes kData = Counting(32);
const Template kExtractable = kSecretKeyClass.With({{CKA_EXTRACTABLE, true}});
const Template kPrivateKeyClass = {{CKA_CLASS, CKO_PRIVATE_KEY}};
const Mechanism kWrapping(CKM_GOST28147_KEY_WRAP, kIv);

// The file's number is in the handle, highest byte first. Records are counted from 1 and the
// vector from 0, hence the subtraction.
std::string StoredRecord(const TestToken& token, const ObjectHandle& handle) {
  const auto file = static_cast<uint16_t>(softcard::FromBigEndian(handle.fileId));
  return HexOf(token.card.Records(InApplicationDf({file})).at(handle.recordNumber - 1u));
}

// The reset makes the card forget the login, so what works afterwards rests on what was stored and
// not on the state of the session.
void LogInAnew(TestToken& token) {
  token.card.Reset();
  ASSERT_EQ(token.host.Login(kUser, kUserPin), CKR_OK);
}

// Compares ciphertexts instead of reading the value, so it also serves for keys that stay on the
// card.
bool HoldsValue(sim::Host& host, const ObjectHandle& key, const Bytes& value) {
  return *host.Encrypt(CKM_GOST28147_ECB, key, kData) == peer::GostEcb(value, kData);
}

// ---- Secret keys ----

TEST(GenerateKey, TakesTheValueFromTheCardsGenerator) {
  UserToken token;
  // The last column names the peer's cipher, and null stands for its GOST cipher. Single DES has
  // no row of its own there: triple DES with three equal keys gives the same result.
  const std::tuple<CK_MECHANISM_TYPE, CK_ULONG, CK_MECHANISM_TYPE, const char*> generators[] = {
      {CKM_DES_KEY_GEN, 8, CKM_DES_ECB, "des-ede3-ecb"},
      {CKM_DES2_KEY_GEN, 16, CKM_DES3_ECB, "des-ede3-ecb"},
      {CKM_AES_KEY_GEN, 16, CKM_AES_ECB, "aes-128-ecb"},
      {CKM_AES_KEY_GEN, 24, CKM_AES_ECB, "aes-192-ecb"},
      {CKM_AES_KEY_GEN, 32, CKM_AES_ECB, "aes-256-ecb"},
      {CKM_GOST28147_KEY_GEN, 32, CKM_GOST28147_ECB, nullptr}};
  for (const auto& [generator, size, cipher, name] : generators) {
    // The log has to be empty here, because the value is looked for in the first answers after it.
    token.reader.TakeLog();
    const ObjectHandle key = *token.host.GenerateKey(
        generator, kSecretKeyClass.With(kOnToken).With({{CKA_VALUE_LEN, size}}));
    const auto log = token.reader.TakeLog();
    // At eight bytes an answer, four make up the 32 bytes of the longest keys. A shorter key takes
    // the first ones, 24 bytes being three answers, and resize drops the rest.
    Bytes value = Join({log[0].response, log[1].response, log[2].response, log[3].response});
    value.resize(size);
    // Three copies suit every key length: 8 bytes give K K K, 16 give K1 K2 K1 in the first 24,
    // and AES reads only as much as it needs. The parity that the token sets in DES keys makes no
    // difference, since the cipher ignores those bits.
    EXPECT_EQ(*token.host.Encrypt(cipher, key, kData),
              name ? peer::Encrypt(name, Join({value, value, value}), {}, kData, false)
                   : peer::GostEcb(value, kData));
  }
}

TEST(GenerateKey, GivesDesKeysOddParity) {
  UserToken token;
  Falsify(token, "0084", [](sim::Exchange& e) { e.response = Hex("00 01 02 03 FF FE 81 80"); });
  ASSERT_EQ(token.host.GenerateKey(CKM_DES_KEY_GEN, kSecretKeyClass).rv, CKR_OK);
  // The lowest bit makes the count of ones odd: 00 becomes 01, 03 with two ones becomes 02, FF
  // with eight becomes FE and 81 becomes 80. Bytes that are odd already, such as 01 and FE, stay.
  EXPECT_THAT(token.TakeCommands(), Contains("002401B108" + HexOf(Hex("01 01 02 02 FE FE 80 80"))));
}

TEST(GenerateKey, RefusesABadRequestWithoutTheCard) {
  UserToken token;
  const auto with = [](const sim::Attribute& extra) { return kSecretKeyClass.With({extra}); };
  // In turn: no generator, no class, a wrong class, a key type that contradicts the mechanism, a
  // value given from outside, an AES key without a length, and a length that AES does not have.
  const std::tuple<CK_MECHANISM_TYPE, Template, CK_RV> cases[] = {
      {CKM_DES3_ECB, kSecretKeyClass, CKR_MECHANISM_INVALID},
      {CKM_DES_KEY_GEN, kOnToken, CKR_TEMPLATE_INCOMPLETE},
      {CKM_DES_KEY_GEN, kPrivateKeyClass, CKR_ATTRIBUTE_VALUE_INVALID},
      {CKM_DES_KEY_GEN, with({CKA_KEY_TYPE, CKK_AES}), CKR_TEMPLATE_INCONSISTENT},
      {CKM_DES_KEY_GEN, with({CKA_VALUE, Bytes(8)}), CKR_ATTRIBUTE_VALUE_INVALID},
      {CKM_AES_KEY_GEN, kSecretKeyClass, CKR_TEMPLATE_INCOMPLETE},
      {CKM_AES_KEY_GEN, with({CKA_VALUE_LEN, CK_ULONG{40}}), CKR_ATTRIBUTE_VALUE_INVALID}};
  for (const auto& [type, attributes, expected] : cases) {
    EXPECT_EQ(token.host.GenerateKey(type, attributes).rv, expected) << type;
  }
  EXPECT_TRUE(Sent(token, ""));
}

// ---- Key pairs ----

TEST(GenerateKeyPair, GostKeysSurviveTheNextLogin) {
  for (bool publicOnToken : {true, false}) {
    for (bool derives : {false, true}) {
      UserToken token;
      const KeyPair pair =
          *token.host.GenerateKeyPair(CKM_GOSTR3410_KEY_PAIR_GEN, {{CKA_TOKEN, publicOnToken}},
                                      kOnToken.With({{CKA_DERIVE, derives}}));
      // Read before the new login, because a public key without CKA_TOKEN does not outlive it.
      const peer::Key judge = PublicGostKey(token.host, pair.publicKey);
      LogInAnew(token);
      EXPECT_TRUE(judge.Verifies(kData, *token.host.Sign(CKM_GOSTR3410, pair.privateKey, kData)));
      // The second applet gets the pair only if the key may derive.
      EXPECT_EQ(token.card.SecondAppletHasKeyPair(0xC1), derives);
      EXPECT_EQ(token.host.EnumerateObjects()->size(), publicOnToken ? 2u : 1u);
      // An attribute is stored as four bytes of type, one of length and the value. No parameters
      // were given, so this shows the defaults: 0250 is the curve, kCurveA in 9 bytes, and 0251
      // the hash, Streebog in 0A = 10. The key type 0100 with the value 30, CKK_GOSTR3410,
      // follows.
      EXPECT_THAT(StoredRecord(token, pair.privateKey),
                  HasSubstr("0000025009" + HexOf(peer::Oid(kCurveA)) + "000002510A" +
                            HexOf(kStreebogOid) + "000001000400000030"));
    }
  }
}

TEST(GenerateKeyPair, RsaKeysSurviveTheNextLoginWithEveryExponent) {
  UserToken token;
  // 3, 17 and 65537, the last with four leading zeros that must do no harm. The text is also the
  // CKA_ID, which keeps the three pairs on the one token apart.
  for (const char* exponent : {"03", "11", "00000000010001"}) {
    const Template id = {{CKA_ID, exponent}};
    const KeyPair pair = *token.host.GenerateKeyPair(
        CKM_RSA_PKCS_KEY_PAIR_GEN,
        id.With({{CKA_MODULUS_BITS, CK_ULONG{1024}}, {CKA_PUBLIC_EXPONENT, Hex(exponent)}}),
        id.With(kOnToken));
    const peer::Key judge =
        peer::Key::RsaPublic(*token.host.GetAttribute(pair.publicKey, CKA_MODULUS), Hex(exponent));
    LogInAnew(token);
    EXPECT_TRUE(judge.Verifies(kData, *token.host.Sign(CKM_RSA_PKCS, pair.privateKey, kData)));
  }
}

TEST(GenerateKeyPair, RefusesBadTemplatesAndLeavesNoObject) {
  // With no second applet there is nowhere to derive, which is what the row with CKA_DERIVE relies
  // on.
  UserToken token(CardModel{kNoSecondApplet});
  constexpr auto kRsa = CKM_RSA_PKCS_KEY_PAIR_GEN;
  constexpr auto kGost = CKM_GOSTR3410_KEY_PAIR_GEN;
  const Template rsa = {{CKA_MODULUS_BITS, CK_ULONG{1024}}};
  const Template ec = {{CKA_EC_PARAMS, kP256Oid}};
  // Empty templates are fine for GOST, which has defaults, but RSA needs a size and EC a curve.
  // The halves must not disagree about CKA_ID, and the curve belongs in the public template only.
  const std::tuple<CK_MECHANISM_TYPE, Template, Template, CK_RV> cases[] = {
      {CKM_ECDSA, ec, {}, CKR_MECHANISM_INVALID},
      {kRsa, {}, {}, CKR_TEMPLATE_INCOMPLETE},
      {kRsa, {{CKA_MODULUS_BITS, CK_ULONG{2048}}}, {}, CKR_ATTRIBUTE_VALUE_INVALID},
      {kRsa, rsa.With({{CKA_PUBLIC_EXPONENT, Bytes{5}}}), {}, CKR_ATTRIBUTE_VALUE_INVALID},
      {kRsa, rsa, {{CKA_ID, "a"}}, CKR_TEMPLATE_INCOMPLETE},
      {kGost, {{CKA_ID, "b"}}, {{CKA_ID, "a"}}, CKR_ATTRIBUTE_VALUE_INVALID},
      {kGost, {{CKA_GOSTR3410_PARAMS, kGost94Oid}}, {}, CKR_ATTRIBUTE_VALUE_INVALID},
      {kGost, {{CKA_GOSTR3411_PARAMS, kP256Oid}}, {}, CKR_ATTRIBUTE_VALUE_INVALID},
      {kGost, {}, {{CKA_LABEL, Bytes(200)}}, CKR_ATTRIBUTE_VALUE_INVALID},
      {kGost, {}, {{CKA_DERIVE, true}}, CKR_ATTRIBUTE_VALUE_INVALID},
      {CKM_EC_KEY_PAIR_GEN, {}, {}, CKR_TEMPLATE_INCOMPLETE},
      {CKM_EC_KEY_PAIR_GEN, ec, ec, CKR_TEMPLATE_INCONSISTENT},
      {CKM_EC_KEY_PAIR_GEN, {{CKA_EC_PARAMS, kStreebogOid}}, {}, CKR_ATTRIBUTE_VALUE_INVALID}};
  for (size_t row = 0; const auto& [type, publicHalf, privateHalf, expected] : cases) {
    EXPECT_EQ(token.host.GenerateKeyPair(type, publicHalf, privateHalf).rv, expected) << row;
    ++row;
  }
  // One check for all rows: none of the refusals may leave half a pair behind.
  EXPECT_TRUE(token.host.EnumerateObjects()->empty());
}

TEST(GenerateKeyPair, RefusesACurveOnlyAfterTheRecordsOldKeyFileIsGone) {
  // Both are well-formed OIDs that name no usable curve: the first is that of P-384, the second
  // that of a hash.
  const std::pair<CK_MECHANISM_TYPE, Template> cases[] = {
      {CKM_EC_KEY_PAIR_GEN, {{CKA_EC_PARAMS, Hex("06 05 2B81040022")}}},
      {CKM_GOSTR3410_KEY_PAIR_GEN, {{CKA_GOSTR3410_PARAMS, kGost94Oid}}}};
  for (const auto& [type, publicHalf] : cases) {
    UserToken token;
    const softcard::Path oldKeyFile = InApplicationDf({0x6101});
    // The planted file has no object that belongs to it. It lies where the new pair's key file
    // would go.
    token.card.PlantKeyPair(oldKeyFile, 0xC1, softcard::Curve::kGostA, Bytes(32, 1));
    EXPECT_EQ(token.host.GenerateKeyPair(type, publicHalf, {}).rv, CKR_ATTRIBUTE_VALUE_INVALID);
    // The refusal comes after the deletion, so a failed generation still costs the old file.
    EXPECT_FALSE(token.card.Exists(oldKeyFile)) << type;
    EXPECT_TRUE(token.host.EnumerateObjects()->empty());
  }
}

TEST(GenerateKeyPair, AKeyThatOnlyDerivesStaysOnACapableSecondApplet) {
  // A new token for each capability, as the card model is fixed when the token is made.
  for (int capability : {0, 1}) {
    UserToken token(CardModel{capability});
    GenerateGostPair(token.host, "1.2.643.2.2.35.0", {{CKA_DERIVE, true}, {CKA_SIGN, false}});
    std::string steps;
    for (const std::string& command : token.TakeCommands()) {
      for (const char* start : {"BD", "8046", "0024"}) {
        // Keeps the first four bytes of the commands that begin in one of these ways and passes
        // over the others, so the comparison shows the order of these steps alone.
        if (command.starts_with(start)) steps += command.substr(0, 8) + " ";
      }
    }
    // With capability 0 a second 0024 command follows, 002402C1. With capability 1 it is missing,
    // and the command before them has 85 in place of 05.
    EXPECT_EQ(steps, capability == 0 ? "BDF81750 8046C105 002403C1 002402C1 BDF45840 "
                                     : "BDF81750 8046C185 002403C1 BDF45840 ");
  }
}

// ---- Derivation ----

TEST(DeriveKey, EqualsTheEnginesOnEveryCurveAndCapability) {
  for (int turn = 0; const auto& row : KnownAnswers()["gostr3410"]) {
    // The capability changes with the curve, 0 to 3 and then from 0 again, so each curve meets one
    // of them and not all four.
    UserToken token(CardModel{turn++ % 4});
    const KeyPair pair =
        GenerateGostPair(token.host, row["curve"], kOnToken.With({{CKA_DERIVE, true}}));
    for (const auto& [type, algorithm] :
         {std::pair(CKM_GOSTR3410_DERIVE, NID_id_GostR3410_2001),
          std::pair(CKM_GOSTR3410_12_DERIVE, NID_id_GostR3410_2012_256)}) {
      const peer::Key other = peer::Key::Gost(algorithm, row["curve"]);
      const Bytes point = other.Point();
      // The structure itself is the parameter here, pointers included, whereas Derivation() lays
      // the point and the UKM out in line. The token takes both. As only the pointers are passed
      // on, point must live until the call is over.
      const CK_GOSTR3410_DERIVE_PARAMS params = {CKD_NULL, point.data(), 64, kIv.data(), 8};
      const auto* bytes = reinterpret_cast<const uint8_t*>(&params);
      const ObjectHandle key = *token.host.DeriveKey({type, {bytes, bytes + sizeof params}},
                                                     pair.privateKey, kSecretKeyClass);
      // The other party agrees from its own side, with its private key and the token's public one,
      // so both must arrive at the same value. The public key is read for the same algorithm as
      // other.
      EXPECT_TRUE(HoldsValue(
          token.host, key, other.Agree(PublicGostKey(token.host, pair.publicKey, algorithm), kIv)))
          << row["curve"];
    }
  }
}

TEST(DeriveKey, TellsTheAppletOnlyWhatItsCapabilityAllows) {
  const std::string setD = "1.2.643.2.2.31.4";
  const std::string setZ = "1.2.643.7.1.2.5.1.1";
  // All rows ask for diversification and for a parameter set, and the last two columns are the
  // commands that result: the start of the agreement, and the whole of the one after it.
  const std::tuple<int, std::string, const char*, const char*> cases[] = {
      {0, setZ, "8048C10048", "8050B1000101"},
      {1, setD, "8048C10048", "8050B1030103"},
      {2, setZ, "8048C10048", "8050B1040103"},
      {3, setD, "8048C1B048", "8050B1030103"}};
  for (const auto& [capability, set, agreement, keeping] : cases) {
    UserToken token(CardModel{capability});
    sim::Host& host = token.host;
    const ObjectHandle key =
        *host.DeriveKey(KnownDerivation(CKD_CPDIVERSIFY_KDF), MakeKnownBaseKey(host),
                        kExtractable.With({{CKA_GOST28147_PARAMS, peer::Oid(set)}}));
    EXPECT_THAT(token.TakeCommands(),
                testing::AllOf(Contains(StartsWith(agreement)), Contains(keeping)));
    const bool diversified = capability == 3;
    // Diversification takes effect at capability 3 only; the others still give GostKeyValue(). The
    // two sides differ when equality goes with no diversification, or inequality with it. CFB is
    // used with the requested set, so a key that lost its set would fail as well.
    EXPECT_NE(*host.Encrypt({CKM_GOST28147, kIv}, key, kData) ==
                  peer::GostCfb(GostKeyValue(), kIv, kData, set),
              diversified);
  }
}

TEST(DeriveKey, OnACapableAppletWritesOnlyTheRecordAndItsCount) {
  UserToken token;
  const ObjectHandle base = MakeKnownBaseKey(token.host);
  // Taken after the base key is made, so the difference found below is the work of the derivation
  // alone.
  Bytes cache = token.card.Content(InApplicationDf({0x70FE}));
  const ObjectHandle key = *token.host.DeriveKey(
      KnownDerivation(), base, kOnToken.With({{CKA_PRIVATE, false}, {CKA_KEY_TYPE, CKK_AES}}));

  // The template asked for a public AES key, but the record says private, 00000002 with 01, and
  // GOST 28147-89, the type 00000032. The rest of the 255 bytes is zeros.
  Bytes record =
      Hex("00000001 01 01  00000002 01 01  00000163 01 00  00000100 04 00000032"
          "80000002 01 01  00000252 09 06072A850302021F01");
  record.resize(255);
  EXPECT_EQ(StoredRecord(token, key), HexOf(record));
  // Byte 11 goes up by one for the new record; a change in another byte would fail the comparison.
  ++cache.at(11);
  EXPECT_EQ(token.card.Content(InApplicationDf({0x70FE})), cache);
  // The value stays on the applet, so there is no key file for it.
  EXPECT_FALSE(token.card.Exists(InApplicationDf({0x6301})));
  LogInAnew(token);
  EXPECT_TRUE(HoldsValue(token.host, key, GostKeyValue()));
}

TEST(DeriveKey, RefusesWhatDoesNotFit) {
  UserToken token(CardModel{1});
  const ObjectHandle base = MakeKnownBaseKey(token.host);
  const KeyPair signing = GenerateGostPair(token.host);
  const Mechanism known = KnownDerivation();
  const auto set = [](const char* oid) { return Template{{CKA_GOST28147_PARAMS, peer::Oid(oid)}}; };
  // In the fourth row 63 and 9 add up to the same 84 bytes as the valid 64 and 8, so the lengths
  // inside must be checked and not just the total. In the fifth the sizes are right and the point
  // is not, which is a failure of the function and not of the parameter.
  const std::tuple<Mechanism, ObjectHandle, Template, CK_RV> cases[] = {
      {{CKM_GOSTR3410, known.parameter}, base, {}, CKR_MECHANISM_INVALID},
      {known.type, base, {}, CKR_MECHANISM_PARAM_INVALID},
      {{known.type, Bytes(28)}, base, {}, CKR_MECHANISM_PARAM_INVALID},
      {Derivation(known.type, Bytes(63), Bytes(9)), base, {}, CKR_MECHANISM_PARAM_INVALID},
      {Derivation(known.type, Counting(64), kIv), base, {}, CKR_FUNCTION_FAILED},
      {known, signing.publicKey, {}, CKR_KEY_HANDLE_INVALID},
      {known, signing.privateKey, {}, CKR_KEY_FUNCTION_NOT_PERMITTED},
      {known, base, set("1.2.643.2.2.31.5"), CKR_ATTRIBUTE_VALUE_INVALID},
      {known, base, set("1.2.643.7.1.2.5.1.1"), CKR_ATTRIBUTE_VALUE_INVALID},
      {known, base, set("1.2.643.2.2.31.7"), CKR_FUNCTION_FAILED}};
  for (size_t row = 0; const auto& [mechanism, key, attributes, expected] : cases) {
    EXPECT_EQ(token.host.DeriveKey(mechanism, key, attributes).rv, expected) << row;
    // A derivation that fails halfway must still switch back, or the next call would speak to the
    // wrong applet.
    EXPECT_TRUE(token.card.MainAppletSelected());
    ++row;
  }
}

// ---- Wrapping ----

Bytes Wrapped(const Bytes& ukm, const Bytes& value) {
  return Join({peer::GostEcb(GostKeyValue(), value), peer::GostMac(GostKeyValue(), ukm, value)});
}

TEST(WrapKey, GivesTheKnownAnswer) {
  UserToken token;
  // The wrapping key needs no special attribute, but the one to be wrapped must be extractable.
  const auto& row = KnownAnswers()["key_wrap"][0];
  EXPECT_EQ(*token.host.WrapKey(
                {CKM_GOST28147_KEY_WRAP, HexField(row, "ukm")},
                MakeSecretKey(token.host, CKK_GOST28147, HexField(row, "kek")),
                MakeSecretKey(token.host, CKK_GOST28147, HexField(row, "key"), kExtractable)),
            HexField(row, "wrapped"));
}

TEST_P(OnEveryRoute, WrapsAndUnwrapsSecretKeys) {
  const ObjectHandle cargo = MakeSecretKey(host, CKK_GOST28147, kData, kExtractable);
  // An empty UKM is allowed. The rounds also differ in CKA_TOKEN: the first unwraps to a session
  // key, the second to one on the token.
  for (const Bytes& ukm : {kIv, Bytes()}) {
    const Mechanism mechanism(CKM_GOST28147_KEY_WRAP, ukm);
    const Bytes wrapped = Wrapped(ukm, kData);
    EXPECT_EQ(*host.WrapKey(mechanism, key, cargo), wrapped);
    const Template attributes =
        kSecretKeyClass.With({{CKA_TOKEN, ukm.empty()}, {CKA_KEY_TYPE, CKK_AES}});
    EXPECT_TRUE(HoldsValue(host, *host.UnwrapKey(mechanism, key, wrapped, attributes), kData));
  }
  const size_t objects = host.EnumerateObjects()->size();
  // The value was wrapped with an empty UKM and is unwrapped with kIv. The MAC cannot match, and
  // no object may remain.
  EXPECT_EQ(host.UnwrapKey(kWrapping, key, Wrapped({}, kData), kSecretKeyClass.With(kOnToken)).rv,
            CKR_SIGNATURE_INVALID);
  EXPECT_EQ(host.EnumerateObjects()->size(), objects);
}

TEST_P(OnEveryRoute, OnlyAnExtractableKeyOutsideAKeyFileIsWrapped) {
  // key was made without CKA_EXTRACTABLE, so it cannot be wrapped, not even by itself.
  EXPECT_EQ(host.WrapKey(kWrapping, key, key).rv, CKR_KEY_FUNCTION_NOT_PERMITTED);
  const auto wrapped = host.WrapKey(kWrapping, key, MakeKey(kExtractable));
  // True for the KeyFile route alone: a key imported to the token is refused although it is marked
  // extractable. On the other routes the value can be had.
  if (route.token && !route.derived) {
    EXPECT_EQ(wrapped.rv, CKR_KEY_FUNCTION_NOT_PERMITTED);
  } else {
    EXPECT_EQ(*wrapped, Wrapped(kIv, GostKeyValue()));
  }

  // The cargo is extractable, so on routes where it could be wrapped the refusal is due to the
  // idle key.
  const ObjectHandle idle = MakeKey({{CKA_WRAP, false}, {CKA_UNWRAP, false}});
  EXPECT_EQ(host.WrapKey(kWrapping, idle, MakeKey(kExtractable)).rv,
            CKR_KEY_FUNCTION_NOT_PERMITTED);
  EXPECT_EQ(host.UnwrapKey(kWrapping, idle, Wrapped(kIv, kData), kSecretKeyClass).rv,
            CKR_KEY_FUNCTION_NOT_PERMITTED);
}

// A private key travels as PKCS #8 in CFB mode with kIv as the vector. Unlike Wrapped() it adds no
// MAC.
Bytes WrappedPrivateKey(const peer::Key& key) {
  return peer::GostCfb(GostKeyValue(), kIv, key.Pkcs8());
}

TEST_P(OnEveryRoute, UnwrapsGostPrivateKeys) {
  // The template names no parameters, so the curve and the hash must come out of the unwrapped
  // structure, with the hash following the algorithm.
  const std::tuple<int, const char*, Bytes> kinds[] = {
      {NID_id_GostR3410_2001, "1.2.643.2.2.35.2", kGost94Oid},
      {NID_id_GostR3410_2012_256, "1.2.643.2.2.36.1", kStreebogOid}};
  for (const auto& [algorithm, curve, hashOid] : kinds) {
    const peer::Key other = peer::Key::Gost(algorithm, curve);
    // Asks for a session key that is extractable; the attributes below show that the token
    // overrides both.
    const ObjectHandle unwrapped = *host.UnwrapKey(
        kWrapping, key, WrappedPrivateKey(other),
        kPrivateKeyClass.With({{CKA_ID, curve}, {CKA_TOKEN, false}, {CKA_EXTRACTABLE, true}}));
    EXPECT_TRUE(other.Verifies(kData, *host.Sign(CKM_GOSTR3410, unwrapped, kData)));
    EXPECT_THAT(host.GetObjectAttributes(unwrapped)->attributes,
                testing::IsSupersetOf(Template{{CKA_TOKEN, true},
                                               {CKA_PRIVATE, true},
                                               {CKA_EXTRACTABLE, false},
                                               {CKA_GOSTR3410_PARAMS, peer::Oid(curve)},
                                               {CKA_GOSTR3411_PARAMS, hashOid}}));
  }
  const auto unwrap = [&](const Bytes& wrapped) {
    return host.UnwrapKey(kWrapping, key, wrapped, kPrivateKeyClass).rv;
  };
  // Arbitrary bytes decrypt to something that is no key structure. The next two are well-formed,
  // but their algorithm or curve is not accepted, and so the code is another.
  EXPECT_EQ(unwrap(Counting(37)), CKR_ENCRYPTED_DATA_INVALID);
  EXPECT_EQ(unwrap(WrappedPrivateKey(peer::Key::P256())), CKR_WRAPPED_KEY_INVALID);
  EXPECT_EQ(
      unwrap(WrappedPrivateKey(peer::Key::Gost(NID_id_GostR3410_2012_256, "1.2.643.7.1.2.1.1.1"))),
      CKR_WRAPPED_KEY_INVALID);
}

TEST_P(OnEveryRoute, ANewKeyCannotBecomeAnObjectOfAnotherClass) {
  const Bytes privateKey = WrappedPrivateKey(peer::Key::Gost(NID_id_GostR3410_2001, kCurveA));
  for (CK_OBJECT_CLASS objectClass : {CKO_DATA, CKO_PUBLIC_KEY}) {
    const Template attributes = kOnToken.With({{CKA_CLASS, objectClass}});
    // Both kinds of cargo are tried, since a secret key and a private key come in different forms.
    for (const Bytes& wrapped : {Wrapped(kIv, kData), privateKey}) {
      EXPECT_EQ(host.UnwrapKey(kWrapping, key, wrapped, attributes).rv, CKR_TEMPLATE_INCONSISTENT);
    }
    // On the other routes base is an empty handle, with nothing to derive from.
    if (!route.derived) continue;
    EXPECT_EQ(host.DeriveKey(KnownDerivation(), base, attributes).rv, CKR_TEMPLATE_INCONSISTENT);
  }
}

}  // namespace
}  // namespace tolven::test
