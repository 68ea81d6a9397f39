// This program has its own operator new and delete, to count allocations and to look at what is
// released.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/attribute_template.h"
#include "card/file_commands.h"
#include "card/reference_commands.h"
#include "card/second_applet_commands.h"

namespace {

// Any non-zero byte would do: what has been wiped reads as zero and so cannot be counted as
// secret.
constexpr uint8_t kSecret = 0xA7;

size_t allocations = 0;
const void* watched = nullptr;
bool watchedWasWiped = false;

}  // namespace

// The throwing form below calls this one, so an allocation by either is counted once, and before
// malloc is known to succeed.
[[gnu::noinline]] void* operator new(size_t size, const std::nothrow_t&) noexcept {
  ++allocations;
  return std::malloc(size);
}

[[gnu::noinline]] void* operator new(size_t size) {
  if (void* memory = operator new(size, std::nothrow)) return memory;
  throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* memory) noexcept {
  // The block is read before free, while that is still allowed, and by its first byte alone.
  // Clearing the address makes this a single look: a later block at the same place is not judged.
  if (memory != nullptr && memory == watched) {
    watchedWasWiped = *static_cast<const uint8_t*>(memory) == 0;
    watched = nullptr;
  }
  std::free(memory);
}

void operator delete(void* memory, size_t) noexcept { operator delete(memory); }

namespace tolven::test {
namespace {

// Answers every command with 64 secret bytes.
CardContext SecretiveCard() {
  CardContext context{};
  context.transmit = [](CardContext, const uint8_t*, uint32_t, uint8_t* response, uint32_t* length,
                        uint8_t* sw1, uint8_t* sw2, uint8_t, uint32_t) {
    // Sets the length and uses it as the size in one step. The incoming length is not looked at,
    // so the response buffer must hold 64 bytes.
    std::memset(response, kSecret, *length = 64);
    *sw1 = 0x90;
    *sw2 = 0x00;
    return 0u;
  };
  return context;
}

// How many secret bytes lie in the object's storage while it lives, and after its end.
template <typename T, typename Use, typename... Arguments>
std::pair<ptrdiff_t, ptrdiff_t> SecretsIn(Use use, Arguments... arguments) {
  // Static storage starts as zeros and stays readable when the object in it is gone. The volatile
  // view keeps the compiler from dropping the counts after destruction.
  alignas(T) static uint8_t storage[sizeof(T)];
  const volatile uint8_t* const bytes = storage;
  T* object = new (storage) T(arguments...);
  use(*object);
  const ptrdiff_t alive = std::count(bytes, bytes + sizeof(T), kSecret);
  std::destroy_at(object);
  return {alive, std::count(bytes, bytes + sizeof(T), kSecret)};
}

TEST(Memory, ExchangesAllocateNothing) {
  CardContext context = SecretiveCard();
  ByteArray<64> block{};
  const ByteArray<1000> content{};

  // Taken once the context and the data exist, so that the count covers the channel and the
  // commands alone.
  const size_t before = allocations;
  CardChannel card(&context);
  const CardResult results[] = {
      SelectApplicationDf(card),
      VerifyPin(card, Role::kUser, block),
      ReadExactly(card, 0, block),
      UpdateBinary(card, 0, content),
      ReadWholeRecord(card, 1),
      MseSetSymmetricCipher(card, 1, CipherMode::kCbc, Gost28147Iv()),
      MseSetChecksum(card, 1, {}),
      PsoEncipherOrDecipher(card, Direction::kEncrypt, Piece::kMore, block),
      PsoComputeDigitalSignature(card, ByteArray<32>(), block),
      PsoVerifyChecksum(card, Piece::kLast, block, {}),
      SecondAppletVerifyFinger(card, 1, content),
  };
  EXPECT_EQ(allocations, before);
  // A command that gave up early would allocate nothing either, so success is part of the proof.
  for (CardResult result : results) EXPECT_EQ(result, kOk);
}

TEST(Memory, CommandsAndAnswersAreWipedAtTheirEnd) {
  CardContext context = SecretiveCard();
  const auto answer =
      SecretsIn<CardChannel>([](CardChannel& card) { Ignore(ReadWholeRecord(card, 1)); }, &context);
  EXPECT_GE(answer.first - answer.second, 64);  // a pointer in the channel may hold that byte too

  const auto command =
      SecretsIn<Apdu>([](Apdu& apdu) { apdu.Data(Bytes(8, kSecret)); }, Instruction::kVerify);
  EXPECT_EQ(command.first, 8);
  EXPECT_EQ(command.second, 0);
}

TEST(Memory, SecretsOnTheHeapAreWipedWhenTheyGrowOrGo) {
  // The step must release the watched block. If it keeps the block, the flag stays false and the
  // expectation fails too.
  const auto wipes = [](const void* memory, const auto& step) {
    watched = memory;
    watchedWasWiped = false;
    step();
    return watchedWasWiped;
  };
  SecureBytes key(32, kSecret);
  // Growing from 32 to 1000 bytes moves the key, and the old block is the one watched.
  EXPECT_TRUE(wipes(key.data(), [&] { key.resize(1000); }));

  AttributeTemplate attributes;
  attributes.Add(CKA_VALUE, key);
  EXPECT_TRUE(wipes(attributes.Value(CKA_VALUE)->data(), [&] { attributes.Remove(CKA_VALUE); }));
}

}  // namespace
}  // namespace tolven::test
