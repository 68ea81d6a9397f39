#include "scenarios/stage.h"

#include <map>

#include "support/known_answers.h"

namespace tolven::test {
namespace {

// That of gost2012.p12, so that all keys that agree can do so with one peer.
const Bytes kCurveB = Hex("06 07 2A 85 03 02 02 23 02");
const Bytes kStreebog256 = Hex("06 08 2A 85 03 07 01 01 02 02");

struct PreparedCard {
  softcard::Card card;
  Furniture furniture;
};

// A set-up that has gone wrong must not pass for a scenario that fails.
void Succeed(CK_RV rv) { *sim::Result<bool>{rv}; }

// A session as a login leaves it, without the login's purge.
void Resume(sim::Host& host, uint8_t userType, std::string_view pin) {
  if (userType == kUserTypeNone) return;
  host.session.userType = userType;
  std::ranges::copy(pin, host.session.pin);
  host.session.pinLength = Length(pin);
  host.context.hostLoggedIn = 1;
}

Bytes Der(uint8_t tag, std::initializer_list<Bytes> parts) {
  Bytes value;
  for (const Bytes& part : parts) value.insert(value.end(), part.begin(), part.end());
  Bytes element = {tag, 0x82, static_cast<uint8_t>(value.size() >> 8),
                   static_cast<uint8_t>(value.size())};
  std::ranges::copy(value, std::back_inserter(element));
  return element;
}

// One container of each layout. The newer has a key with a certificate and one without.
void PlantContainers(softcard::Card& card, const Furniture& the) {
  const Bytes usage =
      Der(0x30, {Der(0x03, {{0x00, 0x24}}), Der(0xA0, {Der(0x30, {kCurveB, kStreebog256})})});
  const Bytes certified = Der(0xA2, {usage, Der(0xA1, {Der(0x04, {the.certificate})})});
  const Bytes bare = Der(0xA3, {usage, Der(0xA0, {Der(0x03, {{0x00}, the.point})})});
  card.PlantFile(InApplicationDf({0xE013}),
                 Der(0x30, {Der(0x30, {Der(0x0C, {Text(kContainerName)}), certified, bare})}));
  card.PlantFile(InApplicationDf({0xF016}), Der(0x30, {Der(0x16, {Text("older")})}));
  card.PlantFile(InApplicationDf({0xF013}), Der(0x30, {Der(0x30, {Der(0x85, {the.certificate})})}));

  const Bytes privateKey(32, 0x21);
  const uint8_t reference = kContainerKey.keyReference;
  card.PlantKeyPair(InApplicationDf({0xE011}), reference, softcard::Curve::kGostB, privateKey);
  card.PlantSecondAppletKeyPair(reference, softcard::Curve::kGostB, privateKey);
}

Furniture Furnish(sim::Host& host) {
  Furniture the;
  Resume(host, kUserTypeUser, kUserPin);
  the.rsa = *ImportPkcs12(host, Fixture("rsa1024.p12"));
  the.gost = *ImportPkcs12(host, Fixture("gost2012.p12"));
  the.ec = *ImportPkcs12(host, Fixture("p256.p12"));
  the.agreeing = *GenerateAgreeingPair(host, kAgreeingId);
  the.halfToken =
      *host.GenerateKeyPair(CKM_GOSTR3410_KEY_PAIR_GEN,
                            PublicHalf("half").With({{CKA_TOKEN, false}}), PrivateHalf("half"));
  the.issued = StoreCertificate(host, Root().Issue(*Request(host, the.halfToken.publicKey)),
                                {{CKA_ID, "half"}});
  the.certificate = *host.GetAttribute(the.gost.certificate, CKA_VALUE);
  the.point = *host.GetAttribute(the.agreeing.publicKey, CKA_VALUE);

  const auto agree = [&](bool token) {
    return *host.DeriveKey(AgreementWith(the.point), the.agreeing.privateKey,
                           NewSecretKey().With({{CKA_TOKEN, token}}));
  };
  the.aes = *host.CreateObject(SecretKey(CKK_AES, 16));
  the.gost28147 = *host.CreateObject(SecretKey(CKK_GOST28147, 32));
  the.agreed = agree(true);
  the.agreedForSession = agree(false);
  the.note = *host.CreateObject(DataObject(Text("a note")));
  the.letter = *host.CreateObject(DataObject(Bytes(300, 'l')).With({{CKA_PRIVATE, true}}));
  Succeed(host.slots.writeDataFile(&host.context, &host.session, kDataFile, Bytes(300, 'f').data(),
                                   300));

  Resume(host, kUserTypeSecurityOfficer, kSoPin);
  the.firstTrusted = StoreCertificate(host, the.certificate, {{CKA_TRUSTED, true}});
  the.root = StoreCertificate(host, Root().Certificate(), {{CKA_TRUSTED, true}});
  Succeed(SetPinPolicy(host, 4));
  return the;
}

void MakeHoles(sim::Host& host, const Furniture& the) {
  Succeed(host.DestroyObject(the.firstTrusted));
  Resume(host, kUserTypeUser, kUserPin);
  for (const ObjectHandle& object :
       {the.rsa.certificate, the.rsa.publicKey, the.rsa.privateKey, the.aes, the.note}) {
    Succeed(host.DestroyObject(object));
  }
}

void Flatten(TestToken& token) {
  const softcard::Path file = InApplicationDf({0x50E1});
  Bytes profile = token.card.Content(file);
  profile[0] = 1;
  token.card.PlantFile(file, profile);
  Succeed(token.host.LoadProfile());
}

const PreparedCard& Prepared(Setting setting);

PreparedCard Prepare(Setting setting) {
  TestToken token(FactoryCard({.capability = setting == Setting::kOldApplet ? 0 : 3}));
  if (setting != Setting::kFactoryNew) Succeed(InitTokenWithSmallFiles(token.host));
  if (setting == Setting::kFactoryNew || setting == Setting::kEmpty) {
    token.card.Reset();
    return {token.card, Prepared(Setting::kFull).furniture};
  }
  Succeed(token.host.LoadProfile());
  if (setting == Setting::kFlat) Flatten(token);
  const Furniture furniture = Furnish(token.host);
  PlantContainers(token.card, furniture);
  if (setting == Setting::kHoles) MakeHoles(token.host, furniture);
  if (setting == Setting::kCrowded) token.card.SetFreeMemory(280);
  token.card.Reset();
  return {token.card, furniture};
}

const PreparedCard& Prepared(Setting setting) {
  static std::map<Setting, PreparedCard> cards;
  if (!cards.contains(setting)) cards.emplace(setting, Prepare(setting));
  return cards.at(setting);
}

}  // namespace

Stage::Stage(Setting setting, uint8_t userType, const EntryTable& slots)
    : reader(Prepared(setting).card), host(slots, reader), the(Prepared(setting).furniture) {
  Resume(host, userType, userType == kUserTypeUser ? kUserPin : kSoPin);
  if (userType == kUserTypeUser) {
    sessionKey = *host.CreateObject(SecretKey(CKK_GOST28147, 32).With({{CKA_TOKEN, false}}));
    sessionPublicKey = *host.CreateObject(GostPublicKey(the.point).With({{CKA_TOKEN, false}}));
  }
  reader.TakeLog();
}

Stage::Stage(const Stage& model, softcard::Card inserted, uint8_t userType, std::string_view pin)
    : reader(std::move(inserted)), host(Slots(), reader), the(model.the) {
  Resume(host, userType, pin);
}

const Authority& Root() {
  static const Authority root("Root");
  return root;
}

Bytes GostPkcs8() {
  Bytes pkcs8 =
      Hex("30 46 02 01 00 30 1F 06 08 2A 85 03 07 01 01 01 01 30 13 06 07 2A 85 03 02 02 23 01"
          "06 08 2A 85 03 07 01 01 02 02 04 20");
  pkcs8.resize(pkcs8.size() + 32, 0x21);
  return pkcs8;
}

Template DataObject(Bytes value) {
  return {{CKA_CLASS, CKO_DATA}, {CKA_TOKEN, true}, {CKA_LABEL, "data"}, {CKA_VALUE, value}};
}

Template Certificate(Bytes der) {
  return {{CKA_CLASS, CKO_CERTIFICATE},
          {CKA_TOKEN, true},
          {CKA_CERTIFICATE_TYPE, CKC_X_509},
          {CKA_VALUE, der}};
}

Template NewSecretKey() {
  Template key = {{CKA_CLASS, CKO_SECRET_KEY}, {CKA_SENSITIVE, false}};
  for (CK_ATTRIBUTE_TYPE flag : {CKA_TOKEN, CKA_ENCRYPT, CKA_DECRYPT, CKA_SIGN, CKA_VERIFY,
                                 CKA_WRAP, CKA_UNWRAP, CKA_EXTRACTABLE}) {
    key.emplace_back(flag, true);
  }
  return key;
}

Template SecretKey(CK_KEY_TYPE type, size_t size) {
  return NewSecretKey().With({{CKA_KEY_TYPE, type}, {CKA_VALUE, Bytes(size, 0x37)}});
}

Template PublicHalf(std::string_view id) {
  return {{CKA_CLASS, CKO_PUBLIC_KEY}, {CKA_TOKEN, true}, {CKA_VERIFY, true}, {CKA_ID, id}};
}

Template PrivateHalf(std::string_view id) {
  return {{CKA_CLASS, CKO_PRIVATE_KEY},
          {CKA_TOKEN, true},
          {CKA_PRIVATE, true},
          {CKA_SIGN, true},
          {CKA_ID, id}};
}

Template GostPublicKey(Bytes point) {
  return PublicHalf("imported")
      .With({{CKA_KEY_TYPE, CKK_GOSTR3410},
             {CKA_GOSTR3410_PARAMS, kCurveB},
             {CKA_GOSTR3411_PARAMS, kStreebog256},
             {CKA_VALUE, point}});
}

sim::Mechanism AgreementWith(const Bytes& point) {
  InlineDeriveParams params = {
      .kdf = CKD_NULL, .publicDataLength = 64, .publicData = {}, .ukmLength = 8, .ukm = {1}};
  std::ranges::copy(point, params.publicData);
  return {CKM_GOSTR3410_12_DERIVE, BytesOfRecord(params)};
}

sim::Result<sim::KeyPair> GenerateAgreeingPair(sim::Host& host, std::string_view id) {
  return host.GenerateKeyPair(CKM_GOSTR3410_KEY_PAIR_GEN,
                              PublicHalf(id).With({{CKA_GOSTR3410_PARAMS, kCurveB}}),
                              PrivateHalf(id).With({{CKA_DERIVE, true}}));
}

sim::Result<Identity> ImportPkcs12(sim::Host& host, const Bytes& file, std::string_view password) {
  sim::Result<Identity> result;
  Identity& handles = result.value;
  result.rv =
      host.Call(&EntryTable::importPkcs12, file.data(), Length(file), password.data(),
                Length(password), &handles.certificate, &handles.publicKey, &handles.privateKey);
  return result;
}

CK_RV InitTokenWithSmallFiles(sim::Host& host) {
  return host.slots.initTokenWithPolicy(&host.context, Text(kSoPin).data(), Length(kSoPin),
                                        Bytes(32, 'L').data(), 0, 5, 10, 0, 1, 0, 1, 0, 1, 0, 1, 0,
                                        1, 0, kFeatureDefaultPinTracking | kFeatureFingerLogin);
}

CK_RV SetPinPolicy(sim::Host& host, uint8_t userMinLength) {
  PinPolicyRecord policy{};
  policy.policyVersion = 1;
  policy.userMinLength = userMinLength;
  return host.slots.setPinPolicy(&host.context, nullptr, BytesOfRecord(policy).data(),
                                 sizeof policy, Text(kSoPin).data(), Length(kSoPin));
}

}  // namespace tolven::test
