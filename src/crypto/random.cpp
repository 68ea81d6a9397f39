/*
 * Fills host buffers from the card's random generator and makes secret keys from the same source.
 * GenerateKey checks the mechanism and template before it draws random bytes, then puts the value
 * into the template and passes it to MakeObject. What differs between key types is held in a table
 * with one row for each mechanism.
 */
#include "crypto/random.h"

#include <bit>

#include "base/host_arguments.h"
#include "card/reference_commands.h"
#include "objects/creation.h"

namespace tolven {
namespace {

struct KeyGenerator {
  CK_MECHANISM_TYPE mechanism;
  CK_KEY_TYPE keyType;
  size_t keySize;  // 0: the template says
  bool oddParity;
};

constexpr KeyGenerator kKeyGenerators[] = {
    {CKM_DES_KEY_GEN, CKK_DES, 8, true},
    {CKM_DES2_KEY_GEN, CKK_DES2, 16, true},
    {CKM_AES_KEY_GEN, CKK_AES, 0, false},
    {CKM_GOST28147_KEY_GEN, CKK_GOST28147, 32, false},
};

CK_ULONG RequiredNumber(const AttributeList& attributes, CK_ATTRIBUTE_TYPE type,
                        std::initializer_list<CK_ULONG> accepted) {
  const CK_ULONG number =
      Required(attributes.Ulong(type, CKR_ATTRIBUTE_VALUE_INVALID), CKR_TEMPLATE_INCOMPLETE);
  Require(IsOneOf(number, accepted), CKR_ATTRIBUTE_VALUE_INVALID);
  return number;
}

void SetOddParity(MutableBytes key) {
  // Flips the lowest bit of a byte with an even number of ones: 0x03 has two and becomes 0x02,
  // while 0x02 has one and stays.
  for (uint8_t& byte : key) byte ^= static_cast<uint8_t>(~std::popcount(byte) & 1);
}

}  // namespace

void GenerateRandom(CardContext* context, const SessionRecord*, const ByteVector*, uint8_t* output,
                    uint32_t length) {
  CardChannel card(context);
  Require(GetChallenge(card, NonEmptyArgument(output, length)));
}

void GenerateKey(CardContext* context, const SessionRecord* session, const ByteVector* profile,
                 const CK_ATTRIBUTE* attributes, uint32_t count, const CK_MECHANISM* mechanism,
                 ObjectHandle* handle, CreatedObjectInfo* info) {
  Token token(context, &Argument(session), profile);
  token.CheckStanding();
  const AttributeList given = HostAttributes(attributes, count);
  RequiredNumber(given, CKA_CLASS, {CKO_SECRET_KEY});
  const CK_MECHANISM_TYPE type = Argument(mechanism).mechanism;
  const KeyGenerator& generator =
      Required(FindRow(kKeyGenerators, &KeyGenerator::mechanism, type), CKR_MECHANISM_INVALID);
  const size_t size = generator.keySize != 0 ? generator.keySize
                                             : RequiredNumber(given, CKA_VALUE_LEN, {16, 24, 32});

  AttributeTemplate key(given);
  Require(!key.Value(CKA_VALUE), CKR_ATTRIBUTE_VALUE_INVALID);
  const auto keyType = key.Ulong(CKA_KEY_TYPE);
  // The host may leave the key type out, and it is then added below, but it may not contradict the
  // mechanism.
  Require(!keyType || keyType == generator.keyType, CKR_TEMPLATE_INCONSISTENT);

  // Sized for the longest key; a shorter one takes the first bytes, such as 16 for DES2.
  SecureArray<32> random;
  Require(GetChallenge(token.card, random));
  if (generator.oddParity) SetOddParity(random);
  key.Replace(CKA_VALUE, FirstAtMost(random, size));
  // The length has served its purpose, as the value now carries it.
  key.Remove(CKA_VALUE_LEN);
  if (!keyType) key.AddUlong(CKA_KEY_TYPE, generator.keyType);
  MakeObject(token, key).Report(handle, info);
}

}  // namespace tolven
