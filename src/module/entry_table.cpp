#include <cstdlib>

#include "base/host_arguments.h"
#include "bio/enrolment.h"
#include "bio/fingerprint_login.h"
#include "bio/scanner_set.h"
#include "crypto/cipher.h"
#include "crypto/digest.h"
#include "crypto/key_derivation.h"
#include "crypto/key_pair_generation.h"
#include "crypto/key_wrap.h"
#include "crypto/random.h"
#include "crypto/signature.h"
#include "module/mechanisms.h"
#include "module/slot_guard.h"
#include "objects/attribute_reading.h"
#include "objects/creation.h"
#include "objects/destruction.h"
#include "objects/enumeration.h"
#include "objects/file_import.h"
#include "objects/foreign_containers.h"
#include "objects/modification.h"
#include "objects/search.h"
#include "objects/session_objects.h"
#include "pki/certificate_request.h"
#include "pki/chain.h"
#include "pki/http.h"
#include "pki/pkcs7_signing.h"
#include "pki/pkcs7_verification.h"
#include "token/card_cache_file.h"
#include "token/initialisation.h"
#include "token/login.h"
#include "token/pin_change.h"
#include "token/pin_policy.h"
#include "token/token_files.h"
#include "token/token_info.h"
#include "tolven/slots.h"

