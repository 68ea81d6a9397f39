#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

#include "softcard/access.h"
#include "softcard/bytes.h"
#include "softcard/cipher.h"
#include "softcard/curve.h"
#include "softcard/verifier.h"

namespace softcard {

struct Directory {};

struct TransparentFile {
  Bytes content;
};

struct RecordFile {
  static constexpr size_t kMaxRecordSize = 255;

  bool cyclic = false;
  size_t recordSize = 0;
  size_t maxRecords = 0;
  std::vector<Bytes> records{};  // the oldest first
};

// The lists of references that access bytes 10, 12 and 14 stand for.
struct RulesFile {
  static constexpr uint16_t kId = 0x50E2;

  // The rules one after another.
  Bytes Content() const;

  size_t capacity = 0;
  std::map<uint8_t, Bytes> rules{};  // each a run of pairs: 01, reference
};

// FCP tag A5/85.
enum class KeyType : uint8_t {
  kPin = 0x00,
  kGost28147 = 0x01,
  kDes = 0x02,
  kDes2 = 0x03,
  kAes128 = 0x04,
  kAes192 = 0x05,
  kAes256 = 0x06,
  kGost3410 = 0x21,
  kRsa1024 = 0x22,
  kRsa2048 = 0x23,
  kP256 = 0x24,
  kFinger = 0x31,
};

enum class KeyFamily { kPin, kFinger, kSecretKey, kCurvePair, kRsaPair };

struct KeyTraits {
  KeyType type;
  KeyFamily family;
  size_t secretSize;  // of a finger: at most
  size_t publicKeySize = 0;
  uint8_t defaultParameter = 0;
  CipherAlgorithm cipher{};
};

// Refuses an unknown type.
const KeyTraits& TraitsOf(KeyType type);

// A PIN, a finger, a secret key or both halves of a key pair.
struct KeyFile {
  static constexpr uint8_t kDefaultTryLimit = 15;

  static KeyFile OnCurve(Curve curve, uint8_t reference);

  const KeyTraits& Traits() const { return TraitsOf(type); }
  KeyFamily Family() const { return Traits().family; }
  bool IsPair() const { return Traits().publicKeySize != 0; }
  bool HasParameter() const { return type != KeyType::kPin && type != KeyType::kFinger; }
  bool ParameterIsValid() const;

  // What the parameter byte means, each for its own family.
  Curve KeyCurve() const;
  uint32_t PublicExponent() const;
  SecretKey CipherKey() const;

  KeyType type = KeyType::kPin;
  uint8_t reference = 0;
  uint8_t parameter = 0;
  bool answersVerify = false;
  Verifier verifier{kDefaultTryLimit};
  Bytes secret{};  // empty until loaded, like the public key
  Bytes publicKey{};
};

using FileBody = std::variant<Directory, TransparentFile, RecordFile, RulesFile, KeyFile>;

enum class LifeCycle : uint8_t { kInitialisation = 0x03, kActivated = 0x05 };

struct File {
  // Null for a file of another kind.
  template <typename Body>
  const Body* As() const {
    return std::get_if<Body>(&body);
  }
  template <typename Body>
  Body* As() {
    return std::get_if<Body>(&body);
  }

  // Directories and key files have none.
  std::optional<size_t> Capacity() const;
  // What the file takes of the card's memory. It is fixed from its creation on.
  size_t Footprint() const;

  LifeCycle lifeCycle = LifeCycle::kActivated;
  AccessRules access{};
  Bytes accessBytes{};  // tag 86 as it came, for SELECT to give back
  FileBody body{};
};

}  // namespace softcard
