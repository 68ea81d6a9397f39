#include "faults/trial.h"

#include <gmock/gmock.h>

#include <ranges>

#include "support/wire.h"

namespace tolven::test {
namespace {

using softcard::Path;

bool StartsWith(const sim::Exchange& exchange, std::initializer_list<std::string_view> starts) {
  const std::string command = HexOf(std::span(exchange.command).first(3));
  return std::ranges::any_of(starts, [&](auto start) { return command.starts_with(start); });
}

bool ChangesNothing(const sim::Exchange& exchange) {
  return StartsWith(exchange, {"00A4", "00B0", "00B2", "0020", "8020", "0022", "002A", "102A",
                               "0084", "00CA", "80CA", "F0", "FF"});
}

// The commands up to the last that may have changed something.
Bytes History(const Conversation& conversation) {
  const auto end = std::find_if_not(conversation.rbegin(), conversation.rend(), ChangesNothing);
  Bytes history;
  std::for_each(conversation.begin(), end.base(), [&](const sim::Exchange& exchange) {
    std::ranges::copy(exchange.command, std::back_inserter(history));
  });
  return history;
}

std::optional<uint16_t> LastDeletedFile(const Conversation& conversation) {
  std::optional<uint16_t> file;
  for (const sim::Exchange& exchange : conversation) {
    if (StartsWith(exchange, {"00E4"})) file = exchange.command[5] << 8 | exchange.command[6];
  }
  return file;
}

// ---- The two moments that the card's format cannot make safe ----

// A file is resized by DELETE FILE, CREATE FILE and the commands that fill it. This is the file
// whose content only the host has when the card has carried out just `done` of the commands.
std::optional<uint16_t> FileInTransit(const Conversation& whole, size_t done) {
  const auto fills = [](const sim::Exchange& exchange) {
    return StartsWith(exchange, {"00E0", "00E2", "00D6"});
  };
  const auto hasContent = [](const sim::Exchange& exchange) {
    return std::any_of(exchange.command.begin() + 5, exchange.command.end(), std::identity());
  };
  if (done > whole.size()) return std::nullopt;
  const auto next = whole.begin() + static_cast<ptrdiff_t>(done);
  const auto deletion = std::find_if_not(std::make_reverse_iterator(next), whole.rend(), fills);
  if (deletion == whole.rend() || !StartsWith(*deletion, {"00E4"}) ||
      std::none_of(next, std::find_if_not(next, whole.end(), fills), hasContent)) {
    return std::nullopt;
  }
  return LastDeletedFile({*deletion});
}

// Whether the main applet has been given a PIN that the second may not have: a new one that the
// second applet has not been sent, or the old one back after the second may have taken the new.
bool IsPinInTransit(const Conversation& carriedOut) {
  const auto last = [&](std::string_view start) {
    const auto found = std::ranges::find_if(carriedOut | std::views::reverse,
                                            [&](auto& one) { return StartsWith(one, {start}); });
    return std::distance(found, carriedOut.rend());
  };
  return last("0024") > last("8024");
}

// ---- What has to stay ----

bool IsInApplicationDf(const Path& path) { return path.size() > 1 && path[1] == 0x7F01; }

bool LivesIn(const std::string& handle, std::optional<uint16_t> file) {
  return file == std::stoi(handle.substr(2, 4), nullptr, 16);
}

// Whether `bytes` has what `before` and `after` have in common. Missing bytes count as zeros.
bool KeepsCommonBytes(Bytes bytes, const Bytes& before, const Bytes& after) {
  bytes.resize(std::min(before.size(), after.size()));
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (before[i] == after[i] && bytes[i] != before[i]) return false;
  }
  return true;
}

template <typename Map>
bool Holds(const Map& map, const typename Map::value_type& entry) {
  return map.contains(entry.first) && map.at(entry.first) == entry.second;
}

// A count that is too low would hide the last object of its file.
void ExpectCountsHighEnough(const Picture& picture) {
  const std::map<uint16_t, size_t> kCountOffsets = {{0x5007, 9},  {0x5004, 10}, {0x5003, 11},
                                                    {0x5001, 12}, {0x5000, 13}, {0x5005, 15}};
  for (const auto& [path, bytes] : picture.files) {
    if (path.empty() || !kCountOffsets.contains(path.back())) continue;
    int occupied = 0;
    for (size_t i = 0; i < bytes.size(); i += 255) {
      occupied += (bytes[i] | bytes[i + 1] | bytes[i + 2] | bytes[i + 3]) != 0;
    }
    EXPECT_GE(picture.files.at(InApplicationDf({0x70FE})).at(kCountOffsets.at(path.back())),
              occupied)
        << "the count of " << std::hex << path.back();
  }
}

// The keys of the entries in which two maps differ.
template <typename Map>
auto Differences(const Map& one, const Map& other) {
  std::set<typename Map::key_type> keys;
  for (const auto& entry : one) {
    if (!Holds(other, entry)) keys.insert(entry.first);
  }
  for (const auto& entry : other) {
    if (!one.contains(entry.first)) keys.insert(entry.first);
  }
  return keys;
}

}  // namespace

