/*
 * Forwards the C calls to a heap-allocated C++ card and keeps standard exceptions from crossing
 * the C boundary during creation and exchange.
 */
#include "softcard/softcard.h"

#include <algorithm>
#include <array>
#include <exception>

#include "softcard/card.h"

struct SoftCard : softcard::Card {
  using Card::Card;
};

SoftCard* SoftCardCreate(const uint8_t soPin[8], int capability, uint32_t memoryBytes) {
  if (soPin == nullptr) return nullptr;
  std::array<uint8_t, softcard::kPinSize> pin;
  std::copy_n(soPin, pin.size(), pin.begin());
  try {
    return new SoftCard(pin, capability, memoryBytes);
  } catch (const std::exception&) {
    return nullptr;
  }
}

void SoftCardDestroy(SoftCard* card) { delete card; }

void SoftCardReset(SoftCard* card) { card->Reset(); }

size_t SoftCardExchange(SoftCard* card, const uint8_t* command, size_t length,
                        uint8_t answer[258]) {
  try {
    const softcard::Bytes bytes = card->Exchange({command, length});
    // The caller's 258 bytes have room for 256 data bytes and the two status bytes.
    std::ranges::copy(bytes, answer);
    return bytes.size();
  } catch (const std::exception&) {
    // Zero cannot be mistaken for an answer, which has at least its status word.
    return 0;
  }
}
