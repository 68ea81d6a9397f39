/*
 * Makes the keys that the tests work with, by import, generation or derivation, and the mechanism
 * parameters that derivation needs. The known agreement links several of the helpers: its base
 * key, peer point and UKM must lead to its result, which is also the value imported where a route
 * does not derive. Templates are built up in layers, with the caller's attributes mostly added
 * last. Failures are not passed on, since results are dereferenced at once.
 */
#include "crypto/keys.h"

namespace tolven::test {
namespace {

const nlohmann::json& KnownAgreement() { return KnownAnswers()["vko"][0]; }

}  // namespace

std::string Headers(TestToken& token, uint8_t instruction) {
  std::string headers;
  for (const sim::Exchange& exchange : token.reader.TakeLog()) {
    // The second byte of a command is its instruction. Reading the log empties it, so commands
    // passed over here are gone for later checks too.
    if (exchange.command.at(1) != instruction) continue;
    headers += (headers.empty() ? "" : " ") + HexOf(exchange.command).substr(0, 10);
  }
  return headers;
}

// An argument for more replaces the default kOnToken, so a key made with attributes that lack
// CKA_TOKEN is a session key.
ObjectHandle MakeSecretKey(sim::Host& host, CK_KEY_TYPE type, const Bytes& value,
                           const Template& more) {
  return *host.CreateObject(
      kSecretKeyClass.With({{CKA_KEY_TYPE, type}, {CKA_VALUE, value}}).With(more));
}

const Bytes& GostKeyValue() {
  static const Bytes value = HexField(KnownAgreement(), "result");
  return value;
}

Mechanism Derivation(CK_MECHANISM_TYPE type, const Bytes& peerPoint, const Bytes& ukm,
                     CK_ULONG kdf) {
  // Numbers are four bytes, lowest first: 64 becomes 40 00 00 00. With a point of 64 bytes and a
  // UKM of 8 the parameter has 4 + 4 + 64 + 4 + 8 = 84.
  const auto number = [](size_t n) { return softcard::Reversed(softcard::ToBigEndian(n, 4)); };
  return {type, Join({number(kdf), number(peerPoint.size()), peerPoint, number(ukm.size()), ukm})};
}

Mechanism KnownDerivation(CK_ULONG kdf) {
  return Derivation(CKM_GOSTR3410_DERIVE, HexField(KnownAgreement(), "peer_public"),
                    HexField(KnownAgreement(), "ukm"), kdf);
}

ObjectHandle MakeKnownBaseKey(sim::Host& host) {
  return *host.CreateObject(
      GostHalf(CKO_PRIVATE_KEY, kCurveA, HexField(KnownAgreement(), "private"))
          .With({{CKA_DERIVE, true}}));
}

// The fixture calls this while it initializes key, so route, host and base must be declared before
// key.
ObjectHandle OnEveryRoute::MakeKey(const Template& more) {
  const Template attributes = kSecretKeyClass.With({{CKA_TOKEN, route.token}}).With(more);
  return route.derived ? *host.DeriveKey(KnownDerivation(), base, attributes)
                       : MakeSecretKey(host, CKK_GOST28147, GostKeyValue(), attributes);
}

INSTANTIATE_TEST_SUITE_P(Gost28147, OnEveryRoute, testing::ValuesIn(kRoutes),
                         [](const auto& row) { return row.param.name; });

// The value is the point for a public key and the secret number for a private one.
Template GostHalf(CK_OBJECT_CLASS objectClass, const std::string& curve, const Bytes& value) {
  return {{CKA_CLASS, objectClass},
          {CKA_KEY_TYPE, CKK_GOSTR3410},
          {CKA_TOKEN, true},
          {CKA_ID, curve},
          {CKA_GOSTR3410_PARAMS, peer::Oid(curve)},
          {CKA_GOSTR3411_PARAMS, kGost94Oid},
          {CKA_VALUE, value}};
}

KeyPair GenerateGostPair(sim::Host& host, const std::string& curve,
                         const Template& privateAttributes) {
  // The same CKA_ID goes to both halves and is added after the caller's private attributes.
  const Template id = {{CKA_ID, "generated " + curve}};
  return *host.GenerateKeyPair(CKM_GOSTR3410_KEY_PAIR_GEN,
                               kOnToken.With(id).With({{CKA_GOSTR3410_PARAMS, peer::Oid(curve)}}),
                               privateAttributes.With(id));
}

KeyPair ImportRsaPair(sim::Host& host, const peer::Key& key, size_t modulusSize) {
  const Template shared = kOnToken.With({{CKA_KEY_TYPE, CKK_RSA},
                                         {CKA_ID, std::to_string(modulusSize)},
                                         {CKA_MODULUS, key.Number("n", modulusSize)},
                                         {CKA_PUBLIC_EXPONENT, key.Number("e", 3)}});
  // The primes and the CRT values are half as long as the modulus, 64 bytes for 128.
  const size_t half = modulusSize / 2;
  return {
      *host.CreateObject(shared.With({{CKA_CLASS, CKO_PUBLIC_KEY}})),
      *host.CreateObject(shared.With({{CKA_CLASS, CKO_PRIVATE_KEY},
                                      {CKA_PRIVATE_EXPONENT, key.Number("d", modulusSize)},
                                      {CKA_PRIME_1, key.Number("rsa-factor1", half)},
                                      {CKA_PRIME_2, key.Number("rsa-factor2", half)},
                                      {CKA_EXPONENT_1, key.Number("rsa-exponent1", half)},
                                      {CKA_EXPONENT_2, key.Number("rsa-exponent2", half)},
                                      {CKA_COEFFICIENT, key.Number("rsa-coefficient1", half)}}))};
}

peer::Key PublicGostKey(sim::Host& host, const ObjectHandle& handle, int algorithm) {
  const Bytes oid = *host.GetAttribute(handle, CKA_GOSTR3410_PARAMS);
  // In 06 07 2A 85 03 02 02 23 01 bytes 7 and 8 are 0x23 = 35 and 1, which gives kCurveA. This
  // works for OIDs under this prefix whose last two numbers are below 128.
  const std::string curve =
      "1.2.643.2.2." + std::to_string(oid.at(7)) + "." + std::to_string(oid.at(8));
  return peer::Key::Gost(algorithm, curve).WithPoint(*host.GetAttribute(handle, CKA_VALUE));
}

}  // namespace tolven::test
