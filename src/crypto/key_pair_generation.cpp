#include "crypto/key_pair_generation.h"

#include "base/host_arguments.h"
#include "card/reader_commands.h"
#include "card/reference_commands.h"
#include "card/second_applet.h"
#include "objects/key_dates.h"
#include "objects/key_pair_files.h"
#include "objects/minidriver.h"
#include "objects/record_allocation.h"
#include "objects/value_files.h"

namespace tolven {
namespace {

constexpr CK_ULONG kRsaKeyBits = 8 * kRsa1024Size;

// The host's templates, completed, and the key that they ask for.
struct PairPlan {
  PairPlan(const AttributeList& publicGiven, const AttributeList& privateGiven,
           KeyKind (*kind)(const AttributeList&))
      : publicKey(publicGiven), privateKey(privateGiven), kindOf(kind) {}

  void AddKeyType(CK_KEY_TYPE type) {
    publicKey.AddUlong(CKA_KEY_TYPE, type);
    privateKey.AddUlong(CKA_KEY_TYPE, type);
  }

  // Looked at only once the record's old key file is gone, which a refused curve costs too.
  KeyKind Kind() const { return kindOf(publicKey); }

  AttributeTemplate publicKey;
  AttributeTemplate privateKey;
  KeyKind (*kindOf)(const AttributeList& publicKey);
  bool derives = false;  // only the second applet can agree on keys
  bool signs = true;
};

// An empty value counts as none.
std::optional<ByteView> FilledValue(const AttributeList& attributes, CK_ATTRIBUTE_TYPE type) {
  const Attribute* attribute = attributes.Find(type);
  if (attribute == nullptr || attribute->value.empty()) return std::nullopt;
  return attribute->value;
}

void PairKeyIds(PairPlan& plan) {
  const auto publicId = plan.publicKey.Value(CKA_ID);
  const auto privateId = plan.privateKey.Value(CKA_ID);
  for (const auto& id : {publicId, privateId}) {
    Require(!id || !id->empty(), CKR_ATTRIBUTE_VALUE_INVALID);
  }
  Require(publicId.has_value() == privateId.has_value(), CKR_TEMPLATE_INCOMPLETE);
  if (publicId) return Require(Equal(*publicId, *privateId), CKR_ATTRIBUTE_VALUE_INVALID);

  FailingWith(CKR_VENDOR_TEMPLATE_FULL, [&] {
    plan.publicKey.Replace(CKA_ID, {});
    plan.privateKey.Replace(CKA_ID, {});
  });
}

KeyKind Rsa1024KeyKind(const AttributeList& attributes) {
  return RsaKeyKind(kRsa1024Size, attributes);
}

PairPlan PlanRsaKeyPair(const AttributeList& publicGiven, const AttributeList& privateGiven) {
  const auto bits = publicGiven.Ulong(CKA_MODULUS_BITS, CKR_TEMPLATE_INCOMPLETE);
  Require(Required(bits, CKR_TEMPLATE_INCOMPLETE) == kRsaKeyBits, CKR_ATTRIBUTE_VALUE_INVALID);
  std::ignore = Rsa1024KeyKind(publicGiven);  // refuses an exponent that the card does not take

  PairPlan plan(publicGiven, privateGiven, Rsa1024KeyKind);
  plan.AddKeyType(CKK_RSA);
  PairKeyIds(plan);
  plan.privateKey.AddUlong(CKA_MODULUS_BITS, kRsaKeyBits);
  return plan;
}

PairPlan PlanEcKeyPair(const AttributeList& publicGiven, const AttributeList& privateGiven) {
  PairPlan plan(publicGiven, privateGiven, EcKeyKind);
  PairKeyIds(plan);
  plan.publicKey.ReplaceBool(CKA_ENCRYPT, false);
  plan.privateKey.ReplaceBool(CKA_DECRYPT, false);
  Required(FilledValue(publicGiven, CKA_EC_PARAMS), CKR_TEMPLATE_INCOMPLETE);
  Require(!FilledValue(privateGiven, CKA_EC_PARAMS), CKR_TEMPLATE_INCONSISTENT);
  plan.AddKeyType(CKK_EC);
  return plan;
}

// The public template says which parameters both halves have.
void ShareParameters(PairPlan& plan, CK_ATTRIBUTE_TYPE type, ByteView fallback) {
  if (plan.publicKey.Value(type).value_or(ByteView()).empty())
    plan.publicKey.Replace(type, fallback);
  plan.privateKey.Replace(type, plan.publicKey.RequiredValue(type));
}

PairPlan PlanGostKeyPair(const AttributeList& publicGiven, const AttributeList& privateGiven) {
  PairPlan plan(publicGiven, privateGiven, GostKeyKind);
  AddPrivateKeyDates(plan.privateKey);
  PairKeyIds(plan);
  ShareParameters(plan, CKA_GOSTR3410_PARAMS, kDefaultCurveOid);
  ShareParameters(plan, CKA_GOSTR3411_PARAMS, kStreebog256Oid);
  Require(IsHashParamSet(plan.publicKey.RequiredValue(CKA_GOSTR3411_PARAMS)),
          CKR_ATTRIBUTE_VALUE_INVALID);
  plan.AddKeyType(CKK_GOSTR3410);

  plan.derives = privateGiven.Bool(CKA_DERIVE).value_or(false);
  plan.signs = privateGiven.Bool(CKA_SIGN).value_or(true);
  if (plan.derives) {
    plan.publicKey.ReplaceBool(CKA_VENDOR_SECOND_APPLET_KEY, true);
    plan.privateKey.ReplaceBool(CKA_VENDOR_SECOND_APPLET_KEY, true);
  }
  return plan;
}

struct PairGenerator {
  CK_MECHANISM_TYPE mechanism;
  PairPlan (*plan)(const AttributeList& publicGiven, const AttributeList& privateGiven);
};

constexpr PairGenerator kPairGenerators[] = {{CKM_RSA_PKCS_KEY_PAIR_GEN, PlanRsaKeyPair},
                                             {CKM_GOSTR3410_KEY_PAIR_GEN, PlanGostKeyPair},
                                             {CKM_EC_KEY_PAIR_GEN, PlanEcKeyPair}};

void DeleteOldKeyFile(CardChannel& card, uint8_t number) {
  DeleteIfPresent(card, kPrivateKeys.ValueFile(number), {kSecurityStatus});
}

void GenerateOnMainApplet(PendingKeyFile& keyFile, const PairPlan& plan) {
  CardChannel& card = keyFile.card();
  DeleteOldKeyFile(card, keyFile.number());
  keyFile.Create(plan.Kind());
  Require(GenerateAsymmetricKeyPair(card, KeyPairReference(keyFile.number())));
}

// The main applet gets a copy of the public key, and of the private one if that is to sign.
void GenerateOnSecondApplet(Token& token, PendingKeyFile& keyFile, const PairPlan& plan) {
  CardChannel& card = token.card;
  const uint8_t number = keyFile.number();
  const KeyReference key = KeyPairReference(number);
  const Capability capability = Tried([&] { return GetSecondAppletCapability(card); }).value_or(0);
  const bool copyPrivateKey = plan.signs || capability == 0;
  token.BeginProtectedCall();
  DeleteOldKeyFile(card, number);
  const KeyKind kind = plan.Kind();

  std::optional<KeyTransferNotice> notice;  // outlives the visit, however that ends
  SecondAppletVisit visit(card);
  Require(visit.HasApplet(), CKR_ATTRIBUTE_VALUE_INVALID);
  notice.emplace(card);
  keyFile.takeBack().SecondAppletKeyPair(number);
  const GostKeyPair pair =
      GenerateKeyPairOnSecondApplet(visit, token.session(), key, kind.parameter, copyPrivateKey);

  token.BeginProtectedCall();
  keyFile.Create(kind);
  Require(LoadKeyComponent(card, key, KeyComponent::kPublic, pair.publicKey()));
  if (copyPrivateKey)
    Require(LoadKeyComponent(card, key, KeyComponent::kPrivate, pair.privateKey()));
}

}  // namespace

void GenerateKeyPair(CardContext* context, const SessionRecord* session, const ByteVector* profile,
                     const CK_ATTRIBUTE* publicAttributes, uint32_t publicCount,
                     const CK_ATTRIBUTE* privateAttributes, uint32_t privateCount,
                     const CK_MECHANISM* mechanism, ObjectHandle* publicKey,
                     ObjectHandle* privateKey, CreatedObjectInfo* publicInfo,
                     CreatedObjectInfo* privateInfo) {
  Token token(context, session, profile);
  CardChannel& card = token.card;
  const CK_MECHANISM_TYPE type = Argument(mechanism).mechanism;
  const PairPlan plan =
      Required(FindRow(kPairGenerators, &PairGenerator::mechanism, type), CKR_MECHANISM_INVALID)
          .plan(HostAttributes(publicAttributes, publicCount),
                HostAttributes(privateAttributes, privateCount));
  const bool publicIsPrivate = plan.publicKey.Bool(CKA_PRIVATE).value_or(false);
  const bool privateIsPrivate = plan.privateKey.Bool(CKA_PRIVATE).value_or(false);
  Require(token.MaySee(publicIsPrivate) && token.MaySee(privateIsPrivate), CKR_USER_NOT_LOGGED_IN);
  const ObjectRecord publicRecord = EncodeObjectRecord(plan.publicKey, CKR_ATTRIBUTE_VALUE_INVALID);
  const ObjectRecord privateRecord =
      EncodeObjectRecord(plan.privateKey, CKR_ATTRIBUTE_VALUE_INVALID);
  RequireArguments(publicKey, privateKey, publicInfo, privateInfo);

  CheckFingerMayWrite(token, kPrivateKeys);
  token.BeginProtectedCall();
  TakeBack takeBack(token);
  const uint8_t number = AllocateKeyPairRecords(token, plan.publicKey.RequiredValue(CKA_ID));
  PendingKeyFile keyFile(card, takeBack, number);
  if (plan.derives) {
    GenerateOnSecondApplet(token, keyFile, plan);
  } else {
    GenerateOnMainApplet(keyFile, plan);
  }
  // The records come last, the private one first, so that whatever a failed take-back leaves is
  // whole: a public record alone would keep a private key that no record names. Counted before they
  // are written: a count one too high hides nothing, one too low would hide another object from the
  // walks.
  takeBack.Container(number);
  AddContainerMapRecord(card, number, plan.privateKey,
                        type == CKM_RSA_PKCS_KEY_PAIR_GEN ? kRsaKeyBits : kDefaultContainerKeyBits);
  CountNewKeyPair(card);
  takeBack.Counted(kPublicKeys, number);
  takeBack.Counted(kPrivateKeys, number);
  WriteRecord(token, takeBack, {kPrivateKeys, number, privateRecord});
  WriteRecord(token, takeBack, {kPublicKeys, number, publicRecord});

  *publicKey = MakeHandle(kPublicKeyFile, number);
  *privateKey = MakeHandle(kPrivateKeyFile, number);
  *publicInfo = {CKO_PUBLIC_KEY, publicIsPrivate};
  *privateInfo = {CKO_PRIVATE_KEY, privateIsPrivate};
}

}  // namespace tolven
