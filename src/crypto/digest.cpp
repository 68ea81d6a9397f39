#include "crypto/digest.h"

#include "base/host_arguments.h"
#include "base/table.h"
#include "card/reader_commands.h"
#include "crypto/operation_state.h"

namespace tolven {
namespace {

struct DigestMechanism {
  CK_MECHANISM_TYPE type;
  size_t size;
  const EVP_MD* (*algorithm)();  // null for the GOST digests
};

constexpr DigestMechanism kDigests[] = {
    {CKM_MD5, 16, EVP_md5},       {CKM_SHA_1, 20, EVP_sha1},           {CKM_SHA224, 28, EVP_sha224},
    {CKM_SHA256, 32, EVP_sha256}, {CKM_SHA384, 48, EVP_sha384},        {CKM_SHA512, 64, EVP_sha512},
    {CKM_GOSTR3411, 32, nullptr}, {CKM_GOSTR3411_12_256, 32, nullptr},
};

const DigestMechanism* FindDigest(CK_MECHANISM_TYPE type) {
  return FindRow(kDigests, &DigestMechanism::type, type);
}

CardResult Confirm(CardChannel& card, GostStandard standard, ByteView data, ByteView digest) {
  return ConfirmDigestOnSecureReader(
      card, standard == GostStandard::k2001 ? CKM_GOSTR3411 : CKM_GOSTR3411_12_256, data, digest);
}

}  // namespace

Digest256 DigestGost(GostStandard standard, ByteView data) {
  return standard == GostStandard::k2001 ? DigestGost94(data) : DigestStreebog256(data);
}

Digest256 DigestGostConfirmed(CardChannel& card, GostStandard standard, ByteView data) {
  Digest256 digest = DigestGost(standard, data);
  Require(Confirm(card, standard, data, digest), {kCancelled});
  return digest;
}

void DigestInit(CardContext*, const SessionRecord*, const ByteVector*,
                const CK_MECHANISM* mechanism, OperationState* state) {
  Require(mechanism != nullptr && state != nullptr);
  if (Required(FindDigest(mechanism->mechanism), CKR_MECHANISM_INVALID).algorithm != nullptr) {
    StartWithoutParameter(*state, *mechanism);
  } else {
    StartWithHashOid(*state, *mechanism, {});
  }
}

void Digest(CardContext* context, const SessionRecord*, const ByteVector*, const uint8_t* data,
            uint32_t dataLength, uint8_t* output, uint32_t* outputLength, OperationState* state,
            CK_MECHANISM_TYPE mechanism) {
  OutputBuffer out(output, outputLength);
  Require(state != nullptr);
  const DigestMechanism& digest = Required(FindDigest(mechanism));

  out.Fill(digest.size, [&](MutableBytes result) {
    const ByteView message = ArgumentSpan(data, dataLength);
    if (digest.algorithm != nullptr)
      return CopyInto(result, RunEvpDigest(digest.algorithm(), message));

    CardChannel card(context);
    const auto standard = mechanism == CKM_GOSTR3411 ? GostStandard::k2001 : GostStandard::k2012;
    if (standard == GostStandard::k2001) HashOid(*state);  // is checked, and changes nothing
    const Digest256 value = DigestGost(standard, message);
    const CardResult confirmation = Confirm(card, standard, message, value);
    CopyInto(result, value);
    Require(confirmation, {kCancelled});
  });
}

}  // namespace tolven
