/*
 * Translates between templates and the card's key files: attributes become the algorithm and
 * parameter code for a new file, and card codes and key bytes become host values again.
 * PendingKeyFile ties one pair number to its file and to the call's TakeBack. The exponent table
 * is read in both directions, by ExponentCode() and by PublicExponent().
 */
#include "objects/key_pair_files.h"

#include "card/file_commands.h"
#include "objects/object_layout.h"

namespace tolven {
namespace {

constexpr uint8_t kExponent3[] = {0x03};
constexpr uint8_t kExponent17[] = {0x11};
constexpr uint8_t kExponent65537[] = {0x01, 0x00, 0x01};

struct Exponent {
  uint8_t code;
  ByteView value;
};

constexpr Exponent kExponents[] = {{1, kExponent3}, {2, kExponent17}, {3, kExponent65537}};

// Leading zeros do not count: 00 01 00 01 is cut to 01 00 01 and gives code 3. An empty or
// all-zero value matches no row and fails the call.
uint8_t ExponentCode(ByteView value) {
  while (!value.empty() && value.front() == 0) value = value.subspan(1);
  for (const Exponent& exponent : kExponents) {
    if (Equal(exponent.value, value)) return exponent.code;
  }
  Fail(CKR_ATTRIBUTE_VALUE_INVALID);
}

}  // namespace

KeyKind RsaKeyKind(size_t modulusSize, const AttributeList& attributes) {
  // Every size but 128 is taken for 2048 bits, so callers must have checked the size. Without
  // CKA_PUBLIC_EXPONENT the code is that of 65537.
  return {modulusSize == kRsa1024Size ? kKeyAlgRsa1024 : kKeyAlgRsa2048,
          ExponentCode(attributes.Value(CKA_PUBLIC_EXPONENT).value_or(kExponent65537))};
}

KeyKind GostKeyKind(const AttributeList& attributes) {
  const GostCurve& curve = Required(FindCurveByOid(attributes.RequiredValue(CKA_GOSTR3410_PARAMS)),
                                    CKR_ATTRIBUTE_VALUE_INVALID);
  // The hash parameters are only checked; the key file's kind keeps nothing of them.
  Require(IsHashParamSet(attributes.RequiredValue(CKA_GOSTR3411_PARAMS)),
          CKR_ATTRIBUTE_VALUE_INVALID);
  return {kKeyAlgGost256, curve.code};
}

KeyKind EcKeyKind(const AttributeList& attributes) {
  Require(Equal(attributes.RequiredValue(CKA_EC_PARAMS), kP256Oid), CKR_ATTRIBUTE_VALUE_INVALID);
  return {kKeyAlgEcP256, 1};
}

KeyKind SelectedKeyKind(const CardChannel& card) {
  // Relies on what the last selection reported, so the key file has to be the selected one.
  return {Required(card.file().keyType), Required(card.file().keyParameter)};
}

FileId PendingKeyFile::id() const { return kPrivateKeys.ValueFile(number_); }

// Only the card's own "not found" lets the call make the file, which the other half may own.
bool PendingKeyFile::Select() { return FoundForCertain(card_, SelectFileById(card_, id())); }

void PendingKeyFile::Create(KeyKind kind) {
  // Noted before the card is asked for the file, so that none can come to exist without the
  // take-back knowing its number.
  takeBack_.KeyFile(number_);
  Require(
      takeBack_.Created(CreateFile(
          card_, Fcp::KeyPair(id(), kind.algorithm, KeyPairReference(number_), kind.parameter))),
      {kNoMemory});
}

ByteView PublicExponent(uint8_t code) {
  const Exponent* exponent = FindRow(kExponents, &Exponent::code, code);
  return exponent != nullptr ? exponent->value : ByteView();
}

SecureBytes PublicKeyValue(KeyKind kind, ByteView cardKey) {
  if (kind.IsRsa()) return Join(cardKey);
  Require(cardKey.size() == kPointSize);
  return kind.algorithm == kKeyAlgGost256 ? ReverseBytes32(cardKey) : Join(kEcPointPrefix, cardKey);
}

}  // namespace tolven
