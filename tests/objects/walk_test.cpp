// The two walks over the objects, and another CSP's containers.
#include "object_steps.h"

namespace tolven::test {
namespace {

using testing::ElementsAre;

// In the order of a walk, with a gap in one file.
Handles OneOfEach(Store& store) {
  // The trusted certificate is made as SO and all else as user, so the order of creation is not
  // the order returned. Become logs out first, so somebody must be logged in on entry.
  store.Become(kSo);
  const ObjectHandle trusted = store.Create(Certificate().With({{CKA_TRUSTED, true}}));
  store.Become(kUser);
  const ObjectHandle gap = store.Create(Certificate());
  const Handles objects = {store.Create(GostPrivateKey("k")),
                           store.Create(GostPublicKey("k")),
                           store.Create(SecretKey()),
                           store.Create(DataObject()),
                           store.Create(Certificate()),
                           trusted,
                           store.Create(GostPublicKey("s").With(kNotToken))};
  // The gap is freed only now, after the later certificate has been stored, because that one could
  // otherwise have taken its place.
  store.host.DestroyObject(gap);
  return objects;
}

// One step of a walk with all attributes.
struct Enumeration {
  // A test may leave a walk halfway, while the cache is still held, so it is released here. After
  // a complete walk the pointer is null.
  ~Enumeration() { store.host.slots.freeBuffer(cache); }

  // State, cache and handle carry over from step to step, while the attribute array belongs to one
  // step and is released before returning. If the call sets no array, both release calls get null
  // and a count of 0.
  CK_RV Next() {
    CK_ATTRIBUTE* array = nullptr;
    uint32_t count = 0;
    CK_OBJECT_CLASS objectClass;
    CK_BBOOL isPrivate;
    const CK_RV rv = store.host.Call(&EntryTable::enumerateObjects, &state, &array, &count, &handle,
                                     &objectClass, &isPrivate, &cache);
    store.host.slots.freeSensitiveBuffer(array, count);
    store.host.slots.freeBuffer(array);
    return rv;
  }

