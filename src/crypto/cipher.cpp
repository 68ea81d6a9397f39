#include "crypto/cipher.h"

#include "base/host_arguments.h"
#include "crypto/key_pair_operations.h"
#include "crypto/key_use.h"
#include "crypto/operation_state.h"
#include "crypto/pkcs1.h"
#include "crypto/secret_key.h"
#include "objects/secret_key_files.h"

namespace tolven {
namespace {

using enum CipherMode;
using enum Direction;

struct Algorithm {
  std::array<CK_KEY_TYPE, 2> keyTypes;
  size_t blockSize;
};

constexpr Algorithm kRsa = {{CKK_RSA, CKK_RSA}, 8};
constexpr Algorithm kDes = {{CKK_DES, CKK_DES}, 8};
constexpr Algorithm kDes3 = {{CKK_DES2, CKK_DES3}, 8};
constexpr Algorithm kAes = {{CKK_AES, CKK_AES}, 16};
constexpr Algorithm kGost = {{CKK_GOST28147, CKK_GOST28147}, kGost28147BlockSize};

struct CipherMechanism {
  CK_MECHANISM_TYPE type;
  const Algorithm* algorithm;
  CipherMode mode;
  bool padded = false;

  size_t blockSize() const { return algorithm->blockSize; }
};

constexpr CipherMechanism kCiphers[] = {
    {CKM_RSA_PKCS, &kRsa, kEcb},          {CKM_RSA_X_509, &kRsa, kEcb},
    {CKM_DES_ECB, &kDes, kEcb},           {CKM_DES_CBC, &kDes, kCbc},
    {CKM_DES_CBC_PAD, &kDes, kCbc, true}, {CKM_DES3_ECB, &kDes3, kEcb},
    {CKM_DES3_CBC, &kDes3, kCbc},         {CKM_DES3_CBC_PAD, &kDes3, kCbc, true},
    {CKM_AES_ECB, &kAes, kEcb},           {CKM_AES_CBC, &kAes, kCbc},
    {CKM_AES_CBC_PAD, &kAes, kCbc, true}, {CKM_GOST28147_ECB, &kGost, kEcb},
    {CKM_GOST28147, &kGost, kFeedback},
};

const CipherMechanism* FindCipher(CK_MECHANISM_TYPE type) {
  return FindRow(kCiphers, &CipherMechanism::type, type);
}

CK_ATTRIBUTE_TYPE UsageFor(Direction direction) {
  return direction == kEncrypt ? CKA_ENCRYPT : CKA_DECRYPT;
}

const ObjectFile& KeyPairHalfFor(Direction direction) {
  return direction == kEncrypt ? kPublicKeys : kPrivateKeys;
}

// One call of an operation that an Init slot has begun.
class CipherCall {
 public:
  CipherCall(Direction direction, CardContext* context, SessionRecord* session,
             const ObjectHandle* key, OperationState* state, CK_MECHANISM_TYPE mechanism)
      : direction_(direction),
        key_(Required(key)),
        state_(AsCipherState(Required(state))),
        mechanism_(Required(FindCipher(mechanism))),
        session_(session),
        token_(context, session) {}

  void SinglePart(ByteView data, OutputBuffer& out);
  void Update(ByteView data, OutputBuffer& out);
  void Final(OutputBuffer& out);

 private:
  void EncryptRsaOnCard(ByteView data, OutputBuffer& out);
  void DecryptRsaOnCard(ByteView data, OutputBuffer& out);
  void EncryptWithPadding(ByteView data, OutputBuffer& out);
  void DecryptWithPadding(ByteView data, OutputBuffer& out);
  void RunUnpadded(ByteView data, OutputBuffer& out);

  // Returns where the key did the work.
  SecretKey::Place Run(ByteView input, MutableBytes output, size_t paddingSize = 0);
  SecretKey LocateKey();
  SecretKey LocateSessionKey();
  std::optional<SecretKey> FetchKeyForHost();
  ByteView Pending() const;

