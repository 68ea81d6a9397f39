// The records that host and module exchange. Their layouts are the same on Windows and Linux.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tolven/pkcs11.h"

namespace tolven {

// ---- The card ----

struct CardContext;

// Carries one command to the card, or one pseudo-command (class FF, BD or F0) to the reader, and
// returns 0 when the exchange took place. Any other result says that it did not or that its answer
// was lost; the module then reads nothing of it.
//
// `responseLength` is the buffer's capacity on entry and the number of data bytes, without the
// status word, on return. The host copies no more than fits and reports the whole length; a card's
// answer longer than the capacity fails its command. `response`, `sw1` and `sw2` may be null for
// pseudo-commands. With `autoGetResponse` the host itself follows an answer 61xx with GET RESPONSE.
//
// During fingerprint dialogs and streamed signing a second thread sends the keep-alive FF FF 02;
// the host serialises the calls. FF FF 03 asks for the reader's name, first with a null buffer for
// its length, which must not be 0; both the capacity and the length count 16-bit characters. The
// notices BD F8 and BD F4 need nothing, and F0 01 goes to secure readers alone.
using TransmitCallback = uint32_t (*)(CardContext context, const uint8_t* command,
                                      uint32_t commandLength, uint8_t* response,
                                      uint32_t* responseLength, uint8_t* sw1, uint8_t* sw2,
                                      uint8_t autoGetResponse, uint32_t reserved);

// What a host sees of the module's memory of one token. When it drops a context whose cache is not
// null, it calls `release` with that pointer, before it unloads the library.
struct TokenCacheHead {
  void (*release)(TokenCacheHead* cache);
};

struct CardContext {
  uint8_t hostData[16];  // handed back in every transmit
  TransmitCallback transmit;
  TokenCacheHead* tokenCache;  // starts null; the only field that the module writes
  uint8_t hostLoggedIn;        // nonzero while the host considers the token logged in
  uint8_t otherHostFlags[7];
};

static_assert(sizeof(CardContext) == 40 && offsetof(CardContext, transmit) == 16 &&
              offsetof(CardContext, tokenCache) == 24 && offsetof(CardContext, hostLoggedIn) == 32);

// ---- The login ----

// Elements that the host owns, from `begin` up to `end`. The module only reads them.
template <typename Element>
struct HostVector {
  const Element* begin;
  const Element* end;
  const Element* capacity;
};
using ByteVector = HostVector<uint8_t>;

inline constexpr uint8_t kUserTypeSecurityOfficer = 0;
inline constexpr uint8_t kUserTypeUser = 1;
inline constexpr uint8_t kUserTypeNone = 2;  // as is every higher value

inline constexpr uint8_t kCredentialNone = 0;
inline constexpr uint8_t kCredentialPin = 1;
inline constexpr uint8_t kCredentialFinger = 2;  // the finger's number, then its template

// The host remembers the login; the module presents it to the card again whenever it has to.
struct SessionRecord {
  uint8_t userType;
  uint8_t pin[103];
  uint32_t pinLength;  // 0: the credential stands in for the PIN
  ByteVector credential;
  uint8_t credentialKind;
  uint8_t alwaysVerify;  // 1: verify on every call, not only when the card has forgotten
  uint8_t cipherFlag;    // the cipher slots clear it; the module never reads it
};

static_assert(sizeof(ByteVector) == 24 && sizeof(SessionRecord) == 144);
static_assert(offsetof(SessionRecord, pinLength) == 104 &&
              offsetof(SessionRecord, credential) == 112 &&
              offsetof(SessionRecord, credentialKind) == 136 &&
              offsetof(SessionRecord, cipherFlag) == 138);

// ---- The token ----

// How the token was initialised. A growth step is the number of records with which an object file
// starts; the bytes without a meaning to the module are kept for the host.
struct TokenProfile {
  uint8_t layout;  // 1: certificate records lie in the application DF, else in the minidriver's
  uint8_t version;
  uint8_t hostValue1;
  uint8_t derivedKeyTries;
  uint8_t userPinTries;  // also those of each finger
  uint8_t hostValue4;
  uint8_t dataGrowth;  // below 255
  uint8_t hostValue6;
  uint8_t certificateGrowth;  // below 255
  uint8_t hostValue8;
  uint8_t publicKeyGrowth;  // below 16; also the number of key containers
  uint8_t hostValue10;
  uint8_t privateKeyGrowth;  // below 16
  uint8_t hostValue12;
  uint8_t secretKeyGrowth;  // below 255
  uint8_t hostValue14;
  uint8_t features;
};
static_assert(sizeof(TokenProfile) == 17);

inline constexpr uint8_t kFeatureDefaultPinTracking = 0x02;
inline constexpr uint8_t kFeatureFingerRules = 0x04 | 0x08;  // a finger may stand in for the PIN
inline constexpr uint8_t kFeatureFingerLogin = kFeatureFingerRules | 0x10;

// The PIN policy as it lies on the card; numbers are big-endian.
struct PinPolicyRecord {
  uint8_t policyVersion;
  uint8_t userMinLength;  // 0 means 4
  uint8_t soMinLength;
  uint8_t userMaxAge[4];  // seconds; 0 for no limit
  uint8_t soMaxAge[4];
  uint8_t flags[4];
  uint8_t userClasses;  // the kinds of character that a new PIN must contain
  uint8_t soClasses;
};
static_assert(sizeof(PinPolicyRecord) == 17);

inline constexpr uint32_t kPolicyUserPinMustDiffer = 0x01;
inline constexpr uint32_t kPolicySoPinMustDiffer = 0x02;
inline constexpr uint32_t kPolicyInitialPinMustChange = 0x04;
inline constexpr uint32_t kPolicyRefuseOldUserPin = 0x08;
inline constexpr uint32_t kPolicyRestrictOldSoPin = 0x10;

inline constexpr uint8_t kClassDigit = 0x01;
inline constexpr uint8_t kClassLowerCase = 0x02;
inline constexpr uint8_t kClassUpperCase = 0x04;
inline constexpr uint8_t kClassOther = 0x08;

enum class JournalEvent : uint8_t {
  kJournalsCreated = 1,
  kTokenInitialised = 2,
  kUserPinChanged = 3,
  kSoPinChanged = 4,
  kWrongUserPin = 5,
  kWrongSoPin = 6,
  kUnexplainedUserTries = 0x45,  // tries were used up by something other than this module
  kUnexplainedSoTries = 0x46,
};

struct JournalRecord {
  uint8_t eventTime[4];  // big-endian seconds since 2016-01-01 00:00:00 UTC
  JournalEvent eventCode;
  uint8_t reserved;
};
static_assert(sizeof(JournalRecord) == 6);

struct MechanismEntry {
  CK_MECHANISM_TYPE type;
  CK_ULONG minKeySize;
  CK_ULONG maxKeySize;
  CK_FLAGS flags;
};
static_assert(sizeof(MechanismEntry) == 16);

// ---- Objects ----

// Names an object by its record on the card. File FF FF is a session object, and file FF FE says
// that the handle is the start of a KeyNumberHandle.
struct ObjectHandle {
  uint8_t recordNumber;
  uint8_t fileId[2];  // big-endian

