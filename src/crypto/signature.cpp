/*
 * Checks a key when an operation starts, then signs or verifies in one call. SignatureInit tests
 * the key and only then fills the OperationState with what the mechanism needs later, such as a
 * hash OID or an IV. Sign and Verify turn the mechanism into a key type, open the key afresh and
 * branch: MACs go through SecretKeyOperation, RSA through a padded block, curve keys through a
 * digest. GOST public keys held as session objects are verified on the host, card keys by the
 * card. Signing asks for room in the output before it uses the key.
 */
#include "crypto/signature.h"

#include "base/byte_reader.h"
#include "base/host_arguments.h"
#include "crypto/digest.h"
#include "crypto/key_pair_operations.h"
#include "crypto/key_use.h"
#include "crypto/operation_state.h"
#include "crypto/pkcs1.h"
#include "crypto/secret_key.h"
#include "objects/key_dates.h"
#include "objects/key_pair_files.h"
#include "objects/session_objects.h"

namespace tolven {
namespace {

struct SignatureMechanism {
  CK_MECHANISM_TYPE type;
  CK_KEY_TYPE keyType;
};

// A mechanism without a row is refused. The three GOST signature mechanisms share a key type, so
// code that has to tell them apart, such as StandardOf, looks at the mechanism again.
constexpr SignatureMechanism kSignatures[] = {
    {CKM_RSA_PKCS, CKK_RSA},
    {CKM_GOSTR3410, CKK_GOSTR3410},
    {CKM_GOSTR3410_WITH_GOSTR3411, CKK_GOSTR3410},
    {CKM_GOSTR3410_WITH_GOSTR3411_12_256, CKK_GOSTR3410},
    {CKM_ECDSA, CKK_EC},
    {CKM_GOST28147_MAC, CKK_GOST28147},
};

// SignatureInit passes CKR_MECHANISM_INVALID for a mechanism without a row; Sign and Verify keep
// the default.
CK_KEY_TYPE KeyTypeFor(CK_MECHANISM_TYPE mechanism, CK_RV unknown = CKR_FUNCTION_FAILED) {
  return Required(FindRow(kSignatures, &SignatureMechanism::type, mechanism), unknown).keyType;
}

CK_ATTRIBUTE_TYPE UsageFor(SignatureUse use) {
  return use == SignatureUse::kSign ? CKA_SIGN : CKA_VERIFY;
}

// Hands the same bytes back once their length is right, so SignOnCurve can call it for the check
// alone.
ByteView RawDigest(ByteView data) {
  Require(data.size() == kScalarSize, CKR_DATA_LEN_RANGE);
  return data;
}

// For the GOST mechanisms that hash the data themselves.
GostStandard StandardOf(CK_MECHANISM_TYPE mechanism, const OperationState& state) {
  if (mechanism != CKM_GOSTR3410_WITH_GOSTR3411) return GostStandard::k2012;
  // A state that carries no hash OID fails the call. The 2012 mechanism needs none, as its name
  // alone settles the hash.
  Require(!HashOid(state).empty());
  return GostStandard::k2001;
}

// ---- Finding the key ----

// Half of a key pair on the card. A key of another CSP's container has no record.
struct CardKey {
  KeyReference reference;
  CK_KEY_TYPE type;
  // Stays 0 for a key that is not RSA; only the RSA helpers read it.
  size_t modulusSize = 0;
};

// Access is checked and the protected call begun before a record is read. The use picks the
// record: the private key's for signing, the public key's for verifying.
CardKey OpenCardKey(Token& token, SignatureUse use, const ObjectHandle& handle,
                    CK_KEY_TYPE wantedType) {
  CheckKeyAccess(token, use == SignatureUse::kSign);
  token.BeginProtectedCall();
  if (FileOf(handle) == kKeyNumbers) {
    // The handle itself carries the reference, so no record is read and no usage attribute
    // checked. The type is fixed whatever was wanted, which is why Sign compares it afterwards.
    return {AsKeyNumberHandle(handle).keyReference, CKK_GOSTR3410};
  }

  const ObjectRecord record =
      ReadKeyOf(token.card, use == SignatureUse::kSign ? kPrivateKeys : kPublicKeys, handle);
  CheckKeyUse(record, UsageFor(use), wantedType);
  return {KeyPairReference(handle.recordNumber), wantedType,
          wantedType == CKK_RSA ? RsaKey(handle.recordNumber, record).modulusSize : 0};
}

// A session key comes back with its value, for work on the host, and its branch begins no
// protected call. A key in the secret key file is read and then located on one of the applets or
// the host; a handle to another file is CKR_KEY_HANDLE_INVALID.
SecretKey OpenMacKey(Token& token, const ObjectHandle& handle) {
  if (FileOf(handle) == kSessionObjects) {
    const AttributeList& attributes = GetSessionSecretKey(token.card.context(), handle);
    CheckSessionKeyAccess(token, attributes);
    return GetSessionGost28147Key(attributes);
  }
  Require(FileOf(handle) == kSecretKeyFile, CKR_KEY_HANDLE_INVALID);
  CheckKeyAccess(token, handle);
  token.BeginProtectedCall();
  const ObjectRecord record = ReadKeyRecord(token.card, handle);
  // Has to follow BeginProtectedCall. It may leave the master file current, so the record is read
  // before it.
  SecretKey key = LocateGost28147Key(token, handle.recordNumber, record);
  // The key file has its own S-boxes, but a record that names none is not a MAC key's.
  if (key.place == SecretKey::Place::kMainApplet) ParamSetOf(record);
  return key;
}

// ---- MACs ----

void ComputeGost28147Mac(Token& token, const ObjectHandle& handle, const OperationState& state,
                         ByteView data, OutputBuffer& out) {
  // Without room for the four bytes the call ends here, before the key is opened.
  if (!out.HasRoomFor(sizeof(Mac))) return;
  // Needs a name of its own: the operation keeps a reference to the key and must not outlive it.
  const SecretKey key = OpenMacKey(token, handle);
  SecretKeyOperation operation(token, key);
  const Mac mac = operation.ComputeMac(MacIv(state), data);
  // Comes before the delivery, so that a failed return to the main applet fails the call while the
  // caller has no MAC yet.
  operation.Finish();
  out.Deliver(mac);
}

void VerifyGost28147Mac(Token& token, const ObjectHandle& handle, const OperationState& state,
                        ByteView data, ByteView mac) {
  Require(mac.size() == sizeof(Mac), CKR_ARGUMENTS_BAD);
  const SecretKey key = OpenMacKey(token, handle);
  // The temporary ends with this statement. Finish is not called, so the outcome of VerifyMac is
  // the outcome of the call.
  SecretKeyOperation(token, key).VerifyMac(MacIv(state), data, RecordFrom<Mac>(mac));
}

// ---- Signatures ----

void SignRsa(CardChannel& card, const CardKey& key, ByteView data, OutputBuffer& out) {
  // The block is as long as the modulus, and so is the signature, so its size serves for the room
  // check. The private key is used only when that check passes.
  const SecureBytes block = MakeSignatureBlock(data, key.modulusSize);
  if (out.HasRoomFor(block.size())) out.Deliver(RsaPrivateOperation(card, key.reference, block));
}

// Builds the block that the data should give and compares it whole with what the public key
// recovers. The padding is thus checked byte for byte along with the data, and no parser is
// needed.
void VerifyRsa(CardChannel& card, const CardKey& key, ByteView data, ByteView signature) {
  const SecureBytes expected = MakeSignatureBlock(data, key.modulusSize);
  Require(signature.size() == key.modulusSize, CKR_SIGNATURE_LEN_RANGE);
  Require(RsaPublicOperation(card, key.reference, signature) == expected, CKR_SIGNATURE_INVALID);
}

void SignOnCurve(CardChannel& card, const CardKey& key, CK_MECHANISM_TYPE mechanism,
                 const OperationState& state, ByteView data, OutputBuffer& out) {
  const bool raw = IsOneOf(mechanism, {CKM_GOSTR3410, CKM_ECDSA});
  // Comes before the room check, so a raw digest of the wrong length is refused even when the
  // output has no room.
  if (raw) RawDigest(data);
  // Has to stay ahead of DigestGostConfirmed: a call without room then hashes nothing and asks
  // nobody to confirm.
  if (!out.HasRoomFor(sizeof(Signature))) return;

  const SecureBytes digest =
      raw ? Join(data) : Join(DigestGostConfirmed(card, StandardOf(mechanism, state), data));
  // The key's type chooses between the card's two operations; Sign has already matched it to the
  // mechanism.
  out.Deliver(key.type == CKK_EC ? SignEcdsaHashOnCard(card, key.reference, digest)
                                 : SignGostHashOnCard(card, key.reference, digest));
}

// Nobody has to confirm what is only verified.
SecureBytes GostDigestToVerify(CK_MECHANISM_TYPE mechanism, const OperationState& state,
                               ByteView data, ByteView signature) {
  if (mechanism == CKM_GOSTR3410) return Join(RawDigest(data));
  // A signature of the wrong length is refused before the data are hashed. The raw mechanism has
  // returned by now, so its callers see to the length themselves.
  Require(signature.size() == sizeof(Signature), CKR_SIGNATURE_LEN_RANGE);
  return Join(DigestGost(StandardOf(mechanism, state), data));
}

void VerifyWithSessionKey(const CardContext& context, const ObjectHandle& handle, ByteView digest,
                          ByteView signature) {
  const AttributeList& attributes = GetSessionObject(context, handle).attributes;
  // The attribute holds each coordinate little-endian, while MakeGostPublicKeyFromPoint takes them
  // big-endian, hence the reversal. A missing attribute or an unknown curve fails the call.
  const KeyPtr key = MakeGostPublicKeyFromPoint(
      ReverseBytes32(Required(attributes.Value(CKA_VALUE))),
      Required(FindCurveByOid(Required(attributes.Value(CKA_GOSTR3410_PARAMS)))));
  Require(VerifyGostOnHost(*key, digest, signature), CKR_SIGNATURE_INVALID);
}

// No Init slot needs a session, since every key's record is open to all. Only a context that a call
// has refused learns nothing of the keys that it may not use.
void CheckKeyAtInit(SignatureUse use, CardContext* context, const SessionRecord* session,
                    const ObjectHandle& handle, CK_KEY_TYPE type) {
  // There is no record to consult, so the mechanism's key type is all that can be checked, and the
  // card is not needed.
  if (FileOf(handle) == kKeyNumbers) {
    return Require(type == CKK_GOSTR3410, CKR_KEY_TYPE_INCONSISTENT);
  }
  // The attributes come from the context, so this path returns before a Token is made.
  if (FileOf(handle) == kSessionObjects) {
    return CheckKeyUse(GetSessionObject(Argument(context), handle).attributes, UsageFor(use), type);
  }
  Token token(context, session);
  CardChannel& card = token.card;
  // A MAC is verified with a secret key.
  if (FileOf(handle) != kPublicKeyFile) token.EndIfRefused();
  if (use == SignatureUse::kVerify) {
    // The handle names the file: the public keys' for a signature, the secret keys' for a MAC.
    Require(SelectApplicationFile(card, FileOf(handle)));
    return CheckKeyUse(ReadSelectedKeyRecord(card, handle.recordNumber), CKA_VERIFY, type);
  }
  Require(SelectApplicationDf(card));
  const ObjectRecord record = ReadKeyRecord(card, handle);
  CheckKeyUse(record, CKA_SIGN, type);
  // Only signing gets this far, so the usage period does not limit verification. A wrong type or
  // usage is reported before the period is looked at.
  CheckKeyUsagePeriod(record);
}

}  // namespace

void SignatureInit(SignatureUse use, CardContext* context, const SessionRecord* session,
                   const ByteVector*, const CK_MECHANISM* mechanism, const ObjectHandle* key,
                   OperationState* state) {
  Require(mechanism != nullptr && key != nullptr && state != nullptr);
  // Runs before the state is written, so a refused key leaves the state as it was.
  CheckKeyAtInit(use, context, session, *key,
                 KeyTypeFor(mechanism->mechanism, CKR_MECHANISM_INVALID));
  switch (mechanism->mechanism) {
    case CKM_GOSTR3410_WITH_GOSTR3411:
      return StartWithHashOid(*state, *mechanism, kGost94Oid);
    case CKM_GOST28147_MAC:
      return StartWithIv(*state, *mechanism, sizeof(Gost28147Iv));
    default:
      return StartWithoutParameter(*state, *mechanism);
  }
}

void SignatureRecoverInit(SignatureUse use, CardContext* context, const SessionRecord* session,
                          const ByteVector* profile, const CK_MECHANISM* mechanism,
                          const ObjectHandle* key, OperationState* state) {
  // Turns every other mechanism away first; what remains is an ordinary SignatureInit.
  Require(Required(mechanism).mechanism == CKM_RSA_PKCS, CKR_MECHANISM_INVALID);
  SignatureInit(use, context, session, profile, mechanism, key, state);
}

void Sign(CardContext* context, const SessionRecord* session, const ByteVector*,
          const uint8_t* data, uint32_t dataLength, uint8_t* output, uint32_t* outputLength,
          const ObjectHandle* key, OperationState* state, CK_MECHANISM_TYPE mechanism) {
  const ByteView message = NonEmptyArgument(data, dataLength);
  OutputBuffer out(output, outputLength);
  Require(key != nullptr && state != nullptr);
  const CK_KEY_TYPE type = KeyTypeFor(mechanism);
  Token token(context, session);
  if (type == CKK_GOST28147) return ComputeGost28147Mac(token, *key, *state, message, out);

  const CardKey cardKey = OpenCardKey(token, SignatureUse::kSign, *key, type);
  // Matters for handles that have no record. With CKM_RSA_PKCS the wanted type is CKK_RSA, but
  // such a key comes back as CKK_GOSTR3410 and is refused here.
  Require(cardKey.type == type, CKR_KEY_TYPE_INCONSISTENT);
  if (type == CKK_RSA) return SignRsa(token.card, cardKey, message, out);
  SignOnCurve(token.card, cardKey, mechanism, *state, message, out);
}

void Verify(CardContext* context, const SessionRecord* session, const ByteVector*,
            const uint8_t* data, uint32_t dataLength, const uint8_t* signature,
            uint32_t signatureLength, const ObjectHandle* key, OperationState* state,
            CK_MECHANISM_TYPE mechanism) {
  const ByteView message = NonEmptyArgument(data, dataLength);
  const ByteView claim = NonEmptyArgument(signature, signatureLength);
  Require(key != nullptr && state != nullptr);
  const CK_KEY_TYPE type = KeyTypeFor(mechanism);
  Token token(context, session);
  if (type == CKK_GOST28147) return VerifyGost28147Mac(token, *key, *state, message, claim);
  if (FileOf(*key) == kSessionObjects) {
    // Checked here because GostDigestToVerify does not look at the length for CKM_GOSTR3410.
    Require(claim.size() == sizeof(Signature), CKR_SIGNATURE_LEN_RANGE);
    return VerifyWithSessionKey(*context, *key,
                                GostDigestToVerify(mechanism, *state, message, claim), claim);
  }

  const CardKey cardKey = OpenCardKey(token, SignatureUse::kVerify, *key, type);
  switch (cardKey.type) {
    case CKK_RSA:
      return VerifyRsa(token.card, cardKey, message, claim);
    case CKK_EC:
      return VerifyEcdsaHashOnCard(token.card, cardKey.reference, RawDigest(message), claim);
    default:
      return VerifyGostHashOnCard(token.card, cardKey.reference,
                                  GostDigestToVerify(mechanism, *state, message, claim), claim);
  }
}

void VerifyRecover(CardContext* context, const SessionRecord* session, const ByteVector*,
                   const uint8_t* signature, uint32_t signatureLength, uint8_t* output,
                   uint32_t* outputLength, const ObjectHandle* key, OperationState* state,
                   CK_MECHANISM_TYPE mechanism) {
  const ByteView claim(&Argument(signature), signatureLength);
  OutputBuffer out(output, outputLength);
  // An empty signature gets the same error as one whose length differs from the modulus.
  Require(!claim.empty(), CKR_SIGNATURE_LEN_RANGE);
  Require(key != nullptr && state != nullptr && mechanism == CKM_RSA_PKCS);

  Token token(context, session);
  const RsaKey rsa = OpenRsaKey(token, *key, kPublicKeys, CKA_VERIFY);
  Require(claim.size() == rsa.modulusSize, CKR_SIGNATURE_LEN_RANGE);
  // The length of the recovered data is known only once the block is opened, so the card does its
  // work even when the output turns out to have no room.
  out.Deliver(OpenSignatureBlock(RsaPublicOperation(token.card, rsa.reference, claim)));
}

}  // namespace tolven