  const Direction direction_;
  const ObjectHandle& key_;
  CipherState& state_;
  const CipherMechanism& mechanism_;
  SessionRecord* session_;
  Token token_;
};

// ---- Where the key is ----

SecretKey CipherCall::LocateSessionKey() {
  const AttributeList& attributes = GetSessionSecretKey(token_.card.context(), key_);
  CheckSessionKeyAccess(token_, attributes);
  if (mechanism_.algorithm == &kDes3) {
    return SecretKey::Des3(ToSecureBytes(Required(attributes.Value(CKA_VALUE))));
  }
  Require(mechanism_.algorithm == &kGost);
  Argument(session_).cipherFlag = 0;
  return GetSessionGost28147Key(attributes);
}

// The keys in plain value files, unless the second applet can do their work.
std::optional<SecretKey> CipherCall::FetchKeyForHost() {
  CardChannel& card = token_.card;
  if (!IsOneOf(mechanism_.algorithm, {&kGost, &kDes3})) return std::nullopt;
  Require(SelectApplicationDf(card));
  const ObjectRecord record = ReadKeyRecord(card, key_);
  const auto readValue = [&](size_t size) {
    token_.BeginProtectedCall();
    return ReadPlainKeyValue(token_, key_.recordNumber, size);
  };

  if (mechanism_.algorithm == &kDes3) {
    if (record.Ulong(CKA_KEY_TYPE) != CKK_DES3) return std::nullopt;
    return SecretKey::Des3(readValue(kDes3KeySize));
  }
  const CipherParamSet paramSet = ParamSetOf(record);
  const bool onSecondApplet =
      record.Flag(CKA_VENDOR_SECOND_APPLET_KEY) && GetSecondAppletCapability(card) != 0;
  if (onSecondApplet || record.Flag(CKA_TOKEN)) return std::nullopt;
  return SecretKey::Gost(readValue(kGost28147KeySize), paramSet);
}

SecretKey CipherCall::LocateKey() {
  if (FileOf(key_) == kSessionObjects) return LocateSessionKey();
  Require(FileOf(key_) == kSecretKeyFile, CKR_KEY_HANDLE_INVALID);
  CheckKeyAccess(token_, key_);
  if (auto key = FetchKeyForHost()) return *std::move(key);

  token_.BeginProtectedCall();
  const ObjectRecord record = ReadKeyRecord(token_.card, key_);
  if (record.Flag(CKA_VENDOR_SECOND_APPLET_KEY)) {
    if (GetSecondAppletCapability(token_.card) != 0) {
      return SecretKey::On(SecretKey::Place::kSecondApplet, key_.recordNumber);
    }
    Require(SelectApplicationDf(token_.card));
  }
  return SecretKey::On(SecretKey::Place::kMainApplet, key_.recordNumber);
}

SecretKey::Place CipherCall::Run(ByteView input, MutableBytes output, size_t paddingSize) {
  const SecretKey key = LocateKey();
  SecretKeyOperation operation(token_, key);
  operation.Cipher(direction_, mechanism_.mode,
                   FirstAtMost(state_.chainingValue, mechanism_.blockSize()), input, output,
                   paddingSize);
  operation.Finish();
  return key.place;
}

// ---- RSA ----

void CipherCall::EncryptRsaOnCard(ByteView data, OutputBuffer& out) {
  const RsaKey key = OpenRsaKey(token_, key_, kPublicKeys, CKA_ENCRYPT);
  const bool raw = mechanism_.type == CKM_RSA_X_509;
  Require(data.size() <= key.modulusSize, CKR_DATA_LEN_RANGE);
  if (!raw) CheckFitsPkcs1Block(data, key.modulusSize);
  if (!out.HasRoomFor(key.modulusSize)) return;

  const SecureBytes block = raw ? Join(Bytes(key.modulusSize - data.size()), data)
                                : MakeEncryptionBlock(data, key.modulusSize);
  out.Deliver(RsaPublicOperation(token_.card, key.reference, block));
}

void CipherCall::DecryptRsaOnCard(ByteView data, OutputBuffer& out) {
  const RsaKey key = OpenRsaKey(token_, key_, kPrivateKeys, CKA_DECRYPT);
  Require(data.size() == key.modulusSize, CKR_DATA_LEN_RANGE);
  if (out.AnswerQuery(key.modulusSize)) return;

  const SecureBytes block = RsaPrivateOperation(token_.card, key.reference, data);
  out.Deliver(mechanism_.type == CKM_RSA_X_509 ? block : OpenEncryptionBlock(block));
}

// ---- Block ciphers ----

void CipherCall::RunUnpadded(ByteView data, OutputBuffer& out) {
  out.Fill(data.size(), [&](MutableBytes output) {
    if (!data.empty()) Run(data, output);
  });
}

void CipherCall::EncryptWithPadding(ByteView data, OutputBuffer& out) {
  const size_t padding = mechanism_.blockSize() - data.size() % mechanism_.blockSize();
  out.Fill(data.size() + padding, [&](MutableBytes output) {
    Run(Join(data, Bytes(padding, LowByte(padding))), output, padding);
  });
}

// The length is known only after the work, so a query gets the most that it can be.
void CipherCall::DecryptWithPadding(ByteView data, OutputBuffer& out) {
  if (out.AnswerQuery(data.size())) return;
  SecureBytes plain(data.size());
  const SecretKey::Place place = Run(data, plain);

  // On the applets' routes only the last byte has ever counted, and stored data rely on that.
  const uint8_t padding = plain.back();
  if (place == SecretKey::Place::kHost) {
    Require(padding >= 1 && padding <= mechanism_.blockSize());
    Require(EqualInConstantTime(ByteView(plain).last(padding), Bytes(padding, padding)));
  }
  Require(padding <= mechanism_.blockSize(), CKR_ENCRYPTED_DATA_INVALID);
  out.Deliver(ByteView(plain).first(plain.size() - padding));
}

ByteView CipherCall::Pending() const {
  Require(state_.pendingCount <= mechanism_.blockSize());
  return FirstAtMost(state_.pending, state_.pendingCount);
}

void CipherCall::SinglePart(ByteView data, OutputBuffer& out) {
  Require(!data.empty(), CKR_DATA_LEN_RANGE);
  if (mechanism_.algorithm == &kRsa) {
    return direction_ == kEncrypt ? EncryptRsaOnCard(data, out) : DecryptRsaOnCard(data, out);
  }
  if (mechanism_.padded && direction_ == kEncrypt) return EncryptWithPadding(data, out);
  Require(mechanism_.mode == kFeedback || data.size() % mechanism_.blockSize() == 0,
          CKR_DATA_LEN_RANGE);
  return mechanism_.padded ? DecryptWithPadding(data, out) : RunUnpadded(data, out);
}

void CipherCall::Update(ByteView data, OutputBuffer& out) {
  Require(mechanism_.algorithm != &kRsa);
  Require(!data.empty(), CKR_DATA_LEN_RANGE);
  const size_t blockSize = mechanism_.blockSize();
  const size_t total = Pending().size() + data.size();
  // Decryption always holds the last block back, since it may be the one with the padding.
  const size_t kept = direction_ == kEncrypt ? total % blockSize : (total - 1) % blockSize + 1;

  out.Fill(total - kept, [&](MutableBytes output) {
    const SecureBytes work = Join(Pending(), data);
    const ByteView input = ByteView(work).first(output.size());
    if (!input.empty()) {
      Run(input, output);
      const ByteView ciphertext = direction_ == kEncrypt ? output : input;
      CopyInto(state_.chainingValue, ciphertext.last(blockSize));
    }
    state_.pending = {};
    CopyInto(state_.pending, ByteView(work).last(kept));
    state_.pendingCount = LowByte(kept);
  });
}

void CipherCall::Final(OutputBuffer& out) {
  const ByteView pending = Pending();
  const bool stream = mechanism_.mode == kFeedback;
  if (direction_ == kEncrypt) {
    Require(pending.size() < mechanism_.blockSize());
    if (mechanism_.padded) return EncryptWithPadding(pending, out);
    Require(stream || pending.empty(), CKR_DATA_LEN_RANGE);
  } else {
    Require(!pending.empty() && mechanism_.algorithm != &kRsa);
    Require(stream || pending.size() == mechanism_.blockSize(), CKR_ENCRYPTED_DATA_LEN_RANGE);
    if (mechanism_.padded) return DecryptWithPadding(pending, out);
  }
  RunUnpadded(pending, out);
}

}  // namespace

void CipherInit(Direction direction, CardContext* context, SessionRecord* session,
                const ByteVector*, const CK_MECHANISM* mechanism, const ObjectHandle* key,
                OperationState* state) {
  Argument(session).cipherFlag = 0;
  Require(mechanism != nullptr && key != nullptr && state != nullptr);
  const CipherMechanism& cipher = Required(FindCipher(mechanism->mechanism), CKR_MECHANISM_INVALID);
  const CK_ATTRIBUTE_TYPE usage = UsageFor(direction);

  if (FileOf(*key) == kSessionObjects) {
    const AttributeList& attributes = GetSessionSecretKey(Argument(context), *key);
    Require(attributes.Flag(usage) || !attributes.Has(usage), CKR_KEY_FUNCTION_NOT_PERMITTED);
    CheckKeyUse(attributes, usage, cipher.algorithm->keyTypes);
  } else {
    Require(IsOneOf(FileOf(*key), {kSecretKeyFile, KeyPairHalfFor(direction).id}),
            CKR_KEY_HANDLE_INVALID);
    Token token(context, session);
    if (FileOf(*key) != kPublicKeyFile) token.EndIfRefused();
    Require(SelectApplicationDf(token.card));
    CheckKeyUse(ReadKeyRecord(token.card, *key), usage, cipher.algorithm->keyTypes);
  }

  if (cipher.mode == kEcb) {
    StartWithoutParameter(*state, *mechanism);
  } else {
    StartWithIv(*state, *mechanism, cipher.blockSize());
  }
}

void Cipher(Direction direction, CardContext* context, SessionRecord* session, const ByteVector*,
            const uint8_t* data, uint32_t dataLength, uint8_t* output, uint32_t* outputLength,
            const ObjectHandle* key, OperationState* state, CK_MECHANISM_TYPE mechanism) {
  CipherCall call(direction, context, session, key, state, mechanism);
  const ByteView input(&Required(data), dataLength);
  OutputBuffer out(output, outputLength);
  call.SinglePart(input, out);
}

void CipherUpdate(Direction direction, CardContext* context, SessionRecord* session,
                  const ByteVector*, const uint8_t* data, uint32_t dataLength, uint8_t* output,
                  uint32_t* outputLength, const ObjectHandle* key, OperationState* state,
                  CK_MECHANISM_TYPE mechanism) {
  CipherCall call(direction, context, session, key, state, mechanism);
  const ByteView input(&Required(data), dataLength);
  OutputBuffer out(output, outputLength);
  call.Update(input, out);
}

void CipherFinal(Direction direction, CardContext* context, SessionRecord* session,
                 const ByteVector*, uint8_t* output, uint32_t* outputLength,
                 const ObjectHandle* key, OperationState* state, CK_MECHANISM_TYPE mechanism) {
  CipherCall call(direction, context, session, key, state, mechanism);
  OutputBuffer out(output, outputLength);
  call.Final(out);
}

}  // namespace tolven
