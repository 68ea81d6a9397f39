// Objects from creation to destruction, in both layouts of the token profile.
#include <random>

#include "object_steps.h"

namespace tolven::test {
namespace {

using testing::IsEmpty;
using testing::IsSupersetOf;

// The parameter is the layout number that goes to the Store constructor, so each TEST_P below runs
// once on a card of layout 1 and once on one of layout 2.
class Layouts : public testing::TestWithParam<uint8_t> {};
INSTANTIATE_TEST_SUITE_P(, Layouts, testing::Values(1, 2));

TEST_P(Layouts, EveryClassIsCreatedFoundReadChangedAndDestroyed) {
  // Of the cases below, only the ordinary certificate keeps its records in a different place
  // depending on the layout.
  const softcard::Path certificates =
      GetParam() == 1 ? softcard::Path{0x5004} : softcard::Path{0x7001, 0x5004};
  const struct {
    uint16_t file;
    Template attributes;
    softcard::Path recordFile, valueFile;
    std::string counts;
    uint8_t creationShows, destructionShows;  // in the change counter
  } cases[] = {
      {kData, DataObject(), {0x5007}, {0x6701}, "010000000000", 0, 0},
      {kCertificates, Certificate("c"), certificates, {0x7001, 0x6401}, "000100000000", 1, 1},
      {kSecretKeys, SecretKey(), {0x5003}, {0x6301}, "000001000000", 0, 0},
      {kPublicKeys, GostPublicKey("k"), {0x5001}, {0x6101}, "000000010000", 1, 1},
      {kPrivateKeys, GostPrivateKey("k"), {0x5000}, {0x6101}, "000000000100", 1, 1},
      {kTrusted,
       Certificate().With({{CKA_TRUSTED, true}}),
       {0x6F01, 0x5005},
       {0x6F01, 0x6401},
       "000000000001",
       0,
       1},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.counts);
    Store store(GetParam());
    // PKCS #11 lets only the security officer set CKA_TRUSTED, so this case changes roles before
    // it creates anything.
    if (each.file == kTrusted) store.Become(kSo);
    // Bytes 2 to 7 of file 70FE are three two-byte counters, which are expected to move together.
    // raised(2), for example, gives 020002000200; it can build single digits only.
    const auto freshness = [&] { return HexOf(store.File({0x70FE})).substr(4, 12); };
    const auto raised = [](int times) { return Times(3, "0" + std::to_string(times) + "00"); };

    Template expected = each.attributes.With({{CKA_LABEL, "old"}});
    const ObjectHandle handle = store.Create(expected);
    EXPECT_EQ(handle, Handle(each.file, 1));
    EXPECT_EQ(store.Counts(), Hex(each.counts));
    EXPECT_EQ(freshness(), raised(each.creationShows));
    EXPECT_EQ(store.Find(), Handles{handle});
    EXPECT_EQ(store.List(), Handles{handle});
    uint32_t size = 0;
    EXPECT_EQ(store.host.Call(&EntryTable::getObjectSize, &handle, &size), CKR_OK);
    // The value's size is taken while the template still has CKA_VALUE, which is removed further
    // down for keys that do not reveal it.
    EXPECT_GE(size, expected.Find(CKA_VALUE)->size());

    EXPECT_EQ(store.host.SetAttributes(handle, {{CKA_LABEL, "a new label"}}), CKR_OK);
    expected = expected.With({{CKA_LABEL, "a new label"}});
    // Secret and private keys refuse to give their value when asked directly, and leave it out
    // when all attributes are read. It has to leave the expectation too, or the loop below would
    // ask for it.
    if (each.file == kSecretKeys || each.file == kPrivateKeys) {
      EXPECT_EQ(store.host.GetAttribute(handle, CKA_VALUE).rv, CKR_ATTRIBUTE_SENSITIVE);
      EXPECT_FALSE(store.host.GetObjectAttributes(handle)->attributes.Find(CKA_VALUE));
      expected = expected.Without(CKA_VALUE);
    }
    for (const auto& [type, value] : expected) {
      EXPECT_EQ(*store.host.GetAttribute(handle, type), value) << type;
    }
    EXPECT_THAT(store.host.GetObjectAttributes(handle)->attributes, IsSupersetOf(expected));
    EXPECT_TRUE(store.Has(each.valueFile));

    EXPECT_EQ(store.host.DestroyObject(handle), CKR_OK);
    // A second destruction succeeds and changes nothing: the counts stay at zero, and the counters
    // checked below allow for one destruction.
    EXPECT_EQ(store.host.DestroyObject(handle), CKR_OK);
    EXPECT_FALSE(store.Has(each.valueFile));
    EXPECT_EQ(store.Records(each.recordFile).at(0), Bytes(255));
    EXPECT_EQ(store.Counts(), Bytes(6));
    // The change of label adds one to whatever creation and destruction show. A certificate ends
    // at 1 + 1 + 1 = 3, a data object at 0 + 1 + 0 = 1.
    EXPECT_EQ(freshness(), raised(each.creationShows + 1 + each.destructionShows));
    EXPECT_THAT(store.List(), IsEmpty());
    EXPECT_EQ(store.host.GetAttribute(handle, CKA_LABEL).rv, CKR_OBJECT_HANDLE_INVALID);
    EXPECT_EQ(store.host.GetObjectAttributes(handle).rv, CKR_OBJECT_HANDLE_INVALID);
    EXPECT_EQ(store.host.SetAttributes(handle, {}), CKR_OBJECT_HANDLE_INVALID);
    // A number as high as 11 gets a different code from a number whose record has merely been
    // emptied.
    EXPECT_EQ(store.host.GetObjectAttributes(Handle(each.file, 11)).rv, 0xC0000001);
  }
}

// Does the same to a token and to a plain picture of what should be on it.
class RandomRun {
 public:
  RandomRun(uint8_t layout, unsigned seed) : store_(layout), random_(seed) {
    // So little memory makes the card fill up again and again, which brings out the refusals that
    // Succeeded checks.
    store_.card.SetFreeMemory(14000);
  }

