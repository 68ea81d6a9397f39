/*
 * Drives the token module's slots as a PKCS#11 host does and turns their raw outputs into owned
 * C++ values. Call puts the context, the session record and the current profile ahead of a slot's
 * arguments; slots that take no session are called directly. Login and UseCredential fill the
 * session record that later calls carry, and ForgetLogin resets it. Output of unknown length comes
 * through TwoCalls, while arrays from the module go through TakeAttributes, which copies and frees
 * them.
 */
#include "host/host.h"

#include <algorithm>

namespace tolven::sim {

// Start, end and end again: the record shows no spare room. It borrows the buffer, so the bytes
// must outlive it and not be resized.
ByteVector VectorOf(const Bytes& bytes) {
  return {bytes.data(), bytes.data() + bytes.size(), bytes.data() + bytes.size()};
}

Host::Host(const EntryTable& entryTable, Reader& reader)
    : slots(entryTable), context(reader.NewContext()) {
  ForgetLogin();
  // The return code is dropped: when the profile can't be read, construction still succeeds and
  // profileBytes is empty.
  LoadProfile();
}

Host::~Host() {
  if (context.tokenCache != nullptr) context.tokenCache->release(context.tokenCache);
}

const ByteVector* Host::profile() {
  // Rebuilt for each call, because LoadProfile replaces profileBytes and with it the buffer that
  // an earlier vector pointed to.
  profileVector_ = VectorOf(profileBytes);
  return &profileVector_;
}

CK_RV Host::LoadProfile() {
  const Result<Bytes> result = TwoCalls([&](uint8_t* output, uint32_t* length) {
    return slots.getTokenProfile(&context, output, length);
  });
  // Assigned after a failure too, when TwoCalls gives no bytes, so an old profile doesn't outlive
  // a failed read.
  profileBytes = result.value;
  return result.rv;
}

CK_RV Host::InitToken(std::string_view soPin, std::string_view label) {
  Bytes padded = Text(label);
  // The label field has a fixed size of 32 bytes and no terminator: "demo" gets 28 blanks, and a
  // longer label is cut.
  padded.resize(sizeof(CK_TOKEN_INFO::label), ' ');
  const CK_RV rv = slots.initToken(&context, Text(soPin).data(), Length(soPin), padded.data());
  if (rv != CKR_OK) return rv;
  ForgetLogin();
  return LoadProfile();
}

Result<CK_TOKEN_INFO> Host::GetTokenInfo() {
  Result<CK_TOKEN_INFO> result;
  result.rv = slots.getTokenInfo(&context, profile(), &result.value);
  return result;
}

CK_RV Host::InitPin(std::string_view pin) {
  return Call(&EntryTable::initPIN, Text(pin).data(), Length(pin));
}

CK_RV Host::SetPin(uint8_t userType, std::string_view oldPin, std::string_view newPin) {
  const CK_RV rv = slots.setPIN(&context, profile(), Text(oldPin).data(), Length(oldPin),
                                Text(newPin).data(), Length(newPin), userType);
  // The session record carries the PIN to later calls, so it must follow a change for the user who
  // is logged in. After UseCredential pinLength is zero and there is no PIN to replace.
  if (rv == CKR_OK && session.userType == userType && session.pinLength != 0) {
    std::ranges::copy(newPin, session.pin);
    session.pinLength = Length(newPin);
  }
  return rv;
}

CK_RV Host::Login(uint8_t userType, std::string_view pin) {
  const CK_RV rv = slots.login(&context, profile(), Text(pin).data(), Length(pin), userType);
  if (rv != CKR_OK) return rv;
  ForgetLogin();
  session.userType = userType;
  std::ranges::copy(pin, session.pin);
  session.pinLength = Length(pin);
  context.hostLoggedIn = 1;
  return CKR_OK;
}

void Host::UseCredential(uint8_t kind, Bytes credential) {
  ForgetLogin();
  // Stored in the member first, since the session record just points to these bytes during later
  // calls.
  credential_ = std::move(credential);
  session.userType = kUserTypeUser;
  session.credential = VectorOf(credential_);
  session.credentialKind = kind;
  context.hostLoggedIn = 1;
}

CK_RV Host::Logout() {
  ForgetLogin();
  return slots.logout(&context, nullptr);
}

void Host::ForgetLogin() {
  session = {};
  // Has to follow the reset, which would overwrite it.
  session.userType = kUserTypeNone;
  context.hostLoggedIn = 0;
}

Result<ObjectHandle> Host::CreateObject(const Template& attributes) {
  Result<ObjectHandle> result;
  // The temporary from Array() lives until the end of this statement, so its records stay valid
  // throughout the call.
  result.rv = Call(&EntryTable::createObject, attributes.Array().data(), Length(attributes),
                   &result.value, nullptr);
  return result;
}

Result<Bytes> Host::GetAttribute(const ObjectHandle& handle, CK_ATTRIBUTE_TYPE type) {
  return TwoCalls([&](uint8_t* output, uint32_t* length) {
    // Wraps output and length in one attribute record, so that TwoCalls can drive this slot too:
    // the first round has a null pointer and gets the length in ulValueLen, the second fills the
    // buffer.
    CK_ATTRIBUTE attribute = {type, output, *length};
    const CK_RV rv = Call(&EntryTable::getAttributeValue, &handle, &attribute, 1u);
    *length = attribute.ulValueLen;
    return rv;
  });
}

CK_RV Host::SetAttributes(const ObjectHandle& handle, const Template& attributes) {
  return Call(&EntryTable::setAttributeValue, &handle, attributes.Array().data(),
              Length(attributes));
}

CK_RV Host::DestroyObject(const ObjectHandle& handle) {
  return Call(&EntryTable::destroyObject, &handle);
}

Template Host::TakeAttributes(CK_ATTRIBUTE* array, uint32_t count) {
  Template attributes;
  // After a failed slot that left its outputs alone, array is null and count zero, so the loop has
  // nothing to visit.
  for (const CK_ATTRIBUTE& attribute : std::span(array, count)) {
    const auto* value = static_cast<const uint8_t*>(attribute.pValue);
    attributes.emplace_back(CK_ATTRIBUTE_TYPE{attribute.type},
                            value ? Bytes(value, value + attribute.ulValueLen) : Bytes());
  }
  slots.freeSensitiveBuffer(array, count);
  // The array goes last because the call before still takes it.
  slots.freeBuffer(array);
  return attributes;
}

Result<Object> Host::GetObjectAttributes(const ObjectHandle& handle) {
  Result<Object> result;
  Object& object = result.value;
  CK_ATTRIBUTE* array = nullptr;
  uint32_t count = 0;
  result.rv = Call(&EntryTable::getObjectAttributes, &handle, &array, &count, &object.objectClass,
                   &object.isPrivate);
  object.handle.object = handle;
  object.attributes = TakeAttributes(array, count);
  return result;
}

Result<std::vector<Object>> Host::EnumerateObjects() {
  Result<std::vector<Object>> result;
  FindState state{};
  void* containerCache = nullptr;
  while (result.rv == CKR_OK) {
    Object object{};
    // Fresh in each round: TakeAttributes has freed the previous array, and a closing call that
    // sets no outputs must not leave that pointer to be freed again.
    CK_ATTRIBUTE* array = nullptr;
    uint32_t count = 0;
    result.rv = Call(&EntryTable::enumerateObjects, &state, &array, &count, &object.handle,
                     &object.objectClass, &object.isPrivate, &containerCache);
    object.attributes = TakeAttributes(array, count);
    if (result.rv == CKR_OK) result.value.push_back(std::move(object));
  }
  // CKR_NO_EVENT marks the end of the list and counts as success: two objects take three calls.
  // After another error the cache is still the host's to free.
  if (result.rv == CKR_NO_EVENT) {
    result.rv = CKR_OK;
  } else {
    slots.freeBuffer(containerCache);
  }
  return result;
}

Result<ObjectHandle> Host::GenerateKey(const Mechanism& mechanism, const Template& attributes) {
  const CK_MECHANISM record = mechanism.Record();
  Result<ObjectHandle> result;
  result.rv = Call(&EntryTable::generateKey, attributes.Array().data(), Length(attributes), &record,
                   &result.value, nullptr);
  return result;
}

Result<KeyPair> Host::GenerateKeyPair(const Mechanism& mechanism, const Template& publicAttributes,
                                      const Template& privateAttributes) {
  const CK_MECHANISM record = mechanism.Record();
  CreatedObjectInfo publicInfo{};
  CreatedObjectInfo privateInfo{};
  Result<KeyPair> result;
  result.rv =
      Call(&EntryTable::generateKeyPair, publicAttributes.Array().data(), Length(publicAttributes),
           privateAttributes.Array().data(), Length(privateAttributes), &record,
           &result.value.publicKey, &result.value.privateKey, &publicInfo, &privateInfo);
  return result;
}

Result<Bytes> Host::Digest(const Mechanism& mechanism, const Bytes& data) {
  const CK_MECHANISM record = mechanism.Record();
  OperationState state;
  if (const CK_RV rv = Call(&EntryTable::digestInit, &record, &state)) return {rv};
  // Both rounds of TwoCalls use the state from one digestInit, so the length query must not use it
  // up.
  return TwoCalls([&](uint8_t* output, uint32_t* length) {
    return Call(&EntryTable::digest, data.data(), Length(data), output, length, &state,
                mechanism.type);
  });
}

template <typename Init, typename Operation>
Result<Bytes> Host::Transform(Init init, Operation operation, const Mechanism& mechanism,
                              const ObjectHandle& key, const Bytes& data) {
  const CK_MECHANISM record = mechanism.Record();
  OperationState state;
  if (const CK_RV rv = Call(init, &record, &key, &state)) return {rv};
  return TwoCalls([&](uint8_t* output, uint32_t* length) {
    return Call(operation, data.data(), Length(data), output, length, &key, &state, mechanism.type);
  });
}

Result<Bytes> Host::Sign(const Mechanism& mechanism, const ObjectHandle& key, const Bytes& data) {
  return Transform(&EntryTable::signInit, &EntryTable::sign, mechanism, key, data);
}

CK_RV Host::Verify(const Mechanism& mechanism, const ObjectHandle& key, const Bytes& data,
                   const Bytes& signature) {
  const CK_MECHANISM record = mechanism.Record();
  OperationState state;
  if (const CK_RV rv = Call(&EntryTable::verifyInit, &record, &key, &state)) return rv;
  // There is no output to size, so one call does, and its return code is the verdict on the
  // signature.
  return Call(&EntryTable::verify, data.data(), Length(data), signature.data(), Length(signature),
              &key, &state, mechanism.type);
}

Result<Bytes> Host::Encrypt(const Mechanism& mechanism, const ObjectHandle& key,
                            const Bytes& data) {
  return Transform(&EntryTable::encryptInit, &EntryTable::encrypt, mechanism, key, data);
}

Result<Bytes> Host::Decrypt(const Mechanism& mechanism, const ObjectHandle& key,
                            const Bytes& data) {
  return Transform(&EntryTable::decryptInit, &EntryTable::decrypt, mechanism, key, data);
}

Result<Bytes> Host::WrapKey(const Mechanism& mechanism, const ObjectHandle& wrappingKey,
                            const ObjectHandle& key) {
  const CK_MECHANISM record = mechanism.Record();
  return TwoCalls([&](uint8_t* output, uint32_t* length) {
    return Call(&EntryTable::wrapKey, &record, &wrappingKey, &key, output, length);
  });
}

Result<ObjectHandle> Host::UnwrapKey(const Mechanism& mechanism, const ObjectHandle& unwrappingKey,
                                     const Bytes& wrapped, const Template& attributes) {
  const CK_MECHANISM record = mechanism.Record();
  Result<ObjectHandle> result;
  // Result keeps rv beside the handle, and its operators throw if the call failed, so an unset
  // handle isn't taken for a key.
  result.rv = Call(&EntryTable::unwrapKey, &record, &unwrappingKey, wrapped.data(), Length(wrapped),
                   attributes.Array().data(), Length(attributes), &result.value, nullptr);
  return result;
}

Result<ObjectHandle> Host::DeriveKey(const Mechanism& mechanism, const ObjectHandle& baseKey,
                                     const Template& attributes) {
  const CK_MECHANISM record = mechanism.Record();
  Result<ObjectHandle> result;
  result.rv = Call(&EntryTable::deriveKey, &record, &baseKey, attributes.Array().data(),
                   Length(attributes), &result.value, nullptr);
  return result;
}

}  // namespace tolven::sim
