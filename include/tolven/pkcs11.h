// The PKCS#11 types and constants that the module speaks, packed as on Windows: CK_ULONG has
// 32 bits on every system. The names are those of the standard, so a host that also includes the
// standard's own macros keeps the two in separate translation units.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolven {

using CK_BBOOL = uint8_t;
using CK_ULONG = uint32_t;
using CK_RV = CK_ULONG;
using CK_FLAGS = CK_ULONG;
using CK_ATTRIBUTE_TYPE = CK_ULONG;
using CK_KEY_TYPE = CK_ULONG;
using CK_MECHANISM_TYPE = CK_ULONG;
using CK_OBJECT_CLASS = CK_ULONG;

inline constexpr CK_BBOOL CK_FALSE = 0;
inline constexpr CK_BBOOL CK_TRUE = 1;
// All ones in 32 bits. A host built with a 64-bit CK_ULONG has a longer value of this name, so the
// two do not compare equal.
inline constexpr CK_ULONG CK_UNAVAILABLE_INFORMATION = 0xFFFFFFFF;

#pragma pack(push, 1)
// Packed, the pointer follows the type at offset 4 and the whole takes 4 + 8 + 4 = 16 bytes. With
// natural alignment it would take 24, and every element of a template after the first would be
// read from the wrong place.
struct CK_ATTRIBUTE {
  CK_ATTRIBUTE_TYPE type;
  void* pValue;
  // Counts bytes, not elements: 4 for a CKA_CLASS, 1 for a CK_BBOOL.
  CK_ULONG ulValueLen;
};

struct CK_MECHANISM {
  CK_MECHANISM_TYPE mechanism;
  // Null, with a length of 0, for a mechanism that takes no parameter.
  const void* pParameter;
  CK_ULONG ulParameterLen;
};

// The parameter of the two derive mechanisms. InlineDeriveParams is accepted in its place.
struct CK_GOSTR3410_DERIVE_PARAMS {
  // One of the CKD_ values below. CKD_NULL is 1, so a zeroed structure does not name a derivation
  // function.
  CK_ULONG kdf;
  const uint8_t* pPublicData;  // 64 bytes: x then y, each little-endian
  CK_ULONG ulPublicDataLen;
  const uint8_t* pUKM;  // 8 bytes
  CK_ULONG ulUKMLen;
};
#pragma pack(pop)

// Lies outside the packed region, but three 4-byte fields leave no gaps, so its 12 bytes are the
// same either way.
struct CK_MECHANISM_INFO {
  // The unit depends on the mechanism. In the standard, RSA sizes are in bits and AES sizes in
  // bytes, so 2048 and 32 are both ordinary values.
  CK_ULONG ulMinKeySize;
  CK_ULONG ulMaxKeySize;
  CK_FLAGS flags;
};

struct CK_VERSION {
  uint8_t major;
  uint8_t minor;
};

// Needs no packing: the four texts take 96 bytes, the eleven 32-bit numbers bring that to 140, the
// two versions to 144 and the time to 160, with each number on a multiple of 4.
struct CK_TOKEN_INFO {
  // The standard fills the texts up with blanks and ends them with no NUL, so they must be read by
  // their width and not as C strings.
  char label[32];
  char manufacturerID[32];
  char model[16];
  char serialNumber[16];
  CK_FLAGS flags;
  CK_ULONG ulMaxSessionCount;
  CK_ULONG ulSessionCount;
  CK_ULONG ulMaxRwSessionCount;
  CK_ULONG ulRwSessionCount;
  CK_ULONG ulMaxPinLen;
  CK_ULONG ulMinPinLen;
  CK_ULONG ulTotalPublicMemory;
  CK_ULONG ulFreePublicMemory;
  CK_ULONG ulTotalPrivateMemory;
  CK_ULONG ulFreePrivateMemory;
  CK_VERSION hardwareVersion;
  CK_VERSION firmwareVersion;  // the second applet's capability and the PIN policy's version
  char utcTime[16];
};

