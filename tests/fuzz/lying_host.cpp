// Calls the slots with what hosts and their peers hand in, on an honest card.
//
// The input is a run of fields between separators: the number of a call, its arguments, and so on.
#include <openssl/pkcs12.h>

#include "bio/finger_template.h"
#include "fuzz/fuzzer.h"
#include "gost/openssl.h"
#include "scenarios/scenarios.h"
#include "support/known_answers.h"

namespace tolven::test {
namespace {

using sim::TwoCalls;

// Seed::Put writes this after every field and Input::Field searches for it, so a field whose own
// bytes hold this sequence is split when it is read back.
const Bytes kSeparator = Text("<|>");
constexpr int kMostCalls = 6;
// In an attribute's type: it comes with its length but without its value.
constexpr CK_ATTRIBUTE_TYPE kWithoutValue = 0x40000000;

// Every argument lies in an allocation of exactly its size, so that a step past it is seen.
class Input {
 public:
  // The span is a view and not a copy, so the input's bytes must outlive this object.
  explicit Input(std::span<const uint8_t> bytes) : rest_(bytes) {}

  bool AtEnd() const { return rest_.empty(); }

  // Missing input is no error: without a further separator the field is all that is left, and past
  // the end it is empty. A call can therefore run on any prefix of a seed.
  Bytes Field() {
    Bytes field(rest_.begin(),
                std::search(rest_.begin(), rest_.end(), kSeparator.begin(), kSeparator.end()));
    // The minimum covers a last field without a separator. From "ab<|>c" the first call takes "ab"
    // and drops 5 bytes; the second takes "c" and drops min(1 + 3, 1) = 1.
    rest_ = rest_.subspan(std::min(field.size() + kSeparator.size(), rest_.size()));
    return field;
  }

  // Copies raw bytes over a zeroed record, so a short field leaves the tail zero and surplus bytes
  // are ignored. Record must be a plain type for which any bytes will do, and numbers are in the
  // machine's own byte order.
  template <typename Record>
  Record Take() {
    const Bytes field = Field();
    Record record{};
    std::copy_n(field.begin(), std::min(field.size(), sizeof record),
                reinterpret_cast<uint8_t*>(&record));
    return record;
  }

  uint32_t Number() { return Take<uint32_t>(); }

  // The reference points into kept_, so it stays good for later calls on the same Input, too.
  const ObjectHandle& Handle() {
    const auto handle = Take<KeyNumberHandle>();
    // Only a file ID that begins with FF FE keeps the longer record. Any other handle is cut to
    // the size of ObjectHandle, so code that wrongly takes it for the long form reads past the
    // allocation. The cast below needs object to be the first member of KeyNumberHandle.
    const bool isLong = handle.object.fileId[0] == 0xFF && handle.object.fileId[1] == 0xFE;
    const Bytes& kept =
        kept_.emplace_back(isLong ? BytesOfRecord(handle) : BytesOfRecord(handle.object));
    return *reinterpret_cast<const ObjectHandle*>(kept.data());
  }

  // A parameter with pointers in it is the host's to get right.
  sim::Mechanism Mechanism() {
    // Braces make the order of evaluation left to right, so the type is read before the parameter,
    // as Seed writes them. In a call with parentheses the order would be open.
    sim::Mechanism mechanism{Number(), Field()};
    // Goes by size alone: a parameter of this length is emptied for every mechanism, since random
    // bytes would otherwise be followed as pointers.
    if (mechanism.parameter.size() == sizeof(CK_GOSTR3410_DERIVE_PARAMS)) mechanism.parameter = {};
    return mechanism;
  }

  // The count, then type and value of each.
  std::vector<CK_ATTRIBUTE> Attributes() {
    // Between 0 and 39 attributes; a template of 40 would come back as none.
    std::vector<CK_ATTRIBUTE> attributes(Number() % 40);
    for (CK_ATTRIBUTE& attribute : attributes) {
      const CK_ATTRIBUTE_TYPE type = Number();
      Bytes& value = kept_.emplace_back(Field());
      // The flag is taken out of the type again. Type 0x40000011 with a value of 5 bytes becomes
      // type 0x11, a null pointer and length 5.
      attribute = {type & ~kWithoutValue, type & kWithoutValue ? nullptr : value.data(),
                   Length(value)};
    }
    return attributes;
  }

