#include "crypto/key_derivation.h"

#include "base/byte_reader.h"
#include "base/host_arguments.h"
#include "card/second_applet.h"
#include "crypto/key_use.h"
#include "crypto/operation_state.h"
#include "objects/creation.h"
#include "objects/record_allocation.h"

namespace tolven {
namespace {

void TakeExactly(MutableBytes field, const uint8_t* bytes, CK_ULONG length) {
  Require(bytes != nullptr && length == field.size(), CKR_MECHANISM_PARAM_INVALID);
  CopyInto(field, {bytes, length});
}

// The parameter comes with pointers or without, and its length says which.
KeyAgreement ParseDeriveParams(const CK_MECHANISM& mechanism) {
  const CK_MECHANISM_TYPE type = mechanism.mechanism;
  Require(IsOneOf(type, {CKM_GOSTR3410_DERIVE, CKM_GOSTR3410_12_DERIVE}), CKR_MECHANISM_INVALID);
  const ByteView bytes = Required(ParameterOf(mechanism), CKR_MECHANISM_PARAM_INVALID);

  InlineDeriveParams flat;
  CK_GOSTR3410_DERIVE_PARAMS params;
  if (bytes.size() == sizeof flat) {
    flat = RecordFrom<InlineDeriveParams>(bytes);
    params = {flat.kdf, flat.publicData, flat.publicDataLength, flat.ukm, flat.ukmLength};
  } else {
    Require(bytes.size() == sizeof params, CKR_MECHANISM_PARAM_INVALID);
    params = RecordFrom<CK_GOSTR3410_DERIVE_PARAMS>(bytes);
  }

  KeyAgreement agreement{};
  TakeExactly(agreement.peerKey, params.pPublicData, params.ulPublicDataLen);
  TakeExactly(agreement.ukm, params.pUKM, params.ulUKMLen);
  agreement.gost2012 = type == CKM_GOSTR3410_12_DERIVE;
  agreement.diversify = params.kdf == CKD_CPDIVERSIFY_KDF;
  return agreement;
}

// Leaves the application DF current.
KeyReference FindBaseKey(Token& token, CardChannel& card, const ObjectHandle& handle) {
  if (FileOf(handle) == kKeyNumbers) {
    const KeyNumberHandle& key = AsKeyNumberHandle(handle);
    Require(key.objectClass == CKO_PRIVATE_KEY, CKR_KEY_HANDLE_INVALID);
    CheckKeyAccess(token, handle);
    Require(SelectApplicationDf(card));
    Require((key.flags & kContainerKeyDerives) != 0, CKR_KEY_FUNCTION_NOT_PERMITTED);
    return key.keyReference;
  }
  Require(FileOf(handle) == kPrivateKeyFile, CKR_KEY_HANDLE_INVALID);
  CheckKeyAccess(token, handle);
  Require(SelectApplicationDf(card));
  const ObjectRecord record = ReadKeyRecord(card, handle);
  Require(Required(record.Ulong(CKA_KEY_TYPE)) == CKK_GOSTR3410 && record.Flag(CKA_DERIVE),
          CKR_KEY_FUNCTION_NOT_PERMITTED);
  return KeyPairReference(handle.recordNumber);
}

AttributeTemplate BuildDerivedKeyTemplate(const AttributeList& given) {
  AttributeTemplate attributes(given);
  CheckNewKeyClass(attributes, CKO_SECRET_KEY);
  attributes.Remove(
      {CKA_PRIVATE, CKA_LOCAL, CKA_KEY_TYPE, CKA_VALUE, CKA_VENDOR_SECOND_APPLET_KEY});
  attributes.AddBool(CKA_PRIVATE, true);
  attributes.AddBool(CKA_LOCAL, false);
  attributes.AddUlong(CKA_KEY_TYPE, CKK_GOST28147);
  attributes.AddBool(CKA_VENDOR_SECOND_APPLET_KEY, true);
  attributes.Supply(CKA_GOST28147_PARAMS, kDefaultCipherOid);
  return attributes;
}

}  // namespace

void DeriveKey(CardContext* context, const SessionRecord* session, const ByteVector* profile,
               const CK_MECHANISM* mechanism, const ObjectHandle* baseKey,
               const CK_ATTRIBUTE* attributes, uint32_t count, ObjectHandle* handle,
               CreatedObjectInfo* info) {
  Token token(context, session, profile);
  RequireArguments(session, mechanism, baseKey, handle);
  token.CheckStanding();
  const AttributeList given = HostAttributes(attributes, count);

  const Capability capability = GetSecondAppletCapability(token.card);
  KeyAgreement agreement = ParseDeriveParams(*mechanism);
  agreement.ownKey = FindBaseKey(token, token.card, *baseKey);
  token.CheckSession();

  const CipherParamSet paramSet =
      Required(MapGost28147ParamSet(given.Value(CKA_GOST28147_PARAMS).value_or(kDefaultCipherOid)),
               CKR_ATTRIBUTE_VALUE_INVALID);
  AttributeTemplate derived = BuildDerivedKeyTemplate(given);
  const ObjectRecord record = EncodeObjectRecord(derived);
  const uint8_t number =
      FailingWith(CKR_FUNCTION_FAILED, [&] { return AllocateObjectRecord(token, kSecretKeys); });

  TakeBack takeBack(token);
  takeBack.SecondAppletSecretKey(number);
  const SecureBytes value =
      DeriveKeyOnSecondApplet(token.card, *session, capability,
                              {agreement, paramSet, SecretKeyReference(number),
                               derived.Flag(CKA_TOKEN), derived.Flag(CKA_EXTRACTABLE)});
  if (capability == 0) {
    // The main applet gets the value, and the copy that the second applet may keep is no part of
    // the object.
    derived.Add(CKA_VALUE, value);
    return MakeObject(token, takeBack, derived).Report(handle, info);
  }

  // The key stays on the second applet, and the main one gets only its record.
  const StoredObject key{kSecretKeys, number, record};
  token.BeginProtectedCall();
  WriteNewRecord(token, takeBack, key, Stale::kNothing);
  CreatedObject{key.handle(), {CKO_SECRET_KEY, CK_TRUE}}.Report(handle, info);
}

}  // namespace tolven
