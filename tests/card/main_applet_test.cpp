#include <gcrypt.h>

#include "card/file_commands.h"
#include "card/reference_commands.h"
#include "card/security_commands.h"
#include "scripted_card.h"

namespace tolven::test {
namespace {

constexpr KeyReference kKey = 0x41;

Bytes Data(size_t size) { return Bytes(size, 0xAB); }
std::string Ab(size_t size) { return Times(size, "AB"); }

TEST(FileCommands, Selection) {
  const Command withoutFcp = [](CardChannel& card) { return SelectWithoutFcp(card, {0x8F01}); };
  const Command noPath = [](CardChannel& card) { return SelectFileByPath(card, {}); };
  ExpectDialogues({
      {Call(SelectFileById, FileId{0x3F00}), "00A40000 02 3F00;", {kMasterFileFcp}},
      {Call(SelectFileById, FileId{0x5000}), "00A40900 02 5000;", {"6200 9000"}, kUnexpectedStatus},
      {Call(SelectFileById, FileId{0xFFFF}), "", {}, kNotFound},
      {SelectMinidriverDf, "00A40800 06 8F01 7F01 7001;", {"6200 9000"}},
      {noPath, "", {}, kBadArgument},
      {withoutFcp, "!00A40800 02 8F01;", {"6120"}},
      {withoutFcp, "!00A40800 02 8F01;", {"9000"}, kUnexpectedStatus},
  });
}

TEST(FileCommands, TransparentFilesGoInPiecesAndOffsetsNeverWrap) {
  const auto write = [](size_t offset, size_t size) {
    return Call(UpdateBinary, offset, Data(size), AutoGetResponse::kOn);
  };
  ExpectDialogues({
      {Call(ReadExactly, size_t{0x10}, Bytes(600)),
       "00B00010 FF; 00B0010F FF; 00B0020E 5A;",
       {Ab(255) + "9000", Ab(255) + "9000", Ab(90) + "9000"}},
      {Call(ReadExactly, size_t{0}, Bytes(600)), "00B00000 FF;", {Ab(254) + "9000"}, kWrongLength},
      {Call(ReadExactly, size_t{0}, Bytes(32769)), "", {}, kBadArgument},
      {write(0x10, 256), "00D60010 FF" + Ab(255) + "; 00D6010F 01 AB;"},
      {write(0, 256), "00D60000 FF" + Ab(255) + ";", {"6581"}, kUnexpectedStatus},
      {write(0x7FFF, 1), "00D67FFF 01 AB;"},
      {write(0x7FFF, 2), "", {}, kBadArgument},
      {Call(CreateDataFile, FileId{0x0105}, size_t{32769}), "", {}, kNoMemory},
  });
}

TEST(FileCommands, AShortReadSaysWhatCameAndZeroesTheRest) {
  ScriptedCard card({"0102 9000"});
  Bytes buffer = Data(4);
  size_t received = 0;
  EXPECT_EQ(ReadBinary(card.channel(), 0, buffer, received), kOk);
  EXPECT_EQ(received, 2u);
  EXPECT_EQ(buffer, Hex("01020000"));
}

TEST(FileCommands, Records) {
  const Command whole = Call(ReadWholeRecord, uint8_t{3});
  ExpectDialogues({
      {whole, "00B20304 FF; 00B20304 2A;", {"6C2A", Ab(42) + "9000"}},
      {whole, "00B20304 FF; 00B20304 00;", {Ab(255) + "9000", Ab(255) + "9000"}},
      {whole, "00B20304 FF; 00B20304 2A;", {"6C2A", "6F00"}, kUnexpectedStatus},
      {whole, "00B20304 FF; 00B20304 00;", {"9000", Ab(256) + "9000"}, kUnexpectedStatus},
      {Call(ReadRecord, uint8_t{3}, size_t{6}), "00B20304 06;", {"6C2A"}, kWrongLength},
      {Call(UpdateRecord, uint8_t{3}, ByteArray<255>()), "00DC0304 FF" + Times(255, "00") + ";"},
      {Call(AppendRecord, Data(2)), "00E20000 02 ABAB;"},
      {Call(AppendRecord, Data(0)), "", {}, kBadArgument},
      {Call(AppendRecord, Data(256)), "", {}, kBadArgument},
  });
}

TEST(FileCommands, Creation) {
  const auto create = [](const Fcp& fcp) { return Call(CreateFile, fcp, AutoGetResponse::kOn); };
  const Wire deletion = "!00E40000 02 6F01;";
  ExpectDialogues({
      {create(Fcp::KeyPair(0x6101, kKeyAlgGost256, kKey, 2)),
       "00E00000 37 6235 820111 83026101 8609FFFF121212FFFF00FF 8A0105 A51E 850121 860200F0 870141"
       "AB0F 800100 810101 820100 830100 840100 8E0102;"},
      {create(Fcp::Records(0x5000, 6, {.remove = kUser, .update = kUser})),
       "00E00000 1C 621A 800205FA 820302C1FF 83025000 8608FFFF120012120000 8A0105;"},
      {Call(CreateDataFile, FileId{0x0105}, size_t{0}), "", {}, kBadArgument},
      {CreateTrustedCertificateFiles,
       deletion +
           "!00E00000 1E 621C 800100 820138 83026F01 8400 8606FFFF81FF8100 8A0105 A5038A0101;"
           "!00E00000 1C 621A 800209F6 820302C1FF 83025005 8608FFFF810081810000 8A0105;" +
           Times(10, "00E20000 FF" + Times(255, "00") + ";"),
       {"6A82"}},
      {CreateTrustedCertificateFiles, deletion, {"6982"}, kSecurityStatus},
  });
}

TEST(ReferenceCommands, ShortPinsArePaddedAndLongOnesHashed) {
  const auto verify = [](Role role, size_t size) { return Call(VerifyPin, role, Data(size)); };
  const auto hashed = [](size_t size) {
    gcry_check_version(nullptr);
    Bytes digest(32);
    gcry_md_hash_buffer(GCRY_MD_STRIBOG256, digest.data(), Data(size).data(), size);
    return HexOf(FirstAtMost(digest, 8)) + ";";
  };
  ExpectDialogues({
      {verify(Role::kUser, 0), "00200083 08 FFFFFFFFFFFFFFFF;"},
      {verify(Role::kUser, 4), "00200083 08 ABABABABFFFFFFFF;"},
      {verify(Role::kSecurityOfficer, 8), "00200081 08" + Ab(8) + ";"},
      {verify(Role::kUser, 9), "00200083 08" + hashed(9)},
      {verify(Role::kUser, 100), "00200083 08" + hashed(100)},
      {verify(Role::kUser, 101), "", {}, kBadArgument},
  });
}

TEST(ReferenceCommands, AStatusIsTriesLeftBlockedOrVerified) {
  for (const auto& [answer, expected] :
       {std::pair{"63C2", 2}, {"6300", 0}, {"6983", 0}, {"9000", 0xFF}}) {
    ScriptedCard card({answer});
    uint8_t status = 9;
    EXPECT_EQ(GetReferenceStatus(card.channel(), 0xA3, status), kOk);
    EXPECT_EQ(status, expected) << answer;
    EXPECT_TRUE(card.Sent("002000A3 00;"));
  }
}

TEST(ReferenceCommands, FingersAndKeys) {
  const Bytes part = Data(128);
  const Command loadCrt = Call(LoadRsaCrtKey, kKey, RsaCrtParts{part, part, part, part, part});
  const Wire chained = "!10240241 80" + Ab(128) + ";";
  ExpectDialogues({
      {Call(ChangeBiometricReference, uint8_t{10}, Data(2)), "002401AA 06 5F2E 8102 ABAB;"},
      {Call(VerifyBiometric, uint8_t{1}, Data(300)), "!00C20000 FA 002000A1 000131 5F2E 82012C" +
                                                         Ab(238) + "; !00C20000 3E" + Ab(62) +
                                                         "; 00C20000 00;"},
      {Call(VerifyBiometric, uint8_t{1}, Data(451)), "", {}, kBadArgument},
      {Call(VerifyBiometric, uint8_t{11}, Data(2)), "", {}, kBadArgument},
      {Call(VerifyBiometric, uint8_t{0}, Data(2)), "", {}, kBadArgument},
      {Call(LoadKeyComponent, kKey, KeyComponent::kPrivate, Data(2)), "00240241 02 ABAB;"},
      {loadCrt, Times(4, chained) + "!00240241 80" + Ab(128) + ";"},
      {loadCrt, Times(2, chained), {"9000", "6A80"}, kUnexpectedStatus},
      {Call(GenerateAsymmetricKeyPair, kKey), "00468441;"},
      {Call(ReadPublicKey, Bytes()), "00468100 00;"},
  });
}

TEST(ReferenceCommands, RandomBytesComeEightAtATime) {
  ScriptedCard card({Times(8, "01") + "9000", Times(8, "02") + "9000", Times(8, "03") + "9000"});
  Bytes random(20);
  EXPECT_EQ(GetChallenge(card.channel(), random), kOk);
  EXPECT_EQ(HexOf(random), Times(8, "01") + Times(8, "02") + Times(4, "03"));
  EXPECT_TRUE(card.Sent(Times(3, "00840000 08;")));
}

TEST(SecurityCommands, Environment) {
  const auto cipher = [](size_t iv) {
    return Call(MseSetSymmetricCipher, kKey, CipherMode::kCbc, Data(iv));
  };
  ExpectDialogues({
      {Call(MseSetConfidentiality, kKey), "0022C1B8 03 830141;"},
      {Call(MseSetSignature, kKey), "0022C1B6 03 830141;"},
      {cipher(12), "0022C1B8 0B 830141 A906 8C0102 910102;"},
      {cipher(8), "0022C1B8 15 830141 A906 8C0102 910102 8708" + Ab(8) + ";"},
      {cipher(16), "0022C1B8 1D 830141 A906 8C0102 910102 8710" + Ab(16) + ";"},
      {Call(MseSetChecksum, kKey, Gost28147Iv{1}),
       "0022C1B4 18 830141 A909 8F0101 900104 910102 8708 0100000000000000;"},
  });
}

TEST(SecurityCommands, Operations) {
  using enum Direction;
  using enum Piece;
  const Mac mac = {1, 2, 3, 4};
  ExpectDialogues({
      {Call(PsoEncipherOrDecipher, kEncrypt, kMore, Data(248)),
       "102A8480 F8" + Ab(248) + ";",
       {Ab(248) + "9000"}},
      {Call(PsoEncipherOrDecipher, kDecrypt, kLast, Data(2)), "002A8084 02 ABAB;", {"0102 9000"}},
      {Call(PsoEncipherOrDecipher, kEncrypt, kLast, Data(249)), "", {}, kBadArgument},
      {Call(PsoEncipherLong, Data(128), Bytes(128)),
       "002A8480 80" + Ab(128) + ";",
       {Ab(128) + "9000"}},
      {Call(PsoDecipherLong, Data(256), Bytes(256)),
       "!00C20000 FA 002A8084 000100" + Ab(243) + "; !00C20000 0D" + Ab(13) + "; 00C20000 00;",
       {"9000", "9000", Ab(256) + "9000"}},
      {Call(PsoComputeDigitalSignature, Data(32), CardSignature()),
       "002A9E9A 20" + Ab(32) + ";",
       {Ab(64) + "9000"}},
      {Call(PsoVerifyDigitalSignature, Data(32), CardSignature()),
       "002A00A8 64 9A20" + Ab(32) + "9E40" + Times(64, "00") + ";"},
      {Call(PsoComputeChecksum, kMore, Data(2), mac), "102A8E80 02 ABAB;"},
      {Call(PsoComputeChecksum, kLast, Data(2), mac), "002A8E80 02 ABAB;", {Ab(4) + "9000"}},
      {Call(PsoVerifyChecksum, kMore, Data(16), mac), "102A00A2 12 8010" + Ab(16) + ";"},
      {Call(PsoVerifyChecksum, kLast, Data(200), mac),
       "002A00A2 D1 8081C8" + Ab(200) + "8E04 01020304;"},
      {Call(PsoVerifyChecksum, kLast, Data(241), mac), "", {}, kBadArgument},
  });
}

}  // namespace
}  // namespace tolven::test
