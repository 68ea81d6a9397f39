// The other party: OpenSSL and its GOST engine, which judge what the token computes. Everything is
// in the hosts' byte order, and whatever goes wrong in the library throws.
#pragma once

#include <openssl/types.h>

#include <memory>
#include <string>

#include "support/test_token.h"

namespace tolven::test::peer {

// The DER encoding of an identifier in dotted form.
Bytes Oid(const std::string& dotted);

Bytes Digest(const char* name, const Bytes& data);
Bytes Encrypt(const char* name, const Bytes& key, const Bytes& iv, const Bytes& data, bool padded);

inline const std::string kSetA = "1.2.643.2.2.31.1";

// GOST 28147-89 without key meshing.
Bytes GostCfb(const Bytes& key, const Bytes& iv, const Bytes& data, const std::string& set = kSetA);
Bytes GostEcb(const Bytes& key, const Bytes& data);
// Of at most 1024 bytes, after which the engine would change the key.
Bytes GostMac(const Bytes& key, const Bytes& iv, Bytes data);

class Key {
 public:
  static Key Gost(int algorithm, const std::string& curve);
  static Key P256();
  static Key Rsa(unsigned bits);
  static Key RsaPublic(const Bytes& modulus, const Bytes& exponent);

  // Of a key on a curve: the 64 bytes that end its SubjectPublicKeyInfo, and a key of the same kind
  // with others in their place.
  Bytes Point() const;
  Key WithPoint(const Bytes& point) const;

  // A part of an RSA key by the library's name for it.
  Bytes Number(const char* name, size_t size) const;
  Bytes Pkcs8() const;

  // RSA with PKCS#1 padding and no DigestInfo; ECDSA signatures are r, s.
  Bytes Sign(const Bytes& digest) const;
  bool Verifies(const Bytes& digest, const Bytes& signature) const;

  Bytes Encrypt(int padding, const Bytes& data) const;
  Bytes Decrypt(int padding, const Bytes& data) const;
  Bytes Agree(const Key& other, Bytes ukm) const;

 private:
  explicit Key(EVP_PKEY* key);

  std::shared_ptr<EVP_PKEY> key_;
};

}  // namespace tolven::test::peer
