// A call that creates objects and then fails, at whichever step, takes back what it wrote: nothing
// stays on the card without its record, and the call succeeds when it is made again. A second fault
// during the take-back leaves only whole objects.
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

// Runs the scenario undisturbed, then calls `each` for every exchange of that run and every way in
// which it can go wrong, with what the card held before and after the undisturbed run.
template <typename Each>
void ForEachMishap(const Scenario& scenario, Each&& each) {
  Stage undisturbed(scenario.setting, scenario.userType);
  const Census before(undisturbed.reader.card);
  ASSERT_EQ(scenario.play(undisturbed).rv, CKR_OK);
  const Census after(undisturbed.reader.card);
  const std::vector<sim::Exchange> conversation = undisturbed.reader.TakeLog();

  for (size_t n = 0; n < conversation.size() && !testing::Test::HasFailure(); ++n) {
    SCOPED_TRACE("exchange " + std::to_string(n) + ", " + HexOf(conversation[n].command));
    for (const Mishap& mishap : kMishaps) {
      if (mishap.answers && conversation[n].command[0] == 0xFF) continue;
      SCOPED_TRACE(mishap.name);
      each(n, mishap, before, after);
    }
  }
}

TEST_P(EachCreation, TakesBackWhatItWroteWhicheverStepFails) {
  const Scenario& scenario = GetParam();
  ForEachMishap(scenario,
                [&](size_t n, const Mishap& mishap, const Census& before, const Census& after) {
                  Stage stage(scenario.setting, scenario.userType);
                  mishap.setUp(stage.reader, n);
                  const CK_RV rv = scenario.play(stage).rv;
                  stage.reader.before = nullptr;
                  stage.reader.after = nullptr;

                  const Census left(stage.reader.card);
                  EXPECT_THAT(left.strays, IsSubsetOf(before.strays));
                  if (rv == CKR_OK) return;
                  EXPECT_EQ(left.objects, before.objects);
                  ASSERT_EQ(scenario.play(stage).rv, CKR_OK) << "the second attempt";
                  const Census retried(stage.reader.card);
                  EXPECT_EQ(retried.objects, after.objects);
                  EXPECT_THAT(retried.strays, IsSubsetOf(before.strays));
                });
}

// Both mishaps in one run, each at its own exchange.
void SetUpBoth(sim::Reader& reader, const Mishap& first, size_t n, const Mishap& second, size_t m) {
  first.setUp(reader, n);
  const auto firstBefore = std::exchange(reader.before, nullptr);
  const auto firstAfter = std::exchange(reader.after, nullptr);
  second.setUp(reader, m);
  reader.before = [=, secondBefore = reader.before](size_t index, const sim::Exchange& exchange) {
    const uint32_t result = firstBefore(index, exchange);
    return result != 0 ? result : secondBefore(index, exchange);
  };
  reader.after = [=, secondAfter = reader.after](size_t index, sim::Exchange& exchange) {
    firstAfter(index, exchange);
    secondAfter(index, exchange);
  };
}

// An UPDATE RECORD of zeros.
bool ClearsARecord(const sim::Exchange& exchange) {
  const Bytes& command = exchange.command;
  return command.size() > 5 && command[0] == 0x00 && command[1] == 0xDC &&
         std::all_of(command.begin() + 5, command.end(), [](uint8_t byte) { return byte == 0; });
}

std::set<std::string> PartsOf(const Census& census, const std::string& object) {
  const auto found = census.parts.find(object);
  return found != census.parts.end() ? found->second : std::set<std::string>();
}

// A private key that may sign does.
testing::AssertionResult SignsIfItMay(sim::Host& host, const std::string& record) {
  const ObjectHandle key = {uint8_t(std::stoi(record.substr(5), nullptr, 16)), {0x50, 0x00}};
  const auto object = host.GetObjectAttributes(key);
  if (object.rv != CKR_OK) return testing::AssertionFailure() << "read: " << object.rv;
  const Template& attributes = object.value.attributes;
  if (attributes.Find(CKA_SIGN) != Bytes{1}) return testing::AssertionSuccess();
  const auto isOfType = [&](CK_KEY_TYPE type) {
    return attributes.Find(CKA_KEY_TYPE) == sim::Attribute(CKA_KEY_TYPE, type).value;
  };
  const CK_MECHANISM_TYPE mechanism = isOfType(CKK_RSA)  ? CKM_RSA_PKCS
                                      : isOfType(CKK_EC) ? CKM_ECDSA
                                                         : CKM_GOSTR3410;
  const auto signature = host.Sign(mechanism, key, Bytes(32, 0x5A));
  if (signature.rv != CKR_OK) return testing::AssertionFailure() << "sign: " << signature.rv;
  return testing::AssertionSuccess();
}

// The second fault hits the take-back's clear of a record, which may then stay. What stays is
// whole, with every part that the call would have given it, and nothing stays without its record.
TEST_P(EachCreation, LeavesWholeObjectsWhenATakeBackClearFails) {
  const Scenario& scenario = GetParam();
  ForEachMishap(scenario,
                [&](size_t n, const Mishap& first, const Census& before, const Census& after) {
                  Stage probe(scenario.setting, scenario.userType);
                  first.setUp(probe.reader, n);
                  if (scenario.play(probe).rv == CKR_OK) return;
                  const std::vector<sim::Exchange> failed = probe.reader.TakeLog();

                  for (size_t m = n + 1; m < failed.size(); ++m) {
                    if (!ClearsARecord(failed[m])) continue;
                    SCOPED_TRACE("the clear at exchange " + std::to_string(m));
                    for (const Mishap& second : kMishaps) {
                      SCOPED_TRACE(second.name);
                      Stage stage(scenario.setting, scenario.userType);
                      SetUpBoth(stage.reader, first, n, second, m);
                      EXPECT_NE(scenario.play(stage).rv, CKR_OK);
                      stage.reader.before = nullptr;
                      stage.reader.after = nullptr;

                      const Census left(stage.reader.card);
                      EXPECT_THAT(left.strays, IsSubsetOf(before.strays));
                      EXPECT_THAT(before.objects, IsSubsetOf(left.objects));
                      for (const std::string& object : left.objects) {
                        if (before.objects.contains(object)) continue;
                        SCOPED_TRACE(object);
                        ASSERT_TRUE(after.objects.contains(object));
                        EXPECT_EQ(PartsOf(left, object), PartsOf(after, object));
                        if (object.starts_with("5000")) {
                          EXPECT_TRUE(SignsIfItMay(stage.host, object));
                        }
                      }
                    }
                  }
                });
}

INSTANTIATE_TEST_SUITE_P(, EachCreation, testing::ValuesIn(Creations()),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace tolven::test
