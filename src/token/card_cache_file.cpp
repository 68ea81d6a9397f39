#include "token/card_cache_file.h"

#include "base/host_arguments.h"
#include "card/file_commands.h"

namespace tolven {
namespace {

// Each operation reads and writes the head only as far as it needs it.
constexpr size_t kThroughFreshness = offsetof(CardCacheFile, changeCounter);
constexpr size_t kThroughChangeCounter = offsetof(CardCacheFile, layout);
constexpr size_t kThroughCounts = offsetof(CardCacheFile, defaultPinFlag);
constexpr size_t kDefaultPinFlagOffset = offsetof(CardCacheFile, defaultPinFlag);

constexpr int kMaxObjectCount = 254;

CardCacheFile ReadSelectedHead(CardChannel& card, size_t size) {
  CardCacheFile head{};
  Require(ReadExactly(card, 0, MutableBytesOf(head).first(size)));
  return head;
}

CardCacheFile ReadHead(CardChannel& card, size_t size) {
  Require(SelectFileById(card, kCardCacheFile));
  return ReadSelectedHead(card, size);
}

void Increment(ByteArray<2>& counter) { counter = LittleEndian<2>(FromLittleEndian(counter) + 1); }

template <typename Change>
void UpdateHead(CardChannel& card, size_t size, Stale stale, Change&& change) {
  CardCacheFile head = ReadHead(card, size);
  if (stale == Stale::kPins) ++head.pinsFreshness;
  if (stale == Stale::kContainersAndFiles) {
    Increment(head.containersFreshness);
    Increment(head.filesFreshness);
    Increment(head.changeCounter);
  }
  change(head);
  Require(UpdateBinary(card, 0, BytesOf(head).first(size)));
}

uint8_t ReadFlagByte(CardChannel& card) {
  uint8_t flag = 0;
  Require(SelectFileById(card, kCardCacheFile));
  Require(ReadExactly(card, kDefaultPinFlagOffset, MutableBytesOf(flag)));
  return flag;
}

}  // namespace

CardCacheFile ReadCardCacheFile(CardChannel& card) { return ReadHead(card, sizeof(CardCacheFile)); }

void UpdateFreshnessCounters(CardChannel& card, Stale stale) {
  UpdateHead(card, kThroughChangeCounter, stale, [](CardCacheFile&) {});
}

void UpdateObjectCounters(CardChannel& card, Stale stale, ObjectCount count, int delta) {
  const bool trusted = count == &CardCacheFile::trustedCount;
  UpdateHead(card, trusted ? sizeof(CardCacheFile) : kThroughCounts, stale,
             [&](CardCacheFile& head) {
               const int sum = head.*count + delta;
               if (trusted || (sum >= 0 && sum <= kMaxObjectCount)) {
                 head.*count = static_cast<uint8_t>(sum);
               }
             });
}

void CountNewKeyPair(CardChannel& card) {
  UpdateHead(card, kThroughCounts, Stale::kContainersAndFiles, [](CardCacheFile& head) {
    ++head.publicKeyCount;
    ++head.privateKeyCount;
  });
}

bool ReadDefaultPinFlag(CardChannel& card) {
  return Tried([&] { return ReadFlagByte(card); }) == 1;
}

void WriteDefaultPinFlag(CardChannel& card, bool isDefault) {
  const uint8_t flag = isDefault;
  if (ReadFlagByte(card) != flag) Require(UpdateBinary(card, kDefaultPinFlagOffset, BytesOf(flag)));
}

CardCacheFile ReadFreshness(CardChannel& card) {
  if (!FoundForCertain(card, SelectFileById(card, kCardCacheFile))) return {};
  return ReadSelectedHead(card, kThroughFreshness);
}

CardCacheFile InitialCardCacheFile(CardCacheFile oldFreshness, const TokenProfile& profile) {
  CardCacheFile head = oldFreshness;
  head.layout = 1;
  head.defaultPinFlag = (profile.features & kFeatureDefaultPinTracking) != 0;
  if (head.pinsFreshness != 0) ++head.pinsFreshness;
  if (!IsAllZero(head.containersFreshness) || !IsAllZero(head.filesFreshness)) {
    Increment(head.containersFreshness);
    Increment(head.filesFreshness);
  }
  return head;
}

void GetChangeCounter(CardContext* context, const void*, const void*, uint32_t* counter) {
  uint32_t& out = Argument(counter);
  CardChannel card(context);
  Require(SelectApplicationDf(card));
  out = FromLittleEndian(ReadHead(card, kThroughCounts).changeCounter);
}

}  // namespace tolven
