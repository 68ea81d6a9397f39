#include "gost/streebog.h"

#include <bit>
#include <cstring>

#include "gost/streebog_constants.h"

namespace tolven {
namespace {

using streebog::Block;

static_assert(std::endian::native == std::endian::little, "blocks are loaded as words");

// What each byte of each word adds to the result of substitution, transposition and linear step.
constexpr auto kLpsTables = [] {
  std::array<std::array<uint64_t, 256>, 8> tables{};
  for (size_t word = 0; word < 8; ++word) {
    for (size_t byte = 0; byte < 256; ++byte) {
      for (size_t bit = 0; bit < 8; ++bit) {
        if (streebog::kPi[byte] >> bit & 1) {
          tables[word][byte] ^= streebog::kMatrix[63 - 8 * word - bit];
        }
      }
    }
  }
  return tables;
}();

// result = LPS(a xor b). The result may be one of the operands.
[[gnu::always_inline]] inline void XorLps(const Block& a, const Block& b, Block& result) {
  Block sum{};
#pragma GCC unroll 8
  for (size_t word = 0; word < 8; ++word) {
    const uint64_t bytes = a[word] ^ b[word];
    const auto low = static_cast<uint32_t>(bytes);
    const auto high = static_cast<uint32_t>(bytes >> 32);
#pragma GCC unroll 4
    for (size_t i = 0; i < 4; ++i) {
      sum[i] ^= kLpsTables[word][low >> 8 * i & 0xFF];
      sum[i + 4] ^= kLpsTables[word][high >> 8 * i & 0xFF];
      // Keeps the sums in registers; left alone, the compiler reorders the look-ups and spills.
      asm("" : "+r"(sum[i]), "+r"(sum[i + 4]));
    }
  }
  result = sum;
}

void Add512(Block& sum, const Block& addend) {
  uint64_t carry = 0;
  for (size_t i = 0; i < sum.size(); ++i) {
    const uint64_t partial = sum[i] + addend[i];
    sum[i] = partial + carry;
    carry = partial < addend[i] || sum[i] < partial;
  }
}

// PINs are hashed too, so the message and the running state are wiped.
class Streebog {
 public:
  Streebog() { h_.fill(0x0101010101010101); }
  ~Streebog() { WipeBuffer(this, sizeof *this); }

  // A whole block, or the shorter one that ends the message.
  void Absorb(ByteView bytes) {
    const MutableBytes message = MutableBytesOf(message_);
    if (bytes.size() < message.size()) {
      message_ = {};
      message[bytes.size()] = 0x01;
    }
    std::ranges::copy(bytes, message.begin());
    CompressStreebog(bitCount_, message_);
    Add512(bitCount_, {8 * bytes.size()});
    Add512(sigma_, message_);
  }

  Digest256 Finish() {
    CompressStreebog({}, bitCount_);
    CompressStreebog({}, sigma_);
    Digest256 digest;
    CopyInto(digest, BytesOf(h_).last(digest.size()));
    return digest;
  }

 private:
  void CompressStreebog(const Block& n, const Block& m) {
    Block key;
    Block state = m;
    XorLps(h_, n, key);
    // Twelve unrolled rounds would not fit the processor's cache of decoded instructions.
#pragma GCC unroll 1
    for (const Block& constant : streebog::kRoundConstants) {
      XorLps(key, state, state);
      XorLps(key, constant, key);
    }
#pragma GCC unroll 8
    for (size_t i = 0; i < h_.size(); ++i) h_[i] ^= state[i] ^ key[i] ^ m[i];
  }

  Block h_;
  Block bitCount_{};
  Block sigma_{};
  Block message_{};
};

}  // namespace

Digest256 DigestStreebog256(ByteView data) {
  Streebog hash;
  for (; data.size() >= sizeof(Block); data = data.subspan(sizeof(Block))) {
    hash.Absorb(data.first(sizeof(Block)));
  }
  hash.Absorb(data);
  return hash.Finish();
}

}  // namespace tolven
