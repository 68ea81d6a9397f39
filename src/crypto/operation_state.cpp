/*
 * Lays out and reads back the state that the host keeps between calls: a cipher's record, an IV at
 * the start, or a length byte followed by a hash OID. Nothing in the state tells which layout it
 * holds, so a reader must match the function that started it.
 */
#include "crypto/operation_state.h"

#include "base/byte_reader.h"
#include "base/byte_writer.h"

namespace tolven {

CipherState& AsCipherState(OperationState& state) {
  // The record takes 16 + 1 + 16 = 33 of the 40 bytes, and alignment 1 lets it lie at any address.
  static_assert(sizeof(CipherState) <= sizeof state && alignof(CipherState) == 1);
  return reinterpret_cast<CipherState&>(state);
}

std::optional<ByteView> ParameterOf(const CK_MECHANISM& mechanism) {
  if (mechanism.pParameter == nullptr) return std::nullopt;
  return ByteView(static_cast<const uint8_t*>(mechanism.pParameter), mechanism.ulParameterLen);
}

void StartWithoutParameter(OperationState& state, const CK_MECHANISM& mechanism) {
  state = {};
  Require(!ParameterOf(mechanism), CKR_MECHANISM_PARAM_INVALID);
}

void StartWithIv(OperationState& state, const CK_MECHANISM& mechanism, size_t ivSize) {
  state = {};
  // Without a parameter the IV stays all zeros, from the clearing above.
  if (const auto iv = ParameterOf(mechanism)) {
    Require(iv->size() == ivSize, CKR_MECHANISM_PARAM_INVALID);
    CopyInto(state.bytes, *iv);
  }
}

void StartWithHashOid(OperationState& state, const CK_MECHANISM& mechanism, ByteView defaultOid) {
  state = {};
  const ByteView oid = ParameterOf(mechanism).value_or(defaultOid);
  Require(oid.empty() || IsHashParamSet(oid), CKR_MECHANISM_PARAM_INVALID);
  // A 9-byte OID is stored as 9 and its bytes; an empty one as 0, just like a cleared state.
  CopyInto(state.bytes, Join(LowByte(oid.size()), oid));
}

Gost28147Iv MacIv(const OperationState& state) {
  return RecordFrom<Gost28147Iv>(FirstAtMost(state.bytes, sizeof(Gost28147Iv)));
}

ByteView HashOid(const OperationState& state) {
  ByteReader reader(state.bytes);
  const ByteView oid = reader.Take(reader.Byte());
  Require(oid.empty() || IsHashParamSet(oid));
  return oid;
}

}  // namespace tolven
