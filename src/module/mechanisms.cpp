#include "module/mechanisms.h"

#include "base/host_arguments.h"
#include "base/table.h"

namespace tolven {
namespace {

constexpr CK_FLAGS kCipher = CKF_HW | CKF_ENCRYPT | CKF_DECRYPT;
constexpr CK_FLAGS kSignature = CKF_HW | CKF_SIGN | CKF_VERIFY;
constexpr CK_FLAGS kRecovery = CKF_SIGN_RECOVER | CKF_VERIFY_RECOVER;
constexpr CK_FLAGS kKey = CKF_HW | CKF_GENERATE;
constexpr CK_FLAGS kKeyPair = CKF_HW | CKF_GENERATE_KEY_PAIR;
constexpr CK_FLAGS kNamedCurve = CKF_EC_F_P | CKF_EC_NAMEDCURVE | CKF_EC_UNCOMPRESS;

// Key sizes are in bits for RSA and EC, and in bytes for the block ciphers.
constexpr MechanismEntry kMechanisms[] = {
    {CKM_GOST28147, 0, 0, kCipher},
    {CKM_GOST28147_ECB, 0, 0, kCipher},
    {CKM_GOSTR3410, 0, 0, kSignature},
    {CKM_GOSTR3410_WITH_GOSTR3411, 0, 0, kSignature},
    {CKM_GOSTR3410_WITH_GOSTR3411_12_256, 0, 0, kSignature},
    {CKM_RSA_PKCS_KEY_PAIR_GEN, 1024, 1024, kKeyPair},
    {CKM_GOSTR3410_KEY_PAIR_GEN, 0, 0, kKeyPair},
    {CKM_RSA_PKCS, 1024, 2048, kCipher | kSignature | kRecovery},
    {CKM_RSA_X_509, 1024, 2048, kCipher},
    {CKM_SHA_1, 0, 0, CKF_DIGEST},
    {CKM_MD5, 0, 0, CKF_DIGEST},
    {CKM_SHA256, 0, 0, CKF_DIGEST},
    {CKM_GOSTR3411, 0, 0, CKF_DIGEST},
    {CKM_SHA224, 0, 0, CKF_DIGEST},
    {CKM_SHA384, 0, 0, CKF_DIGEST},
    {CKM_SHA512, 0, 0, CKF_DIGEST},
    {CKM_GOSTR3411_12_256, 0, 0, CKF_DIGEST},
    {CKM_AES_ECB, 16, 32, kCipher},
    {CKM_AES_CBC, 16, 32, kCipher},
    {CKM_AES_CBC_PAD, 16, 32, kCipher},
    {CKM_DES_ECB, 8, 8, kCipher},
    {CKM_DES_CBC, 8, 8, kCipher},
    {CKM_DES_CBC_PAD, 8, 8, kCipher},
    {CKM_DES3_ECB, 16, 16, kCipher},
    {CKM_DES3_CBC, 16, 16, kCipher},
    {CKM_DES3_CBC_PAD, 16, 16, kCipher},
    {CKM_AES_KEY_GEN, 16, 32, kKey},
    {CKM_DES_KEY_GEN, 8, 8, kKey},
    {CKM_DES2_KEY_GEN, 16, 16, kKey},
    {CKM_GOST28147_KEY_GEN, 0, 0, kKey},
    {CKM_EC_KEY_PAIR_GEN, 256, 256, kKeyPair | kNamedCurve},
    {CKM_ECDSA, 256, 256, kSignature | kNamedCurve},
    {CKM_GOSTR3410_DERIVE, 0, 0, CKF_HW},
    {CKM_GOSTR3410_12_DERIVE, 0, 0, CKF_HW},
    {CKM_GOST28147_MAC, 0, 0, kSignature},
    {CKM_GOST28147_KEY_WRAP, 0, 0, CKF_HW},
};

}  // namespace

void GetMechanismList(CardContext*, const void*, CK_MECHANISM_TYPE* types, uint32_t* count) {
  OutputArray(types, count).Fill(std::size(kMechanisms), [](std::span<CK_MECHANISM_TYPE> out) {
    std::ranges::transform(kMechanisms, out.begin(), &MechanismEntry::type);
  });
}

void GetMechanismInfo(CardContext*, const void*, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO* info) {
  CK_MECHANISM_INFO& out = Argument(info);
  const MechanismEntry& entry =
      Required(FindRow(kMechanisms, &MechanismEntry::type, type), CKR_MECHANISM_INVALID);
  out = {entry.minKeySize, entry.maxKeySize, entry.flags};
}

void GetAllMechanismInfo(CardContext*, const void*, MechanismEntry* entries, uint32_t* count) {
  OutputArray(entries, count).Deliver(kMechanisms);
}

}  // namespace tolven
