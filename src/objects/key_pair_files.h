// The key files of key pairs, and public keys in the forms in which hosts know them.
#pragma once

#include "base/attribute_template.h"
#include "gost/parameter_sets.h"
#include "objects/take_back.h"

namespace tolven {

inline constexpr size_t kRsa1024Size = 128;
inline constexpr size_t kRsa2048Size = 256;
inline constexpr size_t kScalarSize = 32;  // of GOST and P-256 keys
inline constexpr size_t kPointSize = 2 * kScalarSize;

inline constexpr uint8_t kP256Oid[] = {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
// CKA_EC_POINT is an OCTET STRING with the uncompressed point.
inline constexpr uint8_t kEcPointPrefix[] = {0x04, 0x41, 0x04};

// What a key file is made for.
struct KeyKind {
  KeyAlgorithm algorithm;
  uint8_t parameter;  // the code of the public exponent or of the curve

  bool IsRsa() const { return algorithm == kKeyAlgRsa1024 || algorithm == kKeyAlgRsa2048; }
};

// By the template's attributes. What the card does not have is CKR_ATTRIBUTE_VALUE_INVALID.
KeyKind RsaKeyKind(size_t modulusSize, const AttributeList& attributes);
KeyKind GostKeyKind(const AttributeList& attributes);
KeyKind EcKeyKind(const AttributeList& attributes);

// Fails the call when the selected file is no key file.
KeyKind SelectedKeyKind(const CardChannel& card);

// The key file 0x61NN of a pair whose record this call is yet to write. One that the call creates
// is the call's to take back.
class PendingKeyFile {
 public:
  PendingKeyFile(CardChannel& card, TakeBack& takeBack, uint8_t number)
      : card_(card), takeBack_(takeBack), number_(number) {}
  PendingKeyFile(const PendingKeyFile&) = delete;

  // False when there is none.
  bool Select();
  // A card without room for it is CKR_DEVICE_MEMORY.
  void Create(KeyKind kind);

  CardChannel& card() const { return card_; }
  TakeBack& takeBack() const { return takeBack_; }
  uint8_t number() const { return number_; }

 private:
  FileId id() const;

  CardChannel& card_;
  TakeBack& takeBack_;
  uint8_t number_;
};

// Empty for an unknown code.
ByteView PublicExponent(uint8_t code);

// The card's public key as CKA_MODULUS, CKA_VALUE or CKA_EC_POINT holds it.
SecureBytes PublicKeyValue(KeyKind kind, ByteView cardKey);

}  // namespace tolven