// These sizes hold for 8-byte pointers only. With 4-byte pointers the first two structures would
// have 12 bytes, and the build stops here instead of yielding another layout.
static_assert(sizeof(CK_ATTRIBUTE) == 16 && offsetof(CK_ATTRIBUTE, pValue) == 4 &&
              offsetof(CK_ATTRIBUTE, ulValueLen) == 12);
static_assert(sizeof(CK_MECHANISM) == 16 && offsetof(CK_MECHANISM, pParameter) == 4 &&
              offsetof(CK_MECHANISM, ulParameterLen) == 12);
// 4 + 8 + 4 + 8 + 4 = 28 bytes, with the second pointer at 4 + 8 + 4 = 16.
static_assert(sizeof(CK_GOSTR3410_DERIVE_PARAMS) == 28 &&
              offsetof(CK_GOSTR3410_DERIVE_PARAMS, pUKM) == 16);
static_assert(sizeof(CK_MECHANISM_INFO) == 12);
static_assert(sizeof(CK_TOKEN_INFO) == 160 && offsetof(CK_TOKEN_INFO, flags) == 96 &&
              offsetof(CK_TOKEN_INFO, hardwareVersion) == 140);

// The one value for success. The others are plain numbers, not bits to combine, so they are
// compared for equality.
inline constexpr CK_RV CKR_OK = 0x0;
inline constexpr CK_RV CKR_HOST_MEMORY = 0x2;
inline constexpr CK_RV CKR_GENERAL_ERROR = 0x5;
inline constexpr CK_RV CKR_FUNCTION_FAILED = 0x6;
inline constexpr CK_RV CKR_ARGUMENTS_BAD = 0x7;
inline constexpr CK_RV CKR_NO_EVENT = 0x8;  // ends a walk over the objects
inline constexpr CK_RV CKR_ATTRIBUTE_READ_ONLY = 0x10;
inline constexpr CK_RV CKR_ATTRIBUTE_SENSITIVE = 0x11;
inline constexpr CK_RV CKR_ATTRIBUTE_TYPE_INVALID = 0x12;
inline constexpr CK_RV CKR_ATTRIBUTE_VALUE_INVALID = 0x13;
inline constexpr CK_RV CKR_DATA_INVALID = 0x20;
inline constexpr CK_RV CKR_DATA_LEN_RANGE = 0x21;
inline constexpr CK_RV CKR_DEVICE_MEMORY = 0x31;
inline constexpr CK_RV CKR_ENCRYPTED_DATA_INVALID = 0x40;
inline constexpr CK_RV CKR_ENCRYPTED_DATA_LEN_RANGE = 0x41;
inline constexpr CK_RV CKR_FUNCTION_CANCELED = 0x50;
inline constexpr CK_RV CKR_FUNCTION_NOT_SUPPORTED = 0x54;
inline constexpr CK_RV CKR_KEY_HANDLE_INVALID = 0x60;
inline constexpr CK_RV CKR_KEY_TYPE_INCONSISTENT = 0x63;
inline constexpr CK_RV CKR_KEY_FUNCTION_NOT_PERMITTED = 0x68;
inline constexpr CK_RV CKR_MECHANISM_INVALID = 0x70;
inline constexpr CK_RV CKR_MECHANISM_PARAM_INVALID = 0x71;
inline constexpr CK_RV CKR_OBJECT_HANDLE_INVALID = 0x82;
inline constexpr CK_RV CKR_PIN_INCORRECT = 0xA0;
inline constexpr CK_RV CKR_PIN_INVALID = 0xA1;
inline constexpr CK_RV CKR_PIN_LEN_RANGE = 0xA2;
inline constexpr CK_RV CKR_PIN_EXPIRED = 0xA3;
inline constexpr CK_RV CKR_PIN_LOCKED = 0xA4;
inline constexpr CK_RV CKR_SESSION_HANDLE_INVALID = 0xB3;  // the host must log in again
inline constexpr CK_RV CKR_SIGNATURE_INVALID = 0xC0;
inline constexpr CK_RV CKR_SIGNATURE_LEN_RANGE = 0xC1;
inline constexpr CK_RV CKR_TEMPLATE_INCOMPLETE = 0xD0;
inline constexpr CK_RV CKR_TEMPLATE_INCONSISTENT = 0xD1;
inline constexpr CK_RV CKR_TOKEN_NOT_RECOGNIZED = 0xE1;
inline constexpr CK_RV CKR_USER_NOT_LOGGED_IN = 0x101;
inline constexpr CK_RV CKR_USER_TYPE_INVALID = 0x103;
inline constexpr CK_RV CKR_WRAPPED_KEY_INVALID = 0x110;
inline constexpr CK_RV CKR_RANDOM_SEED_NOT_SUPPORTED = 0x120;
inline constexpr CK_RV CKR_BUFFER_TOO_SMALL = 0x150;

