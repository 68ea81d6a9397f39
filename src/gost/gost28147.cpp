/*
 * Runs GOST 28147-89 on the host, as ECB and as a MAC. The S-boxes are expanded at compile time
 * into tables that every context of a set shares, while each context holds its own two key
 * schedules. ECB runs 32 rounds and swaps the halves on output; the MAC chains 16 rounds per block
 * and keeps the halves in place. Both go through RunRounds.
 */
#include "gost/gost28147.h"

#include <bit>
#include <cstring>

#include "base/errors.h"
#include "base/table.h"

namespace tolven {
namespace {

static_assert(std::endian::native == std::endian::little, "keys and blocks are loaded as words");

// S1 to S8, of RFC 4357 and RFC 7836. The hexadecimal digits are the outputs for 0 to 15.
using Sboxes = std::array<uint64_t, 8>;
constexpr Sboxes kSboxesA = {0x96328B17A4EFC0D5, 0x37E98AF0526CB4D1, 0xE462B3D8CF5A0719,
                             0xE7ACD13902B4F856, 0xB5198DF0E423C7A6, 0x3ADC120B75948FE6,
                             0x1D297A608C45F3BE, 0xBAF50CE8623917D4};
constexpr Sboxes kSboxesB = {0x84B135092EACD67F, 0x012A4D5C973FB86E, 0xEC0A92DB758F3614,
                             0x750DB6123ACF4E98, 0x27CF95AB140D68E3, 0x83264DEBC17FA095,
                             0x52AB91C374D06F8E, 0x04BE8371A296FD5C};
constexpr Sboxes kSboxesC = {0x1BC29D0F458EA763, 0x017DB4528EFC9A63, 0x825049FA37CD6E1B,
                             0x36015DA8B297EFC4, 0x8DB0451293CE6FA7, 0xC9B18E247365A0FD,
                             0xA968DE20F35B41C7, 0x7405A2FEC61BD938};
constexpr Sboxes kSboxesD = {0xFC2A645079ED1B83, 0xB634CFE27D805A91, 0x1CB0FE65AD489372,
                             0x15ECA70D62B493F8, 0x0C89D2AB73654EF1, 0x80F325EB1A47C9D6,
                             0x306F1E92D8C4BA57, 0x1A68FB04C3597D2E};
constexpr Sboxes kSboxesZ = {0xC462A5B9E8D703F1, 0x68239A5C1E47BD0F, 0xB3582FADE174C960,
                             0xC821D4F670A53E9B, 0x7F5A816D093EB42C, 0x5DF692CAB78143E0,
                             0x8E25691CF4B0DA37, 0x17ED05834FA69CB2};

using Tables = Gost28147Context::Tables;

// Folds each pair of S-boxes, its place in the word and the rotation into one look-up.
constexpr Tables Gost28147ExpandSbox(const Sboxes& sboxes) {
  // Input 0 picks the leftmost digit with a shift of 60, input 15 the rightmost with a shift of 0.
  // For the first box of set A these are 9 and 5.
  const auto output = [&](size_t box, uint32_t input) {
    return static_cast<uint32_t>(sboxes[box] >> (60 - 4 * input) & 0xF);
  };
  Tables tables{};
  for (size_t byte = 0; byte < 4; ++byte) {
    for (uint32_t x = 0; x < 256; ++x) {
      const uint32_t pair = output(2 * byte + 1, x >> 4) << 4 | output(2 * byte, x & 0xF);
      // The rotation of the round is done here in advance. For set A, byte 0 and x = 0, the boxes
      // give 3 and 9, so the pair is 0x39 and the entry 0x39 << 11 = 0x1C800.
      tables[byte][x] = std::rotl(pair << (8 * byte), 11);
    }
  }
  return tables;
}

struct ExpandedSet {
  CipherParamSet set;
  Tables tables;
};

// Contexts keep references into this table, so it has to last as long as the program.
constexpr ExpandedSet kExpandedSets[] = {
    {CipherParamSet::kCryptoProA, Gost28147ExpandSbox(kSboxesA)},
    {CipherParamSet::kCryptoProB, Gost28147ExpandSbox(kSboxesB)},
    {CipherParamSet::kCryptoProC, Gost28147ExpandSbox(kSboxesC)},
    {CipherParamSet::kCryptoProD, Gost28147ExpandSbox(kSboxesD)},
    {CipherParamSet::kTc26Z, Gost28147ExpandSbox(kSboxesZ)},
};

using Schedule = std::array<uint32_t, 32>;

// The key words in the order of the rounds: forwards in the first passes, then backwards.
void LoadSchedule(Schedule& schedule, ByteView key, size_t forwardPasses) {
  for (size_t round = 0; round < schedule.size(); ++round) {
    // With 3 forward passes, rounds 0 to 23 take words 0 to 7 three times and round 24 starts
    // again from word 7 down to 0. With 1 pass the order is exactly the reverse, which is what
    // makes the same rounds decrypt.
    const size_t word = round / 8 < forwardPasses ? round % 8 : 7 - round % 8;
    std::memcpy(&schedule[round], &key[4 * word], 4);
  }
}

// Copied from a block as it lies in memory, so n1 must stay first and nothing may be added.
struct Halves {
  uint32_t n1;
  uint32_t n2;
};

// The argument is already the sum of half and key word modulo 2^32. The four entries have no set
// bits in common, so XOR merely puts them together.
[[gnu::always_inline]] inline uint32_t RoundFunction(const Tables& tables, uint32_t x) {
  return (tables[0][x & 0xFF] ^ tables[1][x >> 8 & 0xFF]) ^
         (tables[2][x >> 16 & 0xFF] ^ tables[3][x >> 24]);
}

// Each round waits for the one before, so independent blocks side by side cost little extra.
template <size_t Rounds, std::same_as<Halves>... Blocks>
[[gnu::always_inline]] inline void RunRounds(const Tables& tables, const Schedule& keys,
                                             Blocks&... blocks) {
#pragma GCC unroll 16
  // Two rounds per step, with the halves changing roles instead of places. Rounds must therefore
  // be even.
  for (size_t round = 0; round < Rounds; round += 2) {
    ((blocks.n2 ^= RoundFunction(tables, blocks.n1 + keys[round])), ...);
    ((blocks.n1 ^= RoundFunction(tables, blocks.n2 + keys[round + 1])), ...);
  }
}

Halves Load(const uint8_t* block) {
  Halves halves;
  std::memcpy(&halves, block, sizeof halves);
  return halves;
}

// The cipher's last round does not swap the halves, but RunRounds leaves them as if it had, so n2
// is written first.
void StoreSwapped(uint8_t* block, Halves halves) {
  std::memcpy(block, &halves.n2, 4);
  std::memcpy(block + 4, &halves.n1, 4);
}

void RunEcb(const Tables& tables, const Schedule& keys, ByteView input, MutableBytes output) {
  Require(input.size() % kGost28147BlockSize == 0 && output.size() == input.size());
  size_t at = 0;
  // Since `at` never exceeds the size, the subtraction cannot wrap. All four blocks are loaded
  // before one is stored, which lets output and input be the same buffer. For 72 bytes this loop
  // runs twice and the next one once.
  for (; input.size() - at >= 4 * kGost28147BlockSize; at += 4 * kGost28147BlockSize) {
    Halves a = Load(&input[at]), b = Load(&input[at + 8]);
    Halves c = Load(&input[at + 16]), d = Load(&input[at + 24]);
    RunRounds<32>(tables, keys, a, b, c, d);
    StoreSwapped(&output[at], a);
    StoreSwapped(&output[at + 8], b);
    StoreSwapped(&output[at + 16], c);
    StoreSwapped(&output[at + 24], d);
  }
  for (; at < input.size(); at += kGost28147BlockSize) {
    Halves block = Load(&input[at]);
    RunRounds<32>(tables, keys, block);
    StoreSwapped(&output[at], block);
  }
}

// Uses only the first 16 round keys of the encryption schedule, the key words forwards twice.
// Without blocks the state comes back unchanged, so calls can be chained.
Halves Gost28147MacBlocks(const Tables& tables, const Schedule& keys, Halves state,
                          ByteView blocks) {
  for (size_t at = 0; at < blocks.size(); at += kGost28147BlockSize) {
    const Halves block = Load(&blocks[at]);
    state = {state.n1 ^ block.n1, state.n2 ^ block.n2};
    RunRounds<16>(tables, keys, state);
  }
  return state;
}

}  // namespace

Gost28147Context::Gost28147Context(ByteView key, CipherParamSet paramSet)
    : tables_(Required(FindRow(kExpandedSets, &ExpandedSet::set, paramSet)).tables) {
  // Must come before LoadSchedule, which reads 32 bytes without checking.
  Require(key.size() == kGost28147KeySize);
  LoadSchedule(encryptionKeys_, key, 3);
  LoadSchedule(decryptionKeys_, key, 1);
}

// The schedules are the key itself in another order, so they are wiped like a key.
Gost28147Context::~Gost28147Context() {
  WipeBuffer(&encryptionKeys_, sizeof encryptionKeys_);
  WipeBuffer(&decryptionKeys_, sizeof decryptionKeys_);
}

void Gost28147Context::CipherEcb(Direction direction, ByteView input, MutableBytes output) const {
  RunEcb(tables_, direction == Direction::kEncrypt ? encryptionKeys_ : decryptionKeys_, input,
         output);
}

Mac Gost28147Context::ComputeMac(const Gost28147Iv& iv, ByteView data) const {
  const size_t wholeBlocks = data.size() - data.size() % kGost28147BlockSize;

  // The data are padded with zeros to whole blocks, and a single block to two.
  SecureArray<2 * kGost28147BlockSize> tail;
  CopyInto(tail, data.subspan(wholeBlocks));
  size_t tailSize = wholeBlocks < data.size() ? kGost28147BlockSize : 0;
  // 5 bytes give no whole block and a tail of 8, which grows to 16; 8 bytes give one whole block
  // and a tail of 8 zeros; 20 bytes give two whole blocks and a tail of 8.
  if (wholeBlocks + tailSize == kGost28147BlockSize) tailSize += kGost28147BlockSize;

  Halves state = Load(iv.data());
  state = Gost28147MacBlocks(tables_, encryptionKeys_, state, data.first(wholeBlocks));
  state = Gost28147MacBlocks(tables_, encryptionKeys_, state, ByteView(tail).first(tailSize));
  return LittleEndian<4>(state.n1);
}

}  // namespace tolven
