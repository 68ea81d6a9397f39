// The parameter sets of the GOST algorithms: their object identifiers, in DER as attributes hold
// them, and the codes by which the card knows them.
#pragma once

#include <optional>

#include "base/bytes.h"

namespace tolven {

// ---- GOST 28147-89 ----

enum class CipherParamSet : uint8_t {
  kTc26Z = 0x00,
  kCardOnly = 0x02,  // 1.2.643.2.2.31.7, for which the host has no S-boxes
  kCryptoProA = 0x11,
  kCryptoProB = 0x12,
  kCryptoProC = 0x13,
  kCryptoProD = 0x14,
};

inline constexpr uint8_t kDefaultCipherOid[] = {0x06, 0x07, 0x2A, 0x85, 0x03,
                                                0x02, 0x02, 0x1F, 0x01};

std::optional<CipherParamSet> MapGost28147ParamSet(ByteView oid);

// The name by which the engine selects the set's S-boxes, or null.
const char* EngineNameOf(CipherParamSet set);

// ---- GOST R 34.10 ----

struct GostCurve {
  ByteArray<9> oid;
  int nid;
  uint8_t code;   // the key file's parameter byte
  bool exchange;  // the card knows the two exchange sets as the signature sets with equal curves
};

inline constexpr uint8_t kDefaultCurveOid[] = {0x06, 0x07, 0x2A, 0x85, 0x03,
                                               0x02, 0x02, 0x23, 0x01};

// Null for a curve that the card does not have.
const GostCurve* FindCurveByOid(ByteView oid);
const GostCurve* FindCurveByNid(int nid);
// The exchange set where one is asked for and the code has one.
const GostCurve* FindCurveByCode(uint8_t code, bool exchange);

// ---- GOST R 34.11 ----

inline constexpr uint8_t kGost94Oid[] = {0x06, 0x07, 0x2A, 0x85, 0x03, 0x02, 0x02, 0x1E, 0x01};
inline constexpr uint8_t kStreebog256Oid[] = {0x06, 0x08, 0x2A, 0x85, 0x03,
                                              0x07, 0x01, 0x01, 0x02, 0x02};

constexpr bool IsHashParamSet(ByteView oid) {
  return Equal(oid, kGost94Oid) || Equal(oid, kStreebog256Oid);
}

}  // namespace tolven
