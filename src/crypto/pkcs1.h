// The blocks of PKCS#1 version 1.5. The card does only the raw RSA operation.
#pragma once

#include "base/bytes.h"

namespace tolven {

// Data that do not fit a block of this size are CKR_DATA_LEN_RANGE.
void CheckFitsPkcs1Block(ByteView data, size_t blockSize);

SecureBytes MakeSignatureBlock(ByteView data, size_t blockSize);
SecureBytes MakeEncryptionBlock(ByteView data, size_t blockSize);

// The data in a block, which they point into. Fail with CKR_SIGNATURE_INVALID and
// CKR_ENCRYPTED_DATA_INVALID.
ByteView OpenSignatureBlock(ByteView block);
ByteView OpenEncryptionBlock(ByteView block);

}  // namespace tolven