  // The store must stay the first member, since the tests initialise the struct as an aggregate
  // with Enumeration walk{store}.
  Store& store;
  FindState state{};
  void* cache = nullptr;
  KeyNumberHandle handle{};
};

TEST(Walk, TheClassOnlySaysWhereASearchStarts) {
  Store store;
  const Handles all = OneOfEach(store);
  // Asking for secret keys yields everything from the third object on, including data,
  // certificates and even the public key of the session. Callers therefore have to check the class
  // of what they get.
  EXPECT_EQ(store.Find({{CKA_CLASS, CKO_SECRET_KEY}}), Handles(all.begin() + 2, all.end()));
  EXPECT_EQ(store.Find({{CKA_CLASS, Bytes(8)}}), all);

  const Template unknown = {{CKA_CLASS, 7u}};
  FindState state{};
  EXPECT_EQ(store.host.slots.findObjectsInit(nullptr, nullptr, unknown.Array().data(), 1, &state),
            CKR_ATTRIBUTE_VALUE_INVALID);
}

TEST(Walk, CountsThatAreTooHighDoNoHarm) {
  for (const uint8_t layout : Bytes{1, 2}) {
    Store store(layout);
    // 0xFE claims 254 objects of each kind on a card that has none, and the walk must still come
    // back empty.
    store.PlantCounts("FE FE FE FE FE FE");
    EXPECT_EQ(store.List(), Handles{});
    store.PlantCounts("80 80 80 80 80 80");
    const Handles all = OneOfEach(store);
    EXPECT_EQ(store.Find(), all);
    // Emptying the log here makes the next one hold the exchanges of List alone. The counts claim
    // at least six times 128, or 768 objects, so fewer than 100 exchanges show that the walk does
    // not try each claimed record.
    store.reader.TakeLog();
    EXPECT_EQ(store.List(), all);
    EXPECT_LT(store.reader.TakeLog().size(), 100u);
  }
}

TEST(Walk, ASearchGoesOnAfterAnObjectThatFailsItsTemplate) {
  Store store;
  store.Create(DataObject());
  const ObjectHandle second = store.Create(DataObject().With({{CKA_APPLICATION, "app"}}));
  store.Create(SecretKey(CKK_DES3, 24).With(kNotToken).With({{CKA_SENSITIVE, true}}));
  // A zeroed state works without findObjectsInit and searches from the first object.
  FindState state{};
  ObjectHandle handle{};
  const auto next = [&](CK_ATTRIBUTE_TYPE type) {
    CK_ATTRIBUTE wanted = {type, nullptr, 0};
    CK_OBJECT_CLASS objectClass;
    CK_BBOOL isPrivate;
    return store.host.Call(&EntryTable::findObjects, &wanted, 1u, &state, &handle, &objectClass,
                           &isPrivate);
  };
  // The first data object has no CKA_APPLICATION, yet the step has moved past it: one data object
  // is left, and the next call returns it. The sensitive key is passed in the same way, so its
  // refusal is followed by the regular end.
  EXPECT_EQ(next(CKA_APPLICATION), CKR_ATTRIBUTE_TYPE_INVALID);
  EXPECT_EQ(state.dataLeft, 1);
  EXPECT_EQ(next(CKA_APPLICATION), CKR_OK);
  EXPECT_EQ(handle, second);
  EXPECT_EQ(next(CKA_VALUE), CKR_ATTRIBUTE_SENSITIVE);
  EXPECT_EQ(next(CKA_VALUE), CKR_NO_EVENT);
}

TEST(Walk, StopsOnceTheSessionIsRefused) {
  Store store;
  OneOfEach(store);
  Enumeration walk{store};
  // The first step must succeed while the login is good, so that the refusal below meets a walk
  // already under way. The log is emptied just before the second step, which must then fail
  // without sending the card a single command.
  ASSERT_EQ(walk.Next(), CKR_OK);
  MakeLoginStale(store.host);
  store.host.session.alwaysVerify = 1;
  ASSERT_EQ(ProtectedCall(store.host), CKR_SESSION_HANDLE_INVALID);
  store.reader.TakeLog();

  EXPECT_EQ(walk.Next(), CKR_SESSION_HANDLE_INVALID);
  EXPECT_THAT(store.TakeCommands(), testing::IsEmpty());
}

// A walk checks the login at its start, and slot 64 not at all. A login that another program has
// made stale since must see nothing that only the PIN opens.
TEST(Walk, AStaleLoginSeesNoPrivateValue) {
  Store store;
  sim::Host& a = store.host;
  ASSERT_EQ(SetPolicy(a, kLenientPolicy), CKR_OK);
  ASSERT_EQ(a.Login(kUser, kUserPin), CKR_OK);
  // The second host shares the reader and so the card, and stands for the other program. Its
  // change of the PIN is what makes the login of the first host stale.
  sim::Host b(Slots(), store.reader);
  ASSERT_EQ(b.Login(kUser, kUserPin), CKR_OK);
  store.Create(DataObject(Text("first")).With(kPrivate));
  const ObjectHandle second = store.Create(DataObject(Text("second")).With(kPrivate));
  // One step is taken before the PIN changes, which leaves the second object unread. Its value
  // would have to come from the card under the stale login, by the walk or by either direct call.
  Enumeration walk{store};
  ASSERT_EQ(walk.Next(), CKR_OK);
  ASSERT_EQ(b.SetPin(kUser, kUserPin, "24681357"), CKR_OK);

  EXPECT_EQ(walk.Next(), CKR_SESSION_HANDLE_INVALID);
  EXPECT_EQ(a.GetObjectAttributes(second).rv, CKR_SESSION_HANDLE_INVALID);
  EXPECT_EQ(a.GetAttribute(second, CKA_VALUE).rv, CKR_SESSION_HANDLE_INVALID);

  // The new PIN opens it again.
  ASSERT_EQ(a.Login(kUser, "24681357"), CKR_OK);
  // Reading the value after a new login proves that the refusals came from the login and that the
  // object was intact.
  const auto object = a.GetObjectAttributes(second);
  ASSERT_EQ(object.rv, CKR_OK);
  EXPECT_THAT(object->attributes, testing::Contains(sim::Attribute{CKA_VALUE, Text("second")}));
}

// ---- Containers, written in hexadecimal ----

std::string Der(const std::string& tag, const std::string& content) {
  // Sizes below 128 take one byte, the low half of the two: 65 gives 41. Larger ones get 82 and
  // both bytes, so 300 gives 82012C. Content must stay below 65536 bytes.
  const size_t size = Hex(content).size();
  const Bytes length = {static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
  return tag + (size < 128 ? HexOf(length).substr(2) : "82" + HexOf(length)) + content;
}

const std::string kCurve = "06072A850302022301";
const std::string kOldHash = "06072A850302021E01";
const std::string kNewHash = "06082A85030701010202";
const std::string kBareKey = Der("A0", Der("03", "00" + Times(64, "77")));

// In usage the first byte counts the unused low bits and the second holds the flags: 0520 leaves
// five unused and sets bit 2, 0780 sets bit 0, and 0204 sets bit 5. An empty hash leaves the curve
// alone in the parameters, as in the container named "broken".
std::string KeyBlock(const std::string& tag, const std::string& usage, const std::string& hash,
                     const std::string& key) {
  return Der(tag, Der("30", Der("03", usage) + Der("A0", Der("30", kCurve + hash))) + key);
}

std::string WithCertificate() { return Der("A1", Der("04", HexOf(Fixture("gost2001.der")))); }

std::string Header(std::string_view name, const std::string& blocks) {
  return Der("30", Der("30", "020101" + Der("0C", HexOf(name)) + blocks));
}

void PlantContainers(Store& store) {
  const std::pair<uint16_t, std::string> files[] = {
      {0xF016, Der("30", Der("16", HexOf("both")) + "0500")},
      {0xF013, Der("30", Der("30", "020101 8502 ABCD"))},
      {0xF026, "3003 0C0178"},        // no IA5String
      {0xF036, "3082 7000 1601 78"},  // longer than its file
      {0xF106, "3003 160178"},        // no container's file
      {0xF196, Der("30", Der("16", HexOf("last")))},
      {0xE013, Header("both", KeyBlock("A2", "0520", kOldHash, WithCertificate()) +
                                  KeyBlock("A3", "0780", kNewHash, kBareKey))},
      {0xE023, "0403 010203"},
      {0xE033, Header("second", KeyBlock("A3", "0204", kNewHash, kBareKey))},
      {0xE043, Header("broken", KeyBlock("A2", "0520", "", kBareKey))},
      {0xE093, Header("ninth", KeyBlock("A2", "0520", kOldHash, WithCertificate()))},
  };
  for (const auto& [id, content] : files) {
    // The two extra bytes lie behind the structure, so a reader must go by the encoded length and
    // not by the size of the file.
    store.card.PlantFile(InApplicationDf({id}), Hex(content + "FFFF"));
  }
}

TEST(Containers, OfBothLayoutsAreListedAndGiveTheirValues) {
  Store store;
  const EntryTable& slots = store.host.slots;
  CardContext* context = &store.host.context;
  uint32_t count = 9;
  const auto list = [&](uint8_t* output, uint32_t* length) {
    return slots.listKeyContainers(context, nullptr, &count, output, length);
  };
  const auto value = [&](std::string_view name) {
    return *sim::TwoCalls([&](uint8_t* output, uint32_t* length) {
      return slots.getKeyContainerValue(context, nullptr, Text(name).data(), Length(name), output,
                                        length);
    });
  };
  EXPECT_EQ(*sim::TwoCalls(list), Bytes());
  EXPECT_EQ(count, 0u);

  PlantContainers(store);
  // This entry is spelled out because its trailing 0500 has to be returned as stored. The others
  // are rebuilt with tag 16, although Header stores its names under tag 0C.
  std::string names = "3008 1604" + HexOf("both") + "0500";
  for (const char* name : {"last", "both", "second", "broken", "ninth"}) {
    names += Der("30", Der("16", HexOf(name)));
  }
  EXPECT_EQ(*sim::TwoCalls(list), Hex(names));
  EXPECT_EQ(count, 6u);
  Bytes tooShort(Hex(names).size() - 1);
  uint32_t length = Length(tooShort);
  EXPECT_EQ(list(tooShort.data(), &length), CKR_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, tooShort.size() + 1);

  // Two containers are called "both", and the one with the bare value ABCD answers before the one
  // with a certificate. "last" and "second" exist but have no value, and they give the same empty
  // success as an unknown name.
  EXPECT_EQ(value("both"), Hex("ABCD"));
  EXPECT_EQ(value("ninth"), Fixture("gost2001.der"));
  for (const char* name : {"last", "second", "unknown"}) EXPECT_EQ(value(name), Bytes());
}

TEST(Containers, TheirKeysFollowTheOtherObjects) {
  Store store;
  PlantContainers(store);
  store.Create(GostPublicKey("s").With(kNotToken));
  const auto objects = *store.host.EnumerateObjects();
  std::vector<std::string> handles;
  for (const sim::Object& object : objects) {
    // Reads the whole handle as raw bytes from its first member, so recordNumber has to stay at
    // the front of the struct.
    handles.push_back(HexOf({&object.handle.object.recordNumber, sizeof object.handle}));
    EXPECT_EQ(object.isPrivate, object.objectClass == CKO_PRIVATE_KEY);
  }
  // The session object comes first. In the other handles the first byte is the container, counted
  // from 0, and the fourth is 01 for a certificate, 02 for a public and 03 for a private key.
  // "broken" and "ninth" were listed by name above but contribute no object here.
  ASSERT_THAT(handles, ElementsAre("01FFFF000000", "00FFFE010000", "00FFFE02900E", "00FFFE03900E",
                                   "00FFFE029101", "00FFFE039101", "02FFFE029505", "02FFFE039505"));

  const auto head = [](CK_OBJECT_CLASS objectClass, std::string_view label) {
    return Template{{CKA_CLASS, objectClass},
                    {CKA_TOKEN, true},
                    {CKA_PRIVATE, objectClass == CKO_PRIVATE_KEY},
                    {CKA_MODIFIABLE, false},
                    {CKA_LABEL, label}};
  };
  // Subject and issuer are compared with the same bytes, a single common name: 0F is 15, the five
  // bytes of the identifier, two of header and eight of text.
  const Bytes name = Hex("3013 3111 300F 0603550403 0C08" + HexOf("gost2001"));
  EXPECT_EQ(objects[1].attributes, head(CKO_CERTIFICATE, "CPro both_E")
                                       .With({{CKA_CERTIFICATE_TYPE, 0u},
                                              {CKA_TRUSTED, false},
                                              {CKA_SUBJECT, name},
                                              {CKA_ID, "CPro both_E"},
                                              {CKA_ISSUER, name},
                                              {CKA_SERIAL_NUMBER, Hex("0203008001")},
                                              {CKA_VALUE, Fixture("gost2001.der")}}));
  // The value must start right behind the 00 of the bit string and end right before the next 30,
  // so it is taken over with its inner header. The bare key below comes out as its 64 bytes.
  EXPECT_THAT(HexOf(Fixture("gost2001.der")),
              testing::HasSubstr("034300" + HexOf(*objects[2].attributes.Find(CKA_VALUE)) + "30"));
  EXPECT_EQ(objects[6].attributes.Find(CKA_VALUE), Bytes(64, 0x77));
  EXPECT_EQ(objects[7].attributes, head(CKO_PRIVATE_KEY, "CPro second_S")
                                       .With({{CKA_KEY_TYPE, CKK_GOSTR3410},
                                              {CKA_ID, "CPro second_S"},
                                              {CKA_DERIVE, true},
                                              {CKA_LOCAL, true},
                                              {CKA_DECRYPT, false},
                                              {CKA_SIGN, true},
                                              {CKA_UNWRAP, false},
                                              {CKA_GOSTR3410_PARAMS, Hex(kCurve)},
                                              {CKA_GOSTR3411_PARAMS, Hex(kNewHash)}}));
}

TEST(Containers, ALostExchangeIsNoMissingContainer) {
  Store store;
  PlantContainers(store);
  // The file of the third container exists but its selection gets no answer. The enumeration has
  // to fail as a whole, since a shorter list would look like a complete one.
  store.Lose("00A40900 02 E033");
  EXPECT_EQ(store.host.EnumerateObjects().rv, CKR_FUNCTION_FAILED);
}

TEST(Walk, DependsNeitherOnTheCurrentDfNorOnWhatTheStateHeldBefore) {
  for (const uint8_t layout : Bytes{1, 2}) {
    Store store(layout);
    const Handles all = OneOfEach(store);
    PlantContainers(store);
    const Handles undisturbed = store.List();
    // The seven are a certificate and two key pairs from "both" and one pair from "second".
    ASSERT_EQ(undisturbed.size(), all.size() + 7);

    Enumeration walk{store};
    // These leftovers imitate a state that was used before; the walk must overwrite them at its
    // start.
    walk.state.classGiven = 2;
    walk.state.containerKey = 1;
    for (const ObjectHandle& expected : undisturbed) {
      ASSERT_EQ(walk.Next(), CKR_OK);
      EXPECT_EQ(walk.handle.object, expected);
      // Selecting another directory behind the host's back between two steps forces each step to
      // find its own way to the files.
      store.card.Exchange(Hex("00A40800 02 8F01"));
    }
    EXPECT_EQ(walk.Next(), CKR_NO_EVENT);
    // Asking again after the end must repeat the answer and not start over, and by then the cache
    // has been given back.
    EXPECT_EQ(walk.Next(), CKR_NO_EVENT);
    EXPECT_EQ(walk.cache, nullptr);
  }
}

}  // namespace
}  // namespace tolven::test
