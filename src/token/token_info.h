// Who the token is and what state its PINs are in.
#pragma once

#include "card/reference_commands.h"

namespace tolven {

inline constexpr size_t kTokenInfoFileSize = 128;

// The PKCS#15 TokenInfo.
SecureBytes EncodeTokenInfoFile(const CardSerial& serial, ByteView label);

// ---- Slots ----

// Also the test that the card is one of ours: every inconsistency is CKR_TOKEN_NOT_RECOGNIZED.
void GetTokenInfo(bool (*isScannerAttached)(), CardContext* context, const ByteVector* profile,
                  CK_TOKEN_INFO* info);

}  // namespace tolven
