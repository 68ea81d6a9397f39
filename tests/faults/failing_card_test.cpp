#include "faults/trial.h"
#include "support/failures.h"
#include "support/wire.h"

namespace tolven::test {
namespace {

// The steps that a call can do without, so that it may succeed although they were not done. Each
// runs from a command that starts with `from` up to the next that starts with `until`.
struct OptionalStep {
  std::string_view scenario;  // the start of its name
  std::string_view from;
  std::string_view until;
  bool afterFrom = false;  // the step begins with the command after `from`
};

constexpr std::string_view kEnd = "end";
constexpr OptionalStep kOptionalSteps[] = {
    // The versions stay unknown, and the user PIN's flags clear.
    {"GetTokenInfo", "800603", "00A4040005"},
    {"GetTokenInfo", "0020008300", kEnd},
    // The freshness counters start from zero.
    {"InitToken", "00A409000270FE", "00A4"},
    // A destruction is done once the record is clear, and a count left too high is all that a
    // later failure costs.
    {"Destroy", "00DC", kEnd},
    // Leftover keys stay until the next login.
    {"LoginUser", "0020008308", kEnd},
    {"PurgeSessionKeys", "00A40900025003", kEnd},
    // A key is listed without the value that the second applet has not given.
    {"DescribeAgreedKey", "8020", "00A408"},
    {"EnumerateObjects", "8020", "00A408"},
    // A container of another CSP that cannot be read is left out.
    {"EnumerateObjects", "00A4090002E013", kEnd},
    // A PIN is changed once both applets have it; the user's counters are bookkeeping, and so is
    // everything after the second applet.
    {"SetUserPin", "00240183", "00A4040008", true},
    {"SetUserPin", "00A4040005", kEnd},
    {"SetOfficerPin", "00A4040005", kEnd},
    {"InitPin", "0020008308", "00A4040008"},
    {"InitPin", "00A4040005", kEnd},
};

bool IsOptional(const Scenario& scenario, const Conversation& conversation, size_t n) {
  return std::ranges::any_of(kOptionalSteps, [&](const OptionalStep& step) {
    bool inside = false;
    for (size_t i = 0; i <= n && scenario.name.starts_with(step.scenario); ++i) {
      const std::string command = HexOf(conversation[i].command);
      const bool opens = command.starts_with(step.from);
      if (opens && step.afterFrom && i == n) return false;
      inside = opens || (inside && !command.starts_with(step.until));
    }
    return inside;
  });
}

// The reader's name comes without one.
bool HasStatusWord(const sim::Exchange& exchange) { return exchange.command[0] != 0xFF; }

// A container that the card itself cannot read counts as malformed, and is left out.
bool ReadsContainer(const Scenario& scenario, const sim::Exchange& exchange) {
  const bool ofContainers =
      scenario.name == "ListKeyContainers" ||
      (scenario.name.starts_with("Read") && scenario.name.ends_with("Container"));
  return ofContainers && HexOf(exchange.command).starts_with("00B0");
}

auto CardErrorAt(size_t n) {
  return [=](Stage& stage) {
    const auto untouched = std::make_shared<softcard::Card>(stage.reader.card);
    stage.reader.before = [=, &stage](size_t index, const sim::Exchange&) {
      if (index == n) *untouched = stage.reader.card;
      return 0u;
    };
    stage.reader.after = [=, &stage](size_t index, sim::Exchange& exchange) {
      if (index != n) return;
      stage.reader.card = *untouched;
      exchange.response.clear();
      exchange.status = kCardError;
    };
  };
}

template <typename Exception>
Fault ThrowAt(size_t n) {
  return {[=](Stage& stage) {
    stage.reader.before = [=, calls = size_t{0}](size_t, const sim::Exchange&) mutable {
      if (calls++ == n) throw Exception();
      return 0u;
    };
  }};
}

// The way back from the second applet, and the notice to the reader that follows it.
bool IsCleanUp(const sim::Exchange& exchange) {
  const std::string command = HexOf(exchange.command);
  return command.starts_with("00A4040005") || command == "00A40000023F00" ||
         command.starts_with("BD");
}

TEST_P(EachScenario, LosesNothingWhicheverExchangeFails) {
  Trial trial(GetParam());
  const Conversation& conversation = trial.undisturbed();
  for (size_t n = 0; n < conversation.size() && !HasFailure(); ++n) {
    SCOPED_TRACE("exchange " + std::to_string(n) + ", " + HexOf(conversation[n].command));
    const bool optional = IsOptional(GetParam(), conversation, n);
    for (const Failure& failure : kFailures) {
      SCOPED_TRACE(failure.name);
      trial.Run({.setUp = [&](Stage& stage) { FailExchange(stage.reader, n, failure); },
                 .pullsCard = failure.forGood,
                 .mayBeIgnored = optional});
    }

    if (HasStatusWord(conversation[n])) {
      SCOPED_TRACE("the card reports an error");
      trial.Run({.setUp = CardErrorAt(n),
                 .mayBeIgnored = optional || ReadsContainer(GetParam(), conversation[n])});
    }

    SCOPED_TRACE("the callback throws");
    const bool outOfMemory = n % 2 == 0;
    const CK_RV rv = trial.Run(outOfMemory ? ThrowAt<std::bad_alloc>(n) : ThrowAt<int>(n));
    if (rv == GetParam().result && IsCleanUp(conversation[n])) continue;
    EXPECT_EQ(rv, outOfMemory ? CKR_HOST_MEMORY : CKR_FUNCTION_FAILED);
  }
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(, EachScenario, testing::ValuesIn(Scenarios()),
                         testing::PrintToStringParamName());

}  // namespace tolven::test
