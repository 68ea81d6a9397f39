#include "gost/parameter_sets.h"

#include <openssl/obj_mac.h>

#include "base/table.h"

namespace tolven {
namespace {

// 1.2.643.2.2.group.member
constexpr ByteArray<9> CryptoProOid(uint8_t group, uint8_t member) {
  return {0x06, 0x07, 0x2A, 0x85, 0x03, 0x02, 0x02, group, member};
}

constexpr auto kOidB = CryptoProOid(31, 2);
constexpr auto kOidC = CryptoProOid(31, 3);
constexpr auto kOidD = CryptoProOid(31, 4);
constexpr auto kOidCardOnly = CryptoProOid(31, 7);
constexpr uint8_t kOidZ[] = {0x06, 0x09, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x02, 0x05, 0x01, 0x01};

struct CipherSet {
  ByteView oid;
  CipherParamSet code;
  const char* engineName;
};

constexpr CipherSet kCipherSets[] = {
    {kDefaultCipherOid, CipherParamSet::kCryptoProA, SN_id_Gost28147_89_CryptoPro_A_ParamSet},
    {kOidB, CipherParamSet::kCryptoProB, SN_id_Gost28147_89_CryptoPro_B_ParamSet},
    {kOidC, CipherParamSet::kCryptoProC, SN_id_Gost28147_89_CryptoPro_C_ParamSet},
    {kOidD, CipherParamSet::kCryptoProD, SN_id_Gost28147_89_CryptoPro_D_ParamSet},
    {kOidCardOnly, CipherParamSet::kCardOnly, nullptr},
    {kOidZ, CipherParamSet::kTc26Z, SN_id_tc26_gost_28147_param_Z},
};

constexpr GostCurve kCurves[] = {
    {CryptoProOid(35, 0), NID_id_GostR3410_2001_TestParamSet, 1, false},
    {CryptoProOid(35, 1), NID_id_GostR3410_2001_CryptoPro_A_ParamSet, 2, false},
    {CryptoProOid(35, 2), NID_id_GostR3410_2001_CryptoPro_B_ParamSet, 3, false},
    {CryptoProOid(35, 3), NID_id_GostR3410_2001_CryptoPro_C_ParamSet, 4, false},
    {CryptoProOid(36, 0), NID_id_GostR3410_2001_CryptoPro_XchA_ParamSet, 2, true},
    {CryptoProOid(36, 1), NID_id_GostR3410_2001_CryptoPro_XchB_ParamSet, 4, true},
};

}  // namespace

std::optional<CipherParamSet> MapGost28147ParamSet(ByteView oid) {
  for (const CipherSet& set : kCipherSets) {
    if (Equal(set.oid, oid)) return set.code;
  }
  return std::nullopt;
}

const char* EngineNameOf(CipherParamSet set) {
  const CipherSet* row = FindRow(kCipherSets, &CipherSet::code, set);
  return row != nullptr ? row->engineName : nullptr;
}

const GostCurve* FindCurveByOid(ByteView oid) {
  for (const GostCurve& curve : kCurves) {
    if (Equal(curve.oid, oid)) return &curve;
  }
  return nullptr;
}

const GostCurve* FindCurveByNid(int nid) { return FindRow(kCurves, &GostCurve::nid, nid); }

const GostCurve* FindCurveByCode(uint8_t code, bool exchange) {
  for (const GostCurve& curve : kCurves) {
    if (curve.code == code && curve.exchange == exchange) return &curve;
  }
  return FindRow(kCurves, &GostCurve::code, code);
}

}  // namespace tolven