  void Step() {
    const size_t choice = Below(10);
    // Of ten draws, 0 to 4 create, 5 to 7 change and 8 or 9 destroy. With no objects every draw
    // creates, which also keeps Below from being called with zero.
    if (choice < 5 || objects_.empty()) return Create();
    const auto object = std::next(objects_.begin(), static_cast<int>(Below(objects_.size())));
    choice < 8 ? Change(object->first) : Destroy(object->first);
  }

  void Compare() {
    const auto listed = *store_.host.EnumerateObjects();
    ASSERT_EQ(listed.size(), objects_.size());
    for (const sim::Object& object : listed) {
      const auto [number, file] = object.handle.object;
      // The two file bytes are joined high byte first, so 50 01 becomes 0x5001. An object that the
      // model does not know makes at() throw.
      const Template& expected =
          objects_.at({static_cast<uint16_t>(file[0] << 8 | file[1]), number});
      ASSERT_THAT(object.attributes, IsSupersetOf(expected));
      // The superset check would let an unexpected value through, so the value is compared by
      // itself: where the model has none, the token must show none.
      ASSERT_EQ(object.attributes.Find(CKA_VALUE), expected.Find(CKA_VALUE));
    }
    ASSERT_EQ(store_.Find().size(), objects_.size());
    ASSERT_EQ(store_.Counts(), (Bytes{Count(kData), Count(kCertificates), Count(kSecretKeys),
                                      Count(kPublicKeys), Count(kPrivateKeys), 0}));
    ASSERT_EQ(store_.CertificateNames(), certificateNames_);
    // Emptied containers stay in the map as 86 zero bytes, so a record that wrongly fills up again
    // is noticed as well.
    for (const auto& [number, record] : containers_) ASSERT_EQ(store_.Container(number), record);
    for (const auto& [number, seed] : seeds_) {
      ASSERT_TRUE(store_.Has({static_cast<uint16_t>(0x6100 + number)}));
    }
    store_.reader.TakeLog();
  }

