/*
 * Wraps a secret key into a 36-byte blob, and unwraps either such a blob or an encrypted private
 * key in DER. Both directions resolve the wrapping key to a SecretKey, which knows whether the
 * host or an applet does the work, and run a SecretKeyOperation with it. The UKM starts the MAC of
 * a wrapped secret key, or the feedback cipher of a private key. For keys on the card, access and
 * usage are checked before a value is read. What is unwrapped becomes a template that ends in
 * MakeObject.
 */
#include "crypto/key_wrap.h"

#include "base/byte_reader.h"
#include "base/host_arguments.h"
#include "crypto/key_use.h"
#include "crypto/operation_state.h"
#include "crypto/secret_key.h"
#include "objects/creation.h"
#include "objects/key_parts.h"
#include "objects/secret_key_files.h"

namespace tolven {
namespace {

// The UKM, which is the initial value of the MAC, is not part of it.
struct WrappedKey {
  ByteArray<kGost28147KeySize> encrypted;
  Mac mac;
};
// The struct is copied to and from the host as raw bytes, so it must have no gaps; its size also
// tells UnwrapKey which kind of blob it was given.
static_assert(sizeof(WrappedKey) == 36);

Gost28147Iv UkmOf(const CK_MECHANISM& mechanism) {
  Require(mechanism.mechanism == CKM_GOST28147_KEY_WRAP, CKR_MECHANISM_INVALID);
  const auto ukm = ParameterOf(mechanism);
  // A null pointer means an all-zero UKM, but a pointer with length 0 has the wrong length and
  // fails.
  if (!ukm) return {};
  Require(ukm->size() == sizeof(Gost28147Iv), CKR_MECHANISM_PARAM_INVALID);
  return RecordFrom<Gost28147Iv>(*ukm);
}

template <typename Key>
void CheckGostKeyUse(const Key& key, CK_ATTRIBUTE_TYPE usage) {
  // A key of another type is reported as not permitted, not as the default
  // CKR_KEY_TYPE_INCONSISTENT.
  CheckKeyUse(key, usage, CKK_GOST28147, CKR_KEY_FUNCTION_NOT_PERMITTED);
}

template <typename Key>
void CheckExtractable(const Key& key) {
  CheckGostKeyUse(key, CKA_EXTRACTABLE);
  // CheckKeyUse takes a missing flag for permission. A key that says nothing about extraction must
  // not leave, so the flag is read again without that default.
  Require(key.Flag(CKA_EXTRACTABLE), CKR_KEY_FUNCTION_NOT_PERMITTED);
}

// Also runs the protected-call prologue on which ReadKeyToWrap relies, so WrapKey has to call this
// one first.
SecretKey ReadWrappingKey(Token& token, const ObjectHandle& handle, CK_ATTRIBUTE_TYPE usage) {
  if (FileOf(handle) == kSessionObjects) {
    const AttributeList& attributes = GetSessionSecretKey(token.card.context(), handle);
    CheckSessionKeyAccess(token, attributes);
    token.BeginProtectedCall();
    SecretKey key = GetSessionGost28147Key(attributes);
    CheckGostKeyUse(attributes, usage);
    return key;
  }
  CheckKeyAccess(token, handle);
  token.BeginProtectedCall();
  const ObjectRecord record = ReadKeyOf(token.card, kSecretKeys, handle);
  // Checked before the key is located, because locating it may read its value into host memory.
  CheckGostKeyUse(record, usage);
  SecretKey key = LocateGost28147Key(token, handle.recordNumber, record);
  // LocateGost28147Key repeats the prologue itself when it falls back from the second applet, but
  // not when it settles on it; that case is made up for here.
  if (key.place == SecretKey::Place::kSecondApplet) token.BeginProtectedCall();
  return key;
}

SecureBytes ReadKeyToWrap(Token& token, const ObjectHandle& handle) {
  CardChannel& card = token.card;
  if (FileOf(handle) == kSessionObjects) {
    const AttributeList& attributes = GetSessionSecretKey(card.context(), handle);
    const SecretKey key = GetSessionGost28147Key(attributes);
    CheckSessionKeyAccess(token, attributes);
    CheckExtractable(attributes);
    return key.value;
  }
  CheckKeyAccess(token, handle);
  const ObjectRecord record = ReadKeyOf(card, kSecretKeys, handle);
  CheckExtractable(record);
  // The presence of the attribute decides, not its value. Without it the key belongs to the main
  // applet, and its value can be read only if the record is not marked CKA_TOKEN.
  if (!record.Scan(CKA_VENDOR_SECOND_APPLET_KEY)) {
    // A token key lies in a key file, and nothing leaves those.
    Require(!record.Flag(CKA_TOKEN), CKR_KEY_FUNCTION_NOT_PERMITTED);
    return ReadPlainKeyValue(token, handle.recordNumber, kGost28147KeySize);
  }

  GetSecondAppletCapability(card);
  SecondAppletVisit visit(card);
  SecureBytes value =
      ReadKeyValueFromSecondApplet(visit, token.session(), SecretKeyReference(handle.recordNumber));
  // The value came from the second applet, so the prologue runs again before the caller turns to
  // the wrapping key.
  token.BeginProtectedCall();
  return value;
}

AttributeTemplate UnwrapGost28147Key(Token& token, const SecretKey& key, const Gost28147Iv& ukm,
                                     const WrappedKey& wrapped, const AttributeList& given) {
  SecureArray<kGost28147KeySize> value;
  SecretKeyOperation operation(token, key);
  operation.Cipher(Direction::kDecrypt, CipherMode::kEcb, {}, wrapped.encrypted, value);
  // The MAC covers the plain key, so it can be checked only after decryption. A mismatch fails the
  // call before any template is built.
  operation.VerifyMac(ukm, value, wrapped.mac);

  AttributeTemplate attributes(given);
  CheckNewKeyClass(attributes, CKO_SECRET_KEY);
  // The host's own entries go first, so that the three added below are the only ones of their
  // types.
  attributes.Remove({CKA_LOCAL, CKA_KEY_TYPE, CKA_VALUE});
  attributes.AddBool(CKA_LOCAL, false);
  attributes.AddUlong(CKA_KEY_TYPE, CKK_GOST28147);
  attributes.Add(CKA_VALUE, value);
  return attributes;
}

AttributeTemplate BuildUnwrappedPrivateKeyTemplate(const AttributeList& given,
                                                   const AttributeList& parts) {
  AttributeTemplate attributes(given);
  CheckNewKeyClass(attributes, CKO_PRIVATE_KEY);
  // Whatever the host asked for, the new key is a private, non-extractable GOST token key. Its
  // value and parameters are dropped too, lest the template's stand in for those decoded from the
  // blob.
  attributes.Remove({CKA_PRIVATE, CKA_LOCAL, CKA_KEY_TYPE, CKA_TOKEN, CKA_NEVER_EXTRACTABLE,
                     CKA_EXTRACTABLE, CKA_VALUE, CKA_GOSTR3410_PARAMS});
  attributes.AddBool(CKA_PRIVATE, true);
  attributes.AddBool(CKA_LOCAL, false);
  attributes.AddUlong(CKA_KEY_TYPE, CKK_GOSTR3410);
  attributes.AddBool(CKA_TOKEN, true);
  attributes.AddBool(CKA_NEVER_EXTRACTABLE, true);
  attributes.AddBool(CKA_EXTRACTABLE, false);
  for (const Attribute& part : parts) attributes.Supply(part.type, part.value);
  return attributes;
}

AttributeTemplate UnwrapPrivateKey(Token& token, const SecretKey& key, const Gost28147Iv& ukm,
                                   ByteView wrapped, const AttributeList& given) {
  SecureBytes der(wrapped.size());
  SecretKeyOperation operation(token, key);
  operation.Cipher(Direction::kDecrypt, CipherMode::kFeedback, ukm, wrapped, der);
  // Ends the visit to the second applet, if there was one, before the key is decoded.
  operation.Finish();

  // This form carries no MAC, so a wrong unwrapping key shows up as DER that does not decode.
  const auto privateKey = DecodeDer<KeyPtr>(d2i_AutoPrivateKey, der);
  Require(privateKey != nullptr, CKR_ENCRYPTED_DATA_INVALID);
  // A failure to take the key apart becomes an empty result, and so gets the same
  // CKR_WRAPPED_KEY_INVALID as a key of another type.
  const auto parts = Tried([&] { return ExtractKeyParts(*privateKey); });
  Require(parts && parts->keyType == CKK_GOSTR3410, CKR_WRAPPED_KEY_INVALID);
  return BuildUnwrappedPrivateKeyTemplate(given, parts->privateParts);
}

}  // namespace

void WrapKey(CardContext* context, const SessionRecord* session, const ByteVector*,
             const CK_MECHANISM* mechanism, const ObjectHandle* wrappingKey,
             const ObjectHandle* key, uint8_t* output, uint32_t* outputLength) {
  Require(mechanism != nullptr && wrappingKey != nullptr && key != nullptr &&
          outputLength != nullptr);
  OutputBuffer out(output, outputLength);
  // Without room the call ends here, before the mechanism is looked at or the card is used.
  if (!out.HasRoomFor(sizeof(WrappedKey))) return;
  const Gost28147Iv ukm = UkmOf(*mechanism);

  Token token(context, session);
  const SecretKey wrapper = ReadWrappingKey(token, *wrappingKey, CKA_WRAP);
  const SecureBytes value = ReadKeyToWrap(token, *key);

  WrappedKey wrapped;
  // Built after both keys have been read, since the constructor may enter the second applet and
  // present a credential there.
  SecretKeyOperation operation(token, wrapper);
  wrapped.mac = operation.ComputeMac(ukm, value);
  operation.Cipher(Direction::kEncrypt, CipherMode::kEcb, {}, value, wrapped.encrypted);
  out.Deliver(BytesOf(wrapped));
}

void UnwrapKey(CardContext* context, const SessionRecord* session, const ByteVector* profile,
               const CK_MECHANISM* mechanism, const ObjectHandle* unwrappingKey,
               const uint8_t* wrapped, uint32_t wrappedLength, const CK_ATTRIBUTE* attributes,
               uint32_t count, ObjectHandle* handle, CreatedObjectInfo* info) {
  const ByteView blob = NonEmptyArgument(wrapped, wrappedLength);
  const Gost28147Iv ukm = UkmOf(Argument(mechanism));
  const AttributeList given = HostAttributes(attributes, count);

  Token token(context, session, profile);
  const SecretKey key = ReadWrappingKey(token, Argument(unwrappingKey), CKA_UNWRAP);
  // Length alone decides: 36 bytes are a secret key with its MAC, while 35 or 37 are taken for an
  // encrypted private key.
  const AttributeTemplate unwrapped =
      blob.size() == sizeof(WrappedKey)
          ? UnwrapGost28147Key(token, key, ukm, RecordFrom<WrappedKey>(blob), given)
          : UnwrapPrivateKey(token, key, ukm, blob, given);
  MakeObject(token, unwrapped).Report(handle, info);
}

}  // namespace tolven
