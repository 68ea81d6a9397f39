/*
 * Builds the list of named scenarios that Scenarios hands out, each pairing a play with the
 * conditions and the result it is meant for. A play takes a Stage, drives the entry points of its
 * host and returns an Output of result code and bytes. No stage exists while the tables are built,
 * so helpers such as Create and Read return closures that hold their arguments by value and pick
 * their objects from the stage only when played. Seven functions make one table each, and
 * Scenarios joins them in a fixed order.
 */
#include "scenarios/scenarios.h"

#include "support/known_answers.h"

namespace tolven::test {
namespace {

using enum Setting;
using sim::Mechanism;
using sim::TwoCalls;
using Table = std::vector<Scenario>;
// One of the objects on the stage.
using Pick = std::function<const ObjectHandle&(const Stage&)>;

// The argument is pasted as text after s.the, so a path such as gost.publicKey works as well as a
// single name. The lambda spells out its reference return type because it would otherwise return a
// copy, and the reference that Pick passes on would dangle.
#define THE(object) [](const Stage& s) -> const ObjectHandle& { return s.the.object; }

// The session key is a member of the stage itself and not of s.the, so THE cannot name it.
const Pick kSessionKey = [](const Stage& s) -> const ObjectHandle& { return s.sessionKey; };
// This handle does not depend on the stage, but it is wrapped as a Pick so that it fits the same
// helpers.
const Pick kForeignKey = [](const Stage&) -> const ObjectHandle& { return kContainerKey.object; };

constexpr uint8_t kOfficer = kUserTypeSecurityOfficer;
const Bytes kDigest(32, 0x5A);
const Bytes kLongText(464, 0x74);  // three pieces
// Eight bytes are one block of GOST 28147.
const Bytes kIv(8, 0x49);

// ---- Outputs ----

template <typename Record>
Output Of(const sim::Result<Record>& result) {
  // The value is passed on even when the call failed, so an Output can hold bytes beside an error
  // code.
  return {result.rv, BytesOfRecord(result.value)};
}

// For a slot that fills one record.
template <typename Record, typename Call>
Output Filled(Call&& call) {
  sim::Result<Record> result;
  // The slot writes straight into the result, which is why the call must accept a pointer to
  // exactly the Record named by the caller.
  result.rv = call(&result.value);
  return Of(result);
}

// The two arguments must be different objects, because appending can move the storage of bytes
// while more is still being read.
void Add(Bytes& bytes, const Bytes& more) { std::ranges::copy(more, std::back_inserter(bytes)); }

Bytes Flatten(const sim::Object& object) {
  // The handle comes first and the attribute values follow in their order, with neither types nor
  // lengths between them. Values of "ab" and "c" therefore look the same as "a" and "bc".
  Bytes bytes = BytesOfRecord(object.handle);
  for (const sim::Attribute& attribute : object.attributes) Add(bytes, attribute.value);
  return bytes;
}

// Runs the steps until one fails.
Output InTurn(std::initializer_list<std::function<Output()>> steps) {
  Output all;
  for (const auto& step : steps) {
    const Output output = step();
    // A failing step's output is returned alone, and the bytes gathered from the steps before it
    // are dropped.
    if (output.rv != CKR_OK) return output;
    Add(all.value, output.value);
  }
  return all;
}

// ---- The token ----

Output GetTokenProfileFields(Stage& s) {
  // The slot wants a separate pointer for each field, so std::apply spreads the array into 17
  // arguments. The array size has to match the number of field parameters of the slot, or the call
  // does not compile.
  return Filled<std::array<uint8_t, 17>>([&](auto* fields) {
    return std::apply(
        [&](auto&... field) {
          return s.host.slots.getTokenProfileFields(&s.host.context, &field...);
        },
        *fields);
  });
}

// The size selects the kind of change: 300 and 280 bytes are written as content, while
// DeleteDataFile passes 0 and so hands over an empty value.
auto WriteDataFile(uint8_t number, size_t size) {
  return [=](Stage& s) -> Output {
    const Bytes data(size, 'w');
    return {s.host.slots.writeDataFile(&s.host.context, &s.host.session, number, data.data(),
                                       Length(data))};
  };
}

// The closure keeps only a view of the PIN, so the text has to outlive the table, as the literal
// "wrong" does. The same holds for SetPin.
auto Login(uint8_t userType, std::string_view pin) {
  return [=](Stage& s) -> Output { return {s.host.Login(userType, pin)}; };
}

// The PIN given here is the old one; the new one is kOtherPin in each case.
auto SetPin(uint8_t userType, std::string_view pin) {
  return [=](Stage& s) -> Output { return {s.host.SetPin(userType, pin, kOtherPin)}; };
}

// Entries without field names give name, play, setting, user type, expected result and touches in
// that order. One that needs a late field must therefore spell out those before it, as LoginUser
// does to reach its 2, or name its fields, as InitNewCard does.
Table TokenScenarios() {
  return {
      {"GetTokenProfile",
       [](Stage& s) {
         return Output{s.host.LoadProfile(), s.host.profileBytes};
       }},
      {"GetTokenProfileFields", GetTokenProfileFields},
      {"GetTokenInfo", [](Stage& s) { return Of(s.host.GetTokenInfo()); }},
      {"GetTokenInfoOfNewCard", [](Stage& s) { return Of(s.host.GetTokenInfo()); }, kFactoryNew,
       kUserTypeNone},
      {.name = "InitNewCard",
       .play = [](Stage& s) { return Output{s.host.InitToken(kSoPin, "New")}; },
       .setting = kFactoryNew,
       .userType = kUserTypeNone,
       .erasesToken = true},
      {.name = "InitTokenWithRetryCounts",
       .play =
           [](Stage& s) {
             // The temporary Bytes lives until the end of the whole call expression, so its data
             // pointer stays valid while the slot runs.
             return Output{s.host.slots.initTokenWithRetryCounts(
                 &s.host.context, Text(kSoPin).data(), Length(kSoPin), Bytes(32, 'R').data(), 4,
                 6)};
           },
       .erasesToken = true},
      {.name = "InitTokenWithPolicy",
       .play = [](Stage& s) { return Output{InitTokenWithSmallFiles(s.host)}; },
       .erasesToken = true},
      {"GetChangeCounter",
       [](Stage& s) {
         return Filled<uint32_t>([&](auto* counter) {
           return s.host.slots.getChangeCounter(&s.host.context, nullptr, nullptr, counter);
         });
       }},
      {"ReadJournal",
       [](Stage& s) {
         // The parameter pack stands for the output arguments that TwoCalls supplies, so the
         // lambda only fixes the inputs in front of them.
         return TwoCalls([&](auto... output) {
           return s.host.slots.readJournal(&s.host.context, &s.host.session, 1, output...);
         });
       }},
      {"CreateDataFile", WriteDataFile(kDataFile + 1, 300)},
      {"WriteDataFile", WriteDataFile(kDataFile, 280), kFull, kOfficer},
      {"DeleteDataFile", WriteDataFile(kDataFile, 0), kFull, kOfficer},
      {"ReadDataFile",
       [](Stage& s) {
         return TwoCalls([&](auto... output) {
           return s.host.slots.readDataFile(&s.host.context, kDataFile, output...);
         });
       }},
      {"LoginUser", Login(kUserTypeUser, kUserPin), kFull, kUserTypeNone, CKR_OK, 2},
      {"LoginOfficer", Login(kOfficer, kSoPin), kFull, kUserTypeNone},
      {"LoginWithWrongPin", Login(kUserTypeUser, "wrong"), kFull, kUserTypeNone, CKR_PIN_INCORRECT},
      {"Logout", [](Stage& s) { return Output{s.host.Logout()}; }},
      {"LogoutOfSession",
       [](Stage& s) {
         // The flag has to be set before the call, because the slot is given the session and can
         // only see what is in it by then.
         s.host.session.alwaysVerify = 1;
         return Output{s.host.slots.logout(&s.host.context, &s.host.session)};
       }},
      {"InitPin", [](Stage& s) { return Output{s.host.InitPin(kOtherPin)}; }, kFull, kOfficer},
      {"SetUserPin", SetPin(kUserTypeUser, kUserPin)},
      {"SetOfficerPin", SetPin(kOfficer, kSoPin), kFull, kOfficer},
      {"GetPinTriesLeft",
       [](Stage& s) {
         return Filled<uint8_t>([&](auto* tries) {
           return s.host.slots.getPinTriesLeft(&s.host.context, nullptr, nullptr, kUserTypeUser,
                                               tries);
         });
       }},
      {"SetFirstPinPolicy", [](Stage& s) { return Output{SetPinPolicy(s.host, 6)}; }, kEmpty},
      {"ReplacePinPolicy", [](Stage& s) { return Output{SetPinPolicy(s.host, 6)}; }},
      {"GetPinPolicy",
       [](Stage& s) {
         return Filled<std::array<uint8_t, 17>>([&](auto* policy) {
           // Unlike GetTokenProfileFields, this slot takes the 17 bytes as one buffer with its
           // length.
           return s.host.slots.getPinPolicy(&s.host.context, policy->data(), Length(*policy));
         });
       }},
  };
}

// ---- Objects ----

auto Create(Template attributes) {
  // The template is copied into the closure, so one play can stand in several scenarios.
  // CreationScenarios uses this to run the same creation under kEmpty, kHoles and other settings.
  return [=](Stage& s) { return Of(s.host.CreateObject(attributes)); };
}

auto CreateCertificate(Template changes) {
  // The certificate's bytes are known only once there is a stage, so the template is put together
  // during the play. Create then returns a play of its own, which is called at once with the same
  // stage.
  return [=](Stage& s) { return Create(Certificate(s.the.certificate).With(changes))(s); };
}

auto Import(std::string file) {
  // The fixture is loaded during the play, so building the table touches no PKCS#12 file.
  return [=](Stage& s) { return Of(ImportPkcs12(s.host, Fixture(file))); };
}

// Both halves start from the templates labelled "new", and the changes are laid over them. Empty
// changes, as for the GOST pair, leave these templates as they are.
auto GeneratePair(CK_MECHANISM_TYPE mechanism, Template publicChanges, Template privateChanges) {
  return [=](Stage& s) {
    return Of(s.host.GenerateKeyPair(mechanism, PublicHalf("new").With(publicChanges),
                                     PrivateHalf("new").With(privateChanges)));
  };
}

// The key is a parameter because the same derivation runs with a key of the token and with the
// container's key.
Output Derive(Stage& s, const ObjectHandle& key) {
  return Of(s.host.DeriveKey(AgreementWith(s.the.point), key, NewSecretKey()));
}

Output ImportAgreeingPrivateKey(Stage& s) {
  // The private key's template grows out of a public one to take over its remaining attributes.
  // CKA_VERIFY has to go first, since it belongs to public keys and has no place in a private key.
  const Template key = GostPublicKey(Bytes(32, 0x21)).Without(CKA_VERIFY);
  return Create(key.With(PrivateHalf("new")).With({{CKA_DERIVE, true}}))(s);
}

Output ImportCertificate(Stage& s) {
  // This slot takes label, identifier and certificate as plain arguments rather than as a
  // template, so the lengths of the last two must be passed along.
  return {s.host.Call(&EntryTable::importCertificate, "label", Text(kAgreeingId).data(),
                      Length(kAgreeingId), s.the.certificate.data(), Length(s.the.certificate))};
}

// Plays that occur more than once get a name first, so that the entries differ only in setting,
// user and expected result. For example, data succeeds under kEmpty and kHoles but must end in
// CKR_DEVICE_MEMORY under kCrowded.
Table CreationScenarios() {
  const auto data = Create(DataObject(Bytes(300, 'n')));
  const auto secretKey = Create(SecretKey(CKK_DES2, 16));
  const auto linked = CreateCertificate({{CKA_ID, kAgreeingId}});
  const auto trusted = CreateCertificate({{CKA_TRUSTED, true}});
  const auto gostPair = GeneratePair(CKM_GOSTR3410_KEY_PAIR_GEN, {}, {});
  const auto agreeingPair = [](Stage& s) { return Of(GenerateAgreeingPair(s.host, "new")); };
  const auto derive = [](Stage& s) { return Derive(s, s.the.agreeing.privateKey); };
  const Bytes setZ = Hex("06 09 2A 85 03 07 01 02 05 01 01");
  const Bytes p256 = Hex("06 08 2A 86 48 CE 3D 03 01 07");
  return {
      {"CreateFirstData", data, kEmpty},
      {"CreateData", data},
      {"CreateDataInHole", data, kHoles},
      {"CreateDataWithoutRoom", data, kCrowded, kUserTypeUser, CKR_DEVICE_MEMORY},
      {"CreateSecretKey", secretKey},
      {"CreateSecretKeyInHole", secretKey, kHoles},
      {"CreateKeyOfSetZ",
       Create(SecretKey(CKK_GOST28147, 32).With({{CKA_GOST28147_PARAMS, setZ}}))},
      {"CreateSessionKey", Create(SecretKey(CKK_DES3, 24).With({{CKA_TOKEN, false}}))},
      {"CreateCertificate", linked},
      {"CreateCertificateFlat", linked, kFlat},
      {"CreateCertificateInHole", linked, kHoles},
      {"CreateFirstTrusted", trusted, kEmpty, kOfficer},
      {"CreateTrustedInHole", trusted, kHoles, kOfficer},
      {"CreatePublicKey", [](Stage& s) { return Create(GostPublicKey(s.the.point))(s); }},
      {"CreateAgreeingPrivateKey", ImportAgreeingPrivateKey, kHoles},
      {"ImportCertificate", ImportCertificate},
      {"ImportFirstPkcs12", Import("gost2012.p12"), kEmpty},
      {"ImportPkcs12", Import("p256.p12"), kFlat},
      {"ImportPkcs12InHoles", Import("rsa2048.p12"), kHoles},
      {"GenerateKey",
       [](Stage& s) { return Of(s.host.GenerateKey(CKM_GOST28147_KEY_GEN, NewSecretKey())); }},
      {"GenerateDesKeyInHole",
       [](Stage& s) { return Of(s.host.GenerateKey(CKM_DES2_KEY_GEN, NewSecretKey())); }, kHoles},
      {"GenerateGostPair", gostPair},
      {"GenerateGostPairWithoutRoom", gostPair, kCrowded, kUserTypeUser, CKR_DEVICE_MEMORY},
      {"GenerateRsaPair",
       GeneratePair(CKM_RSA_PKCS_KEY_PAIR_GEN, {{CKA_MODULUS_BITS, CK_ULONG{1024}}}, {}), kEmpty},
      {"GenerateEcPairInHole", GeneratePair(CKM_EC_KEY_PAIR_GEN, {{CKA_EC_PARAMS, p256}}, {}),
       kHoles},
      {"GenerateAgreeingPairInHole", agreeingPair, kHoles},
      {"DeriveKey", derive},
      {"DeriveKeyOnOldApplet", derive, kOldApplet},
      {"DeriveKeyFromContainer", [](Stage& s) { return Derive(s, kContainerKey.object); }, kHoles},
  };
}

// The name gets the prefix "Change" and touches is fixed at 1. A scenario that needs another value
// takes only the play from here and states the rest itself.
Scenario Change(std::string name, Pick object, Template changes, Setting setting = kFull) {
  const auto play = [=](Stage& s) { return Output{s.host.SetAttributes(object(s), changes)}; };
  return {.name = "Change" + name, .play = play, .setting = setting, .touches = 1};
}

// Like Change, this sets touches to 1, but it also lets the caller choose the user, which the
// trusted certificate needs because it is destroyed as the officer.
Scenario Destroy(std::string name, Pick object, Setting setting = kFull,
                 uint8_t userType = kUserTypeUser) {
  const auto play = [=](Stage& s) { return Output{s.host.DestroyObject(object(s))}; };
  return {"Destroy" + name, play, setting, userType, CKR_OK, 1};
}

// Some entries call Change or Destroy with an empty name and keep only the play. That leaves the
// helper's touches of 1 behind: the session key entries stay with the default of Scenario, and the
// private halves state 2.
Table ChangeScenarios() {
  const Template longer = {{CKA_LABEL, "changed"}, {CKA_VALUE, Bytes(700, 'c')}};
  return {
      Change("DataInPlace", THE(letter), {{CKA_VALUE, Bytes(280, 'c')}}),
      Change("DataToLongerValue", THE(letter), longer),
      Change("SecretKeyValue", THE(aes), {{CKA_LABEL, "changed"}, {CKA_VALUE, Bytes(16, 'c')}}),
      Change("PublicKeyId", THE(gost.publicKey), {{CKA_ID, "changed"}}),
      Change("CertificateLabel", THE(rsa.certificate), {{CKA_LABEL, "changed"}}),
      {"ChangeSessionKey", Change("", kSessionKey, {{CKA_LABEL, "changed"}}).play},
      Destroy("Data", THE(note)),
      Destroy("SecretKey", THE(aes)),
      Destroy("AgreedKey", THE(agreed)),
      Destroy("Certificate", THE(rsa.certificate)),
      Destroy("CertificateFlat", THE(rsa.certificate), kFlat),
      Destroy("Trusted", THE(firstTrusted), kFull, kOfficer),
      Destroy("PublicHalf", THE(rsa.publicKey)),
      Destroy("AgreeingPublicHalf", THE(agreeing.publicKey)),
      // The key file goes with the private half, and the public half's value with it.
      {"DestroyPrivateHalf", Destroy("", THE(rsa.privateKey)).play, kFull, kUserTypeUser, CKR_OK,
       2},
      {"DestroyAgreeingPrivateHalf", Destroy("", THE(agreeing.privateKey)).play, kFull,
       kUserTypeUser, CKR_OK, 2},
      {"DestroySessionKey", Destroy("", kSessionKey).play},
      {.name = "PurgeSessionKeys",
       .play =
           [](Stage& s) {
             return Output{s.host.slots.purgeSessionKeys(&s.host.context, &s.host.session)};
           },
       .touches = 2},
  };
}

// The object is looked up on the stage at play time, while the attribute type is fixed when the
// table is built.
auto Read(Pick object, CK_ATTRIBUTE_TYPE type) {
  return [=](Stage& s) { return s.host.GetAttribute(object(s), type); };
}

auto Describe(Pick object) {
  return [=](Stage& s) {
    const auto result = s.host.GetObjectAttributes(object(s));
    return Output{result.rv, Flatten(result.value)};
  };
}

// The objects are joined in the order in which the host lists them, so a change of that order
// changes the output too.
Output Enumerate(Stage& s) {
  const auto objects = s.host.EnumerateObjects();
  Output output{objects.rv};
  for (const sim::Object& object : objects.value) Add(output.value, Flatten(object));
  return output;
}

Output Find(Stage& s) {
  FindState state;
  const Template wanted = {{CKA_CLASS, CKO_PRIVATE_KEY}};
  // The 1 is the number of attributes in wanted and must grow with that template.
  Output output{s.host.slots.findObjectsInit(&s.host.context, &s.host.session,
                                             wanted.Array().data(), 1, &state)};
  // The search state is carried from call to call, and the loop goes on until a call returns
  // something other than CKR_OK. If the start of the search failed, the loop is skipped and that
  // error is returned.
  while (output.rv == CKR_OK) {
    // The record and its 64-byte label buffer are made anew in each round, so nothing of the
    // object before can show up in the next one.
    sim::Object found{.handle{}, .objectClass{}, .isPrivate{}, .attributes{{CKA_LABEL, Bytes(64)}}};
    output.rv = s.host.Call(&EntryTable::findObjects, found.attributes.Array().data(), 1u, &state,
                            &found.handle.object, &found.objectClass, &found.isPrivate);
    // The record is added before the result is looked at, so the round that ends the search adds
    // one as well. Two matching keys thus give three records.
    Add(output.value, Flatten(found));
  }
  // CKR_NO_EVENT is the regular end of the search and counts as success, while other errors are
  // kept.
  if (output.rv == CKR_NO_EVENT) output.rv = CKR_OK;
  return output;
}

// The name is kept as a view, so the text has to outlive the table.
auto ReadContainer(std::string_view name) {
  return [=](Stage& s) {
    return TwoCalls([&](auto... output) {
      return s.host.slots.getKeyContainerValue(&s.host.context, nullptr, Text(name).data(),
                                               Length(name), output...);
    });
  };
}

Table ReadingScenarios() {
  return {
      {"ReadData", Read(THE(letter), CKA_VALUE)},
      {"ReadSubject", Read(THE(gost.certificate), CKA_SUBJECT)},
      {"ReadTrusted", Read(THE(root), CKA_VALUE)},
      {"ReadModulus", Read(THE(rsa.privateKey), CKA_MODULUS)},
      {"ReadExponent", Read(THE(rsa.publicKey), CKA_PUBLIC_EXPONENT)},
      {"ReadPoint", Read(THE(ec.publicKey), CKA_EC_POINT)},
      {"ReadExpiryTime", Read(THE(gost.privateKey), CKA_VENDOR_KEY_EXPIRY_TIME)},
      {"ReadAgreedKey", Read(THE(agreed), CKA_VALUE)},
      {"DescribeCertificate", Describe(THE(ec.certificate)), kFlat},
      {"DescribeAgreedKey", Describe(THE(agreed))},
      {"DescribeSessionKey", Describe(kSessionKey)},
      {"GetObjectSize",
       [](Stage& s) {
         return Filled<uint32_t>([&](auto* size) {
           return s.host.Call(&EntryTable::getObjectSize, &s.the.gost.certificate, size);
         });
       }},
      {"FindObjects", Find, kHoles},
      {"EnumerateObjects", Enumerate, kHoles},
      {"ListKeyContainers",
       [](Stage& s) {
         // The counter stands outside the inner lambda, so its address stays the same whenever
         // TwoCalls runs the slot. Its value is not part of the output.
         uint32_t count = 0;
         return TwoCalls([&](auto... output) {
           return s.host.slots.listKeyContainers(&s.host.context, nullptr, &count, output...);
         });
       }},
      {"ReadOlderContainer", ReadContainer("older")},
      {"ReadNewerContainer", ReadContainer(kContainerName)},
  };
}

// ---- Cryptography ----

// Signs, and has the token verify the signature.
auto SignAndVerify(Mechanism mechanism, Pick key, Pick verifyingKey, Bytes data = kDigest) {
  // A signature can differ from run to run, since GOST and ECDSA signing use a random number. A
  // successful run therefore puts out only the verdict of Verify, without the signature.
  return [=](Stage& s) {
    const Output signature = s.host.Sign(mechanism, key(s), data);
    if (signature.rv != CKR_OK) return signature;
    return Output{s.host.Verify(mechanism, verifyingKey(s), data, signature.value)};
  };
}

// Must never succeed.
Scenario Forgery(std::string name, Mechanism mechanism, Pick key, size_t size) {
  // The made-up signature needs the length that suits the mechanism, 64 bytes for Gost and 4 for
  // Mac. It is then meant to be turned down for its content, with CKR_SIGNATURE_INVALID, and not
  // for its size.
  const auto play = [=](Stage& s) {
    return Output{s.host.Verify(mechanism, key(s), kDigest, Bytes(size, 0x11))};
  };
  return {.name = "Forged" + name, .play = play, .result = CKR_SIGNATURE_INVALID};
}

// An Init slot and then its single-part slot.
template <typename Init, typename Operation>
Output Recoverably(Stage& s, Init init, Operation operation, const ObjectHandle& key,
                   const Bytes& data) {
  const CK_MECHANISM mechanism = {CKM_RSA_PKCS, nullptr, 0};
  // The state links the two slots: init fills it and the operation reads it, so both must get the
  // same object and the same key.
  OperationState state;
  // CKR_OK is 0, so this branch is taken on an error, and the operation does not run without a
  // successful start.
  if (const CK_RV rv = s.host.Call(init, &mechanism, &key, &state)) return {rv};
  return TwoCalls([&](auto... output) {
    return s.host.Call(operation, data.data(), Length(data), output..., &key, &state, CKM_RSA_PKCS);
  });
}

Output SignAndRecover(Stage& s) {
  const Output signature = Recoverably(s, &EntryTable::signRecoverInit, &EntryTable::signRecover,
                                       s.the.rsa.privateKey, kDigest);
  if (signature.rv != CKR_OK) return signature;
  // Verifying with recovery returns the data held in the signature, so a good run puts out kDigest
  // again.
  return Recoverably(s, &EntryTable::verifyRecoverInit, &EntryTable::verifyRecover,
                     s.the.rsa.publicKey, signature.value);
}

// Callers pass the public and the private half for RSA and the same key twice for a symmetric
// cipher. A good run puts out the decrypted text, so it can be compared with data even where the
// ciphertext varies.
auto EncryptAndDecrypt(Mechanism mechanism, Pick key, Pick decryptingKey, Bytes data = kLongText) {
  return [=](Stage& s) {
    const Output encrypted = s.host.Encrypt(mechanism, key(s), data);
    if (encrypted.rv != CKR_OK) return encrypted;
    return s.host.Decrypt(mechanism, decryptingKey(s), encrypted.value);
  };
}

template <typename Init, typename Update, typename Final>
Output InParts(Stage& s, Init init, Update update, Final final, const Bytes& data) {
  // Encryption and decryption both come through here and so share the mechanism and its 16-byte
  // vector, which is one AES block. With another vector on one side the first block would not come
  // back.
  const Mechanism mechanism(CKM_AES_CBC_PAD, Bytes(16, 0x49));
  const CK_MECHANISM record = mechanism.Record();
  OperationState state;
  // The input pack holds data and length for an update and is empty for the final slot, so one
  // lambda serves both. The outputs, key and state follow in the same order either way.
  const auto call = [&](auto slot, auto... input) {
    return TwoCalls([&](auto... output) {
      return s.host.Call(slot, input..., output..., &s.the.aes, &state, mechanism.type);
    });
  };
  // InTurn joins the bytes of the update and final steps, while init adds none. For the 250 bytes
  // encrypted here, padding brings the total to 256, however the two slots divide it.
  return InTurn({[&] { return Output{s.host.Call(init, &record, &s.the.aes, &state)}; },
                 [&] { return call(update, data.data(), Length(data)); },
                 [&] { return call(final); }});
}

Output EncryptAndDecryptInParts(Stage& s) {
  const Output encrypted = InParts(s, &EntryTable::encryptInit, &EntryTable::encryptUpdate,
                                   &EntryTable::encryptFinal, Bytes(250, 'p'));
  if (encrypted.rv != CKR_OK) return encrypted;
  // The decryption starts with a fresh state inside InParts, so only the ciphertext passes from
  // one half to the other.
  return InParts(s, &EntryTable::decryptInit, &EntryTable::decryptUpdate, &EntryTable::decryptFinal,
                 encrypted.value);
}

auto WrapAndUnwrap(Pick wrappingKey, Pick key) {
  return [=](Stage& s) {
    // Wrapping and unwrapping must use the same vector and the same wrapping key, so both are
    // taken from one place. The output describes the newly created key, not the wrapped bytes.
    const Mechanism mechanism(CKM_GOST28147_KEY_WRAP, kIv);
    const Output wrapped = s.host.WrapKey(mechanism, wrappingKey(s), key(s));
    if (wrapped.rv != CKR_OK) return wrapped;
    return Of(s.host.UnwrapKey(mechanism, wrappingKey(s), wrapped.value, NewSecretKey()));
  };
}

Output UnwrapPrivateKey(Stage& s) {
  // The wrapped form of the private key is made by plain encryption of its PKCS#8 encoding instead
  // of by WrapKey. Key and vector must match those of the unwrapping below, or the token would not
  // find that encoding again.
  const Output wrapped = s.host.Encrypt({CKM_GOST28147, kIv}, s.the.gost28147, GostPkcs8());
  if (wrapped.rv != CKR_OK) return wrapped;
  return Of(s.host.UnwrapKey({CKM_GOST28147_KEY_WRAP, kIv}, s.the.gost28147, wrapped.value,
                             PrivateHalf("new")));
}

// The play with a secure reader whose user does as told.
auto Shown(sim::Display display, std::function<Output(Stage&)> play) {
  // The reader is switched before the play starts, and the closure owns its copy of the play.
  // Nothing switches the reader back afterwards, so the change lasts as long as the stage.
  return [=](Stage& s) {
    s.reader.MakeSecure(display);
    return play(s);
  };
}

// The play after a power cycle, when the card has forgotten the login.
auto AfterReset(std::function<Output(Stage&)> play) {
  // The reset comes after the stage was set up and right before the play, so the play itself has
  // to cope with the lost login.
  return [=](Stage& s) {
    s.reader.card.Reset();
    return play(s);
  };
}

// The second applet is reached through the agreed key and the first through gost28147, so several
// operations appear once for each. SignWithContainer keeps only the result code, because a
// signature's bytes can vary.
Table CryptographyScenarios() {
  const Mechanism feedback(CKM_GOST28147, kIv);
  const auto signText = SignAndVerify(CKM_GOSTR3410_WITH_GOSTR3411_12_256, THE(gost.privateKey),
                                      THE(gost.publicKey), kLongText);
  const auto digest = [](Stage& s) { return s.host.Digest(CKM_GOSTR3411, kLongText); };
  // Without the reference return type the lambda would return a copy, and the Pick's reference to
  // it would dangle.
  const Pick sessionPublicKey = [](const Stage& s) -> auto& { return s.sessionPublicKey; };
  return {
      {"GenerateRandom",
       [](Stage& s) {
         return Filled<std::array<uint8_t, 70>>([&](auto* random) {
           return s.host.Call(&EntryTable::generateRandom, random->data(), Length(*random));
         });
       }},
      {"DigestOnSecureReader", Shown(sim::Display::kConfirms, digest)},
      {"SignOnSecureReader", Shown(sim::Display::kConfirms, signText)},
      {.name = "SignRefusedOnSecureReader",
       .play = Shown(sim::Display::kRefuses, signText),
       .result = CKR_FUNCTION_CANCELED},
      {"SignGostAfterReset",
       AfterReset(SignAndVerify(CKM_GOSTR3410, THE(agreeing.privateKey), sessionPublicKey))},
      {"SignRsa", SignAndVerify(CKM_RSA_PKCS, THE(rsa.privateKey), THE(rsa.publicKey))},
      {"SignEcdsa", SignAndVerify(CKM_ECDSA, THE(ec.privateKey), THE(ec.publicKey))},
      {"SignWithContainer",
       [](Stage& s) { return Output{s.host.Sign(CKM_GOSTR3410, kForeignKey(s), kDigest).rv}; }},
      {"SignAndRecover", SignAndRecover},
      {"Mac", SignAndVerify(CKM_GOST28147_MAC, THE(gost28147), THE(gost28147), kLongText)},
      {"MacOnSecondApplet", SignAndVerify(CKM_GOST28147_MAC, THE(agreed), THE(agreed), kLongText)},
      Forgery("Gost", CKM_GOSTR3410, THE(gost.publicKey), 64),
      Forgery("Mac", CKM_GOST28147_MAC, THE(agreed), 4),
      {"CipherRsa",
       EncryptAndDecrypt(CKM_RSA_PKCS, THE(rsa.publicKey), THE(rsa.privateKey), kDigest)},
      {"CipherGost", EncryptAndDecrypt(feedback, THE(gost28147), THE(gost28147))},
      {"CipherOnSecondApplet", EncryptAndDecrypt(feedback, THE(agreed), THE(agreed))},
      {"CipherOnHost", EncryptAndDecrypt(feedback, kSessionKey, kSessionKey)},
      {"CipherOnOldApplet", EncryptAndDecrypt(CKM_GOST28147_ECB, THE(agreed), THE(agreed)),
       kOldApplet},
      {"CipherInParts", EncryptAndDecryptInParts},
      {"WrapOnSecondApplet", WrapAndUnwrap(THE(agreed), kSessionKey), kHoles},
      {"WrapAgreedKey", WrapAndUnwrap(THE(gost28147), THE(agreed)), kHoles},
      {"UnwrapPrivateKey", UnwrapPrivateKey, kHoles},
  };
}

// ---- Certificate requests and PKCS#7 ----

// Puts out whether the request's signature is good.
auto MakeRequest(Pick publicKey, Pick privateKey) {
  return [=](Stage& s) {
    const RequestTexts texts = {.attributes = {"challengePassword", "secret"},
                                .extensions = {{"keyUsage", "digitalSignature", "1"}}};
    const Output der = Request(s.host, publicKey(s), texts, &privateKey(s));
    // The parser moves the pointer it is given past what it has read, so it gets one of its own.
    const uint8_t* start = der.value.data();
    // Bytes that are not a request give a null pointer here. The deleter still runs on it, which
    // X509_REQ_free ignores.
    const std::shared_ptr<X509_REQ> request(d2i_X509_REQ(nullptr, &start, Length(der.value)),
                                            X509_REQ_free);
    // The key is borrowed from the request, so it must not be freed and lasts only as long as the
    // request does.
    EVP_PKEY* key = request ? X509_REQ_get0_pubkey(request.get()) : nullptr;
    // X509_REQ_verify returns 1 for a good signature, 0 for a bad one and a negative number on an
    // error, so only 1 may count as good. The output is a single byte, 1 or 0.
    return Output{der.rv, {key != nullptr && X509_REQ_verify(request.get(), key) == 1}};
  };
}

// Signs, and has one of the verifying slots judge the signature.
auto SignAndCheck(Pick certificate, std::function<CK_RV(sim::Host&, const Bytes&)> check,
                  std::string timeStampUrl = "") {
  return [=](Stage& s) {
    // The signature is detached and does not contain the text, so the checks have to be given
    // kLongText again.
    const SignOptions options = {
        .flags = kPkcs7Detached, .further = {s.the.rsa.certificate}, .timeStampUrl = timeStampUrl};
    const Output signature = SignPkcs7(s.host, certificate(s), kLongText, options);
    // The check runs only after a successful signing, and its code becomes the result. A failed
    // signing keeps its own code.
    return Output{signature.rv != CKR_OK ? signature.rv : check(s.host, signature.value)};
  };
}

// Two blocks, unless the first fails. The callbacks allocate nothing, so they cannot fail too.
Output SignStream(Stage& s) {
  struct Stream {
    std::array<uint8_t, 0x1000> signatures[2];
    // This counts the signatures received, and it also tells the first callback when to stop.
    size_t count;
  } stream{};
  // The callbacks capture nothing, so that they convert to plain function pointers, and they share
  // their data through the context pointer. The source offers a block while count is 0 or 1 and
  // reports CKR_NO_EVENT at 2, which relies on each signature arriving before the next block is
  // asked for.
  StreamingRecord record = {
      [](void* context, const uint8_t** block, uint32_t* length) {
        *block = kDigest.data();
        *length = Length(kDigest);
        return static_cast<Stream*>(context)->count < 2 ? CKR_OK : CKR_NO_EVENT;
      },
      &stream,
      [](void* context, const uint8_t* signature, uint32_t length, CK_RV status) {
        Stream& self = *static_cast<Stream*>(context);
        // There are two places, and only the source's stop at a count of 2 keeps this index within
        // them.
        auto& place = self.signatures[self.count++];
        // A signature longer than 0x1000 bytes would be cut to that size, and a shorter one leaves
        // zeros behind it.
        std::copy_n(signature, std::min<size_t>(length, place.size()), place.begin());
        // Handing the status back lets a failed block end the stream with its own error.
        return status;
      },
      &stream};
  const SignOptions options = {
      .privateKey = &s.the.gost.privateKey, .further = {s.the.root}, .stream = &record};
  const CK_RV rv = SignPkcs7(s.host, s.the.gost.certificate, kDigest, options).rv;
  // The source ends the stream with CKR_NO_EVENT, so that code means success here.
  Output output{rv == CKR_NO_EVENT ? CKR_OK : rv};
  for (const auto& padded : stream.signatures) {
    // The whole place of 0x1000 bytes is verified, so the reader of the signature has to stop at
    // its encoded end and leave the padding. Once one check fails, its code stays and the next is
    // skipped.
    if (output.rv == CKR_OK) output.rv = VerifySignature(s.host, BytesOfRecord(padded));
  }
  return output;
}

// The three checks share the signature of SignAndCheck's function parameter and get the same
// kLongText that was signed. For an untrusted certificate the expected code is OpenSSL's
// verification error added to CKR_VENDOR_CHAIN_INVALID.
Table PkiScenarios() {
  const auto alone = [](sim::Host& host, const Bytes& der) {
    return VerifySignature(host, der, kLongText);
  };
  const auto withCrl = [](sim::Host& host, const Bytes& der) {
    return VerifyWithCrls(host, der, kLongText, {{Root().Crl()}});
  };
  const auto withOcsp = [](sim::Host& host, const Bytes& der) {
    return VerifyWithOcsp(host, der, kLongText);
  };
  return {
      {"RequestRsa", MakeRequest(THE(rsa.publicKey), THE(rsa.privateKey))},
      {"RequestGost", MakeRequest(THE(gost.publicKey), THE(gost.privateKey))},
      {"RequestEc", MakeRequest(THE(ec.publicKey), THE(ec.privateKey))},
      {"SignPkcs7Rsa", SignAndCheck(THE(rsa.certificate), alone), kFlat},
      // Only GOST signatures are stamped, so nobody has to listen there.
      {"SignPkcs7Ec", SignAndCheck(THE(ec.certificate), alone, "http://127.0.0.1:1/")},
      {"SignPkcs7OnSecureReader",
       Shown(sim::Display::kConfirms, SignAndCheck(THE(gost.certificate), alone))},
      {"SignPkcs7Stream", SignStream},
      {"VerifyPkcs7WithCrl", SignAndCheck(THE(issued), withCrl)},
      {"VerifyPkcs7WithOcsp", SignAndCheck(THE(issued), withOcsp), kFlat},
      {.name = "VerifyUntrustedPkcs7",
       .play = SignAndCheck(THE(ec.certificate), withOcsp),
       .result = CKR_VENDOR_CHAIN_INVALID + X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT},
      {"VerifyChain",
       [](Stage& s) {
         return Output{VerifyChain(s.host, s.the.issued, {s.the.root}, {s.the.ec.certificate},
                                   {Root().Crl()})};
       }},
  };
}

// ---- Slots that leave the card alone ----

Output AskForMechanisms(Stage& s) {
  const EntryTable& slots = s.host.slots;
  CardContext* context = &s.host.context;
  // The count is passed by address and matches the 64 places of both vectors. The second call
  // starts with whatever the first left in it, so the order of the steps matters.
  uint32_t count = 64;
  std::vector<CK_MECHANISM_TYPE> types(count);
  std::vector<MechanismEntry> entries(count);
  CK_MECHANISM_INFO info;
  return InTurn(
      {[&] { return Output{slots.getMechanismList(context, nullptr, types.data(), &count)}; },
       [&] { return Output{slots.getAllMechanismInfo(context, nullptr, entries.data(), &count)}; },
       [&] { return Output{slots.getMechanismInfo(context, nullptr, CKM_SHA256, &info)}; }});
}

Output MakeQueryTemplate(Stage& s) {
  CK_ATTRIBUTE* attributes = nullptr;
  uint32_t count = 0;
  const CK_RV rv =
      s.host.Call(&EntryTable::makeAttributeQueryTemplate, &attributes, &count, CKO_SECRET_KEY);
  // This call still needs the array and its count, so it must come before freeBuffer. Both run
  // after a failed call too, when the pointer may still be null.
  s.host.slots.freeSensitiveBuffer(attributes, count);
  s.host.slots.freeBuffer(attributes);
  // Only the count is put out, because the array has already been given up.
  return {rv, BytesOfRecord(count)};
}

Output DestroySessionObjects(Stage& s) {
  const Bytes handle = BytesOfRecord(s.sessionKey);
  const ByteVector vector = sim::VectorOf(handle);
  // The pointers have the form of a vector's begin, end and end of storage, here for one element
  // without spare room. The local variables they rest on must live until the slot returns.
  const HandleVectors handles = {&vector, &vector + 1, &vector + 1};
  return {s.host.slots.destroySessionObjects(&s.host.context, nullptr, &handles)};
}

Table CardlessScenarios() {
  return {
      {"AskForMechanisms", AskForMechanisms},
      {"MakeQueryTemplate", MakeQueryTemplate},
      {"DestroySessionObjects", DestroySessionObjects},
      {"ReportFalse",
       [](Stage& s) {
         return Filled<CK_BBOOL>([&](auto* no) { return s.host.slots.reportFalse(nullptr, no); });
       }},
  };
}

}  // namespace

// The first call must not come from the static initialization of another source file, since
// constants such as kDigest and kLongText may not have been constructed by then.
const std::vector<Scenario>& Scenarios() {
  // The table is built once, on the first call, and later calls return the same vector, so
  // references to its scenarios stay valid.
  static const Table all = [] {
    Table table;
    for (const auto part : {TokenScenarios, CreationScenarios, ChangeScenarios, ReadingScenarios,
                            CryptographyScenarios, PkiScenarios, CardlessScenarios}) {
      // Each part is a temporary that ends with this statement, so its scenarios are copied into
      // the joint table, in the order of the list above.
      std::ranges::copy(part(), std::back_inserter(table));
    }
    return table;
  }();
  return all;
}

}  // namespace tolven::test
