/*
 * Checks the module's function table from the host's side: which positions hold a function, what
 * the slots without work answer, how exceptions from the card exchange turn into result codes, and
 * what the mechanism slots report. Slots are reached by bare number in the first test and by
 * member name or through the host helper in the others.
 */
#include <cstring>

#include "support/test_token.h"

namespace tolven::test {
namespace {

// A slot as a host without the module's headers finds it.
template <typename Function = CK_RV()>
Function* SlotNumber(size_t number) {
  // Every entry is read as the same pointer type, whatever its real signature. The caller must
  // name the right type for a slot that it calls; comparing with null or with another slot needs
  // none.
  std::array<Function*, 81> table;
  std::memcpy(table.data(), &Slots(), sizeof table);
  return table.at(number);
}

TEST(EntryTable, HasOneNullEntryAndSlotsWithoutWork) {
  for (size_t number = 0; number <= 80; ++number) {
    EXPECT_EQ(SlotNumber(number) == nullptr, number == 77) << number;
  }
  EXPECT_TRUE(SlotNumber(12) == SlotNumber(25) && SlotNumber(12) == SlotNumber(26));
  for (const auto& [number, result] :
       {std::pair<size_t, CK_RV>{2, 0x54}, {12, 0x54}, {44, 0x120}, {56, 0}}) {
    EXPECT_EQ(SlotNumber(number)(), result) << number;
  }

  auto* const reportFalse = SlotNumber<slot::ReportFalse>(57);
  // Starts at 1, so that the zero below can only come from the slot.
  CK_BBOOL answer = 1;
  EXPECT_EQ(reportFalse(nullptr, &answer), 0u);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(reportFalse(nullptr, nullptr), 7u);
}

TEST(EntryTable, NoExceptionOfTheCallbackReachesTheHost) {
  const std::pair<std::function<void()>, CK_RV> cases[] = {
      {[] { throw std::bad_alloc(); }, 2},
      {[] { throw std::runtime_error("reader"); }, 6},
      {[] { throw 1; }, 6},
  };
  const softcard::Card card = InitialisedCard();
  // Each round builds a new token and lets the PIN change fail from exchange number first onwards,
  // clean-up exchanges included. The loop has no upper bound: it ends when first lies past the
  // last exchange and nothing is thrown. The ASSERT leaves the test at the first wrong result.
  for (const auto& row : cases) {
    // From every exchange on, those on the second applet and on the way back from it included.
    for (size_t first = 0;; ++first) {
      TestToken token(card);
      bool thrown = false;
      token.reader.before = [&](size_t index, const sim::Exchange&) {
        thrown = index >= first;
        if (thrown) row.first();
        return 0u;
      };
      const CK_RV rv = token.host.SetPin(kUserTypeUser, kUserPin, "1234");
      ASSERT_EQ(rv, thrown ? row.second : CKR_OK) << first;
      if (!thrown) break;
    }
  }
}

using Row = std::array<uint32_t, 4>;
// Each row holds type, smallest key size, largest key size and flags. The order of the rows is
// part of what is checked.
const std::vector<Row> kMechanisms = {
    {0x1222, 0, 0, 0x301},         {0x1221, 0, 0, 0x301},         {0x1201, 0, 0, 0x2801},
    {0x1202, 0, 0, 0x2801},        {0xD4321008, 0, 0, 0x2801},    {0x0, 1024, 1024, 0x10001},
    {0x1200, 0, 0, 0x10001},       {0x1, 1024, 2048, 0x7B01},     {0x3, 1024, 2048, 0x301},
    {0x220, 0, 0, 0x400},          {0x210, 0, 0, 0x400},          {0x250, 0, 0, 0x400},
    {0x1210, 0, 0, 0x400},         {0x255, 0, 0, 0x400},          {0x260, 0, 0, 0x400},
    {0x270, 0, 0, 0x400},          {0xD4321012, 0, 0, 0x400},     {0x1081, 16, 32, 0x301},
    {0x1082, 16, 32, 0x301},       {0x1085, 16, 32, 0x301},       {0x121, 8, 8, 0x301},
    {0x122, 8, 8, 0x301},          {0x125, 8, 8, 0x301},          {0x132, 16, 16, 0x301},
    {0x133, 16, 16, 0x301},        {0x136, 16, 16, 0x301},        {0x1080, 16, 32, 0x8001},
    {0x120, 8, 8, 0x8001},         {0x130, 16, 16, 0x8001},       {0x1220, 0, 0, 0x8001},
    {0x1040, 256, 256, 0x1910001}, {0x1041, 256, 256, 0x1902801}, {0x1204, 0, 0, 0x1},
    {0xD4321007, 0, 0, 0x1},       {0x1223, 0, 0, 0x2801},        {0x1224, 0, 0, 0x1},
};

TEST(Mechanisms, AllThreeSlotsTellTheSameTable) {
  CK_MECHANISM_TYPE types[40];
  MechanismEntry entries[40];
  uint32_t typeCount = 40;
  // An exact fit, while typeCount starts with room for four more; both must come back as 36.
  uint32_t entryCount = 36;
  ASSERT_EQ(Slots().getMechanismList(nullptr, nullptr, types, &typeCount), CKR_OK);
  ASSERT_EQ(Slots().getAllMechanismInfo(nullptr, nullptr, entries, &entryCount), CKR_OK);
  ASSERT_TRUE(typeCount == 36 && entryCount == 36);

  CK_MECHANISM_INFO info{};
  for (size_t i = 0; i < typeCount; ++i) {
    const MechanismEntry& entry = entries[i];
    EXPECT_EQ((Row{entry.type, entry.minKeySize, entry.maxKeySize, entry.flags}), kMechanisms[i]);
    EXPECT_EQ(Slots().getMechanismInfo(nullptr, nullptr, types[i], &info), CKR_OK);
    EXPECT_EQ((Row{types[i], info.ulMinKeySize, info.ulMaxKeySize, info.flags}), kMechanisms[i]);
  }
  // 0x131 is missing from the table, though its neighbours 0x130 and 0x132 are there.
  EXPECT_EQ(Slots().getMechanismInfo(nullptr, nullptr, 0x131, &info), 0x70u);
}

TEST(Mechanisms, AListIsNeverPartial) {
  // One place too few. The sevens show that nothing was written, yet the count still comes back as
  // 36, so the host knows how much room to bring.
  std::vector<CK_MECHANISM_TYPE> types(35, 7);
  uint32_t count = 35;
  EXPECT_EQ(Slots().getMechanismList(nullptr, nullptr, types.data(), &count), 0x150u);
  EXPECT_EQ(count, 36u);
  EXPECT_THAT(types, testing::Each(7u));

  count = 0;
  EXPECT_EQ(Slots().getAllMechanismInfo(nullptr, nullptr, nullptr, &count), CKR_OK);
  EXPECT_EQ(count, 36u);
}

}  // namespace
}  // namespace tolven::test
