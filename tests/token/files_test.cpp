/*
 * Exercises the token's profile, change counter, numbered data files and journals through the
 * library's slots. Results are compared with planted or written bytes, and in places the exact
 * commands sent to the card are checked too. There the log is emptied just before the calls in
 * question when earlier steps have filled it.
 */
#include "token_steps.h"

namespace tolven::test {
namespace {

sim::Result<Bytes> ReadFile(sim::Host& host, uint8_t number) {
  return sim::TwoCalls([&](uint8_t* output, uint32_t* length) {
    return host.slots.readDataFile(&host.context, number, output, length);
  });
}

// The event codes that the slot hands out.
sim::Result<Bytes> ReadEvents(sim::Host& host, uint8_t selector) {
  const auto records = sim::TwoCalls([&](uint8_t* output, uint32_t* length) {
    return host.slots.readJournal(&host.context, &host.session, selector, output, length);
  });
  sim::Result<Bytes> codes{records.rv};
  // Each record has six bytes with its event code in the fifth, so the codes stand at 4, 10, 16
  // and so on. Twelve bytes of records give two codes.
  for (size_t at = 4; at < records.value.size(); at += 6) codes.value.push_back(records.value[at]);
  return codes;
}

TEST(Profile, IsHandedOutWholeOrByteByByte) {
  TestToken token(InitialisedCard());
  sim::Host& host = token.host;
  Bytes bytes(17, 0xAB);
  // One byte less than the profile needs. The call reports the 17 it wants and refuses before
  // anything goes to the card.
  uint32_t length = 16;
  EXPECT_EQ(host.slots.getTokenProfile(&host.context, bytes.data(), &length), 0x150u);
  EXPECT_EQ(length, 17u);
  EXPECT_TRUE(Sent(token, ""));

  const auto readFields = [&] {
    uint8_t* const b = bytes.data();
    // The third place is null, so that field is left out and the third byte of the buffer keeps
    // its 0xAB below.
    return host.slots.getTokenProfileFields(&host.context, b, b + 1, nullptr, b + 3, b + 4, b + 5,
                                            b + 6, b + 7, b + 8, b + 9, b + 10, b + 11, b + 12,
                                            b + 13, b + 14, b + 15, b + 16);
  };
  // The file has 15 bytes and the profile 17, so the last two are expected as zeros.
  token.card.PlantFile(InApplicationDf({0x50E1}), Hex("0102030405060708090A0B0C0D0E0F"));
  EXPECT_EQ(readFields(), CKR_OK);
  EXPECT_EQ(bytes, Hex("0102AB0405060708090A0B0C0D0E0F 0000"));
  EXPECT_EQ(host.LoadProfile(), CKR_OK);
  EXPECT_EQ(host.profileBytes, Hex("0102030405060708090A0B0C0D0E0F 0000"));

  token.card.Remove(InApplicationDf({0x50E1}));
  EXPECT_EQ(readFields(), 6u);
  EXPECT_EQ(host.LoadProfile(), 6u);
}

TEST(ChangeCounter, IsLittleEndian) {
  TestToken token(InitialisedCard());
  // The counter is at offset 6, low byte first: 34 12 reads as 0x1234. The 14 bytes that the
  // command below asks for include it.
  token.card.PlantFile(InApplicationDf({0x70FE}), Hex("000000000000 3412" + Times(92, "00")));
  uint32_t counter = 0;
  EXPECT_EQ(token.host.slots.getChangeCounter(&token.host.context, nullptr, nullptr, &counter), 0u);
  EXPECT_EQ(counter, 0x1234u);
  EXPECT_TRUE(Sent(token, kToApplicationDf + Select("70FE") + "00B00000 0E;"));
}

TEST(DataFiles, KeepTheSizeOfTheirFirstWrite) {
  UserToken token;
  sim::Host& host = token.host;
  EXPECT_EQ(*ReadFile(host, 5), Bytes());
  // This first write fixes the size at three bytes. Four bytes are then refused, while a single
  // byte replaces only the first and leaves 02 03 behind it.
  EXPECT_EQ(WriteFile(host, 5, Hex("010203")), CKR_OK);
  EXPECT_EQ(WriteFile(host, 5, Hex("04050607")), 0x21u);
  EXPECT_EQ(WriteFile(host, 5, Hex("08")), CKR_OK);
  EXPECT_EQ(*ReadFile(host, 5), Hex("080203"));

  token.reader.TakeLog();
  Bytes start(2);
  // Unlike the profile, a data file may be read in part: room for two bytes gives the first two,
  // and the card is asked for no more.
  uint32_t length = 2;
  EXPECT_EQ(host.slots.readDataFile(&host.context, 5, start.data(), &length), CKR_OK);
  EXPECT_TRUE(length == 2 && start == Hex("0802"));
  // One byte above the limit of 32768. The command check that follows lists only the read, so this
  // write is refused without reaching the card.
  EXPECT_EQ(WriteFile(host, 6, Bytes(32769)), 0x21u);
  EXPECT_TRUE(Sent(token, kToTokenDf + Select("0105") + "00B00000 02;"));

  Bytes largest(32768, 1);
  // A different last byte shows that the end of the file arrives, and in its place.
  largest.back() = 2;
  EXPECT_EQ(WriteFile(host, 6, largest), CKR_OK);
  EXPECT_EQ(*ReadFile(host, 6), largest);
  token.card.SetFreeMemory(0);
  EXPECT_EQ(WriteFile(host, 7, {1}), 6u);
}

TEST(DataFiles, NeedALoginToBeMadeAndTheOfficerToBeDeleted) {
  TestToken token(InitialisedCard());
  EXPECT_EQ(WriteFile(token.host, 5, {1}), 0x101u);
  ASSERT_EQ(token.host.Login(kUser, kUserPin), CKR_OK);
  // Writing no bytes deletes the file, which the user may not do. For the officer it also succeeds
  // a second time, when the file is already gone.
  EXPECT_EQ(WriteFile(token.host, 1, {}), 0x101u);
  ASSERT_EQ(token.host.Login(kSo, kSoPin), CKR_OK);
  EXPECT_EQ(WriteFile(token.host, 1, {}), CKR_OK);
  EXPECT_FALSE(token.card.Exists({0x8F01, 0x0101}));
  EXPECT_EQ(WriteFile(token.host, 1, {}), CKR_OK);
}

TEST(DataFiles, AnOfficersSessionCheckDoesNotLeadIntoTheApplicationDf) {
  TestToken token(InitialisedCard());
  ASSERT_EQ(SetPolicy(token.host, kLenientPolicy), CKR_OK);
  ASSERT_EQ(token.host.Login(kSo, kSoPin), CKR_OK);
  EXPECT_EQ(WriteFile(token.host, 5, {1}), CKR_OK);
  // The file reads back and the journal can still be read, so the session check has not left later
  // commands in the wrong directory.
  EXPECT_EQ(*ReadFile(token.host, 5), Bytes{1});
  EXPECT_EQ(*ReadEvents(token.host, 0), Hex("01 02"));
}

TEST(Journal, TheSelectorChoosesTheRecords) {
  UserToken token;
  sim::Host& host = token.host;
  // The failed login of the officer does not end the user's login, which the journal reads after
  // it depend on.
  ASSERT_EQ(host.Login(kSo, "1234"), 0xA0u);
  EXPECT_EQ(*ReadEvents(host, 0), Hex("01 02"));
  EXPECT_EQ(*ReadEvents(host, 1), Hex("01 06"));
  EXPECT_EQ(*ReadEvents(host, 2), Hex("02"));

  token.reader.TakeLog();
  // Two records of six bytes need 12, so this buffer is one byte short. The needed length is still
  // reported, after the records have been read from the card.
  uint8_t buffer[11];
  uint32_t length = sizeof buffer;
  EXPECT_EQ(host.slots.readJournal(&host.context, &host.session, 1, buffer, &length), 0x150u);
  EXPECT_EQ(length, 12u);
  EXPECT_TRUE(Sent(token, kToTokenDf + kToApplicationDf + kToChanges + "00200083 00;" + kToTokenDf +
                              Select("0007") + "00B20104 06; 00B20204 06; 00B20304 06;"));

  // Without the journal file reading fails, but logins must go on as before: a wrong PIN is still
  // refused as wrong, and the right one is accepted.
  token.card.Remove({0x8F01, 0x0007});
  EXPECT_EQ(ReadEvents(host, 0).rv, 0x80000101);
  EXPECT_EQ(host.Login(kUser, "1234"), 0xA0u);
  EXPECT_EQ(host.Login(kUser, kUserPin), CKR_OK);
}

// The journals hold the times of wrong PINs and PIN changes, and the card shows them to a login
// only.
TEST(Journal, IsReadOnlyForALoginOfItsOwn) {
  UserToken token;
  // Shares the reader with a host whose user is logged in, so the card itself has a verified PIN.
  // The refusal comes from this host's own lack of a login, and no command is sent.
  sim::Host nobody(Slots(), token.reader);
  token.reader.TakeLog();
  for (const int selector : {0, 1, 2}) {
    EXPECT_EQ(ReadEvents(nobody, static_cast<uint8_t>(selector)).rv, 0x101u);
  }
  EXPECT_TRUE(Sent(token, ""));

  sim::Host officer(Slots(), token.reader);
  ASSERT_EQ(officer.Login(kSo, kSoPin), CKR_OK);
  EXPECT_EQ(*ReadEvents(officer, 0), Hex("01 02"));
  // The officer's login through another host does not cost the first host its access to the
  // journal.
  EXPECT_EQ(*ReadEvents(token.host, 0), Hex("01 02"));
}

}  // namespace
}  // namespace tolven::test
