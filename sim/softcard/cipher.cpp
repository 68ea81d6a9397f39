/*
 * Runs the card's symmetric cryptography on libgcrypt: block ciphers, the GOST 28147-89 MAC and
 * the diversification of a GOST key. The tables at the top turn the card's own names into the
 * library's. RunCipher opens a new handle for each call, so no cipher state outlives it; what a
 * chain needs from one piece to the next travels in Command::carried instead. CipherPiece and
 * Diversify both go through RunCipher, while ComputeMac opens a MAC handle of its own.
 */
#include "softcard/cipher.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "softcard/libgcrypt.h"
#include "softcard/status_word.h"

namespace softcard {
namespace {

struct AlgorithmFacts {
  CipherAlgorithm algorithm;
  int libraryId;
  size_t blockSize;
};

constexpr AlgorithmFacts kAlgorithms[] = {
    {CipherAlgorithm::kGost28147, GCRY_CIPHER_GOST28147, 8},
    {CipherAlgorithm::kDes, GCRY_CIPHER_DES, 8},
    {CipherAlgorithm::kDes2, GCRY_CIPHER_3DES, 8},
    {CipherAlgorithm::kAes128, GCRY_CIPHER_AES128, 16},
    {CipherAlgorithm::kAes192, GCRY_CIPHER_AES192, 16},
    {CipherAlgorithm::kAes256, GCRY_CIPHER_AES256, 16},
};

struct SboxFacts {
  SboxSet set;
  const char* oid;
};

constexpr SboxFacts kSboxSets[] = {
    {SboxSet::kA, "1.2.643.2.2.31.1"},    {SboxSet::kB, "1.2.643.2.2.31.2"},
    {SboxSet::kC, "1.2.643.2.2.31.3"},    {SboxSet::kD, "1.2.643.2.2.31.4"},
    {SboxSet::kZ, "1.2.643.7.1.2.5.1.1"}, {SboxSet::kUnavailable, nullptr},
};

constexpr size_t kDesKeySize = 8;

// The search result is dereferenced unchecked, so each CipherAlgorithm needs a row in kAlgorithms.
const AlgorithmFacts& FactsOf(CipherAlgorithm algorithm) {
  return *std::ranges::find(kAlgorithms, algorithm, &AlgorithmFacts::algorithm);
}

// Takes only codes that IsSboxSet accepts, because the search result is not compared with the
// table's end.
std::string OidOf(SboxSet set) {
  const char* oid = std::ranges::find(kSboxSets, set, &SboxFacts::set)->oid;
  Require(oid != nullptr, StatusWord::kNotSupported);
  return oid;
}

int LibraryMode(CipherMode mode) {
  if (mode == CipherMode::kEcb) return GCRY_CIPHER_MODE_ECB;
  return mode == CipherMode::kCbc ? GCRY_CIPHER_MODE_CBC : GCRY_CIPHER_MODE_CFB;
}

// Two-key DES is given to the library as three-key DES with the first half repeated: K1 K2 becomes
// K1 K2 K1, 16 bytes become 24.
void SetKey(gcry_cipher_hd_t cipher, const SecretKey& key) {
  Bytes value = key.value;
  if (key.algorithm == CipherAlgorithm::kDes2)
    Append(value, ByteView(key.value).first(kDesKeySize));

  // A card takes a weak DES key like any other. The library then still reports it.
  Check(gcry_cipher_ctl(cipher, GCRYCTL_SET_ALLOW_WEAK_KEY, nullptr, 1));
  const gcry_error_t error = gcry_cipher_setkey(cipher, value.data(), value.size());
  if (gcry_err_code(error) != GPG_ERR_WEAK_KEY) Check(error);

  if (key.algorithm == CipherAlgorithm::kGost28147) {
    // The temporary string lives until the statement ends, so the pointer stays valid during the
    // call.
    Check(gcry_cipher_ctl(cipher, GCRYCTL_SET_SBOX, OidOf(key.sboxes).data(), 0));
  }
}

Bytes RunCipher(const SecretKey& key, CipherMode mode, Direction direction, ByteView iv,
                ByteView input) {
  gcry_cipher_hd_t cipher = nullptr;
  Check(gcry_cipher_open(&cipher, FactsOf(key.algorithm).libraryId, LibraryMode(mode), 0));
  // Ownership is taken before SetKey, which can fail, so that the handle is closed on that way out
  // too.
  const Owned<gcry_cipher_hd_t, gcry_cipher_close> owner(cipher);
  SetKey(cipher, key);
  // ECB has no IV; whatever the caller passed is ignored.
  if (mode != CipherMode::kEcb) Check(gcry_cipher_setiv(cipher, iv.data(), iv.size()));

  Bytes output(input.size());
  const auto run = direction == Direction::kEncrypt ? gcry_cipher_encrypt : gcry_cipher_decrypt;
  Check(run(cipher, output.data(), output.size(), input.data(), input.size()));
  return output;
}

}  // namespace

// Also true for 0x02, whose row has no OID: the code is known, and it is OidOf that refuses its
// use.
bool IsSboxSet(uint8_t code) {
  return std::ranges::find(kSboxSets, static_cast<SboxSet>(code), &SboxFacts::set) !=
         std::end(kSboxSets);
}

size_t BlockSizeOf(CipherAlgorithm algorithm) { return FactsOf(algorithm).blockSize; }

Bytes CipherPiece(const SecretKey& key, CipherMode mode, Direction direction, ByteView iv,
                  Command& piece) {
  piece.ExpectPiece();
  const size_t blockSize = BlockSizeOf(key.algorithm);
  // With blocks of 8, a piece of 20 bytes passes only as the last one in CFB. A piece with a
  // successor is therefore made of whole blocks and, after ExpectPiece, not empty, so there is a
  // last block to carry over.
  Require(piece.data.size() % blockSize == 0 || (mode == CipherMode::kGostCfb && !piece.more),
          StatusWord::kWrongLength);
  Bytes output =
      RunCipher(key, mode, direction, piece.carried.empty() ? iv : piece.carried, piece.data);
  if (piece.more) {
    // In CBC and CFB alike, the last block of ciphertext is the IV of what follows.
    const ByteView ciphertext = direction == Direction::kEncrypt ? output : piece.data;
    piece.carried = ToBytes(ciphertext.last(blockSize));
  }
  return output;
}

Bytes ComputeMac(const SecretKey& key, ByteView iv, ByteView message) {
  Require(!message.empty() && message.size() % BlockSizeOf(key.algorithm) == 0,
          StatusWord::kWrongLength);
  gcry_mac_hd_t handle = nullptr;
  Check(gcry_mac_open(&handle, GCRY_MAC_GOST28147_IMIT, 0, nullptr));
  const Owned<gcry_mac_hd_t, gcry_mac_close> owner(handle);
  Check(gcry_mac_setkey(handle, key.value.data(), key.value.size()));
  Check(gcry_mac_ctl(handle, GCRYCTL_SET_SBOX, OidOf(key.sboxes).data(), 0));
  Check(gcry_mac_setiv(handle, iv.data(), iv.size()));
  Check(gcry_mac_write(handle, message.data(), message.size()));

  Bytes mac(kMacSize);
  size_t size = mac.size();
  Check(gcry_mac_read(handle, mac.data(), &size));
  return mac;
}

// Does one round for each byte of the UKM, in order, and the result of a round is the key of the
// next. An empty UKM gives the key back unchanged. Eight words of four bytes are cut from the key,
// hence its 32 bytes.
Bytes Diversify(Bytes key, SboxSet sboxes, ByteView ukm) {
  constexpr size_t kWordSize = 4;
  for (uint8_t choice : ukm) {
    // Each bit of the UKM's byte sends one little-endian word of the key to one half of the IV.
    uint32_t chosen = 0;
    uint32_t others = 0;
    // Bit 0 goes with the first word. For a choice of 0x05, words 0 and 2 are added to chosen and
    // the six others to others. The sums wrap at 2^32.
    for (size_t bit = 0; bit < 8; ++bit) {
      const uint32_t word =
          FromBigEndian(Reversed(ByteView(key).subspan(bit * kWordSize, kWordSize)));
      ((choice >> bit & 1) != 0 ? chosen : others) += word;
    }
    const Bytes iv =
        Join({Reversed(ToBigEndian(chosen, kWordSize)), Reversed(ToBigEndian(others, kWordSize))});
    // The old key is both the cipher key and the input, and is replaced only after RunCipher has
    // returned.
    key = RunCipher({CipherAlgorithm::kGost28147, sboxes, key}, CipherMode::kGostCfb,
                    Direction::kEncrypt, iv, key);
  }
  return key;
}

}  // namespace softcard