  friend bool operator==(const ObjectHandle&, const ObjectHandle&) = default;
};

// An object in another CSP's container. Signing, verification and derivation accept `&object`.
struct KeyNumberHandle {
  ObjectHandle object;
  uint8_t objectClass;
  uint8_t keyReference;
  uint8_t flags;
};

inline constexpr uint8_t kContainerSecondKey = 0x01;
inline constexpr uint8_t kContainerOldDigest = 0x02;  // not a GOST R 34.11-2012 key
inline constexpr uint8_t kContainerKeyDerives = 0x04;
inline constexpr uint8_t kContainerExchangeKey = 0x08;

// One element of a list of handles.
struct HandleEntry {
  ObjectHandle handle;
  uint8_t padding[13];
};

// The list of DestroySessionObjects: one byte vector for each handle.
using HandleVectors = HostVector<ByteVector>;

#pragma pack(push, 1)
struct CreatedObjectInfo {
  CK_OBJECT_CLASS objectClass;
  CK_BBOOL isPrivate;
};
#pragma pack(pop)

// The place of a walk over the objects, which the host keeps between calls. Each call moves it past
// the object that it visits, also when the call fails on it; to read that object again, the host
// calls again with a copy from before the call.
struct FindState {
  uint8_t classGiven;  // among containers: which of a key's three objects comes next
  uint8_t cursor;      // the last record visited, or the container's index
  uint8_t fileId[2];
  uint8_t containerKey;
  uint8_t countsLoaded;
  uint8_t dataLeft;
  uint8_t certificatesLeft;
  uint8_t secretKeysLeft;
  uint8_t publicKeysLeft;
  uint8_t privateKeysLeft;
  uint8_t trustedLeft;
};

// The value of CKA_VENDOR_KEY_EXPIRY_TIME.
struct CalendarTime {
  int32_t second;
  int32_t minute;
  int32_t hour;
  int32_t day;
  int32_t month;  // from 0
  int32_t year;   // since 1900
  int32_t dayOfWeek;
  int32_t dayOfYear;
  int32_t daylightSaving;
};

static_assert(sizeof(ObjectHandle) == 3 && sizeof(KeyNumberHandle) == 6 &&
              sizeof(HandleEntry) == 16 && sizeof(CreatedObjectInfo) == 5);
static_assert(sizeof(FindState) == 12 && offsetof(FindState, countsLoaded) == 5);
static_assert(sizeof(CalendarTime) == 36);

// ---- Operations ----

// What an Init slot leaves for the later calls of its operation. It may hold plaintext.
struct OperationState {
  uint8_t bytes[40];
};
static_assert(sizeof(OperationState) == 40);

// CK_GOSTR3410_DERIVE_PARAMS without pointers.
struct InlineDeriveParams {
  CK_ULONG kdf;
  CK_ULONG publicDataLength;  // 64
  uint8_t publicData[64];
  CK_ULONG ukmLength;  // 8
  uint8_t ukm[8];
};
static_assert(sizeof(InlineDeriveParams) == 84 && offsetof(InlineDeriveParams, ukm) == 76);

// The flag of the PKCS#7 signing slots that leaves the content out.
inline constexpr uint32_t kPkcs7Detached = 0x40;

// Signs block after block. A nonzero result of either function ends the stream and becomes the
// result of the slot; nothing else does. A block of length 0 is signed as a block, and a block that
// fails to sign goes to `write` with the reason before the next one is read.
struct StreamingRecord {
  // Supplies the next block, which stays valid until the next call.
  uint32_t (*read)(void* context, const uint8_t** block, uint32_t* length);
  void* readContext;
  // Takes the block's signature, or no bytes and the reason.
  uint32_t (*write)(void* context, const uint8_t* signature, uint32_t length, CK_RV status);
  void* writeContext;
};
static_assert(sizeof(StreamingRecord) == 32);

}  // namespace tolven
