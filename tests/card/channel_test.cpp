#include "card/file_commands.h"
#include "card/reader_commands.h"
#include "card/reference_commands.h"
#include "card/second_applet_commands.h"
#include "scripted_card.h"

namespace tolven::test {
namespace {

const Bytes kBlock(8, 0xAB);

TEST(CardChannel, LongCommandsTravelInEnvelopes) {
  const auto load = [](size_t size) {
    return Call(LoadKeyComponent, KeyReference{0x41}, KeyComponent::kPublic, Bytes(size, 0xAB));
  };
  const Wire first = "!00C20000 FA 00240341 000100" + Times(243, "AB") + ";";
  ExpectDialogues({
      {load(255), "00240341 FF" + Times(255, "AB") + ";"},
      {load(256), first + "!00C20000 0D" + Times(13, "AB") + "; 00C20000 00;"},
      {load(256), first, {"6700"}, kUnexpectedStatus},
      {load(256), first, {"00 9000"}, kUnexpectedStatus},
      {load(256), first, {"05"}, kTransportFailure},
  });
}

TEST(CardChannel, ATransportFailureIsNeverTakenForAnAnswer) {
  const Command commands[] = {
      Call(SelectFileById, FileId{0x5000}),
      Call(DeleteFile, FileId{0x5000}),
      Call(ReadWholeRecord, uint8_t{1}),
      Call(VerifyPin, Role::kUser, kBlock),
      Call(GetPinStatus, Role::kUser, uint8_t{}),
      Call(SecondAppletGetCapability, Capability{}),
      SelectSecondApplet,
  };
  for (const Command& command : commands) {
    for (const char* code : {"02", "03", "07", "08"}) {
      ScriptedCard card({code});
      EXPECT_EQ(command(card.channel()), kTransportFailure);
      EXPECT_EQ(card.channel().lastResult(), Hex(code)[0]);
    }
  }
}

TEST(CardChannel, AnswersOfTheWrongLengthAreMalformed) {
  const std::pair<Command, std::vector<size_t>> cases[] = {
      {Call(ReadPublicKey, Bytes()), {259, 70000}},
      {Call(ReadExactly, size_t{0}, Bytes(16)), {17, 258}},
      {Call(ReadRecord, uint8_t{1}, size_t{6}), {7}},
      {Call(GetChallenge, Bytes(4)), {4, 9}},
      {Call(GetCardSerial, CardSerial()), {7, 9}},
      {Call(PsoComputeDigitalSignature, Bytes(32), CardSignature()), {63, 65}},
      {Call(PsoDecipherLong, Bytes(128), Bytes(128)), {127, 129}},
      {Call(PsoComputeChecksum, Piece::kMore, kBlock, Mac()), {4}},
      {Call(PsoComputeChecksum, Piece::kLast, kBlock, Mac()), {0, 5}},
      {Call(PsoEncipherOrDecipher, Direction::kEncrypt, Piece::kLast, kBlock), {2}},
      {Call(SecondAppletPsoCipher, Direction::kEncrypt, Piece::kLast, kBlock), {0}},
      {Call(SecondAppletPsoComputeMac, Piece::kLast, kBlock, Mac()), {3, 5}},
      {Call(SecondAppletReadKeyValue, KeyReference{1}, SecureBytes()), {31, 33}},
      {Call(SecondAppletGetCapability, Capability{}), {1, 3}},
  };
  for (const auto& row : cases) {
    for (size_t length : row.second) {
      ScriptedCard card({Times(length, "11") + "9000"});
      EXPECT_EQ(row.first(card.channel()), kUnexpectedStatus)
          << "row " << &row - cases << ", " << length << " bytes";
    }
  }
}

TEST(CardChannel, EachCommandReadsStatusWordsInItsOwnWay) {
  using Meanings = std::vector<std::pair<const char*, CardResult>>;
  const Meanings verification = {{"63C2", kPinIncorrect},
                                 {"6340", kPinIncorrect},
                                 {"633F", kUnexpectedStatus},
                                 {"6983", kPinBlocked},
                                 {"6982", kUnexpectedStatus}};
  const Meanings creation = {
      {"6A84", kNoMemory}, {"6982", kSecurityStatus}, {"6A89", kUnexpectedStatus}};
  const Meanings records = {
      {"6A83", kNotFound}, {"6982", kSecurityStatus}, {"6A82", kUnexpectedStatus}};
  const Meanings verdict = {
      {"6900", kVerificationFailed}, {"6982", kSecurityStatus}, {"6988", kUnexpectedStatus}};
  const Meanings denial = {{"6982", kSecurityStatus}, {"6985", kUnexpectedStatus}};

  const std::pair<Command, Meanings> cases[] = {
      {SelectApplicationDf,
       {{"6A86", kNotFound}, {"6282", kNotFound}, {"6110", kUnexpectedStatus}}},
      {Call(ReadExactly, size_t{0}, Bytes(8)),
       {{"6982", kSecurityStatus},
        {"6985", kUnexpectedStatus},
        {"6B00", kWrongLength},
        {"6B01", kUnexpectedStatus},
        {"6C04", kWrongLength}}},
      {Call(UpdateBinary, size_t{0}, kBlock, AutoGetResponse::kOn), denial},
      {Call(AppendRecord, kBlock), denial},
      {Call(ReadRecord, uint8_t{1}, size_t{6}), records},
      {Call(UpdateRecord, uint8_t{1}, ByteArray<255>()), records},
      {Call(DeleteFile, FileId{1}),
       {{"6A82", kNotFound}, {"6982", kSecurityStatus}, {"6A83", kUnexpectedStatus}}},
      {Call(CreateDataFile, FileId{1}, size_t{1}), creation},
      {Call(CreateFile, Fcp::KeyPair(1, kKeyAlgGost256, 1, 2), AutoGetResponse::kOn), creation},
      {Call(VerifyPin, Role::kUser, kBlock), verification},
      {Call(VerifyBiometric, uint8_t{1}, kBlock), verification},
      {Call(SecondAppletVerifyPin, Role::kUser, kBlock), verification},
      {Call(SecondAppletVerifyFinger, uint8_t{1}, kBlock), verification},
      {Call(ReadPublicKey, Bytes()),
       {{"6985", kSecurityStatus}, {"6A82", kSecurityStatus}, {"6A88", kUnexpectedStatus}}},
      {Call(PsoComputeDigitalSignature, Bytes(32), CardSignature()), denial},
      {Call(PsoDecipherLong, Bytes(128), Bytes(128)), denial},
      {Call(PsoVerifyDigitalSignature, Bytes(32), CardSignature()), verdict},
      {Call(PsoVerifyChecksum, Piece::kLast, kBlock, Mac()), verdict},
      {Call(SecondAppletPsoVerifyMac, Piece::kLast, kBlock, Mac()),
       {{"6900", kVerificationFailed}}},
      {SelectSecondApplet, {{"6A82", kNotFound}, {"6A86", kUnexpectedStatus}}},
  };
  for (const auto& row : cases) {
    for (const auto& [status, result] : row.second) {
      ScriptedCard card({status});
      EXPECT_EQ(row.first(card.channel()), result) << "row " << &row - cases << ", " << status;
    }
  }
}

TEST(ReaderCommands, AKeyTransferIsAnnouncedAndEndedWhateverTheReaderSays) {
  ScriptedCard card({"05", "6D00"});
  { const KeyTransferNotice notice(card.channel()); }
  EXPECT_TRUE(card.Sent("!BD F8 17 50 38 27 69 CA DC; !BD F4 58 40 56 30 68 ED BD;"));
}

}  // namespace
}  // namespace tolven::test
