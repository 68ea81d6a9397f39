#include <cstdlib>

#include "base/host_arguments.h"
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

constexpr auto kNotBuiltYet = [](auto...) { return CKR_FUNCTION_NOT_SUPPORTED; };
bool IsScannerAttached() { return false; }

constexpr EntryTable kEntryTable = {
    .getTokenProfile = Guarded<GetTokenProfile>(),
    .logout = Guarded<Logout>(),
    .reserved = Guarded<ReportFunctionNotSupported>(),
    .initToken = Guarded<InitToken>(),
    .initPIN = Guarded<InitPIN>(),
    .setPIN = Guarded<SetPIN>(),
    .getTokenInfo = Guarded<GetTokenInfo, IsScannerAttached>(),
    .login = Guarded<Login, DeleteNonTokenKeys>(),
    .loginWithFingerprint = Guarded<kNotBuiltYet>(),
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
    .generateKey = Guarded<kNotBuiltYet>(),
    .generateKeyPair = Guarded<kNotBuiltYet>(),
    .digestInit = Guarded<kNotBuiltYet>(),
    .digest = Guarded<kNotBuiltYet>(),
    .signInit = Guarded<kNotBuiltYet>(),
    .sign = Guarded<kNotBuiltYet>(),
    .signUpdate = Guarded<ReportFunctionNotSupported>(),
    .signFinal = Guarded<ReportFunctionNotSupported>(),
    .signRecoverInit = Guarded<kNotBuiltYet>(),
    .signRecover = Guarded<kNotBuiltYet>(),
    .encryptInit = Guarded<kNotBuiltYet>(),
    .encrypt = Guarded<kNotBuiltYet>(),
    .encryptUpdate = Guarded<kNotBuiltYet>(),
    .encryptFinal = Guarded<kNotBuiltYet>(),
    .decryptInit = Guarded<kNotBuiltYet>(),
    .decrypt = Guarded<kNotBuiltYet>(),
    .decryptUpdate = Guarded<kNotBuiltYet>(),
    .decryptFinal = Guarded<kNotBuiltYet>(),
    .verifyInit = Guarded<kNotBuiltYet>(),
    .verify = Guarded<kNotBuiltYet>(),
    .verifyRecoverInit = Guarded<kNotBuiltYet>(),
    .verifyRecover = Guarded<kNotBuiltYet>(),
    .wrapKey = Guarded<kNotBuiltYet>(),
    .unwrapKey = Guarded<kNotBuiltYet>(),
    .deriveKey = Guarded<kNotBuiltYet>(),
    .seedRandom = Guarded<SeedRandom>(),
    .generateRandom = Guarded<kNotBuiltYet>(),
    .importPkcs12 = Guarded<ImportPkcs12>(),
    .importCertificate = Guarded<ImportCertificate>(),
    .createCertificateRequest = Guarded<kNotBuiltYet>(),
    .signPkcs7 = Guarded<kNotBuiltYet>(),
    .verifyPkcs7Signature = Guarded<kNotBuiltYet>(),
    .initTokenWithRetryCounts = Guarded<InitTokenWithRetryCounts>(),
    .initTokenWithPolicy = Guarded<kInitTokenWithPolicy>(),
    .listKeyContainers = Guarded<ListKeyContainers>(),
    .getKeyContainerValue = Guarded<GetKeyContainerValue>(),
    .getTokenProfileFields = Guarded<kGetTokenProfileFields>(),
    .noOperation = Guarded<NoOperation>(),
    .reportFalse = Guarded<ReportFalse>(),
    .enrollFingerprint = Guarded<kNotBuiltYet>(),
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
    .verifyCertificateChain = Guarded<kNotBuiltYet>(),
    .destroySessionObjects = Guarded<DestroySessionObjects>(),
    .verifyPkcs7WithCrls = Guarded<kNotBuiltYet>(),
    .getAllMechanismInfo = Guarded<GetAllMechanismInfo>(),
    .getPinTriesLeft = Guarded<GetPinTriesLeft>(),
    .setPinPolicy = Guarded<SetPinPolicy>(),
    .getPinPolicy = Guarded<GetPinPolicy>(),
    .signPkcs7WithOptions = Guarded<kNotBuiltYet>(),
    .null = nullptr,
    .initHttpLibrary = Guarded<kNotBuiltYet>(),
    .cleanUpHttpLibrary = Guarded<kNotBuiltYet>(),
    .verifyPkcs7WithOcsp = Guarded<kNotBuiltYet>(),
};

}  // namespace
}  // namespace tolven

extern "C" [[gnu::visibility("default")]] const tolven::EntryTable* GetFunctionList() {
  return &tolven::kEntryTable;
}
