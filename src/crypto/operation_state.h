// What the 40 bytes that the host keeps between the calls of an operation hold.
#pragma once

#include <optional>

#include "gost/gost28147.h"
#include "tolven/records.h"

namespace tolven {

inline constexpr size_t kMaxBlockSize = 16;

// Of a cipher.
struct CipherState {
  ByteArray<kMaxBlockSize> chainingValue;
  uint8_t pendingCount;
  ByteArray<kMaxBlockSize> pending;
};

CipherState& AsCipherState(OperationState& state);

// Nothing when the host gave no pointer.
std::optional<ByteView> ParameterOf(const CK_MECHANISM& mechanism);

// Each of these clears the state, and fails with CKR_MECHANISM_PARAM_INVALID for a parameter that
// the mechanism does not take.
void StartWithoutParameter(OperationState& state, const CK_MECHANISM& mechanism);
void StartWithIv(OperationState& state, const CK_MECHANISM& mechanism, size_t ivSize);
void StartWithHashOid(OperationState& state, const CK_MECHANISM& mechanism, ByteView defaultOid);

Gost28147Iv MacIv(const OperationState& state);

// Empty when none was stored. One that Init cannot have stored fails the call.
ByteView HashOid(const OperationState& state);

}  // namespace tolven