namespace tolven {
namespace {

CK_RV ReportFunctionNotSupported() { return CKR_FUNCTION_NOT_SUPPORTED; }

CK_RV SeedRandom() { return CKR_RANDOM_SEED_NOT_SUPPORTED; }

void NoOperation() {}

void ReportFalse(const void*, CK_BBOOL* answer) { Argument(answer) = CK_FALSE; }

void FreeBuffer(void* buffer) { std::free(buffer); }

// Two slots spread the bytes of the profile over as many arguments.
constexpr auto kInitTokenWithPolicy = [](CardContext* context, const uint8_t* soPin,
                                         uint32_t soPinLength, const uint8_t* label,
                                         auto... values) {
  InitTokenWithPolicy(context, soPin, soPinLength, label, {LowByte(values)...});
};

constexpr auto kGetTokenProfileFields = [](CardContext* context, auto*... fields) {
  GetTokenProfileFields(context, {fields...});
};

constexpr EntryTable kEntryTable = {
    .getTokenProfile = Guarded<GetTokenProfile>(),
    .logout = Guarded<Logout>(),
    .reserved = Guarded<ReportFunctionNotSupported>(),
    .initToken = Guarded<InitToken>(),
    .initPIN = Guarded<InitPIN>(),
    .setPIN = Guarded<SetPIN>(),
    .getTokenInfo = Guarded<GetTokenInfo, IsScannerAttached>(),
    .login = Guarded<Login, DeleteNonTokenKeys>(),
    .loginWithFingerprint =
        Guarded<LoginWithFingerprint, DeleteNonTokenKeys, LoginWithFingerprintOrPin>(),
    .getMechanismList = Guarded<GetMechanismList>(),
    .getMechanismInfo = Guarded<GetMechanismInfo>(),
    .createObject = Guarded<CreateObject>(),
    .copyObject = Guarded<ReportFunctionNotSupported>(),
    .getAttributeValue = Guarded<GetAttributeValue>(),
    .findObjectsInit = Guarded<FindObjectsInit>(),
    .findObjects = Guarded<FindObjects>(),
    .destroyObject = Guarded<DestroyObject>(),
    .getObjectSize = Guarded<GetObjectSize>(),
    .setAttributeValue = Guarded<SetAttributeValue>(),
    .generateKey = Guarded<GenerateKey>(),
    .generateKeyPair = Guarded<GenerateKeyPair>(),
    .digestInit = Guarded<DigestInit>(),
    .digest = Guarded<Digest>(),
    .signInit = Guarded<SignatureInit, SignatureUse::kSign>(),
    .sign = Guarded<Sign>(),
    .signUpdate = Guarded<ReportFunctionNotSupported>(),
    .signFinal = Guarded<ReportFunctionNotSupported>(),
    .signRecoverInit = Guarded<SignatureRecoverInit, SignatureUse::kSign>(),
    .signRecover = Guarded<Sign>(),
    .encryptInit = Guarded<CipherInit, Direction::kEncrypt>(),
    .encrypt = Guarded<Cipher, Direction::kEncrypt>(),
    .encryptUpdate = Guarded<CipherUpdate, Direction::kEncrypt>(),
    .encryptFinal = Guarded<CipherFinal, Direction::kEncrypt>(),
    .decryptInit = Guarded<CipherInit, Direction::kDecrypt>(),
    .decrypt = Guarded<Cipher, Direction::kDecrypt>(),
    .decryptUpdate = Guarded<CipherUpdate, Direction::kDecrypt>(),
    .decryptFinal = Guarded<CipherFinal, Direction::kDecrypt>(),
    .verifyInit = Guarded<SignatureInit, SignatureUse::kVerify>(),
    .verify = Guarded<Verify>(),
    .verifyRecoverInit = Guarded<SignatureRecoverInit, SignatureUse::kVerify>(),
    .verifyRecover = Guarded<VerifyRecover>(),
    .wrapKey = Guarded<WrapKey>(),
    .unwrapKey = Guarded<UnwrapKey>(),
    .deriveKey = Guarded<DeriveKey>(),
    .seedRandom = Guarded<SeedRandom>(),
    .generateRandom = Guarded<GenerateRandom>(),
    .importPkcs12 = Guarded<ImportPkcs12>(),
    .importCertificate = Guarded<ImportCertificate>(),
    .createCertificateRequest = Guarded<CreateCertificateRequest>(),
    .signPkcs7 = Guarded<SignPkcs7>(),
    .verifyPkcs7Signature = Guarded<VerifyPkcs7Signature>(),
    .initTokenWithRetryCounts = Guarded<InitTokenWithRetryCounts>(),
    .initTokenWithPolicy = Guarded<kInitTokenWithPolicy>(),
    .listKeyContainers = Guarded<ListKeyContainers>(),
    .getKeyContainerValue = Guarded<GetKeyContainerValue>(),
    .getTokenProfileFields = Guarded<kGetTokenProfileFields>(),
    .noOperation = Guarded<NoOperation>(),
    .reportFalse = Guarded<ReportFalse>(),
    .enrollFingerprint = Guarded<EnrollFingerprint>(),
    .writeDataFile = Guarded<WriteDataFile>(),
    .readDataFile = Guarded<ReadDataFile>(),
    .freeBuffer = Guarded<FreeBuffer>(),
    .enumerateObjects = Guarded<EnumerateObjects>(),
    .freeSensitiveBuffer = Guarded<FreeSensitiveBuffer>(),
    .getObjectAttributes = Guarded<GetObjectAttributes>(),
    .makeAttributeQueryTemplate = Guarded<MakeAttributeQueryTemplate>(),
    .getChangeCounter = Guarded<GetChangeCounter>(),
    .purgeSessionKeys = Guarded<PurgeSessionKeys>(),
    .readJournal = Guarded<ReadJournal>(),
    .verifyCertificateChain = Guarded<VerifyCertificateChain>(),
    .destroySessionObjects = Guarded<DestroySessionObjects>(),
    .verifyPkcs7WithCrls = Guarded<VerifyPkcs7WithCrls>(),
    .getAllMechanismInfo = Guarded<GetAllMechanismInfo>(),
    .getPinTriesLeft = Guarded<GetPinTriesLeft>(),
    .setPinPolicy = Guarded<SetPinPolicy>(),
    .getPinPolicy = Guarded<GetPinPolicy>(),
    .signPkcs7WithOptions = Guarded<SignPkcs7WithOptions>(),
    .null = nullptr,
    .initHttpLibrary = Guarded<InitHttpLibrary>(),
    .cleanUpHttpLibrary = Guarded<CleanUpHttpLibrary>(),
    .verifyPkcs7WithOcsp = Guarded<VerifyPkcs7WithOcsp>(),
};

}  // namespace
}  // namespace tolven

extern "C" [[gnu::visibility("default")]] const tolven::EntryTable* GetFunctionList() {
  return &tolven::kEntryTable;
}
