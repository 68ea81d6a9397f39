#include <gcrypt.h>
#include <gtest/gtest.h>

#include <map>
#include <numeric>

#include "softcard/card.h"
#include "terminal.h"

namespace softcard::test {
namespace {

using tolven::test::KnownAnswers;

const std::map<std::string, std::string> kParameterBytes = {
    {"1.2.643.2.2.31.1", "11"}, {"1.2.643.2.2.31.2", "12"},    {"1.2.643.2.2.31.3", "13"},
    {"1.2.643.2.2.31.4", "14"}, {"1.2.643.7.1.2.5.1.1", "00"}, {"1.2.643.2.2.35.0", "01"},
    {"1.2.643.2.2.35.1", "02"}, {"1.2.643.2.2.35.2", "03"},    {"1.2.643.2.2.35.3", "04"},
    {"1.2.643.2.2.36.0", "02"}, {"1.2.643.2.2.36.1", "04"},
};

const std::string kZeroIv = "0000000000000000";

std::string Field(const nlohmann::json& object, const char* name) {
  return ToHex(Hex(object.at(name).get<std::string>()));
}

std::string ParameterByte(const nlohmann::json& oid) {
  return kParameterBytes.at(oid.get<std::string>());
}

// Turns each 32-byte number around.
std::string Turned(const std::string& hex) {
  std::string turned;
  for (size_t i = 0; i < hex.size(); i += 64) turned += ToHex(Reversed(Hex(hex.substr(i, 64))));
  return turned;
}

std::string PaddedToBlocks(std::string hex) {
  hex.resize((hex.size() + 15) / 16 * 16, '0');
  return hex;
}

// A card with the user verified and an empty key pair of reference C1.
Terminal WithKeyPair(const std::string& type, const std::string& parameter) {
  Terminal terminal;
  terminal.Personalise().Play({
      {kUserLogin},
      {CreateCommand("820111 83026101 8609FFFF121212FFFF00FF 8A0105 A509 8501" + type +
                     "8701C1 8E01" + parameter)},
  });
  return terminal;
}

// The same with a secret key of reference B1.
Terminal WithSecretKey(const std::string& type, const std::string& parameter,
                       const std::string& key) {
  Terminal terminal;
  terminal.Personalise().Play({
      {kUserLogin},
      {CreateCommand("820111 83026301 8608FFFF12121212FFFF 8A0105 A509 8501" + type +
                     "8701B1 8E01" + parameter)},
      {"002401B1" + Sized(key)},
  });
  return terminal;
}

// A card with the user verified on the second applet, and the key of a VKO answer as number C1.
Terminal WithAgreementKey(const nlohmann::json& answer, int capability) {
  Terminal terminal(capability);
  terminal.Personalise().Play({
      {kSelectSecondApplet},
      {"80200083" + kUserPin},
      {"8054C100" + Sized(Turned(Field(answer, "private")))},
  });
  return terminal;
}

std::string Agree(const std::string& p2, const nlohmann::json& answer) {
  return "8048C1" + p2 + Sized(Field(answer, "peer_public") + Field(answer, "ukm"));
}

std::string SetCipher(const std::string& mode, const std::string& iv) {
  return "0022C1B8" + Sized("8301B1 A906 8C01" + mode + "910102 87" + Sized(iv));
}

std::string SetMac(const std::string& iv) {
  return "0022C1B4 18 8301B1 A909 8F0101 900104 910102 8708" + iv;
}

std::string VerifySignature(const std::string& digest, const std::string& signature) {
  return "002A00A8 64 9A20" + digest + "9E40" + signature;
}

void CheckSignatures(Terminal terminal, const std::string& privateKey, const std::string& publicKey,
                     const std::string& digest, const std::string& signature) {
  terminal.Play({
      {"002402C1" + Sized(privateKey)},
      {"00468100 00", "6985"},
      {"002403C1" + Sized(publicKey)},
      {"00468100 00", publicKey + "9000"},
      {"0022C1B6 03 8301C1"},
  });
  const std::string sign = "002A9E9A" + Sized(digest);
  terminal.Play({
      {VerifySignature(digest, terminal.Fetch(sign))},
      {VerifySignature(Turned(digest), signature), "6900"},
      {"0020FF83"},
      {VerifySignature(digest, signature)},
      {sign, "6982"},
      {"004684C1", "6982"},
      {kUserLogin},
      {"004684C1"},
      {VerifySignature(digest, signature), "6900"},
  });
  terminal.Play({{VerifySignature(digest, terminal.Fetch(sign))}});
}

TEST(SoftCardKeys, SignsAndVerifiesOnEveryGostCurve) {
  for (const auto& answer : KnownAnswers().at("gostr3410")) {
    SCOPED_TRACE(answer.dump());
    const std::string signature = Field(answer, "signature");
    CheckSignatures(WithKeyPair("21", ParameterByte(answer.at("curve"))),
                    Turned(Field(answer, "private")), Turned(Field(answer, "public")),
                    Turned(Field(answer, "hash")), signature.substr(64) + signature.substr(0, 64));
  }
}

// RFC 6979, A.2.5: SHA-256 of "sample".
TEST(SoftCardKeys, SignsAndVerifiesOnP256) {
  CheckSignatures(WithKeyPair("24", "01"),
                  "C9AFA9D845BA75166B5C215767B1D6934E50C3DB36E89B127B8A622B120F6721",
                  "60FED4BA255A9D31C961EB74C6356D68C049B8923B61FA6CE669622E60F29FB6"
                  "7903FE1008B8BC99A41AE9E95628BC64F2F1B20C2D7E9F5177A3C294D4462299",
                  "AF2BDBE1AA9B6EC1E2ADE1D694F41FC71A831D0268E9891562113D8A62ADD1BF",
                  "EFD48B2AACB6A8FD1140DD9CD45E81D69D2C877B56AAF991C34D0EA84EAF3716"
                  "F7CB1C942D657C41D436C7A1B6E29F65F3E900DBB9AFF4064DC4AB2F843ACDA8");
}

TEST(SoftCardKeys, GeneratedRsaKeysUndoTheirOwnOperation) {
  const struct {
    std::string type, exponentCode;
    size_t size;
  } cases[] = {{"22", "01", 128}, {"22", "02", 128}, {"22", "03", 128}, {"23", "03", 256}};
  for (const auto& [type, exponentCode, size] : cases) {
    Terminal terminal = WithKeyPair(type, exponentCode);
    terminal.Play({{"004684C1"}, {"0022C1B8 03 8301C1"}});
    const std::string block = "0001" + ToHex(Bytes(size - 2, 0x5A));
    const std::string signature = terminal.Fetch("002A8084" + Sized(block));
    EXPECT_NE(signature, block);
    terminal.Play({
        {"002A8480" + Sized(signature), block + "9000"},
        {"002A8480" + Sized(terminal.Fetch("00468100 00")), "6A80"},
    });
  }
}

// The textbook key n = 61 * 53, e = 17, under which 65 encrypts to 2790.
TEST(SoftCardKeys, LoadsAnRsaKeyInFiveChainedParts) {
  const auto number = [](size_t value, size_t size) { return ToHex(ToBigEndian(value, size)); };
  const std::string decrypt = "002A8084" + Sized(number(2790, 256));
  WithKeyPair("23", "02")
      .Play({
          {"102402C1" + Sized(number(1, 128))},
          {"00A40900 02 6101"},  // abandons that chain
          {"102402C1" + Sized(number(61, 128))},
          {"102402C1" + Sized(number(53, 128))},
          {"102402C1" + Sized(number(53, 128))},
          {"102402C1" + Sized(number(49, 128))},
          {"002402C1" + Sized(number(38, 128))},
          {"0022C1B8 03 8301C1"},
          {decrypt, "6985"},
          {"002403C1" + Sized(number(3233, 256))},
          {decrypt, number(65, 256) + "9000"},
          {"002A8480" + Sized(number(65, 256)), number(2790, 256) + "9000"},
      });
}

// Both directions, whole and as a chain that is cut after the first block.
void CheckCipher(Terminal& terminal, const std::string& mode, const std::string& iv,
                 const std::string& plain, const std::string& cipher) {
  const size_t cut = iv.size();
  terminal.Play({
      {SetCipher(mode, iv)},
      {"002A8480" + Sized(plain), cipher + "9000"},
      {"102A8480" + Sized(plain.substr(0, cut)), cipher.substr(0, cut) + "9000"},
      {"002A8480" + Sized(plain.substr(cut)), cipher.substr(cut) + "9000"},
      {"102A8084" + Sized(cipher.substr(0, cut)), plain.substr(0, cut) + "9000"},
      {"002A8084" + Sized(cipher.substr(cut)), plain.substr(cut) + "9000"},
  });
}

TEST(SoftCardKeys, ReproducesGostCiphersAndMacs) {
  for (const auto& answer : KnownAnswers().at("gost28147")) {
    SCOPED_TRACE(answer.at("set").dump());
    Terminal terminal = WithSecretKey("01", ParameterByte(answer.at("oid")), Field(answer, "key"));
    for (const auto& [name, mode] : {std::pair{"ecb", "01"}, {"cfb", "08"}}) {
      CheckCipher(terminal, mode, Field(answer, "iv"), Field(answer.at(name), "in"),
                  Field(answer.at(name), "out"));
    }
    for (const auto& mac : answer.at("mac")) {
      const std::string message = PaddedToBlocks(Field(mac, "in"));
      terminal.Play({
          {SetMac(Field(mac, "iv"))},
          {"002A8E80" + Sized(message), Field(mac, "out") + "9000"},
          {"102A00A2" + Sized("80" + Sized(message.substr(0, 8)))},
          {"002A00A2" + Sized("80" + Sized(message.substr(8)) + "8E04" + Field(mac, "out"))},
          {"002A00A2" + Sized("80" + Sized(message) + "8E04 00000000"), "6900"},
      });
    }
  }
}

// The input is long enough for key meshing to show.
TEST(SoftCardKeys, ReproducesLongCfbChains) {
  for (const auto& answer : KnownAnswers().at("gost28147")) {
    Terminal terminal = WithSecretKey("01", ParameterByte(answer.at("oid")), Field(answer, "key"));
    terminal.Play({{SetCipher("08", Field(answer, "iv"))}});
    Bytes input(answer.at("cfb_long").at("length").get<size_t>());
    std::iota(input.begin(), input.end(), uint8_t{0});

    Bytes output;
    ByteView rest = input;
    for (; rest.size() > 224; rest = rest.subspan(224)) {
      Append(output, Hex(terminal.Fetch("102A8480" + Sized(ToHex(rest.first(224))))));
    }
    Append(output, Hex(terminal.Fetch("002A8480" + Sized(ToHex(rest)))));

    Bytes digest(32);
    gcry_md_hash_buffer(GCRY_MD_SHA256, digest.data(), output.data(), output.size());
    EXPECT_EQ(ToHex(digest), Field(answer.at("cfb_long"), "out_sha256")) << answer.at("set");
  }
}

// From NIST SP 800-38A and FIPS 81. Two equal halves make triple DES plain DES.
TEST(SoftCardKeys, ReproducesDesAndAesInCbc) {
  const std::string desPlain = "4E6F77206973207468652074696D6520";
  const std::string desCipher = "E5C7CDDE872BF27C43E934008C389C0F";
  const std::string aesIv = "000102030405060708090A0B0C0D0E0F";
  const std::string aesPlain = "6BC1BEE22E409F96E93D7E117393172AAE2D8A571E03AC9C9EB76FAC45AF8E51";
  const struct {
    std::string type, key, iv, plain, cipher;
  } cases[] = {
      {"02", "0123456789ABCDEF", "1234567890ABCDEF", desPlain, desCipher},
      {"03", "0123456789ABCDEF0123456789ABCDEF", "1234567890ABCDEF", desPlain, desCipher},
      {"04", "2B7E151628AED2A6ABF7158809CF4F3C", aesIv, aesPlain,
       "7649ABAC8119B246CEE98E9B12E9197D5086CB9B507219EE95DB113A917678B2"},
      {"05", "8E73B0F7DA0E6452C810F32B809079E562F8EAD2522C6B7B", aesIv, aesPlain,
       "4F021DB243BC633D7178183A9FA071E8B4D9ADA9AD7DEDF4E5E738763F69145A"},
      {"06", "603DEB1015CA71BE2B73AEF0857D77811F352C073B6108D72D9810A30914DFF4", aesIv, aesPlain,
       "F58C4C04D6E5F1BA779EABFB5F7BFBD69CFC4E967EDB808D679F777BC6702C7D"},
  };
  for (const auto& [type, key, iv, plain, cipher] : cases) {
    Terminal terminal = WithSecretKey(type, "00", key);
    CheckCipher(terminal, "02", iv, plain, cipher);
    terminal.Play({{"002A8480 03 010203", "6700"},
                   {SetCipher("08", iv), "6A80"},
                   {"002A8480" + Sized(plain), "6985"}});
  }
}

TEST(SoftCardKeys, UsesAWeakDesKeyButNotUnknownSboxes) {
  const std::string encrypt = "002A8480" + Sized(kZeroIv);
  WithSecretKey("02", "00", "0101010101010101")
      .Play({{SetCipher("01", kZeroIv)}, {encrypt, "8CA64DE9C1B123A7 9000"}});
  WithSecretKey("01", "02", ToHex(Bytes(32, 1)))
      .Play({{SetCipher("01", kZeroIv)}, {encrypt, "6A81"}});
}

TEST(SoftCardSecondApplet, ReproducesKeyAgreements) {
  for (const auto& answer : KnownAnswers().at("vko")) {
    const std::string p2 = answer.at("kind") == "2001" ? "00" : "01";
    WithAgreementKey(answer, 0).Play({
        {Agree(p2, answer)},
        {"8050B100 01 00"},
        {"8052B100 20", Field(answer, "result") + "9000"},
        {"8048C1" + p2 + Sized(Turned(Field(answer, "peer_public")) + Field(answer, "ukm")),
         "6A80"},
        {"8050B200 01 00", "6985"},
        {"80CA0000 02", "6D00"},
        {"802201B1" + Sized(kZeroIv), "6D00"},
    });
  }
}

// The expected key comes from a separate program written after RFC 4357, with S-box set B.
TEST(SoftCardSecondApplet, DiversifiesFromCapabilityThreeOn) {
  const auto& answer = KnownAnswers().at("vko").at(1);
  WithAgreementKey(answer, 2).Play({{Agree("91", answer), "6A86"}});
  WithAgreementKey(answer, 3).Play({
      {Agree("91", answer)},
      {"8050B101 01 02"},
      {"8052B100 20", "725FAF227019E4D4C0ABD3B71AE815EE88D86B8ABC55656DE19BA69859C1B166 9000"},
  });
}

TEST(SoftCardSecondApplet, UsesADerivedKeyLikeTheMainAppletAndGuardsIt) {
  const auto& answer = KnownAnswers().at("vko").at(0);
  const std::string iv = "F1F2F3F4F5F6F7F8";
  const std::string block = "0102030405060708";
  Terminal reference = WithSecretKey("01", "13", Field(answer, "result"));
  reference.Play({{SetCipher("08", iv)}});
  const std::string cipher = reference.Fetch("002A8480" + Sized(block));
  reference.Play({{SetMac(iv)}});
  const std::string mac = reference.Fetch("002A8E80" + Sized(block + block));

  Terminal terminal = WithAgreementKey(answer, 1);
  terminal.Play({
      {Agree("00", answer)},
      {"8050B102 01 00"},
      {Agree("00", answer)},
      {"8050B202 01 01"},
      {"8052B100 20", "6982"},
      {"802202B1" + Sized(iv)},
      {"802A0000" + Sized(block), cipher + "9000"},
      {"802A0100" + Sized(cipher), block + "9000"},
      {"802201B1" + Sized(iv)},
      {"902A0200" + Sized(block)},
      {"802A0200" + Sized(block), mac + "9000"},
      {"802A0300" + Sized(block + block + mac)},
      {"802A0300" + Sized(block + mac), "6900"},
      {kSelectSecondApplet},
      {"8056B101", "6982"},
      {"80560002"},
  });
  EXPECT_TRUE(terminal.card.SecondAppletHasSecretKey(0xB1));
  EXPECT_FALSE(terminal.card.SecondAppletHasSecretKey(0xB2));
}

TEST(SoftCardSecondApplet, GeneratesPairsThatTheMainAppletCanUse) {
  for (const auto& [p2, parameter] : {std::pair<std::string, std::string>{"05", "01"},
                                      {"00", "02"},
                                      {"01", "03"},
                                      {"02", "04"}}) {
    Terminal terminal = WithKeyPair("21", parameter);
    terminal.Play({{kSelectSecondApplet}, {"8046C1" + p2 + "60", "6982"}, {"80200083" + kUserPin}});
    const std::string pair = terminal.Fetch("8046C1" + p2 + "60");
    const std::string digest = ToHex(Bytes(32, 0x33));
    terminal.Play({
        {kSelectMainApplet},
        {kSelectApplication},
        {"002403C1" + Sized(pair.substr(64))},
        {"002402C1" + Sized(pair.substr(0, 64))},
        {"0022C1B6 03 8301C1"},
    });
    terminal.Play({{VerifySignature(digest, terminal.Fetch("002A9E9A" + Sized(digest)))}});
  }
}

TEST(SoftCardPlanting, PlantedKeysSignAndAgree) {
  const auto& signing = KnownAnswers().at("gostr3410").at(1);
  const auto& agreement = KnownAnswers().at("vko").at(0);
  const Bytes privateKey = Reversed(Hex(Field(signing, "private")));
  Terminal terminal;
  Card& card = terminal.Personalise().card;
  EXPECT_EQ(ToHex(card.PlantKeyPair({0x8F01, 0x7F01, 0xF011}, 0x90, Curve::kGostA, privateKey)),
            Turned(Field(signing, "public")));
  card.PlantSecondAppletKeyPair(0xC1, Curve::kGostA, privateKey);

  const std::string digest = Field(signing, "hash");
  terminal.Play({{"0022C1B6 03 830190"}});
  terminal.Play({
      {VerifySignature(digest, terminal.Fetch("002A9E9A" + Sized(digest)))},
      {kSelectSecondApplet},
      {"80200083" + kUserPin},
      {Agree("00", agreement)},
      {"8050B100 01 02"},
      {"8052B100 20", Field(agreement, "result") + "9000"},
  });
}

}  // namespace
}  // namespace softcard::test
