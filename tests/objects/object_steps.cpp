/*
 * Builds the attribute templates, card contents and host calls that the object tests share. The
 * template helpers layer attributes over a small base with With, and Store passes such templates
 * to its host, then reads the card underneath to show what was written. The Plant helpers go the
 * other way and write card files directly, which lets a test stage content that the host did not
 * create. Find and List reach the objects through two different host entry points, so their
 * results can be compared.
 */
#include "object_steps.h"

#include <cstring>
#include <iterator>

namespace tolven::test {
namespace {

Bytes Slice(const Bytes& bytes, size_t offset, size_t size) {
  Bytes slice;
  while (size-- > 0) slice.push_back(bytes.at(offset++));
  return slice;
}

// Two seeds give scalars that differ in the last byte alone, and the same seed gives the same
// scalar, which is what makes GostPublicKey and GostPrivateKey two halves of one pair.
Bytes Scalar(uint8_t seed) {
  Bytes scalar(32, 0x21);
  scalar.back() = seed;
  return scalar;
}

// Hosts write each number of a GOST key little-endian.
Bytes ForHost(Bytes numbers) {
  // Each 32-byte number is turned round in its place, so a 64-byte point keeps the order of its
  // two numbers. The size must be a multiple of 32, or the iterator steps past the end.
  for (auto at = numbers.begin(); at != numbers.end(); at += 32) std::reverse(at, at + 32);
  return numbers;
}

Template GostKey(CK_OBJECT_CLASS objectClass, std::string_view id, const Bytes& value) {
  return {{CKA_CLASS, objectClass},
          {CKA_TOKEN, true},
          {CKA_KEY_TYPE, CKK_GOSTR3410},
          {CKA_ID, id},
          {CKA_GOSTR3410_PARAMS, Hex("06 07 2A 85 03 02 02 23 02")},
          {CKA_GOSTR3411_PARAMS, Hex("06 07 2A 85 03 02 02 1E 01")},
          {CKA_VALUE, ForHost(value)}};
}

}  // namespace

Template DataObject(const Bytes& value) {
  return {{CKA_CLASS, CKO_DATA}, {CKA_TOKEN, true}, {CKA_VALUE, value}};
}

Template Certificate(std::string_view id) {
  return DataObject(Fixture("p256.der")).With({{CKA_CLASS, CKO_CERTIFICATE}, {CKA_ID, id}});
}

Template SecretKey(CK_KEY_TYPE type, size_t size) {
  return DataObject(Bytes(size, 0x5B)).With({{CKA_CLASS, CKO_SECRET_KEY}, {CKA_KEY_TYPE, type}});
}

Template RsaPublicKey(std::string_view id) {
  return {{CKA_CLASS, CKO_PUBLIC_KEY},     {CKA_TOKEN, true},
          {CKA_KEY_TYPE, CKK_RSA},         {CKA_ID, id},
          {CKA_MODULUS, Bytes(128, 0xC3)}, {CKA_PUBLIC_EXPONENT, Hex("0000 0001 0001")}};
}

Template GostPublicKey(std::string_view id, uint8_t seed) {
  const Bytes point =
      FactoryCard().PlantKeyPair({0x6101}, 0xC1, softcard::Curve::kGostB, Scalar(seed));
  return GostKey(CKO_PUBLIC_KEY, id, point);
}

Template GostPrivateKey(std::string_view id, uint8_t seed) {
  return GostKey(CKO_PRIVATE_KEY, id, Scalar(seed)).With(kPrivate);
}

Store::Store(uint8_t layout, CardModel model) : UserToken(model) {
  // The base class has already set up host and card, so the byte is changed in the host's copy and
  // the same bytes are planted on the card, which keeps the two equal.
  host.profileBytes.at(0) = layout;
  card.PlantFile(InApplicationDf({0x50E1}), host.profileBytes);
}

ObjectHandle Store::Derive(const Template& attributes) {
  const ObjectHandle base = Create(GostPrivateKey("").With({{CKA_DERIVE, true}}));
  const Bytes peer = *GostPublicKey("", 2).Find(CKA_VALUE);
  // Lengths are little-endian: 40000000 is 64, the size of the peer's point, and 08000000 counts
  // the eight bytes after it. The peer has seed 2 because the base key has seed 1.
  const Bytes parameter = Hex("01000000 40000000" + HexOf(peer) + "08000000 0102030405060708");
  return *host.DeriveKey({CKM_GOSTR3410_DERIVE, parameter}, base,
                         attributes.With({{CKA_CLASS, CKO_SECRET_KEY}}));
}

void Store::Become(uint8_t userType) {
  ASSERT_EQ(host.Logout(), CKR_OK);
  if (userType == kUserTypeNone) return;
  ASSERT_EQ(host.Login(userType, userType == kSo ? kSoPin : kUserPin), CKR_OK);
}

Handles Store::Find(const Template& criteria) {
  FindState state;
  // The fill makes sure that findObjectsInit sets whatever the search relies on, instead of
  // leaning on a zeroed state.
  std::memset(&state, 0xEE, sizeof state);
  CK_RV rv = host.slots.findObjectsInit(nullptr, nullptr, criteria.Array().data(), Length(criteria),
                                        &state);
  Handles found;
  // The bound ends a walk that would never finish; rv is then still CKR_OK and the check after the
  // loop fails.
  while (rv == CKR_OK && found.size() < 1000) {
    ObjectHandle handle{};
    // The two start values differ, so a call that fills in neither of them fails the comparison
    // below.
    CK_OBJECT_CLASS asked = 99, reported = 98;
    CK_BBOOL isPrivate = 0;
    CK_ATTRIBUTE wanted = {CKA_CLASS, &asked, sizeof asked};
    rv = host.Call(&EntryTable::findObjects, &wanted, 1u, &state, &handle, &reported, &isPrivate);
    if (rv != CKR_OK) break;
    EXPECT_EQ(asked, reported);
    found.push_back(handle);
  }
  EXPECT_EQ(rv, CKR_NO_EVENT);
  return found;
}

Handles Store::List() {
  Handles found;
  for (const sim::Object& object : *host.EnumerateObjects()) found.push_back(object.handle.object);
  return found;
}

testing::AssertionResult Store::Signs(const ObjectHandle& key, uint8_t seed) {
  const Bytes digest(32, 0x17);
  const auto signature = host.Sign(CKM_GOSTR3410, key, digest);
  if (signature.rv != CKR_OK) return testing::AssertionFailure() << "signing: " << signature.rv;
  // The judge is a session object holding just the public half, and it is destroyed again so that
  // later walks don't meet it.
  const ObjectHandle judge = Create(GostPublicKey("", seed).With(kNotToken));
  const CK_RV rv = host.Verify(CKM_GOSTR3410, judge, digest, *signature);
  host.DestroyObject(judge);
  return testing::AssertionResult(rv == CKR_OK) << "verifying: " << rv;
}

std::vector<Bytes> Store::Records(softcard::Path path) const {
  return card.Records(InApplicationDf(path));
}

void Store::PlantRecords(uint16_t file, const std::vector<std::string>& hex) {
  std::vector<Bytes> records;
  for (const std::string& record : hex) records.push_back(Padded(record));
  card.PlantRecords(InApplicationDf({file}), records);
}

void Store::PlantCounts(const std::string& hex) {
  Bytes head = File({0x70FE});
  const Bytes counts = Hex(hex);
  // The first five counts go to bytes 9 to 13 and the sixth to byte 15; byte 14 keeps its content.
  // The input must hold six bytes.
  std::copy_n(counts.begin(), 5, head.begin() + 9);
  head[15] = counts.at(5);
  card.PlantFile(InApplicationDf({0x70FE}), head);
}

Bytes Store::Counts() const {
  const Bytes head = File({0x70FE});
  return {head.at(9), head.at(10), head.at(11), head.at(12), head.at(13), head.at(15)};
}

Bytes Store::Container(size_t number) const {
  // Numbers start at 1, so container 2 begins at byte 86. That size is the 80 bytes of name and
  // six of flags and sizes that ContainerRecord joins.
  return Slice(File({0x7001, 0x70FD}), 86 * (number - 1), 86);
}

std::map<int, std::string> Store::CertificateNames() const {
  std::map<int, std::string> names;
  for (size_t i = 1; i < 21; ++i) {  // the first entry names the container map
    const Bytes entry = Slice(File({0x7001, 0x7000}), 12 * i, 12);
    if (entry == Bytes(12)) continue;
    EXPECT_THAT(HexOf(entry), testing::MatchesRegex("..640101..........000000"));
    // The first two bytes are the file number, low byte first: 03 64 gives 0x6403. The name is the
    // five characters after 01 01, and a second entry for the same file fails here.
    EXPECT_TRUE(names.emplace(0x6400 + entry[0], std::string(&entry[4], &entry[9])).second);
  }
  return names;
}

void Store::Lose(const std::string& start, int nth) {
  // The counter lives in the lambda: with nth 2 the first match leaves 1 and passes, the second
  // reaches 0 and is lost, and later ones go negative and pass.
  reader.before = [start = HexOf(Hex(start)), nth](size_t, const sim::Exchange& exchange) mutable {
    return HexOf(exchange.command).starts_with(start) && --nth == 0 ? 2u : 0u;
  };
}

Bytes Padded(const std::string& hex, size_t size) {
  Bytes bytes = Hex(hex);
  bytes.resize(size);
  return bytes;
}

Bytes ContainerRecord(std::string_view name, const std::string& flagsAndSizes) {
  std::string wide;
  // Each letter is followed by a zero byte, so "A" becomes 4100. The 80 bytes hold 40 letters; a
  // longer name is cut.
  for (const char& letter : name) wide += HexOf(std::string_view(&letter, 1)) + "00";
  return Hex(HexOf(Padded(wide, 80)) + flagsAndSizes);
}

testing::Matcher<const std::vector<std::string>&> HasCommand(const std::string& start) {
  std::string digits = start;
  std::erase(digits, ' ');
  return testing::Contains(testing::StartsWith(digits));
}

}  // namespace tolven::test
