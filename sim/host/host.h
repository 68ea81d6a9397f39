// A stand-in for the host PKCS#11 library: owns one context with its session record and profile,
// and gives the slots a typed face.
#pragma once

#include <sstream>
#include <stdexcept>

#include "host/attributes.h"
#include "host/reader.h"
#include "tolven/tolven.h"

namespace tolven::sim {

// What a slot returned and what it produced. Using the value of a failed call throws.
template <typename T>
struct Result {
  CK_RV rv = CKR_OK;
  T value{};

  T operator*() const { return *operator->(); }
  const T* operator->() const {
    if (rv == CKR_OK) return &value;
    std::ostringstream message;
    message << "the slot returned 0x" << std::hex << rv;
    throw std::runtime_error(message.str());
  }
};

// Asks `call(output, outputLength)` for the length, and then for the bytes.
template <typename Call>
Result<Bytes> TwoCalls(Call&& call) {
  uint32_t length = 0;
  Result<Bytes> result{call(nullptr, &length)};
  if (result.rv != CKR_OK) return result;
  result.value.reserve(1);  // a null buffer would be another query
  result.value.resize(length);
  result.rv = call(result.value.data(), &length);
  result.value.resize(result.rv == CKR_OK ? length : 0);
  return result;
}

struct Mechanism {
  Mechanism(CK_MECHANISM_TYPE mechanismType, Bytes bytes = {})
      : type(mechanismType), parameter(std::move(bytes)) {}

  CK_MECHANISM Record() const {
    return {type, parameter.empty() ? nullptr : parameter.data(), Length(parameter)};
  }

  CK_MECHANISM_TYPE type;
  Bytes parameter;
};

struct KeyPair {
  ObjectHandle publicKey;
  ObjectHandle privateKey;
};

struct Object {
  KeyNumberHandle handle;  // `handle.object` is all of it, except in another CSP's containers
  CK_OBJECT_CLASS objectClass;
  CK_BBOOL isPrivate;
  Template attributes;
};

class Host {
 public:
  // Reads the token's profile, if it has one. Nobody is logged in.
  Host(const EntryTable& entryTable, Reader& reader);
  Host(const Host&) = delete;
  ~Host();

  // Calls a slot that begins with the context, the session and the profile.
  template <typename Slot, typename... Arguments>
  CK_RV Call(Slot EntryTable::*slot, Arguments... arguments) {
    return (slots.*slot)(&context, &session, profile(), arguments...);
  }

  const ByteVector* profile();
  CK_RV LoadProfile();

  // ---- The token ----

  CK_RV InitToken(std::string_view soPin, std::string_view label);
  Result<CK_TOKEN_INFO> GetTokenInfo();
  CK_RV InitPin(std::string_view pin);
  CK_RV SetPin(uint8_t userType, std::string_view oldPin, std::string_view newPin);

  // A successful login fills the session record.
  CK_RV Login(uint8_t userType, std::string_view pin);
  void UseCredential(uint8_t kind, Bytes credential);
  // Makes the card forget every login.
  CK_RV Logout();

  // ---- Objects ----

  Result<ObjectHandle> CreateObject(const Template& attributes);
  Result<Bytes> GetAttribute(const ObjectHandle& handle, CK_ATTRIBUTE_TYPE type);
  CK_RV SetAttributes(const ObjectHandle& handle, const Template& attributes);
  CK_RV DestroyObject(const ObjectHandle& handle);
  Result<Object> GetObjectAttributes(const ObjectHandle& handle);
  Result<std::vector<Object>> EnumerateObjects();

  // ---- Cryptography: the Init slot, then the single-part one ----

  Result<ObjectHandle> GenerateKey(const Mechanism& mechanism, const Template& attributes);
  Result<KeyPair> GenerateKeyPair(const Mechanism& mechanism, const Template& publicAttributes,
                                  const Template& privateAttributes);
  Result<Bytes> Digest(const Mechanism& mechanism, const Bytes& data);
  Result<Bytes> Sign(const Mechanism& mechanism, const ObjectHandle& key, const Bytes& data);
  CK_RV Verify(const Mechanism& mechanism, const ObjectHandle& key, const Bytes& data,
               const Bytes& signature);
  Result<Bytes> Encrypt(const Mechanism& mechanism, const ObjectHandle& key, const Bytes& data);
  Result<Bytes> Decrypt(const Mechanism& mechanism, const ObjectHandle& key, const Bytes& data);
  Result<Bytes> WrapKey(const Mechanism& mechanism, const ObjectHandle& wrappingKey,
                        const ObjectHandle& key);
  Result<ObjectHandle> UnwrapKey(const Mechanism& mechanism, const ObjectHandle& unwrappingKey,
                                 const Bytes& wrapped, const Template& attributes);
  Result<ObjectHandle> DeriveKey(const Mechanism& mechanism, const ObjectHandle& baseKey,
                                 const Template& attributes);

  const EntryTable& slots;
  CardContext context;
  SessionRecord session{};
  Bytes profileBytes;

 private:
  template <typename Init, typename Operation>
  Result<Bytes> Transform(Init init, Operation operation, const Mechanism& mechanism,
                          const ObjectHandle& key, const Bytes& data);
  Template TakeAttributes(CK_ATTRIBUTE* array, uint32_t count);
  void ForgetLogin();

  ByteVector profileVector_{};
  Bytes credential_;
};

ByteVector VectorOf(const Bytes& bytes);

}  // namespace tolven::sim