// The standard leaves numbers with the top bit set to vendors, so these cannot clash with its own
// codes. Held in a signed 32-bit integer they turn negative, so they should be kept as CK_RV.
inline constexpr CK_RV CKR_VENDOR_TEMPLATE_FULL = 0x80000001;
inline constexpr CK_RV CKR_VENDOR_JOURNAL_MISSING = 0x80000101;
inline constexpr CK_RV CKR_VENDOR_REQUEST_SUBJECT_INVALID = 0x80000301;
inline constexpr CK_RV CKR_VENDOR_REQUEST_ATTRIBUTE_INVALID = 0x80000302;
inline constexpr CK_RV CKR_VENDOR_REQUEST_EXTENSION_INVALID = 0x80000303;
// Has a number of its own, apart from that of an expired certificate in a chain: OpenSSL's 10
// added to CKR_VENDOR_CHAIN_INVALID gives 0x8000050A.
inline constexpr CK_RV CKR_VENDOR_SIGNER_CERT_EXPIRED = 0x80000600;
// SetPIN: the new PIN lacks a kind of character that the policy asks for. The number is that of
// CKR_VENDOR_TSA_SETUP_FAILED on purpose; no slot can return both.
inline constexpr CK_RV CKR_VENDOR_PIN_POLICY_VIOLATED = 0x80000700;
// SignPkcs7WithOptions: the request to the time-stamp server could not be set up. The number is
// that of CKR_VENDOR_PIN_POLICY_VIOLATED on purpose; no slot can return both.
inline constexpr CK_RV CKR_VENDOR_TSA_SETUP_FAILED = 0x80000700;
inline constexpr CK_RV CKR_VENDOR_TSA_TRANSFER_FAILED = 0x80000701;
inline constexpr CK_RV CKR_VENDOR_TSA_REPLY_INVALID = 0x80000702;
inline constexpr CK_RV CKR_VENDOR_RECORD_OUT_OF_RANGE = 0xC0000001;
// The PKCS#7 verification slots add OpenSSL's X509_V_ERR_ number of the failing chain to these.
inline constexpr CK_RV CKR_VENDOR_CHAIN_INVALID = 0x80000500;
// A base like the one above, so a host tests for a range and subtracts the base: 0x8000080A less
// 0x80000800 leaves 10, OpenSSL's number for an expired certificate.
inline constexpr CK_RV CKR_VENDOR_TIMESTAMP_INVALID = 0x80000800;

// Zero is a real class, as it is a real key type, certificate type, attribute and mechanism below.
// It cannot serve as a mark for a missing value.
inline constexpr CK_OBJECT_CLASS CKO_DATA = 0;
inline constexpr CK_OBJECT_CLASS CKO_CERTIFICATE = 1;
inline constexpr CK_OBJECT_CLASS CKO_PUBLIC_KEY = 2;
inline constexpr CK_OBJECT_CLASS CKO_PRIVATE_KEY = 3;
inline constexpr CK_OBJECT_CLASS CKO_SECRET_KEY = 4;

