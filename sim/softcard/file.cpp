/*
 * Holds the facts about the kinds of keys and works out what a file offers and how much memory it
 * takes. One table gives the sizes, default parameter and cipher of each key type. The parameter
 * byte of a key then selects its curve, public exponent or S-boxes, so ParameterIsValid has to
 * hold before one of these is asked for.
 */
#include "softcard/file.h"

#include <algorithm>
#include <iterator>

#include "softcard/finger.h"
#include "softcard/rsa.h"
#include "softcard/status_word.h"

namespace softcard {
namespace {

// A flat charge for each file, on top of its contents.
constexpr size_t kFileHeaderSize = 32;

// The parameter byte of a key pair counts from 1 in these tables.
constexpr Curve kGostCurves[] = {Curve::kGostTest, Curve::kGostA, Curve::kGostB, Curve::kGostC};
constexpr uint32_t kPublicExponents[] = {3, 17, 65537};
constexpr uint8_t kP256Parameter = 1;

// After type and family come the sizes of the secret and the public part, the default parameter
// and the cipher. A default has to pass ParameterIsValid: 3 for RSA selects 65537.
constexpr KeyTraits kKeyTypes[] = {
    {KeyType::kPin, KeyFamily::kPin, kPinSize},
    {KeyType::kFinger, KeyFamily::kFinger, kMaxFingerTemplateSize},
    {KeyType::kGost28147, KeyFamily::kSecretKey, 32, 0, 0x11, CipherAlgorithm::kGost28147},
    {KeyType::kDes, KeyFamily::kSecretKey, 8, 0, 0, CipherAlgorithm::kDes},
    {KeyType::kDes2, KeyFamily::kSecretKey, 16, 0, 0, CipherAlgorithm::kDes2},
    {KeyType::kAes128, KeyFamily::kSecretKey, 16, 0, 0, CipherAlgorithm::kAes128},
    {KeyType::kAes192, KeyFamily::kSecretKey, 24, 0, 0, CipherAlgorithm::kAes192},
    {KeyType::kAes256, KeyFamily::kSecretKey, 32, 0, 0, CipherAlgorithm::kAes256},
    {KeyType::kGost3410, KeyFamily::kCurvePair, kScalarSize, kPointSize, 2},
    {KeyType::kP256, KeyFamily::kCurvePair, kScalarSize, kPointSize, kP256Parameter},
    {KeyType::kRsa1024, KeyFamily::kRsaPair, RsaPrivatePartSize(128), 128, 3},
    {KeyType::kRsa2048, KeyFamily::kRsaPair, RsaPrivatePartSize(256), 256, 3},
};

}  // namespace

Bytes RulesFile::Content() const {
  Bytes content;
  for (const auto& [number, rule] : rules) Append(content, rule);
  return content;
}

// A KeyType may be cast from a raw byte, as in ParseKeyFile, so a type without a row is refused
// here.
const KeyTraits& TraitsOf(KeyType type) {
  const KeyTraits* traits = std::ranges::find(kKeyTypes, type, &KeyTraits::type);
  Require(traits != std::end(kKeyTypes), StatusWord::kWrongData);
  return *traits;
}

// The reverse of KeyCurve: kGostB has index 2 and gets parameter 3, from which KeyCurve subtracts
// 1 again.
KeyFile KeyFile::OnCurve(Curve curve, uint8_t reference) {
  if (curve == Curve::kP256)
    return {.type = KeyType::kP256, .reference = reference, .parameter = kP256Parameter};
  const auto index = std::ranges::find(kGostCurves, curve) - std::begin(kGostCurves);
  return {.type = KeyType::kGost3410,
          .reference = reference,
          .parameter = static_cast<uint8_t>(index + 1)};
}

// The upper bounds follow the table sizes, so KeyCurve and PublicExponent can index without a
// check of their own. Types that have no parameter must keep it at 0.
bool KeyFile::ParameterIsValid() const {
  switch (type) {
    case KeyType::kGost28147:
      return IsSboxSet(parameter);
    case KeyType::kGost3410:
      return parameter >= 1 && parameter <= std::size(kGostCurves);
    case KeyType::kP256:
      return parameter == kP256Parameter;
    case KeyType::kRsa1024:
    case KeyType::kRsa2048:
      return parameter >= 1 && parameter <= std::size(kPublicExponents);
    default:
      return parameter == 0;
  }
}

Curve KeyFile::KeyCurve() const {
  return type == KeyType::kP256 ? Curve::kP256 : kGostCurves[parameter - 1];
}

uint32_t KeyFile::PublicExponent() const { return kPublicExponents[parameter - 1]; }

// The S-box set means something only for a GOST 28147 key; for the other ciphers the parameter is
// 0.
SecretKey KeyFile::CipherKey() const {
  return {Traits().cipher, static_cast<SboxSet>(parameter), secret};
}

std::optional<size_t> File::Capacity() const {
  if (const auto* transparent = As<TransparentFile>()) return transparent->content.size();
  if (const auto* records = As<RecordFile>()) return records->recordSize * records->maxRecords;
  if (const auto* rules = As<RulesFile>()) return rules->capacity;
  return std::nullopt;
}

// A key is charged by its type, whether or not a value is loaded: a GOST R 34.10 pair takes 32 +
// 32 + 64 = 128 bytes. A directory costs the header alone.
size_t File::Footprint() const {
  if (const auto* key = As<KeyFile>())
    return kFileHeaderSize + key->Traits().secretSize + key->Traits().publicKeySize;
  return kFileHeaderSize + Capacity().value_or(0);
}

}  // namespace softcard
