/*
 * Applies counter updates to a planted cache file and compares its whole content afterwards.
 */
#include "token/card_cache_file.h"

#include "card/file_commands.h"
#include "token_steps.h"

namespace tolven::test {
namespace {

TEST(CardCacheFile, ObjectCountsStayInRangeAndTheOtherCountersWrap) {
  using File = CardCacheFile;
  TestToken token(InitialisedCard());
  const softcard::Path path = InApplicationDf({0x70FE});
  token.card.PlantFile(path, Hex("00 00 FFFF FF00 0000 01 FE 00 05 00 07 00 FF"));
  CardChannel card(&token.host.context);
  ASSERT_EQ(SelectApplicationDf(card), kOk);

  UpdateObjectCounters(card, Stale::kNothing, &File::dataCount, 1);
  UpdateObjectCounters(card, Stale::kNothing, &File::certificateCount, -1);
  UpdateObjectCounters(card, Stale::kNothing, &File::secretKeyCount, -1);
  UpdateObjectCounters(card, Stale::kNothing, &File::trustedCount, 1);
  CountNewKeyPair(card);
  // The two-byte counters have their low byte first: FFFF wraps to 0000, and FF 00 goes from 255
  // to 256 as 00 01. Among the single bytes FE stays at FE, 05 falls to 04 and the last FF wraps
  // to 00.
  EXPECT_EQ(token.card.Content(path), Hex("00 00 0000 0001 0100 01 FE 00 04 01 08 00 00"));
}

}  // namespace
}  // namespace tolven::test