inline constexpr CK_KEY_TYPE CKK_RSA = 0x0;
inline constexpr CK_KEY_TYPE CKK_EC = 0x3;
inline constexpr CK_KEY_TYPE CKK_DES = 0x13;
// Triple DES with two keys, 16 bytes with the parity bits; CKK_DES3 has three keys and 24 bytes.
inline constexpr CK_KEY_TYPE CKK_DES2 = 0x14;
inline constexpr CK_KEY_TYPE CKK_DES3 = 0x15;
inline constexpr CK_KEY_TYPE CKK_AES = 0x1F;
inline constexpr CK_KEY_TYPE CKK_GOSTR3410 = 0x30;
inline constexpr CK_KEY_TYPE CKK_GOST28147 = 0x32;

inline constexpr CK_ULONG CKC_X_509 = 0;
inline constexpr CK_ULONG CK_CERTIFICATE_CATEGORY_TOKEN_USER = 1;
inline constexpr CK_ULONG CKD_NULL = 1;
inline constexpr CK_ULONG CKD_CPDIVERSIFY_KDF = 9;

inline constexpr CK_ATTRIBUTE_TYPE CKA_CLASS = 0x0;
inline constexpr CK_ATTRIBUTE_TYPE CKA_TOKEN = 0x1;
inline constexpr CK_ATTRIBUTE_TYPE CKA_PRIVATE = 0x2;
inline constexpr CK_ATTRIBUTE_TYPE CKA_LABEL = 0x3;
inline constexpr CK_ATTRIBUTE_TYPE CKA_APPLICATION = 0x10;
inline constexpr CK_ATTRIBUTE_TYPE CKA_VALUE = 0x11;
// The object identifier of a data object. It is not CKA_ID, which ties keys and certificates
// together.
inline constexpr CK_ATTRIBUTE_TYPE CKA_OBJECT_ID = 0x12;
inline constexpr CK_ATTRIBUTE_TYPE CKA_CERTIFICATE_TYPE = 0x80;
inline constexpr CK_ATTRIBUTE_TYPE CKA_ISSUER = 0x81;
// In the standard this is a whole DER INTEGER with its tag and length, not the bare number: serial
// number 2 is 02 01 02.
inline constexpr CK_ATTRIBUTE_TYPE CKA_SERIAL_NUMBER = 0x82;
inline constexpr CK_ATTRIBUTE_TYPE CKA_TRUSTED = 0x86;
inline constexpr CK_ATTRIBUTE_TYPE CKA_CERTIFICATE_CATEGORY = 0x87;
inline constexpr CK_ATTRIBUTE_TYPE CKA_CHECK_VALUE = 0x90;
inline constexpr CK_ATTRIBUTE_TYPE CKA_KEY_TYPE = 0x100;
inline constexpr CK_ATTRIBUTE_TYPE CKA_SUBJECT = 0x101;
inline constexpr CK_ATTRIBUTE_TYPE CKA_ID = 0x102;
inline constexpr CK_ATTRIBUTE_TYPE CKA_SENSITIVE = 0x103;
// From here to CKA_DERIVE each attribute is a CK_BBOOL that permits one use of a key.
inline constexpr CK_ATTRIBUTE_TYPE CKA_ENCRYPT = 0x104;
inline constexpr CK_ATTRIBUTE_TYPE CKA_DECRYPT = 0x105;
inline constexpr CK_ATTRIBUTE_TYPE CKA_WRAP = 0x106;
inline constexpr CK_ATTRIBUTE_TYPE CKA_UNWRAP = 0x107;
inline constexpr CK_ATTRIBUTE_TYPE CKA_SIGN = 0x108;
inline constexpr CK_ATTRIBUTE_TYPE CKA_SIGN_RECOVER = 0x109;
inline constexpr CK_ATTRIBUTE_TYPE CKA_VERIFY = 0x10A;
inline constexpr CK_ATTRIBUTE_TYPE CKA_VERIFY_RECOVER = 0x10B;
inline constexpr CK_ATTRIBUTE_TYPE CKA_DERIVE = 0x10C;
inline constexpr CK_ATTRIBUTE_TYPE CKA_START_DATE = 0x110;
inline constexpr CK_ATTRIBUTE_TYPE CKA_END_DATE = 0x111;
// The standard stores the large RSA numbers with the most significant byte first. CKA_MODULUS_BITS
// is a CK_ULONG instead: 2048 bits go with a modulus of 256 bytes.
inline constexpr CK_ATTRIBUTE_TYPE CKA_MODULUS = 0x120;
inline constexpr CK_ATTRIBUTE_TYPE CKA_MODULUS_BITS = 0x121;
inline constexpr CK_ATTRIBUTE_TYPE CKA_PUBLIC_EXPONENT = 0x122;
inline constexpr CK_ATTRIBUTE_TYPE CKA_PRIVATE_EXPONENT = 0x123;
inline constexpr CK_ATTRIBUTE_TYPE CKA_PRIME_1 = 0x124;
inline constexpr CK_ATTRIBUTE_TYPE CKA_PRIME_2 = 0x125;
inline constexpr CK_ATTRIBUTE_TYPE CKA_EXPONENT_1 = 0x126;
inline constexpr CK_ATTRIBUTE_TYPE CKA_EXPONENT_2 = 0x127;
inline constexpr CK_ATTRIBUTE_TYPE CKA_COEFFICIENT = 0x128;
// In bytes, unlike CKA_MODULUS_BITS: an AES-256 key has 32.
inline constexpr CK_ATTRIBUTE_TYPE CKA_VALUE_LEN = 0x161;
inline constexpr CK_ATTRIBUTE_TYPE CKA_EXTRACTABLE = 0x162;
inline constexpr CK_ATTRIBUTE_TYPE CKA_LOCAL = 0x163;
// This and CKA_ALWAYS_SENSITIVE tell of a key's whole past, whereas CKA_EXTRACTABLE and
// CKA_SENSITIVE tell of its present state.
inline constexpr CK_ATTRIBUTE_TYPE CKA_NEVER_EXTRACTABLE = 0x164;
inline constexpr CK_ATTRIBUTE_TYPE CKA_ALWAYS_SENSITIVE = 0x165;
inline constexpr CK_ATTRIBUTE_TYPE CKA_MODIFIABLE = 0x170;
inline constexpr CK_ATTRIBUTE_TYPE CKA_EC_PARAMS = 0x180;
inline constexpr CK_ATTRIBUTE_TYPE CKA_EC_POINT = 0x181;
inline constexpr CK_ATTRIBUTE_TYPE CKA_ALWAYS_AUTHENTICATE = 0x202;
// In the standard, the three GOST parameter attributes hold a DER-encoded object identifier that
// names a parameter set, not the parameters themselves.
inline constexpr CK_ATTRIBUTE_TYPE CKA_GOSTR3410_PARAMS = 0x250;
inline constexpr CK_ATTRIBUTE_TYPE CKA_GOSTR3411_PARAMS = 0x251;
inline constexpr CK_ATTRIBUTE_TYPE CKA_GOST28147_PARAMS = 0x252;
// A CK_BBOOL: the key lives on the card's second applet.
inline constexpr CK_ATTRIBUTE_TYPE CKA_VENDOR_SECOND_APPLET_KEY = 0x80000002;
// A CalendarTime, in local time, after which a private key no longer signs.
inline constexpr CK_ATTRIBUTE_TYPE CKA_VENDOR_KEY_EXPIRY_TIME = 0x80000003;
// An option of SignPkcs7WithOptions: pValue points to a StreamingRecord.
inline constexpr CK_ATTRIBUTE_TYPE CKA_VENDOR_STREAM_CALLBACKS = 0x80000005;
// An option of SignPkcs7WithOptions: pValue points to a pointer to the time-stamp server's URL.
inline constexpr CK_ATTRIBUTE_TYPE CKA_VENDOR_TSA_URL = 0x80000006;

