// A SELECT that the card refuses says nothing of the file. A call that would write or delete on the
// strength of its absence, or report the file missing, fails instead and leaves the card as it was.
#include "support/failures.h"
#include "token_steps.h"

namespace tolven::test {
namespace {

constexpr uint8_t kNobody = kUserTypeNone;
constexpr uint16_t kRefused = 0x6982;
constexpr uint16_t kMissing = 0x6A82;

const softcard::Path kCardCache = InApplicationDf({0x70FE});
const softcard::Path kMarker = InApplicationDf({0x0A0A});  // what a new token would not have

// The files that a failed call must leave.
std::string Snapshot(const softcard::Card& card) {
  std::string seen;
  for (const softcard::Path& df : {softcard::Path{0x8F01}, InApplicationDf({})}) {
    for (uint16_t id : card.Children(df))
      seen += HexOf(Bytes{static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)});
  }
  for (const softcard::Path& file : {kCardCache, kMarker, softcard::Path{0x8F01, 0x0101}}) {
    seen += ";" + (card.Exists(file) ? HexOf(card.Content(file)) : "none");
  }
  return seen;
}

TEST(RefusedSelection, FailsTheCallThatTheFilesAbsenceWouldDecide) {
  const std::string oldFreshness = "07 01 FFFF 0000 0909";
  softcard::Card card = InitialisedCard();
  card.PlantFile(kCardCache, Hex(oldFreshness + Times(92, "00")));
  card.PlantFile(kMarker, Hex("0A0A"));
  card.PlantFile({0x8F01, 0x0101}, Hex("0101"));

  const auto init = [](sim::Host& host) { return host.InitToken(kSoPin, "Mine"); };
  const struct {
    const char* name;
    uint8_t userType;
    std::function<CK_RV(sim::Host&)> call;
    std::vector<std::string> answered;  // the last of these commands, after the others
    uint16_t status;
    CK_RV rv;
  } cases[] = {
      {"a data file that is deleted",
       kSo,
       [](sim::Host& host) { return WriteFile(host, 1, {}); },
       {"00A40900 02 0101"},
       kRefused,
       CKR_FUNCTION_FAILED},
      {"a data file that is read",
       kNobody,
       [](sim::Host& host) {
         uint32_t length = 0;
         return host.slots.readDataFile(&host.context, 1, nullptr, &length);
       },
       {"00A40900 02 0101"},
       kRefused,
       CKR_FUNCTION_FAILED},
      {"the old application DF",
       kNobody,
       init,
       {"00A40900 02 7F01"},
       kRefused,
       CKR_FUNCTION_FAILED},
      {"the old card cache file",
       kNobody,
       init,
       {"00A40900 02 70FE"},
       kRefused,
       CKR_FUNCTION_FAILED},
      {"the old freshness bytes",
       kNobody,
       init,
       {"00A40900 02 70FE", "00B00000 06"},
       kRefused,
       CKR_FUNCTION_FAILED},
      // A token whose initialisation stopped before the file was made.
      {"a card cache file that is missing", kNobody, init, {"00A40900 02 70FE"}, kMissing, CKR_OK},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    const auto logIn = [&](TestToken& token) {
      if (each.userType != kNobody) {
        ASSERT_EQ(token.host.Login(each.userType, kSoPin), CKR_OK);
      }
      token.reader.TakeLog();
    };
    TestToken probe(card);
    logIn(probe);
    ASSERT_EQ(each.call(probe.host), CKR_OK);
    const size_t answered = FindCommand(probe.reader.TakeLog(), each.answered);

    TestToken token(card);
    logIn(token);
    const std::string before = Snapshot(token.card);
    AnswerExchange(token.reader, answered, each.status, false);
    EXPECT_EQ(each.call(token.host), each.rv);
    token.reader.before = nullptr;
    token.reader.after = nullptr;
    if (each.rv == CKR_OK) {
      // Nothing that a host may have cached before shows again.
      EXPECT_EQ(token.card.Content(kCardCache), Hex(Times(8, "00") + "01" + Times(91, "00")));
      EXPECT_FALSE(token.card.Exists(kMarker));
    } else {
      EXPECT_EQ(Snapshot(token.card), before);
      EXPECT_EQ(each.call(token.host), CKR_OK) << "the second attempt";
    }
  }
}

}  // namespace
}  // namespace tolven::test
