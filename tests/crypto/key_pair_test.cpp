// Signatures, and encryption with RSA.
#include <openssl/rsa.h>

#include "crypto/keys.h"

namespace tolven::test {
namespace {

const Bytes kMessage = Counting(300);
// Exactly the 32 bytes that CKM_GOSTR3410 takes; 31 and 33 are refused further down with
// CKR_DATA_LEN_RANGE.
const Bytes kDigest = Counting(32);

// Works on a copy, so the caller's bytes stay as they are. Flipping the lowest bit of the last
// byte keeps the length, {7} becoming {6}, so a refusal is due to the content. The bytes must not
// be empty, because back() needs an element.
Bytes Spoiled(Bytes bytes) {
  bytes.back() ^= 1;
  return bytes;
}

// ---- GOST R 34.10 ----

struct GostMechanism {
  CK_MECHANISM_TYPE type;
  const char* digestName;  // null: the data are the digest

  // Returns a reference to one of the two constants and not to a temporary, so a caller may hold
  // on to it.
  const Bytes& data() const { return digestName ? kMessage : kDigest; }
  // What the peer signs or judges. The peer is given a digest in both cases, so for a mechanism
  // that hashes by itself the message is hashed here too, apart from the token.
  Bytes digest() const { return digestName ? peer::Digest(digestName, kMessage) : kDigest; }
};

constexpr GostMechanism kGostMechanisms[] = {
    {CKM_GOSTR3410, nullptr},
    {CKM_GOSTR3410_WITH_GOSTR3411, "md_gost94"},
    {CKM_GOSTR3410_WITH_GOSTR3411_12_256, "md_gost12_256"}};

// The token signs data() and the peer checks the result over digest(), so an error in the token's
// own hashing shows up as a signature that does not verify.
void ExpectSigns(sim::Host& host, const ObjectHandle& key, const peer::Key& judge) {
  for (const GostMechanism& mechanism : kGostMechanisms) {
    EXPECT_TRUE(
        judge.Verifies(mechanism.digest(), *host.Sign(mechanism.type, key, mechanism.data())))
        << mechanism.type;
  }
}

void ExpectVerifies(sim::Host& host, const ObjectHandle& key, const peer::Key& signer) {
  for (const GostMechanism& mechanism : kGostMechanisms) {
    const Bytes& data = mechanism.data();
    const Bytes signature = signer.Sign(mechanism.digest());
    EXPECT_EQ(host.Verify(mechanism.type, key, data, signature), CKR_OK);
    EXPECT_EQ(host.Verify(mechanism.type, key, Spoiled(data), signature), CKR_SIGNATURE_INVALID);
    // Zeros of the right length get as far as the check of the signature and fail there; one byte
    // less is refused for its length, with a code of its own.
    EXPECT_EQ(host.Verify(mechanism.type, key, data, Bytes(64)), CKR_SIGNATURE_INVALID);
    EXPECT_EQ(host.Verify(mechanism.type, key, data, Bytes(63)), CKR_SIGNATURE_LEN_RANGE);
  }
}

TEST(GostSignature, TravelsBothWaysOnEveryCurve) {
  // Without this a missing or shortened table would let the loop pass on fewer curves, or on none.
  ASSERT_EQ(KnownAnswers()["gostr3410"].size(), 6u);
  for (const auto& row : KnownAnswers()["gostr3410"]) {
    const std::string curve = row["curve"];
    SCOPED_TRACE(curve);
    UserToken token;
    sim::Host& host = token.host;
    const peer::Key other = peer::Key::Gost(NID_id_GostR3410_2001, curve);

    const KeyPair generated = GenerateGostPair(host, curve);
    // The judge's point is read back from the token, so this also ties the stored public half to
    // the private one.
    ExpectSigns(host, generated.privateKey, PublicGostKey(host, generated.publicKey));
    const Template otherHalf = GostHalf(CKO_PUBLIC_KEY, curve, other.Point());
    // GostHalf names a key after its curve. This public key and the private key imported next
    // belong to different pairs, so this one gets another CKA_ID.
    ExpectVerifies(host, *host.CreateObject(otherHalf.With({{CKA_ID, "other"}})), other);
    // The private value comes from the table, so WithPoint puts the public point of the same row
    // in place of other's own.
    ExpectSigns(host,
                *host.CreateObject(GostHalf(CKO_PRIVATE_KEY, curve, HexField(row, "private"))),
                other.WithPoint(HexField(row, "public")));

    // Without CKA_TOKEN this is a session object. The log is emptied after its creation, so the
    // check at the end speaks for verification alone: hashing and checking send no command to the
    // card.
    const ObjectHandle inSession = *host.CreateObject(otherHalf.Without(CKA_TOKEN));
    token.reader.TakeLog();
    ExpectVerifies(host, inSession, other);
    EXPECT_TRUE(Sent(token, ""));
  }
}

TEST(GostSignature, TakesSevenExchanges) {
  UserToken token;
  const ObjectHandle key = GenerateGostPair(token.host).privateKey;
  token.reader.TakeLog();
  // The slot is called directly, with a zeroed state and a buffer of full size, so the log holds
  // the commands of this one call.
  OperationState state{};
  Bytes signature(64);
  uint32_t length = Length(signature);
  ASSERT_EQ(token.host.Call(&EntryTable::sign, kDigest.data(), Length(kDigest), signature.data(),
                            &length, &key, &state, CKM_GOSTR3410),
            CKR_OK);
  const auto log = token.reader.TakeLog();
  EXPECT_EQ(log.size(), 7u);
  // Four commands follow the prologue: a selection, the reading of a record, 0022 to choose key C1
  // and 002A to sign. The digest travels as 0x20 = 32 bytes in reversed order.
  EXPECT_TRUE(SentExactly(log, kPrologue + Select("5000") + "00B20104 FF; 0022C1B6 03 8301C1;" +
                                   "002A9E9A 20" + HexOf(softcard::Reversed(kDigest)) + ";"));
}

TEST(GostSignature, InitKeepsTheHashParameter) {
  UserToken token;
  const KeyPair pair = GenerateGostPair(token.host);
  constexpr CK_MECHANISM_TYPE kType = CKM_GOSTR3410_WITH_GOSTR3411;
  // Both slots must have the same type, or the braced list of pairs could not be deduced.
  for (const auto& [slot, key] : {std::pair(&EntryTable::signInit, pair.privateKey),
                                  std::pair(&EntryTable::verifyInit, pair.publicKey)}) {
    // The state holds the length of the OID and then the OID itself. With a null parameter it is
    // the GOST R 34.11-94 one, 2 + 7 = 9 bytes; the Streebog one below has 2 + 8 = 10, hence 0A.
    EXPECT_EQ(*StateAfter(token.host, slot, {kType, nullptr, 0}, key), "09" + HexOf(kGost94Oid));
    EXPECT_EQ(*StateAfter(token.host, slot, {kType, kStreebogOid.data(), 10}, key),
              "0A" + HexOf(kStreebogOid));
    // A pointer with length 0 is not the same as null: no default steps in and the state is all
    // zeros. StateAfter fills it with EE beforehand, so the empty text means that Init did clear
    // it.
    EXPECT_EQ(*StateAfter(token.host, slot, {kType, kStreebogOid.data(), 0}, key), "");
  }

  // Without one there is no digest, but the signature's length is looked at first.
  OperationState state{};
  // The message doubles as the signature, since its content is not reached; it has 300 bytes,
  // enough for both lengths.
  const auto verify = [&](uint32_t length) {
    return token.host.Call(&EntryTable::verify, kMessage.data(), 1u, kMessage.data(), length,
                           &pair.publicKey, &state, kType);
  };
  EXPECT_EQ(verify(64), CKR_FUNCTION_FAILED);
  EXPECT_EQ(verify(63), CKR_SIGNATURE_LEN_RANGE);
}

TEST(Signing, RefusesWhatDoesNotFit) {
  UserToken token;
  sim::Host& host = token.host;
  const KeyPair pair = GenerateGostPair(host);
  // GenerateGostPair derives the CKA_ID from the curve, so a curve of its own keeps each of these
  // pairs apart from the others.
  const auto keyWith = [&](const char* curve, const Template& attributes) {
    return GenerateGostPair(host, curve, kOnToken.With(attributes)).privateKey;
  };
  const ObjectHandle idle = keyWith("1.2.643.2.2.35.2", {{CKA_SIGN, false}});
  const ObjectHandle expired = keyWith("1.2.643.2.2.35.3", {{CKA_END_DATE, "20010101"}});
  const ObjectHandle destroyed = keyWith("1.2.643.2.2.36.0", {});
  ASSERT_EQ(host.DestroyObject(destroyed), CKR_OK);

  // Each row departs from a valid call in one respect, so the code it expects has a single cause.
  const std::tuple<Mechanism, ObjectHandle, size_t, CK_RV> cases[] = {
      {CKM_RSA_X_509, pair.privateKey, 32, CKR_MECHANISM_INVALID},
      {{CKM_GOSTR3410, kGost94Oid}, pair.privateKey, 32, CKR_MECHANISM_PARAM_INVALID},
      {CKM_ECDSA, pair.privateKey, 32, CKR_KEY_TYPE_INCONSISTENT},
      {CKM_GOSTR3410, pair.privateKey, 31, CKR_DATA_LEN_RANGE},
      {CKM_GOSTR3410, pair.privateKey, 33, CKR_DATA_LEN_RANGE},
      {CKM_GOSTR3410, pair.publicKey, 32, CKR_KEY_HANDLE_INVALID},
      {CKM_GOSTR3410, idle, 32, CKR_KEY_FUNCTION_NOT_PERMITTED},
      {CKM_GOSTR3410, expired, 32, CKR_FUNCTION_FAILED},
      {CKM_GOSTR3410, destroyed, 32, CKR_OBJECT_HANDLE_INVALID},
  };
  for (const auto& [mechanism, key, size, expected] : cases) {
    // The conversion to int makes a record number print as a number even where its type is a
    // character type.
    EXPECT_EQ(host.Sign(mechanism, key, Bytes(size)).rv, expected) << int{key.recordNumber};
  }
  EXPECT_EQ(host.Verify(CKM_GOSTR3410, pair.privateKey, kDigest, Bytes(64)),
            CKR_KEY_HANDLE_INVALID);
  // Comes last, because the rows above need the login; after it the same private key is refused
  // for want of one.
  ASSERT_EQ(host.Logout(), CKR_OK);
  EXPECT_EQ(host.Sign(CKM_GOSTR3410, pair.privateKey, kDigest).rv, CKR_USER_NOT_LOGGED_IN);
}

TEST(KeyNumberHandles, SignVerifyAndDerive) {
  constexpr uint8_t kReference = 0x93;
  UserToken token;
  sim::Host& host = token.host;
  // This has to be the row of kCurveA, since the key is planted and judged on that curve.
  const auto& row = KnownAnswers()["gostr3410"][1];
  const Bytes secret = softcard::Reversed(HexField(row, "private"));
  // The same secret goes to both applets under one reference, so signing and derivation work with
  // the same pair. It is reversed here, whereas CreateObject takes the table's order.
  token.card.PlantKeyPair(InApplicationDf({0xF024}), kReference, softcard::Curve::kGostA, secret);
  token.card.PlantSecondAppletKeyPair(kReference, softcard::Curve::kGostA, secret);
  const KeyNumberHandle publicKey = {{1, {0xFF, 0xFE}}, CKO_PUBLIC_KEY, kReference, 0x05};
  KeyNumberHandle privateKey = {{1, {0xFF, 0xFE}}, CKO_PRIVATE_KEY, kReference, 0x05};

  ExpectSigns(host, privateKey.object,
              peer::Key::Gost(NID_id_GostR3410_2001, kCurveA).WithPoint(HexField(row, "public")));
  EXPECT_EQ(host.Sign(CKM_ECDSA, privateKey.object, kDigest).rv, CKR_KEY_TYPE_INCONSISTENT);
  const Bytes signature = HexField(row, "signature");
  EXPECT_EQ(host.Verify(CKM_GOSTR3410, publicKey.object, HexField(row, "hash"), signature), CKR_OK);
  EXPECT_EQ(host.Verify(CKM_GOSTR3410, publicKey.object, kDigest, signature),
            CKR_SIGNATURE_INVALID);

  // Only base.object is passed on, yet the outcome depends on base.flags as well. The object must
  // therefore stay inside its KeyNumberHandle, and base is taken by reference; a copied
  // ObjectHandle would lose what follows it.
  const auto derive = [&](const KeyNumberHandle& base) {
    return host.DeriveKey(KnownDerivation(), base.object, kSecretKeyClass);
  };
  // Holds because the planted secret is also the base key of the known agreement, whose result
  // GostKeyValue() is.
  EXPECT_EQ(*host.Encrypt(CKM_GOST28147_ECB, *derive(privateKey), kDigest),
            peer::GostEcb(GostKeyValue(), kDigest));
  EXPECT_EQ(derive(publicKey).rv, CKR_KEY_HANDLE_INVALID);
  // The key on the card is unchanged, so it is the flags in the handle that decide about the
  // refusal.
  privateKey.flags = 0x0B;
  EXPECT_EQ(derive(privateKey).rv, CKR_KEY_FUNCTION_NOT_PERMITTED);
}

// ---- ECDSA ----

TEST(Ecdsa, TravelsBothWays) {
  UserToken token;
  sim::Host& host = token.host;
  const Template onCurve = kOnToken.With({{CKA_EC_PARAMS, kP256Oid}});
  const peer::Key other = peer::Key::P256();
  const KeyPair pair = *host.GenerateKeyPair(CKM_EC_KEY_PAIR_GEN, onCurve, kOnToken);
  EXPECT_TRUE(other.WithPoint(*host.GetAttribute(pair.publicKey, CKA_EC_POINT))
                  .Verifies(kDigest, *host.Sign(CKM_ECDSA, pair.privateKey, kDigest)));

  // CKA_EC_POINT is a DER OCTET STRING: tag 04, length 0x41 = 65, then 04 for an uncompressed
  // point and its 64 bytes.
  const ObjectHandle key =
      *host.CreateObject(onCurve.With({{CKA_CLASS, CKO_PUBLIC_KEY},
                                       {CKA_KEY_TYPE, CKK_EC},
                                       {CKA_ID, "other"},
                                       {CKA_EC_POINT, Join({Hex("044104"), other.Point()})}}));
  EXPECT_EQ(host.Verify(CKM_ECDSA, key, kDigest, other.Sign(kDigest)), CKR_OK);
  // A signature is two halves of at most 32 bytes: 63 cannot be halved, and 66 would give halves
  // of 33.
  EXPECT_EQ(host.Verify(CKM_ECDSA, key, kDigest, Bytes(63)), CKR_SIGNATURE_LEN_RANGE);
  EXPECT_EQ(host.Verify(CKM_ECDSA, key, kDigest, Bytes(66)), CKR_SIGNATURE_LEN_RANGE);

  // 62 bytes split into 31 and 31. Each half is filled up with a leading zero to 32, so the card
  // gets 0x40 = 64 bytes and it is the check itself that fails.
  EXPECT_EQ(host.Verify(CKM_ECDSA, key, kDigest, Hex(Times(31, "11") + Times(31, "22"))),
            CKR_SIGNATURE_INVALID);
  EXPECT_THAT(token.TakeCommands().back(),
              testing::EndsWith("9E4000" + Times(31, "11") + "00" + Times(31, "22")));
}

// ---- RSA ----

sim::Result<Bytes> Recover(sim::Host& host, const ObjectHandle& key, const Bytes& signature) {
  const CK_MECHANISM mechanism = {CKM_RSA_PKCS, nullptr, 0};
  OperationState state;
  // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
  EXPECT_EQ(host.Call(&EntryTable::verifyRecoverInit, &mechanism, &key, &state), CKR_OK);
  // By the PKCS #11 convention a first call asks for the length and a second fetches the data.
  // Both use the same state, so the first must leave it usable.
  return sim::TwoCalls([&](uint8_t* output, uint32_t* length) {
    return host.Call(&EntryTable::verifyRecover, signature.data(), Length(signature), output,
                     length, &key, &state, CKM_RSA_PKCS);
  });
}

TEST(Rsa, AgreesWithOpenSslAtBothSizes) {
  UserToken token;
  sim::Host& host = token.host;
  for (unsigned size : {128u, 256u}) {
    const peer::Key other = peer::Key::Rsa(8 * size);
    const auto [publicKey, privateKey] = ImportRsaPair(host, other, size);
    // The shortest and the longest data: padding takes 11 bytes (00, the type, eight of filling,
    // 00), which leaves 117 of 128 and 245 of 256.
    for (const Bytes& data : {Bytes{7}, Counting(size - 11)}) {
      const Bytes signature = other.Sign(data);
      // PKCS #1 v1.5 signatures have no random part, so the two sides must agree byte for byte.
      // Encryption fills with random bytes, so below each side decrypts what the other encrypted.
      EXPECT_EQ(*host.Sign(CKM_RSA_PKCS, privateKey, data), signature);
      EXPECT_EQ(host.Verify(CKM_RSA_PKCS, publicKey, data, signature), CKR_OK);
      EXPECT_EQ(host.Verify(CKM_RSA_PKCS, publicKey, Spoiled(data), signature),
                CKR_SIGNATURE_INVALID);
      EXPECT_EQ(*Recover(host, publicKey, signature), data);

      EXPECT_EQ(other.Decrypt(RSA_PKCS1_PADDING, *host.Encrypt(CKM_RSA_PKCS, publicKey, data)),
                data);
      EXPECT_EQ(*host.Decrypt(CKM_RSA_PKCS, privateKey, other.Encrypt(RSA_PKCS1_PADDING, data)),
                data);

      // Raw RSA puts zeros in front of short data: {7} becomes 127 zeros and 07. Decryption cannot
      // tell them from data and returns the whole block.
      const Bytes block = Join({Bytes(size - data.size()), data});
      const Bytes raw = other.Encrypt(RSA_NO_PADDING, block);
      EXPECT_EQ(*host.Encrypt(CKM_RSA_X_509, publicKey, data), raw);
      EXPECT_EQ(*host.Decrypt(CKM_RSA_X_509, privateKey, raw), block);
    }
    EXPECT_EQ(host.Sign(CKM_RSA_PKCS, privateKey, Bytes(size - 10)).rv, CKR_DATA_LEN_RANGE);
    EXPECT_EQ(host.Encrypt(CKM_RSA_PKCS, publicKey, Bytes(size - 10)).rv, CKR_DATA_LEN_RANGE);
    EXPECT_EQ(host.Encrypt(CKM_RSA_X_509, publicKey, Bytes(size + 1)).rv, CKR_DATA_LEN_RANGE);
    EXPECT_EQ(host.Decrypt(CKM_RSA_PKCS, privateKey, Bytes(size - 1)).rv, CKR_DATA_LEN_RANGE);
    EXPECT_EQ(host.Verify(CKM_RSA_PKCS, publicKey, {7}, Bytes(size - 1)), CKR_SIGNATURE_LEN_RANGE);
  }
}

// Feeds the token blocks whose padding the test chooses, by having the peer apply raw RSA to them.
// The members are initialized in the order of their declaration, and pair needs both host and
// other, so it stays last.
class RsaBlocks : public testing::Test {
 protected:
  // A block that begins as given and goes on with 55s.
  static Bytes Block(const std::string& start) {
    Bytes block = Hex(start);
    // 128 bytes is the size of the 1024-bit modulus. A longer start would be cut off here.
    block.resize(128, 0x55);
    return block;
  }

