// Reading and changing attributes, on the card and in session objects.
#include <cstring>

#include "object_steps.h"

namespace tolven::test {
namespace {

using testing::ElementsAre;
using testing::IsSupersetOf;

// The length that an entry gets when no value can be given for it.
constexpr CK_ULONG kNone = CK_UNAVAILABLE_INFORMATION;

TEST(Reading, EveryEntryIsAnsweredAndTheLastFailureDecides) {
  Store store;
  const ObjectHandle key = store.Create(SecretKey().With({{CKA_ID, "four"}, {CKA_LABEL, "abc"}}));
  uint8_t room[2];
  // A null buffer asks for the length alone, so label succeeds and reports 3. The two bytes of
  // room are too few for the four of the CKA_ID.
  const CK_ATTRIBUTE label = {CKA_LABEL, nullptr, 0}, id = {CKA_ID, room, 2},
                     absent = {CKA_APPLICATION, room, 2}, value = {CKA_VALUE, room, 2},
                     byDefault = {CKA_DERIVE, room, 2};
  // Between a short buffer and an absent type the later one decides, and a success after them does
  // not clear it: id, absent, label gives CKR_ATTRIBUTE_TYPE_INVALID. A sensitive value is weaker.
  // In the third case it comes last and CKR_BUFFER_TOO_SMALL still stands; it decides only in the
  // fourth, where nothing else fails.
  const struct {
    std::vector<CK_ATTRIBUTE> wanted;
    CK_RV rv;
    std::vector<CK_ULONG> lengths;
  } cases[] = {
      {{label, byDefault}, CKR_OK, {3, 1}},
      {{id, absent, label}, CKR_ATTRIBUTE_TYPE_INVALID, {kNone, kNone, 3}},
      {{absent, id, value}, CKR_BUFFER_TOO_SMALL, {kNone, kNone, kNone}},
      {{value, label}, CKR_ATTRIBUTE_SENSITIVE, {kNone, 3}},
  };
  // Copied on purpose, not bound by reference: the call writes each length into wanted.
  for (auto [wanted, rv, lengths] : cases) {
    EXPECT_EQ(store.host.Call(&EntryTable::getAttributeValue, &key, wanted.data(), Length(wanted)),
              rv);
    for (size_t i = 0; i < wanted.size(); ++i)
      EXPECT_EQ(CK_ULONG{wanted[i].ulValueLen}, lengths[i]);
  }
}

TEST(Reading, TheWholeListHasThisOrder) {
  Store store;
  const ObjectHandle certificate = store.Create(Certificate("c").With({{CKA_SIGN, false}}));
  // A DER name with one common name, built from the inside out: the identifier takes 5 bytes and
  // the string 2 + 4, which makes 0B; two more bytes for each wrapper give 0D and 0F.
  const Bytes name = Hex("300F 310D 300B 0603550403 0C04" + HexOf("p256"));
  // The comparison depends on order. What the object was created with comes first, then defaults,
  // then the values taken from the certificate. CKA_SIGN was set on creation, so it stands third
  // and does not appear again among the defaults.
  const Template expected = {{CKA_TOKEN, true},
                             {CKA_ID, "c"},
                             {CKA_SIGN, false},
                             {CKA_CLASS, CKO_CERTIFICATE},
                             {CKA_PRIVATE, false},
                             {CKA_MODIFIABLE, true},
                             {CKA_ENCRYPT, true},
                             {CKA_DECRYPT, true},
                             {CKA_VERIFY, true},
                             {CKA_WRAP, true},
                             {CKA_EXTRACTABLE, false},
                             {CKA_UNWRAP, true},
                             {CKA_DERIVE, false},
                             {CKA_TRUSTED, false},
                             {CKA_LOCAL, true},
                             {CKA_ALWAYS_SENSITIVE, true},
                             {CKA_NEVER_EXTRACTABLE, true},
                             {CKA_SENSITIVE, true},
                             {CKA_ALWAYS_AUTHENTICATE, false},
                             {CKA_LABEL, ""},
                             {CKA_OBJECT_ID, ""},
                             {CKA_VALUE, Fixture("p256.der")},
                             {CKA_SUBJECT, name},
                             {CKA_ISSUER, name},
                             {CKA_SERIAL_NUMBER, Hex("02 03 008001")}};
  EXPECT_EQ(store.host.GetObjectAttributes(certificate)->attributes, expected);
  for (const auto& [type, value] : expected) {
    EXPECT_EQ(*store.host.GetAttribute(certificate, type), value) << type;
  }
}

TEST(Reading, AQueryTemplateEndsWithTheLabel) {
  Store store;
  // Object class and the number of entries that its query template must have.
  const std::pair<CK_OBJECT_CLASS, uint32_t> sizes[] = {{0, 4},  {1, 4},  {2, 10},
                                                        {3, 14}, {4, 16}, {7, 1}};
  for (const auto& [objectClass, size] : sizes) {
    CK_ATTRIBUTE* query = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(store.host.Call(&EntryTable::makeAttributeQueryTemplate, &query, &count, objectClass),
              CKR_OK);
    // Has to stop the test on failure, because count is used as an index next.
    ASSERT_EQ(count, size);
    EXPECT_TRUE(query[count - 1].type == CKA_LABEL && query[count - 1].pValue == nullptr);
    store.host.slots.freeSensitiveBuffer(query, count);
    store.host.slots.freeBuffer(query);
  }
}

TEST(Reading, TheExpiryTimeComesBackWithItsWeekday) {
  Store store;
  const ObjectHandle key = store.Create(GostPrivateKey("").With({{CKA_END_DATE, "20310228"}}));
  const Bytes value = *store.host.GetAttribute(key, CKA_VENDOR_KEY_EXPIRY_TIME);
  std::array<int32_t, 9> fields{};
  ASSERT_EQ(value.size(), sizeof fields);
  std::memcpy(fields.data(), value.data(), sizeof fields);
  // The nine numbers follow the C struct tm: months count from 0 and years from 1900, so 28
  // February 2031 is 28, 1, 131. It is a Friday, 5, and day 31 + 27 = 58 of the year counted from
  // 0. The hour and the daylight saving field are left open.
  EXPECT_THAT(fields, ElementsAre(0, 0, testing::_, 28, 1, 131, 5, 58, testing::_));
}

TEST(Reading, ARecordMayEndWithAnyZeroTail) {
  Store store;
  for (size_t size = 250; size <= 255; ++size) {
    // The 11 bytes are the rest of the record: 6 for the CKA_TOKEN entry and 5 for the label's
    // type and length. The entries thus fill 250 to 255 bytes, and the zeros behind them shrink by
    // one each round, down to fewer than an entry's five-byte head.
    const sim::Attribute label(CKA_LABEL, Bytes(size - 11, 'x'));
    const ObjectHandle object = store.Create(DataObject().With({label}));
    // The record has no such entry, so the search has to get past the tail before it falls back to
    // the default.
    EXPECT_EQ(*store.host.GetAttribute(object, CKA_MODIFIABLE), Bytes{1});
    EXPECT_THAT(store.host.GetObjectAttributes(object)->attributes, testing::Contains(label));
    EXPECT_EQ(store.host.SetAttributes(object, {{CKA_LABEL, "short"}}), CKR_OK);
  }
}

TEST(Reading, MalformedEntriesAndValueFilesFail) {
  Store store;
  // An entry is a four-byte type, a length byte and the value. The first five records have a wrong
  // length for their type: three bytes for a key type, seven for a date, two for the expiry time,
  // none for a flag, and 251 for a label that the record cannot hold. The sixth is well formed;
  // its fault is in the value file planted below, which announces two bytes and has one.
  store.PlantRecords(kData, {"00000100 03 000000", "00000110 07", "80000003 02", "00000170 00",
                             "00000003 FB", "00000001 01 01"});
  store.card.PlantFile(InApplicationDf({0x6706}), Hex("0002 AB"));
  size_t record = 0;
  // The types follow the order of the planted records, so each one meets its own malformed entry.
  // One such entry also makes the whole list fail.
  for (const CK_ATTRIBUTE_TYPE type : {CKA_KEY_TYPE, CKA_START_DATE, CKA_VENDOR_KEY_EXPIRY_TIME,
                                       CKA_MODIFIABLE, CKA_LABEL, CKA_VALUE}) {
    const ObjectHandle object = Handle(kData, ++record);
    EXPECT_EQ(store.host.GetAttribute(object, type).rv, CKR_FUNCTION_FAILED) << record;
    EXPECT_EQ(store.host.GetObjectAttributes(object).rv, CKR_FUNCTION_FAILED) << record;
  }
}

// The CKA_VALUE that slot 15 gives each object after the first, with the slot's result.
std::vector<std::pair<CK_RV, Bytes>> FoundValues(Store& store) {
  FindState state{};
  EXPECT_EQ(store.host.slots.findObjectsInit(nullptr, nullptr, nullptr, 0, &state), CKR_OK);
  std::vector<std::pair<CK_RV, Bytes>> found;
  // The limit of ten ends the loop even if the slot never reports the end of the search.
  for (CK_RV rv = CKR_OK; rv != CKR_NO_EVENT && found.size() < 10;) {
    Bytes value(64);
    CK_ATTRIBUTE wanted = {CKA_VALUE, value.data(), Length(value)};
    ObjectHandle handle;
    CK_OBJECT_CLASS objectClass;
    CK_BBOOL isPrivate;
    rv = store.host.Call(&EntryTable::findObjects, &wanted, 1u, &state, &handle, &objectClass,
                         &isPrivate);
    value.resize(wanted.ulValueLen == kNone ? 0 : wanted.ulValueLen);
    if (rv != CKR_NO_EVENT) found.emplace_back(rv, value);
  }
  // Needs at least one object found, as the first is skipped without a check.
  return std::vector(found.begin() + 1, found.end());
}

TEST(Reading, OnlyASecretKeyThatIsNotSensitiveShowsItsValue) {
  // Both flags must be given, CKA_SENSITIVE as false and CKA_EXTRACTABLE as true. Either one alone
  // leaves the other at a default that hides the value.
  const struct {
    const char* name;
    Template flags;
    bool shown;
  } cases[] = {
      {"neither flag", {}, false},
      {"only extractable", {{CKA_EXTRACTABLE, true}}, false},
      {"only not sensitive", {{CKA_SENSITIVE, false}}, false},
      {"sensitive and extractable", {{CKA_SENSITIVE, true}, {CKA_EXTRACTABLE, true}}, false},
      {"not sensitive but extractable", {{CKA_SENSITIVE, false}, {CKA_EXTRACTABLE, true}}, true},
  };
  for (const auto& [name, flags, shown] : cases) {
    SCOPED_TRACE(name);
    Store store;
    const Template onHost = SecretKey(CKK_GOST28147, 32).With(kNotToken).With(flags);
    // The same flags are tried on three kinds of key: one derived, one stored in a key file on the
    // card, and one that lives in the session. Their order of creation fixes the indices used
    // below, with one further object ahead of them.
    const ObjectHandle derived = store.Derive(flags);
    const ObjectHandle inKeyFile =
        store.Create(onHost.With({{CKA_VENDOR_SECOND_APPLET_KEY, false}}));
    store.Create(onHost);
    const auto objects = *store.host.EnumerateObjects();
    ASSERT_EQ(objects.size(), 4u);
    for (const sim::Object& key : std::span(objects).last(3)) {
      EXPECT_EQ(key.attributes.Find(CKA_VALUE).value_or(Bytes()).size(), shown ? 32u : 0u);
      EXPECT_EQ(store.host.GetObjectAttributes(key.handle.object)->attributes, key.attributes);
    }
    for (const ObjectHandle& key : {derived, inKeyFile}) {
      EXPECT_EQ(store.host.GetAttribute(key, CKA_VALUE).rv,
                shown ? CKR_OK : CKR_ATTRIBUTE_SENSITIVE);
    }
    // A value kept in a card key file is never read back here.
    const Bytes none;
    const auto derivedValue = objects[1].attributes.Find(CKA_VALUE).value_or(none);
    const auto sessionValue = objects[3].attributes.Find(CKA_VALUE).value_or(none);
    const CK_RV rv = shown ? CKR_OK : CKR_ATTRIBUTE_SENSITIVE;
    // For the key in the key file the search reports success with no value, although the
    // enumeration above lists 32 bytes for it.
    EXPECT_THAT(FoundValues(store), ElementsAre(std::pair(rv, derivedValue), std::pair(rv, none),
                                                std::pair(rv, sessionValue)));
    if (!shown) continue;
    EXPECT_EQ(*store.host.GetAttribute(derived, CKA_VALUE), derivedValue);
    store.Lose("8052");
    EXPECT_EQ(store.host.GetAttribute(derived, CKA_VALUE).rv, CKR_FUNCTION_FAILED);
    // The failed read must still leave the card on its main applet, where later calls expect it.
    EXPECT_TRUE(store.card.MainAppletSelected());
  }
}

TEST(Reading, APrivateSessionKeyShowsItsValueToTheUserAlone) {
  Store store;
  const ObjectHandle key =
      store.Create(SecretKey(CKK_DES3, 24)
                       .With(kNotToken)
                       .With(kPrivate)
                       .With({{CKA_SENSITIVE, false}, {CKA_EXTRACTABLE, true}}));
  // Asks both the enumeration and the single listing, which must agree. The key is the only object
  // in the store, hence index 0.
  const auto shown = [&] {
    const bool listed = store.host.EnumerateObjects()->at(0).attributes.Find(CKA_VALUE).has_value();
    EXPECT_EQ(store.host.GetObjectAttributes(key)->attributes.Find(CKA_VALUE).has_value(), listed);
    return listed;
  };
  EXPECT_TRUE(shown());
  store.Become(kUserTypeNone);
  EXPECT_FALSE(shown());
  // The program's own session objects are its to tidy up, logged in or not.
  EXPECT_EQ(store.host.SetAttributes(key, {{CKA_LABEL, "mine"}}), CKR_OK);
  EXPECT_EQ(store.host.DestroyObject(key), CKR_OK);
}

TEST(Changing, WhatTheRecordLacksIsAdded) {
  Store store;
  const ObjectHandle object = store.Create(DataObject().With({{CKA_LABEL, "abc"}}));
  EXPECT_EQ(store.host.SetAttributes(
                object, {{CKA_APPLICATION, "a"}, {CKA_LABEL, "b"}, {CKA_LABEL, "ignored"}}),
            CKR_OK);
  // The label is replaced where it stands, and the new CKA_APPLICATION goes to the end although it
  // came first in the call. Of two entries for the same type the first counts, so "ignored" leaves
  // no trace.
  EXPECT_EQ(store.Record(kData, 1), Padded("00000001 01 01  00000003 01 62  00000010 01 61"));

  const ObjectHandle certificate = store.Create(Certificate());
  EXPECT_EQ(store.host.SetAttributes(certificate, {{CKA_SERIAL_NUMBER, Hex("020107")}}), CKR_OK);
  // The serial number is accepted with CKR_OK but not stored: the record still holds just
  // CKA_TOKEN and an empty CKA_ID.
  EXPECT_EQ(store.Records({0x7001, kCertificates}).at(0), Padded("00000001 01 01  00000102 00"));
}

TEST(Changing, ADataFileIsKeptWhileItSuitsTheValue) {
  // Old length, new length and resulting file size, which includes a two-byte length prefix. 10 to
  // 20 needs a bigger file, 22. 100 to 10 keeps the 102 bytes. 1034 to 10 leaves 1036 - 12 = 1024
  // bytes unused and still keeps the file, while 2000 to 10 would leave 1990 and gets a new one of
  // 12.
  const std::array<size_t, 3> cases[] = {
      {10, 20, 22}, {2000, 10, 12}, {100, 10, 102}, {1034, 10, 1036}, {0, 1024, 1026}};
  for (const auto& [before, after, fileSize] : cases) {
    Store store;
    const ObjectHandle object = store.Create(DataObject(Bytes(before, 0xAA)).With(kPrivate));
    EXPECT_EQ(store.host.SetAttributes(object, {{CKA_VALUE, Bytes(after, 0xBB)}}), CKR_OK);
    // The length prefix has its high byte first, so 1024 is stored as 04 00. Behind the new value
    // comes padding and none of the old 0xAA bytes.
    EXPECT_EQ(
        store.File({0x6701}),
        Padded(HexOf(Bytes{uint8_t(after >> 8), uint8_t(after)}) + Times(after, "BB"), fileSize));
    // The value must stay hidden from others after the change too, whether the file was kept or
    // replaced.
    store.Become(kUserTypeNone);
    EXPECT_FALSE(store.host.GetObjectAttributes(object)->attributes.Find(CKA_VALUE));
  }
}

TEST(Changing, ASecretKeyTakesANewValue) {
  Store store;
  const ObjectHandle key = store.Create(SecretKey());
  EXPECT_EQ(store.host.SetAttributes(key, {{CKA_VALUE, Hex("000102030405060708090A0B0C0D0E0F")}}),
            CKR_OK);
  // FIPS 197, appendix C.1
  EXPECT_EQ(*store.host.Encrypt(CKM_AES_ECB, key, Hex("00112233445566778899AABBCCDDEEFF")),
            Hex("69C4E0D86A7B0430D8CDB78070B4C55A"));
}

TEST(Changing, ARefusalLeavesTheObjectAsItWas) {
  const Template fixed = {{CKA_MODIFIABLE, false}};
  const struct {
    Template object;
    sim::Attribute change;
    // The reasons differ. 240 bytes of CKA_APPLICATION make 6 + 8 + 245 = 259 bytes of entries,
    // too many for one record. 5000 bytes exceed the free memory set below, and 65536 does not fit
    // the two-byte length prefix. The AES key takes 16 bytes, not 32, and the key on the second
    // applet accepts no new value.
    CK_RV rv;
  } cases[] = {
      {DataObject(), {CKA_ID, "id"}, 0x12},
      {DataObject(), {CKA_APPLICATION, Bytes(240)}, 0x31},
      {DataObject().With(fixed), {CKA_VALUE, "new"}, 0x10},
      {DataObject(), {CKA_VALUE, Bytes(5000)}, 0x31},
      {DataObject(), {CKA_VALUE, Bytes(65536)}, 0x31},
      {SecretKey().With(fixed), {CKA_VALUE, Bytes(16)}, 0x10},
      {SecretKey(), {CKA_VALUE, Bytes(32)}, 0xD1},
      {SecretKey(CKK_GOST28147, 32).With({{CKA_VENDOR_SECOND_APPLET_KEY, true}}),
       {CKA_VALUE, Bytes(32)},
       0x12},
  };
  for (const auto& [attributes, change, rv] : cases) {
    Store store;
    const ObjectHandle object = store.Create(attributes.With({{CKA_LABEL, "old"}}));
    const Template before = store.host.GetObjectAttributes(object)->attributes;
    // Set after the object exists, so that only the change meets the shortage.
    store.card.SetFreeMemory(100);
    // The harmless label goes first. If changes were written one by one, it would already be on
    // the card when the second one is refused.
    EXPECT_EQ(store.host.SetAttributes(object, {{CKA_LABEL, "new"}, change}), rv);
    EXPECT_EQ(store.host.GetObjectAttributes(object)->attributes, before);
  }
}

TEST(Privacy, OnlyTheUserReadsChangesOrDestroysAPrivateObject) {
  // The security officer gets no further than someone who is not logged in.
  for (const uint8_t userType : {kSo, kUserTypeNone}) {
    Store store;
    const Handles objects = {store.Create(GostPrivateKey("k")),
                             store.Create(DataObject().With(kPrivate)),
                             store.Create(Certificate().With(kPrivate))};
    const ObjectHandle open = store.Create(Certificate());
    store.Become(userType);
    for (const ObjectHandle& object : objects) {
      EXPECT_EQ(store.host.GetAttribute(object, CKA_LABEL).rv, CKR_USER_NOT_LOGGED_IN);
      EXPECT_EQ(store.host.SetAttributes(object, {{CKA_LABEL, "x"}}), CKR_USER_NOT_LOGGED_IN);
      EXPECT_EQ(store.host.DestroyObject(object), CKR_USER_NOT_LOGGED_IN);
      // The listing still answers for a private object, but marks it as private and leaves out the
      // value. In the same way List names these objects below, while Find passes over them.
      const sim::Object listed = *store.host.GetObjectAttributes(object);
      EXPECT_TRUE(listed.isPrivate && !listed.attributes.Find(CKA_VALUE));
    }
    EXPECT_EQ(store.Find(), Handles{open});
    EXPECT_THAT(store.List(), IsSupersetOf(objects));
  }
}

TEST(Privacy, ADestructionThatTheCardRefusesTakesNothing) {
  Store store(1);
  const Handles objects = {store.Create(GostPublicKey("k")), store.Create(DataObject()),
                           store.Create(Certificate("k"))};
  store.Become(kUserTypeNone);
  for (const ObjectHandle& object : objects) {
    EXPECT_EQ(store.host.DestroyObject(object), CKR_USER_NOT_LOGGED_IN);
    // The value is looked for after the refusal, because a destruction that removed it before the
    // refused step would leave a damaged object. These objects are public, so it can be read
    // without a login.
    EXPECT_TRUE(store.host.GetObjectAttributes(object)->attributes.Find(CKA_VALUE));
  }
}

TEST(SessionObjects, PlacesAreUsedAgainFromTheLowest) {
  Store store;
  const Template key = GostPublicKey("s").With(kNotToken);
  for (size_t place = 1; place <= 255; ++place) {
    ASSERT_EQ(store.Create(key), Handle(kSession, place));
  }
  EXPECT_EQ(store.host.CreateObject(key).rv, CKR_DEVICE_MEMORY);

  // Two of these five name a session object in use, places 9 and 4. Place 0, the handle 015007 of
  // another file and the one-byte handle are passed over without an error, which is why 255 - 2 =
  // 253 objects remain.
  const Bytes list[] = {Hex("00FFFF"), Hex("09FFFF"), Hex("015007"), Hex("02"), Hex("04FFFF")};
  std::vector<ByteVector> vectors;
  for (const Bytes& handle : list) vectors.push_back(sim::VectorOf(handle));
  // These pointers are taken after the last push_back, since growth of the vector would make them
  // invalid.
  const HandleVectors handles = {vectors.data(), vectors.data() + vectors.size(), nullptr};
  EXPECT_EQ(store.host.slots.destroySessionObjects(&store.host.context, nullptr, &handles), CKR_OK);
  // Place 4 is already empty here. Destroying it again succeeds, while reading or changing it
  // fails, even with an empty list of changes.
  EXPECT_EQ(store.host.DestroyObject(Handle(kSession, 4)), CKR_OK);
  EXPECT_EQ(store.host.GetObjectAttributes(Handle(kSession, 4)).rv, CKR_FUNCTION_FAILED);
  EXPECT_EQ(store.host.SetAttributes(Handle(kSession, 4), {}), CKR_FUNCTION_FAILED);
  EXPECT_TRUE(Sent(store, ""));

  EXPECT_EQ(store.List().size(), 253u);
  EXPECT_EQ(store.Find(), store.List());
  // The lowest free place is taken first, 4 before 9, though 9 stood earlier in the list.
  EXPECT_EQ(store.Create(key), Handle(kSession, 4));
  EXPECT_EQ(store.Create(SecretKey(CKK_DES3, 24).With(kNotToken)), Handle(kSession, 9));
}

TEST(SessionObjects, ChangeWhollyOrNotAtAll) {
  Store store;
  Template full = SecretKey(CKK_GOST28147, 32).With(kNotToken).With({{CKA_ID, "old"}});
  // The module adds the four attributes that make it thirty.
  while (full.size() < 26) full.emplace_back(0x80001000, "filler");
  const ObjectHandle key = store.Create(full);
  const auto id = [&] { return store.host.GetObjectAttributes(key)->attributes.Find(CKA_ID); };
  // The change of CKA_ID comes first in both refused calls, so the old value below shows that
  // nothing is applied before the whole list is accepted.
  EXPECT_EQ(store.host.SetAttributes(key, {{CKA_ID, "new"}, {CKA_LABEL, "31st"}}), 6u);
  EXPECT_EQ(store.host.SetAttributes(key, {{CKA_ID, "new"}, {CKA_APPLICATION, "x"}}), 0x12u);
  EXPECT_EQ(id(), Text("old"));
  // Works in a full object, as replacing a value takes no new place.
  EXPECT_EQ(store.host.SetAttributes(key, {{CKA_ID, "new"}}), CKR_OK);
  EXPECT_EQ(id(), Text("new"));
  // Reading a single attribute fails for this session object, so the checks above go through the
  // full listing.
  EXPECT_EQ(store.host.GetAttribute(key, CKA_ID).rv, CKR_FUNCTION_FAILED);
}

}  // namespace
}  // namespace tolven::test
