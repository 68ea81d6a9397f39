#include "card/card_result.h"

#include "base/table.h"

namespace tolven {
namespace {

struct HostResult {
  CardResult result;
  CK_RV code;
};

constexpr HostResult kHostResults[] = {
    {kNotFound, CKR_OBJECT_HANDLE_INVALID},
    {kPinIncorrect, CKR_PIN_INCORRECT},
    {kPinBlocked, CKR_PIN_LOCKED},
    {kNoMemory, CKR_DEVICE_MEMORY},
    {kSecurityStatus, CKR_USER_NOT_LOGGED_IN},
    {kVerificationFailed, CKR_SIGNATURE_INVALID},
    {kCancelled, CKR_FUNCTION_CANCELED},
};

}  // namespace

void Require(CardResult result, Reported reported) {
  if (result == kOk) return;
  Require(IsOneOf(result, reported));
  Fail(Required(FindRow(kHostResults, &HostResult::result, result)).code);
}

}  // namespace tolven