  void SignWithEveryKey() {
    for (const auto& [number, seed] : seeds_) {
      ASSERT_TRUE(store_.Signs(Handle(kPrivateKeys, number), seed));
    }
  }

  int refusalsForRoom = 0;

 private:
  using Place = std::pair<uint16_t, size_t>;

  // Taking the remainder, rather than using a library distribution, gives the same run everywhere,
  // as the standard fixes the output of mt19937. The bound must not be zero.
  size_t Below(size_t bound) { return random_() % bound; }

  // The length runs from 0 to bound - 1, so empty labels and values occur too.
  Bytes RandomBytes(size_t bound) {
    Bytes bytes(Below(bound));
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random_());
    return bytes;
  }

  uint8_t Count(uint16_t file) const {
    return static_cast<uint8_t>(
        std::ranges::count(objects_, file, [](const auto& object) { return object.first.first; }));
  }

  // 0 when there is none.
  size_t NumberOf(uint16_t file, const std::string& id) const {
    for (const auto& [place, attributes] : objects_) {
      if (place.first == file && attributes.Find(CKA_ID) == Text(id)) return place.second;
    }
    return 0;
  }

  // A call may fail only for want of room for its value, a record and a larger container map.
  bool Succeeded(CK_RV rv, const Template& attributes) {
    if (rv == CKR_OK) return true;
    EXPECT_EQ(rv, CKR_DEVICE_MEMORY);
    // A refusal counts as genuine only if free memory is below the value's size plus 1600 bytes.
    // For a value of 2000 bytes that means less than 3600; a change of label alone has no value
    // and must have found less than 1600.
    EXPECT_LT(store_.card.FreeMemory(), attributes.Find(CKA_VALUE).value_or(Bytes()).size() + 1600);
    ++refusalsForRoom;
    return false;
  }

  void Create() {
    // The ID follows from the seed, so halves with the same ID always belong to the same key. With
    // six seeds, partners and duplicates turn up often.
    const auto seed = static_cast<uint8_t>(1 + Below(6));
    const std::string id = "key " + std::to_string(seed);
    const uint16_t file =
        std::array{kData, kCertificates, kSecretKeys, kPublicKeys, kPrivateKeys}[Below(5)];
    Template attributes = file == kData           ? DataObject(RandomBytes(1500))
                          : file == kCertificates ? Certificate(id)
                          : file == kSecretKeys   ? SecretKey()
                          : file == kPublicKeys   ? GostPublicKey(id, seed)
                                                  : GostPrivateKey(id, seed);
    attributes.emplace_back(CKA_LABEL, RandomBytes(60));
    const bool isHalf = file == kPublicKeys || file == kPrivateKeys;
    const uint16_t other = !isHalf ? file : file == kPublicKeys ? kPrivateKeys : kPublicKeys;

    const auto created = store_.host.CreateObject(attributes);
    // A duplicate half must be refused as such, even on a full card, so this is checked before
    // lack of room is considered.
    if (isHalf && NumberOf(file, id) != 0) {
      ASSERT_EQ(created.rv, CKR_FUNCTION_FAILED);
      return;
    }
    if (!Succeeded(created.rv, attributes)) return;

    const size_t partner = isHalf ? NumberOf(other, id) : 0;
    // A half joins its partner's number. Otherwise the lowest number free in both key files is
    // taken: with public key 1 and private key 2, a new ID gets 3. For other classes both lookups
    // go to the same file, which does no harm.
    size_t number = std::max<size_t>(partner, 1);
    while (partner == 0 && objects_.count({file, number}) + objects_.count({other, number}) != 0) {
      ++number;
    }
    ASSERT_EQ(*created, Handle(file, number));
    const bool hidden = file == kSecretKeys || file == kPrivateKeys;
    objects_[{file, number}] = hidden ? attributes.Without(CKA_VALUE) : attributes;
    if (file == kPrivateKeys) seeds_[number] = seed;
    // The container record is written for every new public key and for a private key that comes
    // first. A private key that joins its public half leaves the record as it is.
    if (file == kPublicKeys || (isHalf && partner == 0)) {
      containers_[number] = ContainerRecord(id, "01 00 0000 0001");
    }
    if (const size_t key = NumberOf(kPublicKeys, id); file == kCertificates && key != 0) {
      // The name of the key's container moves to its newest certificate.
      const std::string name = "ksc0" + std::to_string(key - 1);
      // A container name belongs to one certificate at a time, so the older entry goes before the
      // new one is set. Key 1 has the name ksc00.
      std::erase_if(certificateNames_, [&](const auto& entry) { return entry.second == name; });
      certificateNames_[static_cast<int>(0x6400 + number)] = name;
    }
  }