inline constexpr CK_MECHANISM_TYPE CKM_RSA_PKCS_KEY_PAIR_GEN = 0x0;
// Applies PKCS#1 v1.5 padding but no hash. The padding takes at least 11 bytes, so a 2048-bit key
// accepts at most 256 - 11 = 245. CKM_RSA_X_509 adds no padding at all.
inline constexpr CK_MECHANISM_TYPE CKM_RSA_PKCS = 0x1;
inline constexpr CK_MECHANISM_TYPE CKM_RSA_X_509 = 0x3;
inline constexpr CK_MECHANISM_TYPE CKM_DES_KEY_GEN = 0x120;
inline constexpr CK_MECHANISM_TYPE CKM_DES_ECB = 0x121;
inline constexpr CK_MECHANISM_TYPE CKM_DES_CBC = 0x122;
// The padded modes always add between one byte and a whole block, so 16 bytes of input become 24
// here and 32 with AES. The ECB and plain CBC mechanisms need whole blocks.
inline constexpr CK_MECHANISM_TYPE CKM_DES_CBC_PAD = 0x125;
inline constexpr CK_MECHANISM_TYPE CKM_DES2_KEY_GEN = 0x130;
inline constexpr CK_MECHANISM_TYPE CKM_DES3_ECB = 0x132;
inline constexpr CK_MECHANISM_TYPE CKM_DES3_CBC = 0x133;
inline constexpr CK_MECHANISM_TYPE CKM_DES3_CBC_PAD = 0x136;
inline constexpr CK_MECHANISM_TYPE CKM_MD5 = 0x210;
inline constexpr CK_MECHANISM_TYPE CKM_SHA_1 = 0x220;
inline constexpr CK_MECHANISM_TYPE CKM_SHA256 = 0x250;
inline constexpr CK_MECHANISM_TYPE CKM_SHA224 = 0x255;
inline constexpr CK_MECHANISM_TYPE CKM_SHA384 = 0x260;
inline constexpr CK_MECHANISM_TYPE CKM_SHA512 = 0x270;
inline constexpr CK_MECHANISM_TYPE CKM_EC_KEY_PAIR_GEN = 0x1040;
// Signs a digest that the caller has already made. In the standard the signature is r and s side
// by side, not DER: 64 bytes for a 256-bit curve.
inline constexpr CK_MECHANISM_TYPE CKM_ECDSA = 0x1041;
inline constexpr CK_MECHANISM_TYPE CKM_AES_KEY_GEN = 0x1080;
inline constexpr CK_MECHANISM_TYPE CKM_AES_ECB = 0x1081;
inline constexpr CK_MECHANISM_TYPE CKM_AES_CBC = 0x1082;
inline constexpr CK_MECHANISM_TYPE CKM_AES_CBC_PAD = 0x1085;
inline constexpr CK_MECHANISM_TYPE CKM_GOSTR3410_KEY_PAIR_GEN = 0x1200;
// Takes a finished digest, 32 bytes for a signature of 64. The WITH_GOSTR3411 mechanisms take the
// message and hash it themselves.
inline constexpr CK_MECHANISM_TYPE CKM_GOSTR3410 = 0x1201;
inline constexpr CK_MECHANISM_TYPE CKM_GOSTR3410_WITH_GOSTR3411 = 0x1202;
inline constexpr CK_MECHANISM_TYPE CKM_GOSTR3410_DERIVE = 0x1204;
inline constexpr CK_MECHANISM_TYPE CKM_GOSTR3411 = 0x1210;
inline constexpr CK_MECHANISM_TYPE CKM_GOST28147_KEY_GEN = 0x1220;
inline constexpr CK_MECHANISM_TYPE CKM_GOST28147_ECB = 0x1221;
inline constexpr CK_MECHANISM_TYPE CKM_GOST28147 = 0x1222;
inline constexpr CK_MECHANISM_TYPE CKM_GOST28147_MAC = 0x1223;
inline constexpr CK_MECHANISM_TYPE CKM_GOST28147_KEY_WRAP = 0x1224;
// These four have the top bit set, in the vendors' range, unlike the older GOST mechanisms from
// 0x1200 on.
inline constexpr CK_MECHANISM_TYPE CKM_GOSTR3410_12_DERIVE = 0xD4321007;
inline constexpr CK_MECHANISM_TYPE CKM_GOSTR3410_WITH_GOSTR3411_12_256 = 0xD4321008;
inline constexpr CK_MECHANISM_TYPE CKM_GOSTR3411_12_256 = 0xD4321012;
// Its digest has 64 bytes, where CKM_GOSTR3411_12_256 gives 32, so the two need different buffers.
inline constexpr CK_MECHANISM_TYPE CKM_GOSTR3411_12_512 = 0xD4321013;

