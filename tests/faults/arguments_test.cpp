// Every call that the scenarios make, with each of its arguments spoilt in turn.
#include <gmock/gmock.h>

#include <map>
#include <set>

#include "faults/relay.h"
#include "scenarios/scenarios.h"

namespace tolven::test {
namespace {

// One character for each argument says what a null pointer there gives: '.' CKR_ARGUMENTS_BAD, as
// do all that are not listed, '-' that the call goes on without it, and the others the results
// below.
struct Signature {
  std::set<size_t> slots;
  std::string_view arguments;
};

const std::map<char, CK_RV> kRefusals = {{'.', CKR_ARGUMENTS_BAD},
                                         {'F', CKR_FUNCTION_FAILED},
                                         {'G', CKR_GENERAL_ERROR},
                                         {'I', CKR_PIN_INCORRECT},
                                         {'L', CKR_PIN_LEN_RANGE}};

const Signature kSignatures[] = {
    {{0, 1}, ".-"},
    {{4}, "...L"},
    {{5}, "..I.L"},
    {{8}, ".....---"},
    {{9, 65, 72}, "---"},
    {{10, 14}, "--"},
    {{11}, ".....--"},
    {{16}, "...G"},
    {{17, 45}, ".--"},
    {{19}, "......--"},
    {{21}, "---FF"},
    {{22}, ".--..-.F"},
    {{23, 27, 37, 39}, ".--FFF"},
    {{24, 28, 40}, "..-..-.FF"},
    {{29, 33}, "..-FFF"},
    {{30, 31, 34, 35}, "..-F.-.FF"},
    {{32, 36}, "..--.FF"},
    {{38}, "..-....FF"},
    {{41}, "..-FFF-F"},
    {{42}, ".........--"},
    {{46}, ".....I.---"},
    {{47}, "...--"},
    {{48}, "..-F-..-.-.-"},
    {{49, 76}, "......-.--..-"},
    {{50}, "---..-"},
    {{53, 59, 68}, "...-"},
    {{54, 73, 80}, "....-"},
    {{55}, ".-----------------"},
    {{58}, "...---"},
    {{60}, "..-"},
    {{61, 63}, "-"},
    {{64}, ".-"},
    {{62}, ".........-"},
    {{69}, "....-.-.--"},
    {{71}, "....-.--"},
};

// Nothing for an argument that may be left out.
std::optional<CK_RV> RefusalOf(size_t slot, size_t argument) {
  char letter = '.';
  for (const Signature& signature : kSignatures) {
    if (signature.slots.contains(slot) && argument < signature.arguments.size()) {
      letter = signature.arguments[argument];
    }
  }
  return letter == '-' ? std::nullopt : std::optional(kRefusals.at(letter));
}

// Those with a dialog, on the roads where they do not show it.
const Scenario kWithoutDialog[] = {
    {"LoginWithDefaultPin",
     [](Stage& s) {
       uint8_t* credential = nullptr;
       uint32_t length = 0;
       uint8_t kind = 0;
       const CK_RV rv =
           s.host.slots.loginWithFingerprint(&s.host.context, s.host.profile(), nullptr, nullptr,
                                             kUserTypeUser, &credential, &length, &kind);
       s.host.slots.freeBuffer(credential);
       return Output{rv};
     }},
    {"EnrolAsOfficer",
     [](Stage& s) {
       return Output{s.host.Call(&EntryTable::enrollFingerprint, nullptr, nullptr, nullptr)};
     },
     Setting::kFull, kUserTypeSecurityOfficer}};

void Play(const Scenario& scenario, Relay::Handler handler) {
  Stage stage(scenario.setting, scenario.userType, Relay::slots());
  const Relay relay(std::move(handler));
  scenario.play(stage);
}

CK_RV ResultWithDefect(const Scenario& scenario, size_t callNumber, Defect defect) {
  constexpr size_t kFreeBuffer = 61;
  constexpr size_t kFreeSensitiveBuffer = 63;
  CK_RV rv = CKR_OK;
  Play(scenario, [&, calls = size_t{0}](const SlotCall& call) mutable {
    if (calls++ != callNumber) return call.proceed({});
    rv = call.proceed(defect);
    // What these two were not shown still has to be released.
    if (call.slot == kFreeBuffer || call.slot == kFreeSensitiveBuffer) call.proceed({});
    return rv;
  });
  return rv;
}

class Arguments : public testing::Test {
 protected:
  void SpoilEach(const Scenario& scenario) {
    std::vector<std::pair<SlotCall, CK_RV>> calls;
    Play(scenario,
         [&](const SlotCall& call) { return calls.emplace_back(call, call.proceed({})).second; });

    std::map<size_t, int> repeats;
    for (size_t number = 0; number < calls.size(); ++number) {
      const auto& [call, normal] = calls[number];
      untried.erase(call.slot);
      if (++repeats[call.slot] > 2) continue;
      for (const Defect& defect : call.possibleDefects) {
        const CK_RV rv = ResultWithDefect(scenario, number, defect);
        const auto refusal = RefusalOf(call.slot, defect.argument);
        // A slot may have a road on which it does not look at the argument.
        const bool goesOn = rv != CKR_ARGUMENTS_BAD && rv != CKR_FUNCTION_FAILED;
        EXPECT_TRUE(refusal ? rv == refusal || rv == normal : goesOn)
            << scenario.name << ": slot " << call.slot << ", argument " << defect.argument
            << ", defect " << defect.kind << " gave " << rv;
        if (refusal && defect.kind != Defect::kNoCallback) {
          everRefused[{call.slot, defect.argument, defect.kind}] |= rv == refusal;
        }
      }
    }
  }

  std::set<size_t> untried;
  std::map<std::tuple<size_t, size_t, int>, bool> everRefused;
};

TEST_F(Arguments, NoSlotFollowsANullPointerOrReadsPastAShortProfile) {
  for (size_t slot = 0; slot < kSlotCount; ++slot) untried.insert(slot);
  for (const Scenario& scenario : Scenarios()) SpoilEach(scenario);
  for (const Scenario& scenario : kWithoutDialog) SpoilEach(scenario);

  for (const auto& [place, refused] : everRefused) {
    EXPECT_TRUE(refused) << "slot, argument and defect " << testing::PrintToString(place);
  }
  // These take no arguments.
  EXPECT_THAT(untried, testing::ElementsAre(2, 12, 25, 26, 44, 56, 77, 78, 79));
}

}  // namespace
}  // namespace tolven::test
