#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "softcard/bytes.h"
#include "softcard/cipher.h"
#include "softcard/command.h"
#include "softcard/curve.h"
#include "softcard/verifier.h"

namespace softcard {

// The applet that does GOST key agreement. It has no files: it keeps its keys by number, and its
// own copies of the PINs and fingers.
class SecondApplet {
 public:
  static constexpr int kMaxCapability = 3;

  SecondApplet(ByteView soPin, uint8_t capability);

  // Returns the data of the answer, or refuses.
  Bytes Process(Command& command);

  // Forgets who is verified and what was being worked on.
  void Deselect();

  bool HasKeyPair(uint8_t number) const { return keyPairs_.contains(number); }
  bool HasSecretKey(uint8_t number) const { return secretKeys_.contains(number); }
  bool HasFinger(uint8_t finger) const;
  void StoreKeyPair(uint8_t number, Curve curve, Bytes privateKey);

 private:
  // Each capability byte adds one feature to those below it.
  enum class Feature : uint8_t { kKeepsKeys = 1, kSboxSetZ = 2, kDiversification = 3 };

  struct Credential {
    Bytes value;
    Verifier verifier;
  };
  struct KeyPair {
    Curve curve;
    Bytes privateKey;
  };
  struct DerivedKey {
    SecretKey key;
    bool isToken;
    bool extractable;
  };
  struct Environment {
    uint8_t keyNumber;
    CipherMode mode;
    Bytes iv;
  };

  bool Has(Feature feature) const { return capability_ >= static_cast<uint8_t>(feature); }
  bool OfficerVerified() const;
  bool UserVerified() const;
  void RequireUser() const;
  SboxSet SboxSetFor(size_t code) const;

  Bytes GetCapability(const Command& command) const;
  Bytes Verify(Command& command);
  Bytes SetCredential(Command& command);
  Bytes GenerateKeyPair(const Command& command);
  Bytes LoadPrivateKey(const Command& command);
  Bytes AgreeOnKey(const Command& command);
  Bytes KeepAgreedKey(const Command& command);
  Bytes ReadSecretKey(const Command& command) const;
  Bytes DeleteKeys(const Command& command);
  Bytes ManageEnvironment(const Command& command);
  Bytes PerformOperation(Command& command) const;

  uint8_t capability_;
  std::map<uint8_t, Credential> credentials_;  // by PIN reference or finger number
  std::map<uint8_t, KeyPair> keyPairs_;
  std::map<uint8_t, DerivedKey> secretKeys_;
  std::optional<Bytes> agreedKey_;
  std::optional<Environment> environment_;
};

}  // namespace softcard