  void Change(Place place) {
    Template changes = {{CKA_LABEL, RandomBytes(60)}};
    if (place.first == kData) changes.emplace_back(CKA_VALUE, RandomBytes(3000));
    // The model changes only if the call succeeded. After a refusal the next Compare therefore
    // demands the old label and value unchanged.
    if (Succeeded(store_.host.SetAttributes(Handle(place.first, place.second), changes), changes)) {
      objects_[place] = objects_[place].With(changes);
    }
  }

  // The place is passed by value because the caller takes it from a key of objects_, and a
  // reference would dangle once that entry is erased.
  void Destroy(Place place) {
    const auto [file, number] = place;
    ASSERT_EQ(store_.host.DestroyObject(Handle(file, number)), CKR_OK);
    objects_.erase(place);
    if (file == kCertificates) certificateNames_.erase(static_cast<int>(0x6400 + number));
    if (file == kPublicKeys || file == kPrivateKeys) {
      const auto otherHalf = file == kPublicKeys ? kPrivateKeys : kPublicKeys;
      // The container serves both halves and is emptied only when the last of them goes.
      if (objects_.count({otherHalf, number}) == 0) containers_[number] = Bytes(86);
    }
    if (file != kPrivateKeys) return;
    seeds_.erase(number);
    // The key file goes with the private key.
    if (const auto half = objects_.find({kPublicKeys, number}); half != objects_.end()) {
      // The public key's record outlives the private key, but its value was in the key file, so
      // the object is still listed without CKA_VALUE.
      half->second = half->second.Without(CKA_VALUE);
    }
  }

  Store store_;
  std::mt19937 random_;
  // Holds what a listing should show, so values that cannot be read back are left out.
  std::map<Place, Template> objects_;
  std::map<size_t, uint8_t> seeds_;  // of the private keys
  std::map<size_t, Bytes> containers_;
  // Maps a certificate's file number, 0x6400 plus its object number, to the name of the container
  // that it serves.
  std::map<int, std::string> certificateNames_;
};

TEST_P(Layouts, ARandomRunOnASmallCardAgreesWithAModel) {
  RandomRun run(GetParam(), 2000u + GetParam());
  // A failed ASSERT only leaves the member function it is in, so the loop asks HasFailure itself
  // and stops at the first step where card and model differ.
  for (int step = 1; step <= 400 && !HasFailure(); ++step) {
    SCOPED_TRACE(step);
    run.Step();
    run.Compare();
    // Signing with every key is kept to each fiftieth step; in between, Compare only checks that
    // the key files exist.
    if (step % 50 == 0) run.SignWithEveryKey();
  }
  // Guards the test itself: if the card hardly ever filled up, the paths for lack of room would
  // pass without having been tried.
  EXPECT_GT(run.refusalsForRoom, 10);
}

}  // namespace
}  // namespace tolven::test