Trial::Trial(const Scenario& scenario, const EntryTable& slots)
    : scenario_(scenario),
      slots_(slots),
      pristine_(scenario.setting,
                scenario.setting == Setting::kFactoryNew ? kUserTypeNone : kUserTypeUser),
      before_(pristine_.reader.card, pristine_),
      normal_(Perform([](Stage&) {})),
      after_(normal_.card, pristine_) {
  EXPECT_EQ(normal_.output.rv, scenario.result);
  for (const Picture* picture : {&before_, &after_}) {
    for (const auto& [handle, object] : picture->objects) {
      for (CK_ATTRIBUTE_TYPE use : {kKeyAtWork, kKeyInAgreement}) {
        EXPECT_NE(object.Find(use).value_or(Bytes()).size(), sizeof(CK_RV))
            << "key " << handle << " does not work even without a fault";
      }
    }
  }
  if (scenario.erasesToken) return;
  EXPECT_EQ(std::ranges::count_if(before_.objects,
                                  [&](auto& object) { return !Holds(after_.objects, object); }),
            static_cast<ptrdiff_t>(scenario.touches));
}

Trial::Performance Trial::Perform(const std::function<void(Stage&)>& setUp) const {
  Stage stage(scenario_.setting, scenario_.userType, slots_);
  setUp(stage);
  Conversation carriedOut;
  stage.reader.after = [&, spoil = stage.reader.after](size_t index, sim::Exchange& exchange) {
    // The same random numbers every time, so that runs can be compared.
    if (StartsWith(exchange, {"0084"})) std::ranges::fill(exchange.response, 0x52);
    if (spoil) spoil(index, exchange);
    if (exchange.status != kCardError) carriedOut.push_back(exchange);
  };
  return {scenario_.play(stage), carriedOut, stage.reader.card};
}

CK_RV Trial::Run(const Fault& fault) {
  const Performance run = Perform(fault.setUp);
  fault.tearDown();
  const Picture& picture =
      pictures_.try_emplace(History(run.carriedOut), run.card, pristine_).first->second;
  if (run.output.rv == CKR_OK && !fault.mayBeIgnored) ExpectWorkDone(run, picture);
  EXPECT_TRUE(fault.pullsCard || run.card.MainAppletSelected());

  std::optional<uint16_t> inTransit = FileInTransit(undisturbed(), run.carriedOut.size());
  if (!fault.pullsCard) {
    // The module puts an old file back, except the two that a new PIN policy is meant to replace.
    const bool policy = scenario_.name == "ReplacePinPolicy";
    inTransit = policy ? LastDeletedFile(run.carriedOut) : std::nullopt;
  }
  if (!judged_.emplace(&picture, inTransit.has_value()).second) return run.output.rv;

  ExpectFilesKept(picture, inTransit);
  if (!scenario_.erasesToken) {
    ExpectObjectsKept(picture, inTransit);
    EXPECT_TRUE(picture.mainAppletPins == picture.secondAppletPins ||
                IsPinInTransit(run.carriedOut));
  }
  if (!inTransit) ExpectHarmlessRetry(run.card);
  return run.output.rv;
}

void Trial::ExpectWorkDone(const Performance& run, const Picture& picture) {
  EXPECT_EQ(scenario_.result, CKR_OK);
  EXPECT_TRUE(run.output.value == normal_.output.value) << "success with another output";
  EXPECT_THAT(Differences(picture.files, after_.files), testing::IsEmpty());
  EXPECT_THAT(
      Differences(picture.WithoutGeneratedKeys().objects, after_.WithoutGeneratedKeys().objects),
      testing::IsEmpty());
  EXPECT_EQ(picture.mainAppletPins, after_.mainAppletPins);
  EXPECT_EQ(picture.secondAppletPins, after_.secondAppletPins);
}

// What the scenario leaves as it is when all goes well, it leaves so whatever goes wrong.
void Trial::ExpectFilesKept(const Picture& picture, std::optional<uint16_t> fileInTransit) const {
  for (const auto& [path, bytes] : before_.files) {
    if (path.empty() || path.back() == fileInTransit || !after_.files.contains(path)) continue;
    if (scenario_.erasesToken && IsInApplicationDf(path)) continue;
    EXPECT_TRUE(picture.files.contains(path) &&
                KeepsCommonBytes(picture.files.at(path), bytes, after_.files.at(path)))
        << "file " << std::hex << path.back() << " is damaged";
  }
}

void Trial::ExpectObjectsKept(const Picture& picture, std::optional<uint16_t> fileInTransit) const {
  EXPECT_EQ(picture.listing, before_.listing);
  for (const auto& object : before_.objects) {
    if (!Holds(after_.objects, object) || LivesIn(object.first, fileInTransit)) continue;
    EXPECT_TRUE(Holds(picture.objects, object)) << "object " << object.first << " is damaged";
  }
  ExpectCountsHighEnough(picture);
}

// What a failure leaves behind must not lead the next attempt astray.
void Trial::ExpectHarmlessRetry(const softcard::Card& card) {
  SCOPED_TRACE("after a second attempt");
  const Performance retry = Perform([&](Stage& stage) {
    stage.reader.card = card;
    stage.reader.card.Reset();
  });
  if (scenario_.erasesToken) {
    EXPECT_EQ(retry.output.rv, CKR_OK);
  } else {
    ExpectObjectsKept(Picture(retry.card, pristine_), std::nullopt);
  }
}

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

}  // namespace tolven::test
