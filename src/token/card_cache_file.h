// The card cache file: freshness counters by which a minidriver knows that its caches are stale,
// the number of objects of each class, and whether the user PIN is still the default.
//
// Everything here needs the application DF current.
#pragma once

#include "card/card_channel.h"

namespace tolven {

// The head of the file. Unlike the card's other numbers, its counters are little-endian.
struct CardCacheFile {
  uint8_t version;
  uint8_t pinsFreshness;
  ByteArray<2> containersFreshness;
  ByteArray<2> filesFreshness;
  ByteArray<2> changeCounter;
  uint8_t layout;
  // A count that is too high costs a walk some time, but one that is too low hides an object. So
  // objects are counted before their record is written, and until after it is cleared.
  uint8_t dataCount;
  uint8_t certificateCount;
  uint8_t secretKeyCount;
  uint8_t publicKeyCount;
  uint8_t privateKeyCount;
  uint8_t defaultPinFlag;
  uint8_t trustedCount;
};
static_assert(sizeof(CardCacheFile) == 16);

using ObjectCount = uint8_t CardCacheFile::*;

// What a minidriver has to read again.
enum class Stale { kNothing, kPins, kContainersAndFiles };

CardCacheFile ReadCardCacheFile(CardChannel& card);

void UpdateFreshnessCounters(CardChannel& card, Stale stale);
void UpdateObjectCounters(CardChannel& card, Stale stale, ObjectCount count, int delta);
void CountNewKeyPair(CardChannel& card);

// False also when the flag cannot be read.
bool ReadDefaultPinFlag(CardChannel& card);
void WriteDefaultPinFlag(CardChannel& card, bool isDefault);

// The minidriver's part of the head; zeros when the card shows for certain that the file is
// missing. Any other failure fails the call.
CardCacheFile ReadFreshness(CardChannel& card);

// The head with which token initialisation starts the file again. It never shows freshness values
// that a host may have seen before.
CardCacheFile InitialCardCacheFile(CardCacheFile oldFreshness, const TokenProfile& profile);

// ---- Slots ----

void GetChangeCounter(CardContext* context, const void*, const void*, uint32_t* counter);

}  // namespace tolven
