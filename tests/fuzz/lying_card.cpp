// Plays a scenario with the software card, while the input falsifies its answers.
//
// The input is the scenario's number and then lies: how many answers to let pass, the kind of lie,
// a position, a length and that many bytes.
#include <map>

#include "base/byte_reader.h"
#include "fuzz/fuzzer.h"
#include "scenarios/scenarios.h"

namespace tolven::test {
namespace {

enum Kind : uint8_t { kOverwrite, kInsert, kErase, kResize, kReplace, kStatus, kLoss, kKinds };

constexpr uint8_t kFromNowOn = 0x80;  // the same command always gets the same answer
constexpr size_t kHeadSize = 4;
constexpr size_t kRoomForDetours = 3;  // a lie can make the conversation longer

// Of each scenario's true conversation.
size_t ExchangeCount(const Scenario& scenario) {
  static std::map<const Scenario*, size_t> counts;
  if (!counts.contains(&scenario)) {
    Stage stage(scenario.setting, scenario.userType);
    scenario.play(stage);
    counts[&scenario] = stage.reader.TakeLog().size();
  }
  return counts[&scenario];
}

struct Lie {
  size_t exchange;
  uint8_t kind;
  size_t position;
  Bytes bytes;
};

std::vector<Lie> ReadLies(ByteReader& input, size_t exchanges) {
  std::vector<Lie> lies;
  for (size_t exchange = 0; input.Has(kHeadSize);) {
    exchange = (exchange + input.Byte()) % (exchanges + kRoomForDetours);
    lies.push_back({exchange, input.Byte(), input.Byte(), ToBytes(input.TakeAtMost(input.Byte()))});
  }
  return lies;
}

void Falsify(sim::Exchange& exchange, const Lie& lie) {
  Bytes& answer = exchange.response;
  const size_t position = lie.position % (answer.size() + 1);
  const auto place = answer.begin() + static_cast<ptrdiff_t>(position);
  const size_t overlap = std::min(lie.bytes.size(), answer.size() - position);
  switch ((lie.kind & ~kFromNowOn) % kKinds) {
    case kOverwrite:
      std::copy_n(lie.bytes.begin(), overlap, place);
      break;
    case kInsert:
      answer.insert(place, lie.bytes.begin(), lie.bytes.end());
      break;
    case kErase:
      answer.erase(place, place + static_cast<ptrdiff_t>(overlap));
      break;
    case kResize:
      answer.resize(lie.position + lie.bytes.size());
      break;
    case kReplace:
      answer = lie.bytes;
      exchange.status = 0x9000;
      break;
    case kStatus:
      exchange.status =
          static_cast<uint16_t>(lie.position << 8 | (lie.bytes.empty() ? 0 : lie.bytes[0]));
      break;
    default:
      exchange.result = static_cast<uint32_t>(lie.position);
  }
}

}  // namespace

// Each scenario with one changed byte in its middle, and with a file missing.
std::vector<Bytes> MakeSeeds() {
  std::vector<Bytes> seeds;
  for (uint8_t number = 0; number < Scenarios().size(); ++number) {
    const uint8_t middle = LowByte(ExchangeCount(Scenarios()[number]) / 2);
    seeds.push_back({number, middle, kOverwrite, 4, 1, 0xFF});
    seeds.push_back({number, middle, kStatus, 0x6A, 1, 0x82});
  }
  return seeds;
}

void TryInput(std::span<const uint8_t> bytes) {
  ByteReader input(bytes);
  if (input.AtEnd()) return;
  const Scenario& scenario = Scenarios()[input.Byte() % Scenarios().size()];
  const std::vector<Lie> lies = ReadLies(input, ExchangeCount(scenario));

  Stage stage(scenario.setting, scenario.userType);
  std::map<Bytes, sim::Exchange> standingLies;
  stage.reader.after = [&](size_t index, sim::Exchange& exchange) {
    if (standingLies.contains(exchange.command)) exchange = standingLies[exchange.command];
    for (const Lie& lie : lies) {
      if (lie.exchange != index) continue;
      Falsify(exchange, lie);
      if (lie.kind & kFromNowOn) standingLies[exchange.command] = exchange;
    }
  };
  scenario.play(stage);
}

}  // namespace tolven::test