  // NUL-terminated strings, and how many whole entries they make.
  std::pair<const char*, uint32_t> Texts(int perEntry) {
    Bytes field = Field();
    // An empty field stands for an argument left out, null with a count of zero, and not for one
    // empty string.
    if (field.empty()) return {nullptr, 0};
    field.push_back(0);
    // Copied because push_back may leave spare capacity, which would hide a read past the last
    // NUL.
    const Bytes& kept = kept_.emplace_back(field.begin(), field.end());
    // Rounds down. Two strings make one entry of two, and a third one is present in memory but not
    // counted.
    return {reinterpret_cast<const char*>(kept.data()), std::ranges::count(kept, 0) / perEntry};
  }

 private:
  std::span<const uint8_t> rest_;
  // Owns what the returned handles, attributes and texts point to. Entries are added and not
  // removed, and when the vector grows they are moved, which leaves their heap buffers, and so the
  // pointers, in place.
  std::vector<Bytes> kept_;
};

// The other direction.
class Seed {
 public:
  // The fold runs from left to right, so the arguments must come in the order in which the call
  // reads them from Input.
  template <typename... Arguments>
  explicit Seed(const Arguments&... arguments) {
    (Put(arguments), ...);
  }

  Bytes bytes;

 private:
  // The last field gets its separator as well, which is what lets Seeds::Then append another call
  // without further ado.
  void Put(const Bytes& field) {
    for (const Bytes* part : {&field, &kSeparator}) {
      bytes.insert(bytes.end(), part->begin(), part->end());
    }
  }
  void Put(const sim::Mechanism& mechanism) {
    Put(mechanism.type);
    Put(mechanism.parameter);
  }
  // Mirrors Input::Attributes. Where a type is wider than the four bytes that Number reads, the
  // rest is ignored, which on a little-endian machine is the upper half.
  void Put(const Template& attributes) {
    Put(Length(attributes));
    for (const auto& [type, value] : attributes) {
      Put(type);
      Put(value);
    }
  }
  // Takes every type without an overload of its own and writes its memory as it is, so a record
  // with pointers must not end up here.
  void Put(const auto& record) { Put(BytesOfRecord(record)); }
};

// ---- The calls ----

void Create(sim::Host& host, Input& in) {
  const auto attributes = in.Attributes();
  ObjectHandle handle;
  CreatedObjectInfo info;
  if (host.Call(&EntryTable::createObject, attributes.data(), Length(attributes), &handle, &info) ==
      CKR_OK) {
    // The handle is set only on success. Reading the new object back sends the attributes just
    // stored through the module's reading code.
    host.GetObjectAttributes(handle);
  }
}

void ReadAndChange(sim::Host& host, Input& in) {
  const ObjectHandle& handle = in.Handle();
  auto attributes = in.Attributes();
  uint32_t size = 0;
  // Comes before getAttributeValue, which gets the same array to write into and may replace the
  // input's values.
  host.Call(&EntryTable::setAttributeValue, &handle, attributes.data(), Length(attributes));
  host.Call(&EntryTable::getAttributeValue, &handle, attributes.data(), Length(attributes));
  host.Call(&EntryTable::getObjectSize, &handle, &size);
  host.GetObjectAttributes(handle);
}

void Destroy(sim::Host& host, Input& in) { host.DestroyObject(in.Handle()); }

void Find(sim::Host& host, Input& in) {
  auto state = in.Take<FindState>();
  auto attributes = in.Attributes();
  // Only a single attribute starts a proper search. With none or several, the state goes to
  // findObjects exactly as the input gave it.
  if (attributes.size() == 1) {
    host.slots.findObjectsInit(&host.context, &host.session, attributes.data(), 1, &state);
  }
  sim::Object found;
  host.Call(&EntryTable::findObjects, attributes.data(), Length(attributes), &state,
            &found.handle.object, &found.objectClass, &found.isPrivate);

  CK_ATTRIBUTE* listed = nullptr;
  uint32_t count = 0;
  void* cache = nullptr;
  host.Call(&EntryTable::enumerateObjects, &state, &listed, &count, &found.handle,
            &found.objectClass, &found.isPrivate, &cache);
  // Runs whatever the result was; if the call left its outputs alone, these get null and a count
  // of zero. The array is passed twice, so freeBuffer, which gives it up, has to be second.
  host.slots.freeSensitiveBuffer(listed, count);
  host.slots.freeBuffer(listed);
  host.slots.freeBuffer(cache);
}

// Through whichever of the four slots knows the mechanism.
void MakeKey(sim::Host& host, Input& in) {
  const sim::Mechanism mechanism = in.Mechanism();
  // A CK_MECHANISM refers to its parameter by pointer, so the mechanism has a name and lives as
  // long as this record.
  const CK_MECHANISM record = mechanism.Record();
  const ObjectHandle& base = in.Handle();
  const Bytes wrapped = in.Field();
  const auto first = in.Attributes();
  const auto second = in.Attributes();
  ObjectHandle keys[2];
  CreatedObjectInfo infos[2];
  // All four run in turn and results are ignored. The calls for one key write to the first element
  // of keys and infos, the one for a pair to both; only that one uses the second template.
  host.Call(&EntryTable::generateKey, first.data(), Length(first), &record, keys, infos);
  host.Call(&EntryTable::generateKeyPair, first.data(), Length(first), second.data(),
            Length(second), &record, &keys[0], &keys[1], &infos[0], &infos[1]);
  host.Call(&EntryTable::deriveKey, &record, &base, first.data(), Length(first), keys, infos);
  host.Call(&EntryTable::unwrapKey, &record, &base, wrapped.data(), Length(wrapped), first.data(),
            Length(first), keys, infos);
}

void Wrap(sim::Host& host, Input& in) {
  const sim::Mechanism mechanism = in.Mechanism();
  // Read in a statement of its own, because two reads in one argument list could happen in either
  // order and swap the keys.
  const ObjectHandle& wrappingKey = in.Handle();
  host.WrapKey(mechanism, wrappingKey, in.Handle());
}

void UseKey(sim::Host& host, Input& in) {
  const sim::Mechanism mechanism = in.Mechanism();
  const ObjectHandle& key = in.Handle();
  const Bytes data = in.Field();
  host.Digest(mechanism, data);
  host.Sign(mechanism, key, data);
  host.Verify(mechanism, key, data, in.Field());
  host.Encrypt(mechanism, key, data);
  host.Decrypt(mechanism, key, data);
}

// The later calls of an operation, from any state and with any room for their output.
void Continue(sim::Host& host, Input& in) {
  const CK_MECHANISM_TYPE mechanism = in.Number();
  const ObjectHandle& key = in.Handle();
  const auto start = in.Take<OperationState>();
  const Bytes data = in.Field();
  // At most 1023 bytes, possibly none. The allocation has just this size, so output beyond the
  // stated length is noticed.
  Bytes output(in.Number() % 1024);
  const auto call = [&](auto slot, auto... input) {
    // Each call gets a fresh copy of the state and the full length; otherwise what one slot
    // changed would decide how the next one starts.
    OperationState state = start;
    uint32_t length = Length(output);
    host.Call(slot, input..., output.data(), &length, &key, &state, mechanism);
  };
  // A braced list needs elements of one type, so slots are grouped by signature. The final calls
  // take no input, which leaves the pack in the lambda empty.
  for (auto slot : {&EntryTable::encryptUpdate, &EntryTable::decryptUpdate, &EntryTable::decrypt}) {
    call(slot, data.data(), Length(data));
  }
  for (auto slot : {&EntryTable::sign, &EntryTable::verifyRecover}) {
    call(slot, data.data(), Length(data));
  }
  for (auto slot : {&EntryTable::encryptFinal, &EntryTable::decryptFinal}) call(slot);
}

// Also for the calls that follow.
void ChangeSession(sim::Host& host, Input& in) {
  host.profileBytes = in.Field();
  // Credential kind, user type, PIN length and alwaysVerify. A shorter field leaves the others
  // zero, and the PIN length need not fit the credential.
  const auto head = in.Take<std::array<uint8_t, 4>>();
  host.UseCredential(head[0], in.Field());
  // Set after UseCredential, so that the input's values stand even if that call touches the same
  // fields.
  host.session.userType = head[1];
  host.session.pinLength = head[2];
  host.session.alwaysVerify = head[3];
  host.slots.purgeSessionKeys(&host.context, &host.session);
  host.slots.logout(&host.context, &host.session);
}

void UsePins(sim::Host& host, Input& in) {
  const auto userType = in.Take<uint8_t>();
  const Bytes policy = in.Field();
  const Bytes pin = in.Field();
  const Bytes newPin = in.Field();
  // The policy goes in with kSoPin rather than a PIN from the input, so that it has a chance to be
  // accepted and to govern setPIN below. The temporary from Text lives until the call returns.
  host.slots.setPinPolicy(&host.context, nullptr, policy.data(), Length(policy),
                          Text(kSoPin).data(), Length(kSoPin));
  host.slots.login(&host.context, host.profile(), pin.data(), Length(pin), userType);
  host.slots.setPIN(&host.context, host.profile(), pin.data(), Length(pin), newPin.data(),
                    Length(newPin), userType);
  host.GetTokenInfo();
}

void TrimFinger(sim::Host&, Input& in) {
  SecureBytes record = ToSecureBytes(in.Field());
  // A record without minutiae is not handed on: TrimFingerTemplate is called only on one in which
  // CountMinutiae finds some.
  if (CountMinutiae(record) != 0) TrimFingerTemplate(record);
}

void Import(sim::Host& host, Input& in) {
  const Bytes file = in.Field();
  const Bytes password = in.Field();
  ImportPkcs12(host, file, std::string(password.begin(), password.end()));
  // The same file is also tried as a bare certificate. The second field then serves as the
  // argument after the label, which is why one seed puts kAgreeingId there.
  host.Call(&EntryTable::importCertificate, "label", password.data(), Length(password), file.data(),
            Length(file));
}

void MakeRequest(sim::Host& host, Input& in) {
  const ObjectHandle& key = in.Handle();
  const auto subject = in.Texts(2);
  const auto attributes = in.Texts(2);
  // Has to be read before the extensions, as it decides whether an entry is two strings or three.
  const auto withoutCriticality = in.Take<uint8_t>();
  const auto extensions = in.Texts(withoutCriticality != 0 ? 2 : 3);
  TwoCalls([&](auto... output) {
    return host.Call(&EntryTable::createCertificateRequest, &key, nullptr, subject.first,
                     subject.second, output..., attributes.first, attributes.second,
                     extensions.first, extensions.second, withoutCriticality);
  });
}

// The peer's next replies are the true ones with these bytes XORed in, or else just these bytes.
void Mislead(Input& in, Bytes (*trueReply)(const Bytes&)) {
  // The server is shared by all inputs of the process, so requests left over from earlier ones are
  // dropped, and the answer set here stays until another replaces it.
  const auto position = in.Take<uint16_t>();
  Peer().TakeRequests();
  // The field is read now, when the lambda is made, and not when a request arrives. The lambda
  // holds copies and does not depend on the Input.
  Peer().Answer([=, bytes = in.Field()](const Bytes& request) {
    Bytes reply = trueReply(request);
    // This also catches an empty reply, so the remainder below never divides by zero. With 300
    // bytes, position 299 and two bytes to apply, bytes 299 and 0 change.
    if (position >= reply.size()) return bytes;
    for (size_t i = 0; i < bytes.size(); ++i) reply[(position + i) % reply.size()] ^= bytes[i];
    return reply;
  });
}

Bytes TimeStampReply(const Bytes& query) {
  static const Authority clock("Clock", &Root(), kTimeStampTerms);
  return clock.TimeStampReply(query);
}

void SignData(sim::Host& host, Input& in) {
  const ObjectHandle& certificate = in.Handle();
  // The initializers run in the order written: flags, private key, further certificate. Taking the
  // address of the handle is fine because its record stays in the Input.
  const SignOptions options = {.flags = in.Number(),
                               .privateKey = &in.Handle(),
                               .further = {in.Take<ObjectHandle>()},
                               .timeStampUrl = "http://clock.test/"};
  // Must precede both the read of the data, to keep the order of fields, and the signing, which
  // may ask for a time stamp.
  Mislead(in, TimeStampReply);
  const Bytes data = in.Field();
  const Output signature = SignPkcs7(host, certificate, data, options);
  // A detached signature does not contain the data, so it is supplied again; otherwise the content
  // is left empty.
  VerifyWithCrls(host, signature.value, options.flags & kPkcs7Detached ? data : Bytes());
}

void VerifyData(sim::Host& host, Input& in) {
  const Bytes signature = in.Field();
  const Bytes content = in.Field();
  const Bytes crl = in.Field();
  Mislead(in, [](const Bytes& request) { return Root().OcspReply(request); });
  VerifySignature(host, signature, content);
  // An empty CRL field chooses the check by OCSP, with the misled reply; any other goes in as the
  // CRL.
  if (crl.empty()) {
    VerifyWithOcsp(host, signature, content);
  } else {
    VerifyWithCrls(host, signature, content, {{crl}});
  }
}

void CheckChain(sim::Host& host, Input& in) {
  // One field with three records back to back, so a seed must pass an array and not three handles.
  const auto handles = in.Take<std::array<ObjectHandle, 3>>();
  VerifyChain(host, handles[0], {handles[1]}, {handles[2]}, {in.Field()});
}

using Call = void(sim::Host&, Input&);
// The position is the call's number in stored inputs, so reordering or inserting gives existing
// ones another meaning.
constexpr Call* kCalls[] = {Create,        ReadAndChange, Destroy,    Find,
                            MakeKey,       Wrap,          UseKey,     Continue,
                            ChangeSession, UsePins,       TrimFinger, Import,
                            MakeRequest,   SignData,      VerifyData, CheckChain};

// ---- The seeds ----

class Seeds : public std::vector<Bytes> {
 public:
  void Add(Call* call, const auto&... arguments) {
    emplace_back();
    Then(call, arguments...);
  }

