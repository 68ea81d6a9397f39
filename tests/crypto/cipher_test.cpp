// The symmetric ciphers and the MAC.
#include "crypto/keys.h"

namespace tolven::test {
namespace {

// Pointers to members of the entry table, so that one test body can drive both directions. This
// works because the decryption entries have the same signatures as the encryption ones.
struct CipherSlots {
  decltype(&EntryTable::encryptInit) init;
  decltype(&EntryTable::encrypt) whole;
  decltype(&EntryTable::encryptUpdate) update;
  decltype(&EntryTable::encryptFinal) final;
};

constexpr CipherSlots kEncryption = {&EntryTable::encryptInit, &EntryTable::encrypt,
                                     &EntryTable::encryptUpdate, &EntryTable::encryptFinal};
constexpr CipherSlots kDecryption = {&EntryTable::decryptInit, &EntryTable::decrypt,
                                     &EntryTable::decryptUpdate, &EntryTable::decryptFinal};

// As a frugal host runs it: every call follows a length query and writes over its input.
class Operation {
 public:
  // Host and slots are kept by reference and must outlive the operation. Of the mechanism only the
  // type is kept: its parameter has to be in the state once init returns, since later calls pass
  // just key, state and type.
  Operation(sim::Host& host, const CipherSlots& slots, const Mechanism& mechanism, ObjectHandle key)
      : host_(host), slots_(slots), type_(mechanism.type), key_(key) {
    const CK_MECHANISM record = mechanism.Record();
    EXPECT_EQ(host.Call(slots.init, &record, &key, &state), CKR_OK);
  }

  sim::Result<Bytes> Whole(const Bytes& data) { return InPlace(slots_.whole, data); }
  sim::Result<Bytes> Update(const Bytes& data) { return InPlace(slots_.update, data); }

  sim::Result<Bytes> Final() {
    return sim::TwoCalls([&](uint8_t* output, uint32_t* length) {
      return host_.Call(slots_.final, output, length, &key_, &state, type_);
    });
  }

  // The sizes repeat until the data end.
  Bytes InParts(softcard::ByteView data, const std::vector<size_t>& sizes) {
    Bytes output;
    for (size_t i = 0; !data.empty(); ++i) {
      // With sizes 1, 2, 5 and ten bytes of data the pieces are 1, 2, 5, 1 and 1: the list starts
      // again, and the last piece is cut to what is left. Empty data go straight to Final.
      const size_t size = std::min(sizes[i % sizes.size()], data.size());
      softcard::Append(output, *Update(softcard::ToBytes(data.first(size))));
      data = data.subspan(size);
    }
    return Join({output, *Final()});
  }

  // Carries the operation from one call to the next, and is public so that tests can compare its
  // bytes.
  OperationState state;

 private:
  sim::Result<Bytes> InPlace(decltype(CipherSlots::whole) slot, const Bytes& data) {
    return sim::TwoCalls([&](uint8_t* output, uint32_t* length) {
      // A fresh copy for each call, because the call may write over its input.
      Bytes buffer = data;
      // The output can be longer than the input, as when padding turns 16 bytes into 32, so the
      // shared buffer takes the larger size. The call is still told the true length of the data.
      buffer.resize(std::max<size_t>(data.size(), *length));
      const CK_RV rv = host_.Call(slot, buffer.data(), Length(data),
                                  output ? buffer.data() : nullptr, length, &key_, &state, type_);
      if (output != nullptr && rv == CKR_OK) std::copy_n(buffer.begin(), *length, output);
      return rv;
    });
  }

