// The entry table and the signature of each of its slots.
//
// - The host makes one call at a time on a CardContext.
// - `output, outputLength` follow the two-call convention: a null buffer gets the length needed and
//   CKR_OK, a short one the length and CKR_BUFFER_TOO_SMALL.
// - A null pointer that a slot needs, or a profile shorter than 17 bytes, gives CKR_ARGUMENTS_BAD,
//   but for the few that docs/writing-a-host.md lists: a null mechanism, key or OperationState of
//   an operation slot, for one, gives CKR_FUNCTION_FAILED. A slot takes a null session or profile
//   that it does not read, so SignInit runs without either; pass both wherever a slot takes them.
// - A slot needs each of its outputs unless it calls them optional.
// - No C++ exception leaves a slot.
// - CKR_SESSION_HANDLE_INVALID says that the session's PIN has changed or is no longer accepted,
//   or that the card has too few tries left for the module to present it unasked.
#pragma once

#include "tolven/pkcs11.h"
#include "tolven/records.h"

namespace tolven {
namespace slot {

// ---- The token ----

// The 17 bytes of the TokenProfile, which the host keeps and passes back as `profile`.
using GetTokenProfile = CK_RV(CardContext* context, uint8_t* output, uint32_t* outputLength);
// The same bytes, one optional pointer each, byte 0 first.
using GetTokenProfileFields = CK_RV(CardContext* context, uint8_t*, uint8_t*, uint8_t*, uint8_t*,
                                    uint8_t*, uint8_t*, uint8_t*, uint8_t*, uint8_t*, uint8_t*,
                                    uint8_t*, uint8_t*, uint8_t*, uint8_t*, uint8_t*, uint8_t*,
                                    uint8_t*);
// The profile may be empty, as it is before the token is initialised.
using GetTokenInfo = CK_RV(CardContext* context, const ByteVector* profile, CK_TOKEN_INFO* info);
// Erases the token. The label has 32 bytes, padded with blanks; the user PIN becomes the default.
using InitToken = CK_RV(CardContext* context, const uint8_t* soPin, uint32_t soPinLength,
                        const uint8_t* label);
// InitToken with other try limits than 3: of the key derived from the SO PIN, and of the user PIN
// and each finger. The SO PIN keeps the limit that the card was made with.
using InitTokenWithRetryCounts = CK_RV(CardContext* context, const uint8_t* soPin,
                                       uint32_t soPinLength, const uint8_t* label,
                                       uint8_t derivedKeyTries, uint8_t userPinTries);
// InitToken with bytes 2 to 16 of the TokenProfile, each the low byte of its argument.
using InitTokenWithPolicy = CK_RV(CardContext* context, const uint8_t* soPin, uint32_t soPinLength,
                                  const uint8_t* label, uint32_t, uint32_t, uint32_t, uint32_t,
                                  uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                  uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
// A 16-bit number that moves when keys, certificates or attributes change.
using GetChangeCounter = CK_RV(CardContext* context, const void* unused1, const void* unused2,
                               uint32_t* counter);
// JournalRecords. Selector 1: wrong PINs since the last login; 2: the token's life; 0: the
// journals' creation record, then the token's life.
using ReadJournal = CK_RV(CardContext* context, const SessionRecord* session, uint8_t selector,
                          uint8_t* output, uint32_t* outputLength);
// Data files outlive InitToken. The first write fixes the size; null data deletes the file.
using WriteDataFile = CK_RV(CardContext* context, const SessionRecord* session, uint8_t number,
                            const uint8_t* data, uint32_t length);
// A short buffer receives the start of the file; a missing file has length 0, where the card says
// that it is missing. A file that the card refuses to show fails the call.
using ReadDataFile = CK_RV(CardContext* context, uint8_t number, uint8_t* output,
                           uint32_t* outputLength);

// ---- PINs and login ----

// On success the host fills its SessionRecord and sets hostLoggedIn. A PIN of more than 100 bytes
// is refused before the card sees it; an empty one costs a try. The user type is 0 or 1; a higher
// one verifies the user PIN, but a session record of that type counts as no login.
using Login = CK_RV(CardContext* context, const ByteVector* profile, const uint8_t* pin,
                    uint32_t pinLength, uint8_t userType);
// Shows the dialog. The optional outputs go into the SessionRecord; FreeBuffer releases the first.
// The credential comes only when both of its pointers are given.
using LoginWithFingerprint = CK_RV(CardContext* context, const ByteVector* profile,
                                   const void* unused1, const void* unused2, uint8_t userType,
                                   uint8_t** credential, uint32_t* credentialLength,
                                   uint8_t* credentialKind);
// Shows the dialog. The optional outputs are filled when the session's own finger was replaced,
// the credential only when both of its pointers are given.
using EnrollFingerprint = CK_RV(CardContext* context, const SessionRecord* session,
                                const ByteVector* profile, uint8_t** credential,
                                uint32_t* credentialLength, uint8_t* credentialKind);
// Without a session every PIN and finger is reset, those of other programs on the token too; with
// one, its own if alwaysVerify is set.
using Logout = CK_RV(CardContext* context, const SessionRecord* session);
// Sets and unblocks the user PIN in a security officer's session.
using InitPIN = CK_RV(CardContext* context, const SessionRecord* session, const ByteVector* profile,
                      const uint8_t* pin, uint32_t pinLength);
// Changes a PIN under the PIN policy.
using SetPIN = CK_RV(CardContext* context, const ByteVector* profile, const uint8_t* oldPin,
                     uint32_t oldLength, const uint8_t* newPin, uint32_t newLength,
                     uint8_t userType);
// A verified PIN reports its try limit. `tries` is optional.
using GetPinTriesLeft = CK_RV(CardContext* context, const void* unused1, const void* unused2,
                              uint8_t userType, uint8_t* tries);
// Stores a PinPolicyRecord and starts the ages of both PINs anew.
using SetPinPolicy = CK_RV(CardContext* context, const void* unused, const uint8_t* policy,
                           uint32_t policyLength, const uint8_t* soPin, uint32_t soPinLength);
// CKR_FUNCTION_NOT_SUPPORTED when the token has no policy.
using GetPinPolicy = CK_RV(CardContext* context, uint8_t* output, uint32_t length);

// ---- Mechanisms ----

// The mechanism slots never touch the card.
using GetMechanismList = CK_RV(CardContext* context, const void* unused, CK_MECHANISM_TYPE* types,
                               uint32_t* count);
using GetMechanismInfo = CK_RV(CardContext* context, const void* unused, CK_MECHANISM_TYPE type,
                               CK_MECHANISM_INFO* info);
using GetAllMechanismInfo = CK_RV(CardContext* context, const void* unused, MechanismEntry* entries,
                                  uint32_t* count);

// ---- Objects ----

// At most 30 attributes, those that the module adds included. Both outputs are optional.
using CreateObject = CK_RV(CardContext* context, const SessionRecord* session,
                           const ByteVector* profile, const CK_ATTRIBUTE* attributes,
                           uint32_t count, ObjectHandle* handle, CreatedObjectInfo* info);
// Serves objects on the card; GetObjectAttributes also serves session objects.
using GetAttributeValue = CK_RV(CardContext* context, const SessionRecord* session,
                                const ByteVector* profile, const ObjectHandle* handle,
                                CK_ATTRIBUTE* attributes, uint32_t count);
using SetAttributeValue = CK_RV(CardContext* context, const SessionRecord* session,
                                const ByteVector* profile, const ObjectHandle* handle,
                                const CK_ATTRIBUTE* attributes, uint32_t count);
// The room that the object's value takes on the card.
using GetObjectSize = CK_RV(CardContext* context, const SessionRecord* session,
                            const ByteVector* profile, const ObjectHandle* handle, uint32_t* size);
using DestroyObject = CK_RV(CardContext* context, const SessionRecord* session,
                            const ByteVector* profile, const ObjectHandle* handle);
using DestroySessionObjects = CK_RV(CardContext* context, const void* unused,
                                    const HandleVectors* handles);
// Deletes the keys on the card whose CKA_TOKEN is false, as every user login does.
using PurgeSessionKeys = CK_RV(CardContext* context, const SessionRecord* session);
// CKA_CLASS only says at which object file the walk starts; the files follow in a fixed order,
// private keys first. Matching is the host's work.
using FindObjectsInit = CK_RV(CardContext* context, const SessionRecord* session,
                              const CK_ATTRIBUTE* attributes, uint32_t count, FindState* state);
// Reads the next object into the template; CKR_NO_EVENT after the last. A call that fails on an
// object has moved the state past it.
using FindObjects = CK_RV(CardContext* context, const SessionRecord* session,
                          const ByteVector* profile, CK_ATTRIBUTE* attributes, uint32_t count,
                          FindState* state, ObjectHandle* handle, CK_OBJECT_CLASS* objectClass,
                          CK_BBOOL* isPrivate);
// The next object with all its attributes; CKR_NO_EVENT after the last. The state and the cache
// start zeroed. Only the objects of another CSP's containers fill all six bytes of the handle.
// The end of the walk releases the cache; FreeBuffer does for a walk that is given up. Without a
// `containerCache` the walk leaves those containers out.
using EnumerateObjects = CK_RV(CardContext* context, const SessionRecord* session,
                               const ByteVector* profile, FindState* state,
                               CK_ATTRIBUTE** attributes, uint32_t* count, KeyNumberHandle* handle,
                               CK_OBJECT_CLASS* objectClass, CK_BBOOL* isPrivate,
                               void** containerCache);
// All attributes of one object.
using GetObjectAttributes = CK_RV(CardContext* context, const SessionRecord* session,
                                  const ByteVector* profile, const ObjectHandle* handle,
                                  CK_ATTRIBUTE** attributes, uint32_t* count,
                                  CK_OBJECT_CLASS* objectClass, CK_BBOOL* isPrivate);
// A template of the class's boolean attributes and CKA_LABEL, for GetAttributeValue.
using MakeAttributeQueryTemplate = CK_RV(CardContext* context, const SessionRecord* session,
                                         const ByteVector* profile, CK_ATTRIBUTE** attributes,
                                         uint32_t* count, CK_OBJECT_CLASS objectClass);
// Wipes and releases the values of an array that the module handed out, not the array.
using FreeSensitiveBuffer = CK_RV(CK_ATTRIBUTE* attributes, uint32_t count);
// Releases an array or a credential that the module handed out.
using FreeBuffer = CK_RV(void* buffer);
// CKR_PIN_INCORRECT for a wrong password. The three handles are optional.
using ImportPkcs12 = CK_RV(CardContext* context, const SessionRecord* session,
                           const ByteVector* profile, const uint8_t* file, uint32_t fileLength,
                           const char* password, uint32_t passwordLength, ObjectHandle* certificate,
                           ObjectHandle* publicKey, ObjectHandle* privateKey);
// The id links the certificate to the key pair with that CKA_ID.
using ImportCertificate = CK_RV(CardContext* context, const SessionRecord* session,
                                const ByteVector* profile, const char* label, const uint8_t* id,
                                uint32_t idLength, const uint8_t* der, uint32_t derLength);
// The names of another CSP's containers, one DER SEQUENCE after the other. With neither output nor
// outputLength, only the count.
using ListKeyContainers = CK_RV(CardContext* context, const void* unused, uint32_t* count,
                                uint8_t* output, uint32_t* outputLength);
// The certificate in the container with this bare name; length 0 when there is none.
using GetKeyContainerValue = CK_RV(CardContext* context, const void* unused, const uint8_t* name,
                                   uint32_t nameLength, uint8_t* output, uint32_t* outputLength);

// ---- Cryptography ----

// Both outputs are optional.
using GenerateKey = CK_RV(CardContext* context, const SessionRecord* session,
                          const ByteVector* profile, const CK_ATTRIBUTE* attributes, uint32_t count,
                          const CK_MECHANISM* mechanism, ObjectHandle* handle,
                          CreatedObjectInfo* info);
// All four outputs are needed, unlike those of CreateObject and GenerateKey.
using GenerateKeyPair = CK_RV(CardContext* context, const SessionRecord* session,
                              const ByteVector* profile, const CK_ATTRIBUTE* publicAttributes,
                              uint32_t publicCount, const CK_ATTRIBUTE* privateAttributes,
                              uint32_t privateCount, const CK_MECHANISM* mechanism,
                              ObjectHandle* publicKey, ObjectHandle* privateKey,
                              CreatedObjectInfo* publicInfo, CreatedObjectInfo* privateInfo);
// An Init slot checks the mechanism and the key's record, not whether the login lets the session
// use the key, and fills the state. The later calls get it back, with the key and the mechanism
// type, which they check again; they do what these name, whatever the Init slot was given.
using DigestInit = CK_RV(CardContext* context, const SessionRecord* session,
                         const ByteVector* profile, const CK_MECHANISM* mechanism,
                         OperationState* state);
using Digest = CK_RV(CardContext* context, const SessionRecord* session, const ByteVector* profile,
                     const uint8_t* data, uint32_t dataLength, uint8_t* output,
                     uint32_t* outputLength, OperationState* state, CK_MECHANISM_TYPE mechanism);
using SignInit = CK_RV(CardContext* context, const SessionRecord* session,
                       const ByteVector* profile, const CK_MECHANISM* mechanism,
                       const ObjectHandle* key, OperationState* state);
// A GOST signature is s then r, an ECDSA signature r then s, each 32 bytes big-endian.
using Sign = CK_RV(CardContext* context, const SessionRecord* session, const ByteVector* profile,
                   const uint8_t* data, uint32_t dataLength, uint8_t* output,
                   uint32_t* outputLength, const ObjectHandle* key, OperationState* state,
                   CK_MECHANISM_TYPE mechanism);
using SignRecoverInit = SignInit;
using SignRecover = Sign;
using VerifyInit = SignInit;
using Verify = CK_RV(CardContext* context, const SessionRecord* session, const ByteVector* profile,
                     const uint8_t* data, uint32_t dataLength, const uint8_t* signature,
                     uint32_t signatureLength, const ObjectHandle* key, OperationState* state,
                     CK_MECHANISM_TYPE mechanism);
using VerifyRecoverInit = SignInit;
using VerifyRecover = Sign;
using EncryptInit = CK_RV(CardContext* context, SessionRecord* session, const ByteVector* profile,
                          const CK_MECHANISM* mechanism, const ObjectHandle* key,
                          OperationState* state);
// The output may be the same buffer as the data.
using Encrypt = CK_RV(CardContext* context, SessionRecord* session, const ByteVector* profile,
                      const uint8_t* data, uint32_t dataLength, uint8_t* output,
                      uint32_t* outputLength, const ObjectHandle* key, OperationState* state,
                      CK_MECHANISM_TYPE mechanism);
using EncryptUpdate = Encrypt;
using EncryptFinal = CK_RV(CardContext* context, SessionRecord* session, const ByteVector* profile,
                           uint8_t* output, uint32_t* outputLength, const ObjectHandle* key,
                           OperationState* state, CK_MECHANISM_TYPE mechanism);
using DecryptInit = EncryptInit;
using Decrypt = Encrypt;
using DecryptUpdate = Encrypt;
using DecryptFinal = EncryptFinal;
// 36 bytes: the key in ECB mode, then its MAC with the optional 8-byte UKM as initial value.
using WrapKey = CK_RV(CardContext* context, const SessionRecord* session, const ByteVector* profile,
                      const CK_MECHANISM* mechanism, const ObjectHandle* wrappingKey,
                      const ObjectHandle* key, uint8_t* output, uint32_t* outputLength);
// Any other length than 36 is a PKCS#8 GOST private key encrypted with CKM_GOST28147. Both outputs
// are optional.
using UnwrapKey = CK_RV(CardContext* context, const SessionRecord* session,
                        const ByteVector* profile, const CK_MECHANISM* mechanism,
                        const ObjectHandle* unwrappingKey, const uint8_t* wrapped,
                        uint32_t wrappedLength, const CK_ATTRIBUTE* attributes, uint32_t count,
                        ObjectHandle* handle, CreatedObjectInfo* info);
// Key agreement, which needs the card's second applet. The handle is needed, the info optional.
using DeriveKey = CK_RV(CardContext* context, const SessionRecord* session,
                        const ByteVector* profile, const CK_MECHANISM* mechanism,
                        const ObjectHandle* baseKey, const CK_ATTRIBUTE* attributes, uint32_t count,
                        ObjectHandle* handle, CreatedObjectInfo* info);
// Always CKR_RANDOM_SEED_NOT_SUPPORTED.
using SeedRandom = CK_RV();
using GenerateRandom = CK_RV(CardContext* context, const SessionRecord* session,
                             const ByteVector* profile, uint8_t* output, uint32_t length);

// ---- Certificate requests and PKCS#7 ----

// A DER PKCS#10 request. The texts are runs of NUL-terminated strings, a name and a value for each
// entry; an extension has a third, "0" when it is not critical, unless the last argument is set.
// The private key is optional.
using CreateCertificateRequest = CK_RV(CardContext* context, const SessionRecord* session,
                                       const ByteVector* profile, const ObjectHandle* publicKey,
                                       const ObjectHandle* privateKey, const char* subject,
                                       uint32_t subjectCount, uint8_t* output,
                                       uint32_t* outputLength, const char* attributes,
                                       uint32_t attributeCount, const char* extensions,
                                       uint32_t extensionCount, uint8_t withoutCriticality);
// DER signed data. Without a private key, the one with the certificate's CKA_ID signs. The only
// flag is kPkcs7Detached. A length query signs too.
using SignPkcs7 = CK_RV(CardContext* context, const SessionRecord* session,
                        const ByteVector* profile, const uint8_t* data, uint32_t dataLength,
                        const ObjectHandle* certificate, uint8_t* output, uint32_t* outputLength,
                        const ObjectHandle* privateKey, const HandleEntry* furtherCertificates,
                        uint32_t furtherCount, uint32_t flags);
// The options are CKA_VENDOR_STREAM_CALLBACKS and CKA_VENDOR_TSA_URL. A stream needs neither
// output nor outputLength, and signs each block apart until a callback returns nonzero.
using SignPkcs7WithOptions = CK_RV(
    CardContext* context, const SessionRecord* session, const ByteVector* profile,
    const uint8_t* data, uint32_t dataLength, const ObjectHandle* certificate, uint8_t* output,
    uint32_t* outputLength, const ObjectHandle* privateKey, const HandleEntry* furtherCertificates,
    uint32_t furtherCount, uint32_t flags, const CK_ATTRIBUTE* options, uint32_t optionCount);
// Called once before the first time stamp.
using InitHttpLibrary = CK_RV();
// Called once after the last.
using CleanUpHttpLibrary = CK_RV();
// Checks the signature alone, not who made it. The content is for detached signatures.
using VerifyPkcs7Signature = CK_RV(CardContext* context, const SessionRecord* session,
                                   const ByteVector* profile, const uint8_t* signature,
                                   uint32_t signatureLength, const uint8_t* content,
                                   uint32_t contentLength);
// Also checks chains against the card's trusted certificates, and time stamps.
using VerifyPkcs7WithCrls = CK_RV(CardContext* context, const SessionRecord* session,
                                  const uint8_t* signature, uint32_t signatureLength,
                                  const uint8_t* content, uint32_t contentLength,
                                  const uint8_t* const* crls, const uint32_t* crlLengths,
                                  uint32_t crlCount, uint8_t skipRevocation);
// The same with an OCSP query for every certificate that names a responder.
using VerifyPkcs7WithOcsp = CK_RV(CardContext* context, const SessionRecord* session,
                                  const uint8_t* signature, uint32_t signatureLength,
                                  const uint8_t* content, uint32_t contentLength);
// Checks a certificate on the card against others there.
using VerifyCertificateChain = CK_RV(CardContext* context, const SessionRecord* session,
                                     const ByteVector* profile, const ObjectHandle* certificate,
                                     const HandleEntry* trusted, uint32_t trustedCount,
                                     const HandleEntry* intermediates, uint32_t intermediateCount,
                                     const uint8_t* const* crls, const uint32_t* crlLengths,
                                     uint32_t crlCount);

// ---- Slots without work ----

// Always CKR_FUNCTION_NOT_SUPPORTED, as are slots 2, 25 and 26.
using ReportFunctionNotSupported = CK_RV();
// Always CKR_OK.
using NoOperation = CK_RV();
// Stores CK_FALSE.
using ReportFalse = CK_RV(const void* unused, CK_BBOOL* answer);

}  // namespace slot

struct EntryTable {
  slot::GetTokenProfile* getTokenProfile;                        // 0
  slot::Logout* logout;                                          // 1
  slot::ReportFunctionNotSupported* reserved;                    // 2
  slot::InitToken* initToken;                                    // 3
  slot::InitPIN* initPIN;                                        // 4
  slot::SetPIN* setPIN;                                          // 5
  slot::GetTokenInfo* getTokenInfo;                              // 6
  slot::Login* login;                                            // 7
  slot::LoginWithFingerprint* loginWithFingerprint;              // 8
  slot::GetMechanismList* getMechanismList;                      // 9
  slot::GetMechanismInfo* getMechanismInfo;                      // 10
  slot::CreateObject* createObject;                              // 11
  slot::ReportFunctionNotSupported* copyObject;                  // 12
  slot::GetAttributeValue* getAttributeValue;                    // 13
  slot::FindObjectsInit* findObjectsInit;                        // 14
  slot::FindObjects* findObjects;                                // 15
  slot::DestroyObject* destroyObject;                            // 16
  slot::GetObjectSize* getObjectSize;                            // 17
  slot::SetAttributeValue* setAttributeValue;                    // 18
  slot::GenerateKey* generateKey;                                // 19
  slot::GenerateKeyPair* generateKeyPair;                        // 20
  slot::DigestInit* digestInit;                                  // 21
  slot::Digest* digest;                                          // 22
  slot::SignInit* signInit;                                      // 23
  slot::Sign* sign;                                              // 24
  slot::ReportFunctionNotSupported* signUpdate;                  // 25
  slot::ReportFunctionNotSupported* signFinal;                   // 26
  slot::SignRecoverInit* signRecoverInit;                        // 27
  slot::SignRecover* signRecover;                                // 28
  slot::EncryptInit* encryptInit;                                // 29
  slot::Encrypt* encrypt;                                        // 30
  slot::EncryptUpdate* encryptUpdate;                            // 31
  slot::EncryptFinal* encryptFinal;                              // 32
  slot::DecryptInit* decryptInit;                                // 33
  slot::Decrypt* decrypt;                                        // 34
  slot::DecryptUpdate* decryptUpdate;                            // 35
  slot::DecryptFinal* decryptFinal;                              // 36
  slot::VerifyInit* verifyInit;                                  // 37
  slot::Verify* verify;                                          // 38
  slot::VerifyRecoverInit* verifyRecoverInit;                    // 39
  slot::VerifyRecover* verifyRecover;                            // 40
  slot::WrapKey* wrapKey;                                        // 41
  slot::UnwrapKey* unwrapKey;                                    // 42
  slot::DeriveKey* deriveKey;                                    // 43
  slot::SeedRandom* seedRandom;                                  // 44
  slot::GenerateRandom* generateRandom;                          // 45
  slot::ImportPkcs12* importPkcs12;                              // 46
  slot::ImportCertificate* importCertificate;                    // 47
  slot::CreateCertificateRequest* createCertificateRequest;      // 48
  slot::SignPkcs7* signPkcs7;                                    // 49
  slot::VerifyPkcs7Signature* verifyPkcs7Signature;              // 50
  slot::InitTokenWithRetryCounts* initTokenWithRetryCounts;      // 51
  slot::InitTokenWithPolicy* initTokenWithPolicy;                // 52
  slot::ListKeyContainers* listKeyContainers;                    // 53
  slot::GetKeyContainerValue* getKeyContainerValue;              // 54
  slot::GetTokenProfileFields* getTokenProfileFields;            // 55
  slot::NoOperation* noOperation;                                // 56
  slot::ReportFalse* reportFalse;                                // 57
  slot::EnrollFingerprint* enrollFingerprint;                    // 58
  slot::WriteDataFile* writeDataFile;                            // 59
  slot::ReadDataFile* readDataFile;                              // 60
  slot::FreeBuffer* freeBuffer;                                  // 61
  slot::EnumerateObjects* enumerateObjects;                      // 62
  slot::FreeSensitiveBuffer* freeSensitiveBuffer;                // 63
  slot::GetObjectAttributes* getObjectAttributes;                // 64
  slot::MakeAttributeQueryTemplate* makeAttributeQueryTemplate;  // 65
  slot::GetChangeCounter* getChangeCounter;                      // 66
  slot::PurgeSessionKeys* purgeSessionKeys;                      // 67
  slot::ReadJournal* readJournal;                                // 68
  slot::VerifyCertificateChain* verifyCertificateChain;          // 69
  slot::DestroySessionObjects* destroySessionObjects;            // 70
  slot::VerifyPkcs7WithCrls* verifyPkcs7WithCrls;                // 71
  slot::GetAllMechanismInfo* getAllMechanismInfo;                // 72
  slot::GetPinTriesLeft* getPinTriesLeft;                        // 73
  slot::SetPinPolicy* setPinPolicy;                              // 74
  slot::GetPinPolicy* getPinPolicy;                              // 75
  slot::SignPkcs7WithOptions* signPkcs7WithOptions;              // 76
  const void* null;                                              // 77
  slot::InitHttpLibrary* initHttpLibrary;                        // 78
  slot::CleanUpHttpLibrary* cleanUpHttpLibrary;                  // 79
  slot::VerifyPkcs7WithOcsp* verifyPkcs7WithOcsp;                // 80
};

static_assert(sizeof(EntryTable) == 81 * sizeof(void*));
static_assert(offsetof(EntryTable, null) == 77 * sizeof(void*));

// The library's only export. It never fails and returns the same table every time.
using GetFunctionListFunction = const EntryTable*();
inline constexpr char kGetFunctionListName[] = "GetFunctionList";

}  // namespace tolven