  // One more call in the last seed.
  void Then(Call* call, const auto&... arguments) {
    // The call must be in the table. One that is not would get 16, which TryInput reduces to 0 and
    // plays as Create.
    const auto number = static_cast<uint8_t>(std::ranges::find(kCalls, call) - kCalls);
    // Appends to the last seed, so there must have been an Add before.
    std::ranges::copy(Seed(number, arguments...).bytes, std::back_inserter(back()));
  }
};

// Without encryption and MAC, which no changed byte would get past.
Bytes Unsealed(const Bytes& file) {
  using Pkcs12Ptr = Owned<PKCS12, PKCS12_free>;
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  PKCS12_parse(DecodeDer<Pkcs12Ptr>(d2i_PKCS12, file).get(), kPkcs12Password.data(), &key,
               &certificate, nullptr);
  // For the key and certificate algorithms -1 means no encryption, and for the MAC's iterations it
  // means no MAC.
  const Pkcs12Ptr plain(PKCS12_create(nullptr, nullptr, KeyPtr(key).get(),
                                      CertificatePtr(certificate).get(), nullptr, -1, -1, 0, -1,
                                      0));
  return EncodeDer(i2d_PKCS12, plain.get());
}

// The bar stands for NUL, which would end a literal early. The text must not end in one, as
// Input::Texts adds the last NUL itself.
Bytes Texts(std::string text) {
  std::ranges::replace(text, '|', '\0');
  return Text(text);
}

void AddObjectSeeds(Seeds& seeds, Stage& stage) {
  const Furniture& the = stage.the;
  const auto listed = stage.host.EnumerateObjects();
  for (const sim::Object& object : *listed) {
    seeds.Add(ReadAndChange, object.handle, object.attributes);
    seeds.Add(ReadAndChange, object.handle, Template{{CKA_LABEL, "label"}, {CKA_ID, "id"}});
    seeds.Add(ReadAndChange, object.handle, Template{{CKA_VALUE, Bytes(32, 1)}});
    seeds.Add(Destroy, object.handle);
    seeds.Add(Find, FindState{}, Template{{CKA_CLASS, object.objectClass}});
  }
  // With no attribute findObjectsInit is skipped, so these bytes reach findObjects as the state.
  seeds.Add(Find, Hex("00 00 FF FE"), Template());

  const Template rsa = {{CKA_KEY_TYPE, CKK_RSA},
                        {CKA_MODULUS, *stage.host.GetAttribute(the.rsa.publicKey, CKA_MODULUS)},
                        {CKA_PUBLIC_EXPONENT, Bytes{1, 0, 1}}};
  // 2020 is a leap year, so the start date is valid but at the edge of what a date check accepts.
  const Template dates = {{CKA_START_DATE, "20200229"}, {CKA_END_DATE, "20991231"}};
  for (const Template& object :
       {DataObject(Text("data")), Certificate(the.certificate), SecretKey(CKK_AES, 16),
        SecretKey(CKK_GOST28147, 32), GostPublicKey(the.point), PublicHalf("rsa").With(rsa),
        PrivateHalf("rsa").With(rsa).With({{CKA_PRIVATE_EXPONENT, Bytes(128, 3)}}),
        GostPublicKey(Bytes(32, 1)).With(PrivateHalf("gost")).With(dates)}) {
    seeds.Add(Create, object);
  }
  for (const char* name : {"rsa1024", "rsa2048", "p256", "p256-explicit", "gost2001", "gost2012"}) {
    seeds.Add(Import, Unsealed(Fixture(name + std::string(".p12"))), Bytes());
  }
  seeds.Add(Import, the.certificate, Text(kAgreeingId));
}

void AddKeySeeds(Seeds& seeds, Stage& stage) {
  const Furniture& the = stage.the;
  const Bytes iv(8, 1);
  const sim::Mechanism wrap(CKM_GOST28147_KEY_WRAP, iv);
  const std::pair<sim::Mechanism, ObjectHandle> kUses[] = {
      {CKM_RSA_PKCS, the.rsa.privateKey},
      {CKM_RSA_X_509, the.rsa.publicKey},
      {CKM_ECDSA, the.ec.publicKey},
      {CKM_GOSTR3410, stage.sessionPublicKey},
      {CKM_GOSTR3410_WITH_GOSTR3411, the.gost.privateKey},
      {{CKM_AES_CBC_PAD, Bytes(16, 1)}, the.aes},
      {{CKM_GOST28147, iv}, stage.sessionKey},
      {CKM_GOST28147_ECB, the.agreed},
      {CKM_GOST28147_MAC, the.gost28147},
      {CKM_GOSTR3411_12_256, {}}};
  for (const auto& [mechanism, key] : kUses) {
    seeds.Add(UseKey, mechanism, key, Bytes(32, 2), Bytes(64, 3));
    seeds.Add(Continue, mechanism.type, key, OperationState{}, Bytes(128, 2), 256u);
  }
  seeds.Add(Create, SecretKey(CKK_DES3, 24).With({{CKA_TOKEN, false}}));
  // Goes into the same seed because a session key lasts no longer than the stage. Create runs only
  // when the input is played, so there is no handle to ask for yet and its bytes are written out.
  seeds.Then(UseKey, sim::Mechanism(CKM_DES3_CBC_PAD, iv), Hex("03 FF FF"), Bytes(32, 2), Bytes());
  seeds.Add(Wrap, wrap, the.gost28147, stage.sessionKey);

  // Writes the five fields that MakeKey reads; the private half is there every time, though only
  // the call for a pair uses it.
  const auto make = [&](const sim::Mechanism& mechanism, const ObjectHandle& base,
                        const Bytes& wrapped, const Template& first) {
    seeds.Add(MakeKey, mechanism, base, wrapped, first, PrivateHalf("new"));
  };
  make(CKM_AES_KEY_GEN, {}, {}, NewSecretKey().With({{CKA_VALUE_LEN, CK_ULONG{16}}}));
  make(CKM_GOSTR3410_KEY_PAIR_GEN, {}, {}, PublicHalf("new"));
  make(CKM_EC_KEY_PAIR_GEN, {}, {},
       PublicHalf("new").With({{CKA_EC_PARAMS, Hex("06 08 2A 86 48 CE 3D 03 01 07")}}));
  make(AgreementWith(the.point), the.agreeing.privateKey, {}, NewSecretKey());
  // Wrapped with the key that is to unwrap it, so the unchanged seed gets through to the creation
  // of the new key.
  make(wrap, the.agreed, *stage.host.WrapKey(wrap, the.agreed, stage.sessionKey), NewSecretKey());
  make(wrap, stage.sessionKey,
       *stage.host.Encrypt({CKM_GOST28147, iv}, stage.sessionKey, GostPkcs8()), PrivateHalf("new"));
}

void AddCredentialSeeds(Seeds& seeds, Stage& stage) {
  Bytes finger(28 + 90 * 6 + 2);
  // The same 90 from which the size is worked out, 28 + 90 * 6 + 2 = 570, so both must change
  // together.
  finger[27] = 90;
  seeds.Add(TrimFinger, finger);
  seeds.Add(ChangeSession, stage.host.profileBytes, Bytes{kCredentialFinger, kUserTypeUser, 0, 1},
            Bytes(300, 1));
  // Follows in the same seed, to use a key under the session just changed.
  seeds.Then(ReadAndChange, stage.the.agreed, Template());
  seeds.Add(ChangeSession, stage.host.profileBytes, Bytes{kCredentialPin}, Text(kSoPin));
  seeds.Add(UsePins, kUserTypeUser, PinPolicyRecord{}, Text(kUserPin), Text("A longer PIN, 1"));
}

void AddPkiSeeds(Seeds& seeds, Stage& stage) {
  const Furniture& the = stage.the;
  const Bytes content = Text("content");
  for (const Identity& signer : {the.rsa, the.gost, the.ec}) {
    seeds.Add(MakeRequest, signer.publicKey, Texts("CN|Иван|1.2.643.100.3|12345678901|C|RU"),
              Texts("challengePassword|secret"), uint8_t{0},
              Texts("keyUsage|digitalSignature|1|subjectAltName|DNS:a.test,IP:10.0.0.1|0|"
                    "certificatePolicies|1.2.643.100.113.1|0|1.2.3.4|ASN1:UTF8String:text|0"));
    // One zero byte for XOR at position 200 leaves a longer reply as it is, so the seed starts
    // from a true time stamp.
    seeds.Add(SignData, signer.certificate, 0u, signer.privateKey, the.root, uint16_t{200},
              Bytes(1), content);
    // Ends before the fields for Mislead. They read as position 0 and no bytes, which gives the
    // true OCSP reply.
    seeds.Add(VerifyData, *SignPkcs7(stage.host, signer.certificate, content), Bytes(), Bytes());
  }
  seeds.Add(SignData, the.issued, kPkcs7Detached, ObjectHandle{}, the.root, uint16_t{200}, Bytes(1),
            content);
  seeds.Add(CheckChain, std::array{the.issued, the.root, the.ec.certificate}, Root().Crl());

  const Signer signer = MakeSigner(stage.host, KeyType::kGost2012, Root(),
                                   {{{"authorityInfoAccess", "OCSP;URI:http://192.0.2.1/"}}});
  // Has to be set before the signing below, which fetches its time stamp from this server.
  Peer().Answer(TimeStampReply);
  const Bytes stamped = *SignPkcs7(stage.host, signer.certificate, content,
                                   {.flags = kPkcs7Detached, .timeStampUrl = "http://clock.test/"});
  // No CRL, which leads to OCSP, then one that lists nothing, then one that lists the signer.
  for (const Bytes& crl : {Bytes(), Root().Crl(), Root().Crl({signer.der})}) {
    seeds.Add(VerifyData, stamped, content, crl, uint16_t{100}, Bytes(1));
  }
}

}  // namespace

std::vector<Bytes> MakeSeeds() {
  Stage stage(Setting::kFull, kUserTypeUser);
  Seeds seeds;
  // The objects are listed first, before AddPkiSeeds makes another signer on this host that the
  // stage in TryInput would not have.
  for (auto add : {AddObjectSeeds, AddKeySeeds, AddCredentialSeeds, AddPkiSeeds}) add(seeds, stage);
  return seeds;
}

void TryInput(std::span<const uint8_t> bytes) {
  // Built like the stage in MakeSeeds, since handles and wrapped keys in the seeds are of use only
  // if both come out alike. A new one for each input keeps changes to the card from carrying over.
  Stage stage(Setting::kFull, kUserTypeUser);
  Input input(bytes);
  for (int calls = 0; calls < kMostCalls && !input.AtEnd(); ++calls) {
    // Any byte names a call: 0x25 is 37, and 37 % 16 = 5 is Wrap.
    kCalls[input.Take<uint8_t>() % std::size(kCalls)](stage.host, input);
  }
}

}  // namespace tolven::test