  sim::Host& host_;
  const CipherSlots& slots_;
  CK_MECHANISM_TYPE type_;
  ObjectHandle key_;
};

// In both directions, whole and in parts.
void ExpectCipher(sim::Host& host, const Mechanism& mechanism, ObjectHandle key, const Bytes& plain,
                  const Bytes& encrypted) {
  SCOPED_TRACE(std::to_string(plain.size()) + " bytes, mechanism " +
               std::to_string(mechanism.type));
  const auto expect = [&](const CipherSlots& slots, const Bytes& input, const Bytes& output) {
    // An operation is used up by its run, so each way of splitting starts a new one.
    EXPECT_EQ(*Operation(host, slots, mechanism, key).Whole(input), output);
    // The first list starts with 1, 2 and 5, which together fill a block of 8, and goes on with
    // sizes around blocks of 8 and 16. The others lie at and just above the 224 bytes of a chained
    // command, or well beyond it.
    for (const std::vector<size_t>& sizes :
         {std::vector<size_t>{1, 2, 5, 8, 16, 7, 223}, {224, 225}, {1027}}) {
      EXPECT_EQ(Operation(host, slots, mechanism, key).InParts(input, sizes), output) << sizes[0];
    }
  };
  expect(kEncryption, plain, encrypted);
  expect(kDecryption, encrypted, plain);
}

// ---- DES and AES ----

struct BlockCipher {
  CK_KEY_TYPE keyType;
  size_t keySize;
  size_t blockSize;
  std::string name;  // in OpenSSL
  CK_MECHANISM_TYPE ecb, cbc, cbcPad;
};

// Double and triple DES share their mechanisms, so the key type has to tell them apart. The rows
// for AES differ in key size alone.
const BlockCipher kBlockCiphers[] = {
    {CKK_DES, 8, 8, "des-ede3", CKM_DES_ECB, CKM_DES_CBC, CKM_DES_CBC_PAD},
    {CKK_DES2, 16, 8, "des-ede3", CKM_DES3_ECB, CKM_DES3_CBC, CKM_DES3_CBC_PAD},
    {CKK_DES3, 24, 8, "des-ede3", CKM_DES3_ECB, CKM_DES3_CBC, CKM_DES3_CBC_PAD},
    {CKK_AES, 16, 16, "aes-128", CKM_AES_ECB, CKM_AES_CBC, CKM_AES_CBC_PAD},
    {CKK_AES, 24, 16, "aes-192", CKM_AES_ECB, CKM_AES_CBC, CKM_AES_CBC_PAD},
    {CKK_AES, 32, 16, "aes-256", CKM_AES_ECB, CKM_AES_CBC, CKM_AES_CBC_PAD},
};

TEST(BlockCiphers, AgreeWithOpenSslForAnySplit) {
  UserToken token;
  for (const BlockCipher& cipher : kBlockCiphers) {
    const Bytes value = Counting(cipher.keySize);
    const Bytes iv(cipher.blockSize, 0xA7);
    // The 24-byte DES key is the one kept off the token, so the table covers session keys as well.
    const ObjectHandle key =
        MakeSecretKey(token.host, cipher.keyType, value, {{CKA_TOKEN, cipher.keyType != CKK_DES3}});
    // Three copies give OpenSSL enough key for each row. A 16-byte DES key K1 K2 becomes K1 K2 K1
    // in the first 24 bytes, and an 8-byte one becomes K K K, which equals single DES.
    const auto expect = [&](const Mechanism& mechanism, const char* mode, size_t size) {
      // The shorter DES keys are triple DES with repeated parts.
      const Bytes encrypted =
          peer::Encrypt((cipher.name + mode).c_str(), Join({value, value, value}), iv,
                        Counting(size), mechanism.type == cipher.cbcPad);
      ExpectCipher(token.host, mechanism, key, Counting(size), encrypted);
    };
    // Multiples of 16, since without padding the data must fill whole blocks for DES and AES
    // alike.
    for (size_t size : {16u, 224u, 240u, 1200u}) {
      expect(cipher.ecb, "-ecb", size);
      expect({cipher.cbc, iv}, "-cbc", size);
    }
    // Sizes 16 and 224 already fill their blocks, so padding adds a whole one. The others leave
    // the last block partly filled.
    for (size_t size : {1u, 16u, 223u, 224u, 225u, 1201u})
      expect({cipher.cbcPad, iv}, "-cbc", size);
  }
}

class BlockCipherKeys : public testing::Test {
 protected:
  // Members are built in this order: the host is a reference into the token, and the keys are made
  // through the host.
  UserToken token;
  sim::Host& host = token.host;
  const ObjectHandle des = MakeSecretKey(host, CKK_DES, Counting(8));
  const ObjectHandle des3 = MakeSecretKey(host, CKK_DES3, Counting(24), {});
  const ObjectHandle aes = MakeSecretKey(host, CKK_AES, Counting(16));
};

TEST_F(BlockCipherKeys, PaddingTravelsWithTheLastPiece) {
  Operation operation(host, kEncryption, {CKM_AES_CBC_PAD, Counting(16)}, aes);
  // Discards the traffic of making the keys, so that the log holds the encryption alone. The
  // length query must send nothing, or the pieces would show up twice.
  token.reader.TakeLog();
  // 448 bytes are two pieces of 224 (E0), and the padding is a further block of 16. It joins the
  // last piece, making 240 (F0), instead of costing a third command.
  ASSERT_EQ(operation.Whole(Bytes(448, 0x77)).rv, CKR_OK);
  EXPECT_TRUE(Sent(token, kPrologue + Select("5003") + "00B20204 FF;" +
                              "0022C1B8 1D 8301B2 A906 8C0102 910102 8710" + HexOf(Counting(16)) +
                              "; 102A8480 E0" + Times(224, "77") + "; 002A8480 F0" +
                              Times(224, "77") + Times(16, "10") + ";"));
}

TEST_F(BlockCipherKeys, TheStateHoldsTheChainingValueAndThePendingBytes) {
  Operation encryption(host, kEncryption, {CKM_DES_CBC, kIv}, des);
  // The state has 16 bytes for the chaining value, where the 8 of DES are followed by zeros, then
  // the number of pending bytes, then those bytes. Here that is 05 and 00 to 04.
  EXPECT_EQ(*encryption.Update(Counting(5)), Bytes());
  EXPECT_EQ(HexOf(encryption.state.bytes),
            HexOf(kIv) + Times(8, "00") + "050001020304" + Times(18, "00"));
  // The refusal leaves the five pending bytes in place. Eleven more make 16, so the next update
  // gives two blocks, and the second of them becomes the chaining value.
  EXPECT_EQ(encryption.Final().rv, CKR_DATA_LEN_RANGE);
  const std::string blocks = HexOf(*encryption.Update(Counting(11)));
  EXPECT_EQ(HexOf(encryption.state.bytes), blocks.substr(16) + Times(32, "00"));

  Operation decryption(host, kDecryption, {CKM_DES_CBC, kIv}, des);
  // Ending a decryption that was given no data is an error.
  EXPECT_EQ(decryption.Final().rv, CKR_FUNCTION_FAILED);
  // Decryption holds back the last whole block: of 16 bytes in, 8 come out and 8 stay pending,
  // with the first encrypted block as chaining value. Five more bytes release the held block and
  // leave a remainder that Final refuses.
  EXPECT_EQ(decryption.Update(Hex(blocks))->size(), 8u);
  EXPECT_EQ(HexOf(decryption.state.bytes),
            blocks.substr(0, 16) + Times(8, "00") + "08" + blocks.substr(16) + Times(15, "00"));
  EXPECT_EQ(decryption.Update(Counting(5))->size(), 8u);
  EXPECT_EQ(decryption.Final().rv, CKR_ENCRYPTED_DATA_LEN_RANGE);
}

TEST_F(BlockCipherKeys, AShortBufferLearnsTheLengthAndChangesNothing) {
  const Bytes encrypted = *host.Encrypt(CKM_AES_CBC_PAD, aes, Counting(20));
  // Twenty bytes were padded to 32. The whole call knows the exact length, 20, while the update
  // answers 16 because it holds the last block back. A buffer of 15 is too small for both.
  for (const auto& [slot, needed] :
       {std::pair(kDecryption.whole, 20u), std::pair(kDecryption.update, 16u)}) {
    OperationState state{};
    Bytes output(15);
    uint32_t length = Length(output);
    EXPECT_EQ(host.Call(slot, encrypted.data(), Length(encrypted), output.data(), &length, &aes,
                        &state, CKM_AES_CBC_PAD),
              CKR_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, needed);
    // Nothing may be consumed by the failed call, so that the caller can repeat it with a larger
    // buffer.
    EXPECT_THAT(state.bytes, testing::Each(0));
  }
}

TEST_F(BlockCipherKeys, OnlyTheHostChecksMoreThanTheLastPaddingByte) {
  // Encrypts the block without padding and decrypts it with the padding mechanism, so a test can
  // choose the very bytes that are taken for padding.
  const auto unpad = [&](ObjectHandle key, const char* block) {
    const bool single = key == des;
    return host.Decrypt(single ? CKM_DES_CBC_PAD : CKM_DES3_CBC_PAD, key,
                        *host.Encrypt(single ? CKM_DES_CBC : CKM_DES3_CBC, key, Hex(block)));
  };
  // The last byte, 03, takes off three bytes although the two before it are not 03. A 00 takes off
  // nothing, and 09 is refused because it exceeds the block of 8.
  EXPECT_EQ(*unpad(des, "1122334455667703"), Hex("1122334455"));
  EXPECT_EQ(*unpad(des, "1122334455667700"), Hex("1122334455667700"));
  EXPECT_EQ(unpad(des, "1122334455667709").rv, CKR_ENCRYPTED_DATA_INVALID);
  // For this key the same blocks are refused, even the one made of 09 throughout, whose bytes
  // agree but whose count is larger than the block.
  for (const char* block : {"1122334455667703", "1122334455667700", "0909090909090909"}) {
    EXPECT_EQ(unpad(des3, block).rv, CKR_FUNCTION_FAILED) << block;
  }
}

TEST_F(BlockCipherKeys, RefuseWhatDoesNotFit) {
  const Template forbidding = {{CKA_ENCRYPT, false}, {CKA_DECRYPT, false}};
  const ObjectHandle idle = MakeSecretKey(host, CKK_DES, Counting(8), forbidding);
  const ObjectHandle idleInSession = MakeSecretKey(host, CKK_DES3, Counting(24), forbidding);
  const ObjectHandle destroyed = MakeSecretKey(host, CKK_DES, Counting(8));
  ASSERT_EQ(host.DestroyObject(destroyed), CKR_OK);
  // Each row must fail alike in both directions. The order of checks shows too: AES with the idle
  // DES key reports the missing permission, not the wrong key type. The 24 bytes of the last row
  // are one and a half AES blocks.
  const std::tuple<Mechanism, ObjectHandle, size_t, CK_RV> cases[] = {
      {CKM_ECDSA, des, 8, CKR_MECHANISM_INVALID},
      {{CKM_AES_CBC, kIv}, aes, 16, CKR_MECHANISM_PARAM_INVALID},
      {{CKM_DES_ECB, kIv}, des, 8, CKR_MECHANISM_PARAM_INVALID},
      {CKM_DES3_ECB, des, 8, CKR_KEY_TYPE_INCONSISTENT},
      {CKM_GOST28147, des3, 8, CKR_KEY_TYPE_INCONSISTENT},
      {CKM_AES_ECB, idle, 16, CKR_KEY_FUNCTION_NOT_PERMITTED},
      {CKM_DES3_ECB, idleInSession, 8, CKR_KEY_FUNCTION_NOT_PERMITTED},
      {CKM_DES_ECB, destroyed, 8, CKR_OBJECT_HANDLE_INVALID},
      {CKM_DES_ECB, {1, {0x50, 0x07}}, 8, CKR_KEY_HANDLE_INVALID},
      {CKM_DES3_ECB, {0, {0xFF, 0xFF}}, 8, CKR_FUNCTION_FAILED},
      {CKM_AES_CBC, aes, 24, CKR_DATA_LEN_RANGE},
  };
  for (const auto& [mechanism, key, size, expected] : cases) {
    EXPECT_EQ(host.Encrypt(mechanism, key, Bytes(size)).rv, expected) << mechanism.type;
    EXPECT_EQ(host.Decrypt(mechanism, key, Bytes(size)).rv, expected) << mechanism.type;
  }
}

TEST(HostKeys, MustHaveExactlyTheirLength) {
  UserToken token(CardModel{0});
  sim::Host& host = token.host;
  const ObjectHandle inFile =
      MakeSecretKey(host, CKK_GOST28147, Counting(32), {{CKA_VENDOR_SECOND_APPLET_KEY, true}});
  // Done after the key was made, so that its handle stays valid while the file now holds one byte
  // too few.
  token.card.PlantFile(InApplicationDf({0x6301}), Counting(31));
  const ObjectHandle sound =
      MakeSecretKey(host, CKK_GOST28147, Counting(32), {{CKA_EXTRACTABLE, true}});

  // Lengths of 31 and 33 lie on either side of the required 32, so neither a short key may be
  // filled up nor a long one cut.
  for (ObjectHandle key : {inFile, MakeSecretKey(host, CKK_GOST28147, Counting(31), {}),
                           MakeSecretKey(host, CKK_GOST28147, Counting(33), {})}) {
    EXPECT_EQ(host.Encrypt(CKM_GOST28147, key, Bytes(8)).rv, CKR_FUNCTION_FAILED);
    EXPECT_EQ(host.Sign(CKM_GOST28147_MAC, key, Bytes(8)).rv, CKR_FUNCTION_FAILED);
    EXPECT_EQ(host.WrapKey(CKM_GOST28147_KEY_WRAP, key, sound).rv, CKR_FUNCTION_FAILED);
    // Wrapping the key in the file is refused for lack of permission before its length matters.
    EXPECT_EQ(host.WrapKey(CKM_GOST28147_KEY_WRAP, sound, key).rv,
              key == inFile ? CKR_KEY_FUNCTION_NOT_PERMITTED : CKR_FUNCTION_FAILED);
  }
  // 16 bytes would do for double DES, but a key of type CKK_DES3 must have 24.
  for (size_t size : {16u, 25u}) {
    const ObjectHandle key = MakeSecretKey(host, CKK_DES3, Counting(size), {});
    EXPECT_EQ(host.Encrypt(CKM_DES3_ECB, key, Bytes(8)).rv, CKR_FUNCTION_FAILED);
  }
}

// ---- GOST 28147-89 ----

TEST(Gost28147, GivesTheKnownAnswersWithEverySetOfSboxes) {
  UserToken token;
  sim::Host& host = token.host;
  for (const auto& row : KnownAnswers()["gost28147"]) {
    // The same answers must come from a key on the token and from one in the session, each made
    // with the parameter set named in the row.
    for (bool onCard : {true, false}) {
      const ObjectHandle key =
          MakeSecretKey(host, CKK_GOST28147, HexField(row, "key"),
                        {{CKA_TOKEN, onCard}, {CKA_GOST28147_PARAMS, peer::Oid(row["oid"])}});
      const Mechanism cfb(CKM_GOST28147, HexField(row, "iv"));
      ExpectCipher(host, CKM_GOST28147_ECB, key, HexField(row["ecb"], "in"),
                   HexField(row["ecb"], "out"));
      // The long output is compared by its hash. 2501 bytes are 312 blocks of 8 and 5 more, so the
      // feedback mode also has to end within a block.
      EXPECT_EQ(peer::Digest("sha256", *host.Encrypt(cfb, key, Counting(2501))),
                HexField(row["cfb_long"], "out_sha256"));
      for (const auto& mac : row["mac"]) {
        EXPECT_EQ(*host.Sign({CKM_GOST28147_MAC, HexField(mac, "iv")}, key, HexField(mac, "in")),
                  HexField(mac, "out"));
      }
    }
  }
}

// The plaintexts end in bytes that would pass for good padding, and in ones that would be refused.
TEST_P(OnEveryRoute, CiphersAgreeWithTheEngineForAnySplit) {
  for (size_t size : {2u, 8u, 224u, 226u, 448u, 1200u, 2051u}) {
    const Bytes plain = Counting(size);
    ExpectCipher(host, {CKM_GOST28147, kIv}, key, plain, peer::GostCfb(GostKeyValue(), kIv, plain));
    // ECB takes whole blocks only, so sizes 2, 226 and 2051 are tried in feedback mode alone.
    if (size % 8 != 0) continue;
    ExpectCipher(host, CKM_GOST28147_ECB, key, plain, peer::GostEcb(GostKeyValue(), plain));
  }
}

TEST_P(OnEveryRoute, MacsAgreeWithTheEngine) {
  const Mechanism mechanism(CKM_GOST28147_MAC, kIv);
  for (size_t size : {1u, 8u, 9u, 224u, 225u, 1001u}) {
    const Bytes data = Counting(size);
    Bytes mac = peer::GostMac(GostKeyValue(), kIv, data);
    EXPECT_EQ(*host.Sign(mechanism, key, data), mac) << size;
    EXPECT_EQ(host.Verify(mechanism, key, data, mac), CKR_OK) << size;
    // One flipped bit must be enough for refusal. It falls in byte 0 for sizes 8 and 224, and in
    // byte 1 for the others.
    mac.at(size % 4) ^= 1;
    EXPECT_EQ(host.Verify(mechanism, key, data, mac), CKR_SIGNATURE_INVALID) << size;
  }
  // A MAC of the wrong length counts as a bad argument, not as a wrong signature.
  EXPECT_EQ(host.Verify(mechanism, key, Bytes(8), Bytes(5)), CKR_ARGUMENTS_BAD);
}

TEST_P(OnEveryRoute, DataGoWhereTheKeyIsInChainedPieces) {
  const char* const pieces[] = {
      "102A8480E0 002A848001 102A8084E0 002A808401 102A8E80E0 002A8E8008 102A00A2E3 002A00A210",
      "902A0000E0 802A000001 902A0100E0 802A010001 902A0200E0 802A020008 902A0300E0 802A03000C",
      ""};
  // 225 bytes make a chained piece of 224 (E0) and a last one of 1. For the MAC that last byte is
  // filled up to a block of 8, and verifying on the second applet appends the 4-byte MAC, which
  // gives 0C. The host's own work sends nothing.
  const Bytes data = Counting(225);
  host.Decrypt(CKM_GOST28147, key, *host.Encrypt(CKM_GOST28147, key, data));
  host.Verify(CKM_GOST28147_MAC, key, data, *host.Sign(CKM_GOST28147_MAC, key, data));
  EXPECT_EQ(Headers(token, 0x2A), pieces[route.place]);
}

TEST_P(OnEveryRoute, AnswersMustAddUpToTheLength) {
  // There is no card answer to falsify when the host does the work.
  if (route.place == Route::kHost) return;
  const Bytes wrapped = Bytes(36);
  // The last piece of 256 bytes carries 32, after 224 in the first. Answers of 24, 40 and 256 are
  // wrong by whole blocks, so a check for complete blocks would not catch them.
  for (size_t size : {24u, 40u, 256u}) {
    Falsify(token, route.place == Route::kMainApplet ? "002A80" : "802A01",
            [size](sim::Exchange& exchange) { exchange.response.resize(size); });
    EXPECT_EQ(host.Decrypt(CKM_GOST28147, key, Bytes(256)).rv, CKR_FUNCTION_FAILED) << size;
    EXPECT_EQ(host.UnwrapKey(CKM_GOST28147_KEY_WRAP, key, wrapped, kSecretKeyClass).rv,
              CKR_FUNCTION_FAILED);
  }
}

TEST_P(OnEveryRoute, WorkGoesOnAfterTheCardHasForgottenThePin) {
  const Bytes data = Counting(16);
  token.card.Reset();
  EXPECT_EQ(*host.Encrypt(CKM_GOST28147_ECB, key, data), peer::GostEcb(GostKeyValue(), data));
  // Needed a second time: where the card holds the key, the encryption has already had the PIN
  // verified again, and signing must manage that by itself.
  token.card.Reset();
  EXPECT_EQ(*host.Sign(CKM_GOST28147_MAC, key, data), peer::GostMac(GostKeyValue(), {}, data));
}

TEST(Gost28147, TheCardsMacNeedsTheKeysParameterSet) {
  UserToken token;
  const ObjectHandle key = MakeSecretKey(token.host, CKK_GOST28147, Counting(32));
  // Replaces the records after the key was made. The 15 bytes given and 240 zeros make 255, the FF
  // that a read of this file asks for.
  token.card.PlantRecords(InApplicationDf({0x5003}),
                          {Hex("00000001 01 01  00000100 04 00000032" + Times(240, "00"))});
  EXPECT_EQ(token.host.Sign(CKM_GOST28147_MAC, key, Bytes(8)).rv, CKR_FUNCTION_FAILED);
}

}  // namespace
}  // namespace tolven::test
