// What a host does on the way to a PKCS#7 signature, and to check one. The user must be logged in.
#pragma once

#include "host/host.h"
#include "support/authority.h"

namespace tolven::test {

enum class KeyType { kRsa1024, kRsa2048, kP256, kGost2001, kGost2012 };

// The attributes go to both halves.
sim::KeyPair MakeKeyPair(sim::Host& host, KeyType type, const sim::Template& attributes);

// The strings of each block, one after the other.
struct RequestTexts {
  std::vector<std::string> subject = {"CN", "Signer"};
  std::vector<std::string> attributes = {};
  std::optional<std::vector<std::string>> extensions = {};
  bool withCriticality = true;
};

CK_RV RequestInto(sim::Host& host, const ObjectHandle& publicKey, const RequestTexts& texts,
                  const ObjectHandle* privateKey, uint8_t* output, uint32_t* length);
sim::Result<Bytes> Request(sim::Host& host, const ObjectHandle& publicKey,
                           const RequestTexts& texts = {},
                           const ObjectHandle* privateKey = nullptr);

ObjectHandle StoreCertificate(sim::Host& host, const Bytes& der,
                              const sim::Template& attributes = {});
// As the security officer; the user is logged in again afterwards.
ObjectHandle TrustCertificate(sim::Host& host, const Bytes& der);

// A key pair and its certificate on the card.
struct Signer {
  sim::KeyPair keys;
  Bytes der;
  ObjectHandle certificate;
};

Signer MakeSigner(sim::Host& host, KeyType type, const Authority& issuer, const Terms& terms = {},
                  std::string_view id = "signer");

struct SignOptions {
  uint32_t flags = 0;
  const ObjectHandle* privateKey = nullptr;
  std::vector<ObjectHandle> further = {};
  std::string timeStampUrl = {};
  StreamingRecord* stream = nullptr;
};

CK_RV SignInto(sim::Host& host, const ObjectHandle& certificate, const Bytes& data,
               const SignOptions& options, uint8_t* output, uint32_t* length);
// In one call, so that the card signs once.
sim::Result<Bytes> SignPkcs7(sim::Host& host, const ObjectHandle& certificate, const Bytes& data,
                             const SignOptions& options = {});

CK_RV VerifySignature(sim::Host& host, const Bytes& signature, const Bytes& content = {});
// Without lists, revocation is skipped.
CK_RV VerifyWithCrls(sim::Host& host, const Bytes& signature, const Bytes& content = {},
                     const std::optional<std::vector<Bytes>>& crls = {});
CK_RV VerifyWithOcsp(sim::Host& host, const Bytes& signature, const Bytes& content = {});
CK_RV VerifyChain(sim::Host& host, const ObjectHandle& certificate,
                  const std::vector<ObjectHandle>& trusted,
                  const std::vector<ObjectHandle>& intermediates = {},
                  const std::vector<Bytes>& crls = {});

}  // namespace tolven::test