  UserToken token;
  sim::Host& host = token.host;
  const peer::Key other = peer::Key::Rsa(1024);
  const KeyPair pair = ImportRsaPair(host, other, 128);
};

// The public key outlives the private one, whose key file goes with it. An import that fails
// takes back the key file that it made, and one that it could not take back gets its modulus.
TEST_F(RsaBlocks, APrivateKeyImportedAgainAfterAFailureSigns) {
  ASSERT_EQ(host.DestroyObject(pair.privateKey), CKR_OK);
  const softcard::Path keyFile = InApplicationDf({0x6101});
  ASSERT_FALSE(token.card.Exists(keyFile));
  // The CKA_ID is the one that ImportRsaPair gave to the public key that is still on the token.
  const Template withoutModulus = kOnToken.With({{CKA_CLASS, CKO_PRIVATE_KEY},
                                                 {CKA_KEY_TYPE, CKK_RSA},
                                                 {CKA_ID, "128"},
                                                 {CKA_PRIVATE_EXPONENT, other.Number("d", 128)}});
  // The order matters: the second turn leaves the key file behind, and the import after the loop
  // has to cope with it.
  for (const bool deletionLost : {false, true}) {
    token.reader.before = [deletionLost](size_t, const sim::Exchange& exchange) {
      return deletionLost && HexOf(exchange.command).starts_with("00E4") ? 2u : 0u;
    };
    EXPECT_EQ(host.CreateObject(withoutModulus).rv, CKR_TEMPLATE_INCOMPLETE);
    EXPECT_EQ(token.card.Exists(keyFile), deletionLost);
  }
  // The hook must go before the import that is meant to succeed.
  token.reader.before = nullptr;

  const ObjectHandle key =
      *host.CreateObject(withoutModulus.With({{CKA_MODULUS, other.Number("n", 128)}}));
  // The new key takes over the record and the file of the destroyed one, so the old handle fits it
  // again.
  EXPECT_EQ(key, pair.privateKey);
  const Bytes signature = *host.Sign(CKM_RSA_PKCS, key, kDigest);
  // The raw public operation lays the signed block open: 2 bytes, 128 - 3 - 32 = 93 of FF, one
  // zero and the 32 of the digest make 128.
  EXPECT_EQ(other.Encrypt(RSA_NO_PADDING, signature),
            Hex("0001" + Times(128 - 3 - kDigest.size(), "FF") + "00" + HexOf(kDigest)));
}

TEST_F(RsaBlocks, DecryptionWantsEightBytesOfPaddingAndSomeData) {
  const auto decrypt = [&](const std::string& start) {
    return host.Decrypt(CKM_RSA_PKCS, pair.privateKey, other.Encrypt(RSA_NO_PADDING, Block(start)));
  };
  const std::string padding = Times(8, "AA");
  // The first zero after the padding is the separator and the second already belongs to the data:
  // 128 - 11 = 117 bytes, a zero and 116 of 55.
  EXPECT_EQ(*decrypt("0002" + padding + "00 00"), Hex("00" + Times(116, "55")));
  // In turn: seven bytes of padding, a zero right after the type, no zero at all, a zero in the
  // last place with no data after it, a wrong type and a wrong first byte.
  for (const std::string& start :
       {"0002" + Times(7, "AA") + "00", "000200" + padding + "00", "0002" + padding,
        "0002" + Times(125, "AA") + "00", "0001" + padding + "00", "0102" + padding + "00"}) {
    EXPECT_EQ(decrypt(start).rv, CKR_ENCRYPTED_DATA_INVALID) << start;
  }
}

TEST_F(RsaBlocks, RecoveryAcceptsAShortRunOfPadding) {
  const auto recover = [&](const std::string& start) {
    // The peer's raw private operation turns a chosen block into a signature that recovers to it.
    return Recover(host, pair.publicKey, other.Decrypt(RSA_NO_PADDING, Block(start)));
  };
  // A single FF is enough here, unlike the eight bytes that decryption wants; the other 128 - 4 =
  // 124 bytes are data.
  EXPECT_EQ(*recover("0001FF00"), Bytes(124, 0x55));
  // The type is spelled out because the list mixes literals and strings. The blocks have no FF, no
  // zero after the FF, the wrong type, and no data.
  for (const std::string& start : std::initializer_list<std::string>{
           "000100", "0001FF", "0002FF00", "0001" + Times(125, "FF") + "00"}) {
    EXPECT_EQ(recover(start).rv, CKR_SIGNATURE_INVALID) << start;
  }
}

TEST_F(RsaBlocks, SigningWithRecoveryIsPlainSigning) {
  const auto init = [&](CK_MECHANISM_TYPE type) {
    return StateAfter(host, &EntryTable::signRecoverInit, {type, nullptr, 0}, pair.privateKey).rv;
  };
  EXPECT_EQ(init(CKM_GOSTR3410), CKR_MECHANISM_INVALID);
  EXPECT_EQ(init(CKM_RSA_PKCS), CKR_OK);
  // A zeroed state will do: the sign slot takes the mechanism as an argument.
  OperationState state{};
  const auto signature = sim::TwoCalls([&](uint8_t* output, uint32_t* length) {
    return host.Call(&EntryTable::signRecover, kDigest.data(), Length(kDigest), output, length,
                     &pair.privateKey, &state, CKM_RSA_PKCS);
  });
  EXPECT_EQ(*signature, other.Sign(kDigest));
}

TEST_F(RsaBlocks, AnAnswerOfAnotherLengthIsAFailure) {
  for (size_t size : {127u, 129u}) {
    Falsify(token, "002A", [size](sim::Exchange& exchange) { exchange.response.resize(size); });
    EXPECT_EQ(host.Encrypt(CKM_RSA_X_509, pair.publicKey, {7}).rv, CKR_FUNCTION_FAILED);
    // The leading 00 keeps the block below the modulus, so the altered length is the only thing
    // wrong.
    EXPECT_EQ(host.Decrypt(CKM_RSA_X_509, pair.privateKey, Block("00")).rv, CKR_FUNCTION_FAILED);
  }
}

}  // namespace
}  // namespace tolven::test
