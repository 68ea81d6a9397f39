// A call that creates objects and then fails, at whichever step, takes back what it wrote: nothing
// stays on the card without its record, and the call succeeds when it is made again.
#include "faults/census.h"
#include "faults/trial.h"
#include "support/failures.h"
#include "support/wire.h"

namespace tolven::test {
namespace {

using testing::IsSubsetOf;

// The scenarios that create objects, by the slot that they call.
const std::string_view kCreations[] = {
    // CreateObject
    "CreateFirstData", "CreateSecretKeyInHole", "CreateKeyOfSetZ", "CreateCertificate",
    "CreateCertificateFlat", "CreateTrustedInHole", "CreatePublicKey", "CreateAgreeingPrivateKey",
    // GenerateKey
    "GenerateKey",
    // GenerateKeyPair
    "GenerateGostPair", "GenerateRsaPair", "GenerateEcPairInHole", "GenerateAgreeingPairInHole",
    // UnwrapKey
    "WrapAgreedKey", "UnwrapPrivateKey",
    // DeriveKey
    "DeriveKey", "DeriveKeyOnOldApplet",
    // ImportPkcs12 and ImportCertificate
    "ImportFirstPkcs12", "ImportPkcs12", "ImportPkcs12InHoles", "ImportCertificate"};

std::vector<Scenario> Creations() {
  std::vector<Scenario> creations;
  for (std::string_view name : kCreations) {
    const auto found = std::ranges::find(Scenarios(), name, &Scenario::name);
    if (found == Scenarios().end()) throw std::invalid_argument(std::string(name));
    creations.push_back(*found);
  }
  return creations;
}

// How the one exchange goes wrong.
struct Mishap {
  std::string_view name;
  std::function<void(sim::Reader&, size_t n)> setUp;
  bool answers = true;  // the card gives a status word, which the reader's own commands lack
};

constexpr Failure kCommandLost = {"CommandLost", false, false};
constexpr Failure kAnswerLost = {"AnswerLost", true, false};
constexpr uint16_t kRefused = 0x6982;

const Mishap kMishaps[] = {
    {"CommandLost", [](sim::Reader& reader, size_t n) { FailExchange(reader, n, kCommandLost); },
     false},
    {"AnswerLost", [](sim::Reader& reader, size_t n) { FailExchange(reader, n, kAnswerLost); },
     false},
    {"CardErrorAfterTheWork",
     [](sim::Reader& reader, size_t n) { AnswerExchange(reader, n, kCardError, true); }},
    {"CardErrorBeforeIt",
     [](sim::Reader& reader, size_t n) { AnswerExchange(reader, n, kCardError, false); }},
    {"Refused", [](sim::Reader& reader, size_t n) { AnswerExchange(reader, n, kRefused, false); }},
};

class EachCreation : public testing::TestWithParam<Scenario> {};

TEST_P(EachCreation, TakesBackWhatItWroteWhicheverStepFails) {
  const Scenario& scenario = GetParam();
  Stage undisturbed(scenario.setting, scenario.userType);
  const Census before(undisturbed.reader.card);
  ASSERT_EQ(scenario.play(undisturbed).rv, CKR_OK);
  const Census after(undisturbed.reader.card);
  const std::vector<sim::Exchange> conversation = undisturbed.reader.TakeLog();

  for (size_t n = 0; n < conversation.size() && !HasFailure(); ++n) {
    SCOPED_TRACE("exchange " + std::to_string(n) + ", " + HexOf(conversation[n].command));
    for (const Mishap& mishap : kMishaps) {
      if (mishap.answers && conversation[n].command[0] == 0xFF) continue;
      SCOPED_TRACE(mishap.name);
      Stage stage(scenario.setting, scenario.userType);
      mishap.setUp(stage.reader, n);
      const CK_RV rv = scenario.play(stage).rv;
      stage.reader.before = nullptr;
      stage.reader.after = nullptr;

      const Census left(stage.reader.card);
      EXPECT_THAT(left.strays, IsSubsetOf(before.strays));
      if (rv == CKR_OK) continue;
      EXPECT_EQ(left.objects, before.objects);
      ASSERT_EQ(scenario.play(stage).rv, CKR_OK) << "the second attempt";
      const Census retried(stage.reader.card);
      EXPECT_EQ(retried.objects, after.objects);
      EXPECT_THAT(retried.strays, IsSubsetOf(before.strays));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, EachCreation, testing::ValuesIn(Creations()),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace tolven::test
