/*
 * Counts failed attempts down, blocks at zero and reports the state as status words.
 */
#include "softcard/verifier.h"

#include <algorithm>

#include "softcard/status_word.h"

namespace softcard {
namespace {

// The status word has four bits for the count.
StatusWord TriesLeft(size_t tries) {
  // Uncapped, 16 would spill out of the four bits: 0x63C0 | 0x10 is 0x63D0.
  return WithCount(StatusWord::kTriesLeft, std::min<size_t>(tries, 15));
}

}  // namespace

void Verifier::Attempt(bool matches) {
  // Refuses even a matching value once blocked, and keeps the decrement below from wrapping.
  Require(triesLeft_ != 0, StatusWord::kBlocked);
  verified_ = matches;
  // The attempt that uses up the last try answers 0x63C0; the next one gets 0x6983.
  if (!matches) Refuse(TriesLeft(--triesLeft_));
  triesLeft_ = tryLimit_;
}

void Verifier::Report() const {
  Require(triesLeft_ != 0, StatusWord::kBlocked);
  Require(verified_, TriesLeft(triesLeft_));
}

bool AsksForState(const Command& command) {
  if (!command.data.empty()) return false;
  command.ExpectNothing();
  return true;
}

}  // namespace softcard