// Flags of a mechanism.
inline constexpr CK_FLAGS CKF_HW = 0x1;
// Each flag is one bit, joined with OR and tested with AND: a mechanism that both signs and
// verifies has 0x800 + 0x2000 = 0x2800 among its flags.
inline constexpr CK_FLAGS CKF_ENCRYPT = 0x100;
inline constexpr CK_FLAGS CKF_DECRYPT = 0x200;
inline constexpr CK_FLAGS CKF_DIGEST = 0x400;
inline constexpr CK_FLAGS CKF_SIGN = 0x800;
inline constexpr CK_FLAGS CKF_SIGN_RECOVER = 0x1000;
inline constexpr CK_FLAGS CKF_VERIFY = 0x2000;
inline constexpr CK_FLAGS CKF_VERIFY_RECOVER = 0x4000;
inline constexpr CK_FLAGS CKF_GENERATE = 0x8000;
inline constexpr CK_FLAGS CKF_GENERATE_KEY_PAIR = 0x10000;
inline constexpr CK_FLAGS CKF_EC_F_P = 0x100000;
inline constexpr CK_FLAGS CKF_EC_NAMEDCURVE = 0x800000;
inline constexpr CK_FLAGS CKF_EC_UNCOMPRESS = 0x1000000;

// Flags of a token.
inline constexpr CK_FLAGS CKF_RNG = 0x1;
// The token's flags reuse the bits of the mechanisms' flags: 0x400 is CKF_DIGEST in a
// CK_MECHANISM_INFO and CKF_TOKEN_INITIALIZED in a CK_TOKEN_INFO. Which set applies depends on the
// structure that holds them.
inline constexpr CK_FLAGS CKF_LOGIN_REQUIRED = 0x4;
inline constexpr CK_FLAGS CKF_USER_PIN_INITIALIZED = 0x8;
inline constexpr CK_FLAGS CKF_PROTECTED_AUTHENTICATION_PATH = 0x100;
inline constexpr CK_FLAGS CKF_TOKEN_INITIALIZED = 0x400;
inline constexpr CK_FLAGS CKF_USER_PIN_COUNT_LOW = 0x10000;
inline constexpr CK_FLAGS CKF_USER_PIN_FINAL_TRY = 0x20000;
inline constexpr CK_FLAGS CKF_USER_PIN_LOCKED = 0x40000;
inline constexpr CK_FLAGS CKF_USER_PIN_TO_BE_CHANGED = 0x80000;
// The security officer's four PIN flags are the user's four shifted left by 4 bits: 0x10000
// becomes 0x100000, and 0x80000 becomes 0x800000.
inline constexpr CK_FLAGS CKF_SO_PIN_COUNT_LOW = 0x100000;
inline constexpr CK_FLAGS CKF_SO_PIN_FINAL_TRY = 0x200000;
inline constexpr CK_FLAGS CKF_SO_PIN_LOCKED = 0x400000;
inline constexpr CK_FLAGS CKF_SO_PIN_TO_BE_CHANGED = 0x800000;

}  // namespace tolven
