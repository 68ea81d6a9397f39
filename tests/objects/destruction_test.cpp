// A destruction takes an object's parts first and its record last: a call that fails leaves an
// object for the next attempt to finish, and one that has cleared the record has succeeded.
#include "object_steps.h"
#include "support/failures.h"

namespace tolven::test {
namespace {

// Keys made with this attribute also get a key pair on the second applet, one more part for a
// destruction to remove.
const Template kDerives = {{CKA_DERIVE, true}};

// What befalls the nth exchange of a call.
using Fault = std::function<void(sim::Reader&, size_t)>;

// The returned function keeps its own copy of `failure`, because it is stored in kFaults and runs
// long after this call has returned. Exchanges are counted from zero.
Fault Lost(Failure failure) {
  return [=](sim::Reader& reader, size_t n) { FailExchange(reader, n, failure); };
}

// The card answers with `status`, after it has done the work or before.
Fault Answered(uint16_t status, bool workDone) {
  return [=](sim::Reader& reader, size_t n) { AnswerExchange(reader, n, status, workDone); };
}

// In two of these the card has done the work although the host sees an error, and in two it has
// not. The host cannot tell which, so a second attempt must cope with parts that are already gone.
const std::pair<std::string_view, Fault> kFaults[] = {
    {"command lost", Lost(kFailures[0])},
    {"answer lost", Lost(kFailures[1])},
    {"6F00 after the work", Answered(0x6F00, true)},
    {"6982 before the work", Answered(0x6982, false)},
};

// Something on the card that belongs to an object.
struct Part {
  std::string name;
  // Looks at the card's state directly, so the answer does not depend on what the host under test
  // believes.
  std::function<bool(const Store&)> present;
};

Part FileOnCard(softcard::Path path) {
  const Bytes id = {static_cast<uint8_t>(path.back() >> 8), static_cast<uint8_t>(path.back())};
  return {"file " + HexOf(id), [=](const Store& s) { return s.Has(path); }};
}
Part Container(size_t number) {
  // A container record is never removed from the map, only cleared: 86 zero bytes mean that it is
  // free.
  return {"container", [=](const Store& s) { return s.Container(number) != Bytes(86); }};
}
Part DirectoryEntry(int valueFile) {
  return {"directory entry",
          [=](const Store& s) { return s.CertificateNames().contains(valueFile); }};
}
Part SecondAppletKeyPair(uint8_t reference) {
  return {"key pair on the second applet",
          [=](const Store& s) { return s.card.SecondAppletHasKeyPair(reference); }};
}
Part SecondAppletSecretKey(uint8_t reference) {
  return {"secret key on the second applet",
          [=](const Store& s) { return s.card.SecondAppletHasSecretKey(reference); }};
}

struct Case {
  std::string name;
  // Decides where a certificate's record lies: directly in the application DF for 1, in 0x7001 for
  // 2. Its value file is in 0x7001 either way.
  uint8_t layout;
  // Makes the objects and returns the one to destroy, which lies in record 1 of `recordFile`.
  std::function<ObjectHandle(Store&)> make;
  softcard::Path recordFile;
  std::vector<Part> parts;  // go with it
  std::vector<Part> kept;   // belong to an object that stays
};

// The key comes first and has the same CKA_ID, so that the certificate finds a container and gets
// its directory entry.
ObjectHandle MakeCertifiedKey(Store& store) {
  store.Create(GostPublicKey("k"));
  return store.Create(Certificate("k"));
}

// The last four cases fix what the halves of a key pair share. A lone half takes the key file and
// the container with it. If the public half stays, the container stays too; if the private half
// stays, nothing but the record of the public half goes.
const Case kCases[] = {
    {"data object",
     2,
     [](Store& s) { return s.Create(DataObject()); },
     {kData},
     {FileOnCard({0x6701})},
     {}},
    {"secret key",
     2,
     [](Store& s) { return s.Create(SecretKey()); },
     {kSecretKeys},
     {FileOnCard({0x6301})},
     {}},
    {"secret key of the second applet",
     2,
     [](Store& s) {
       // Deriving the key needs a pair on the second applet, and that pair, its file and its
       // container must survive the destruction of the derived key.
       return s.Derive({{CKA_TOKEN, true}});
     },
     {kSecretKeys},
     {SecondAppletSecretKey(0xB1)},
     {FileOnCard({0x6101}), Container(1), SecondAppletKeyPair(0xC1)}},
    {"certificate in the minidriver's DF",
     2,
     MakeCertifiedKey,
     {0x7001, kCertificates},
     {FileOnCard({0x7001, 0x6401}), DirectoryEntry(0x6401)},
     {FileOnCard({0x6101}), Container(1)}},
    {"certificate in the application DF",
     1,
     MakeCertifiedKey,
     {kCertificates},
     {FileOnCard({0x7001, 0x6401}), DirectoryEntry(0x6401)},
     {FileOnCard({0x6101}), Container(1)}},
    {"trusted certificate",
     2,
     [](Store& s) {
       s.Become(kSo);
       return s.Create(Certificate().With({{CKA_TRUSTED, true}}));
     },
     {0x6F01, kTrusted},
     {FileOnCard({0x6F01, 0x6401})},
     {}},
    {"lone private key",
     2,
     [](Store& s) { return s.Create(GostPrivateKey("k").With(kDerives)); },
     {kPrivateKeys},
     {FileOnCard({0x6101}), Container(1), SecondAppletKeyPair(0xC1)},
     {}},
    {"lone public key",
     2,
     [](Store& s) { return s.Create(GostPublicKey("k")); },
     {kPublicKeys},
     {FileOnCard({0x6101}), Container(1)},
     {}},
    {"private key of a public half that stays",
     2,
     [](Store& s) {
       s.Create(GostPublicKey("k").With(kDerives));
       return s.Create(GostPrivateKey("k").With(kDerives));
     },
     {kPrivateKeys},
     {FileOnCard({0x6101}), SecondAppletKeyPair(0xC1)},
     {Container(1)}},
    {"public key of a private half that stays",
     2,
     [](Store& s) {
       const ObjectHandle half = s.Create(GostPublicKey("k").With(kDerives));
       s.Create(GostPrivateKey("k").With(kDerives));
       return half;
     },
     {kPublicKeys},
     {},
     {FileOnCard({0x6101}), Container(1), SecondAppletKeyPair(0xC1)}},
};

// Examines record 1, where each case puts its object. A stored record starts with a four-byte
// attribute type that is not zero, so four zero bytes mean that the record has been cleared.
bool HoldsRecord(const Store& store, const softcard::Path& file) {
  const Bytes record = store.Records(file).at(0);
  return std::any_of(record.begin(), record.begin() + 4, std::identity());
}

void ExpectParts(const Store& store, const std::vector<Part>& parts, bool present) {
  for (const Part& part : parts) EXPECT_EQ(part.present(store), present) << part.name;
}

// An undisturbed run first counts the exchanges of the destruction. Then every exchange is hit
// with every fault, each time on a new store: ten exchanges would mean forty runs.
TEST(Destruction, EndsWithTheRecordWhicheverExchangeFails) {
  for (const Case& each : kCases) {
    SCOPED_TRACE(each.name);
    size_t exchanges = 0;
    {
      Store store(each.layout);
      const ObjectHandle handle = each.make(store);
      // Leaves out the exchanges that made the objects, so that the count covers the destruction
      // alone.
      store.reader.TakeLog();
      ASSERT_EQ(store.host.DestroyObject(handle), CKR_OK);
      exchanges = store.reader.TakeLog().size();
      ASSERT_FALSE(HoldsRecord(store, each.recordFile));
      ExpectParts(store, each.parts, false);
      ExpectParts(store, each.kept, true);
    }
    for (size_t n = 0; n < exchanges; ++n) {
      for (const auto& [name, fault] : kFaults) {
        SCOPED_TRACE("exchange " + std::to_string(n) + ", " + std::string(name));
        Store store(each.layout);
        const ObjectHandle handle = each.make(store);
        store.reader.TakeLog();
        fault(store.reader, n);
        const CK_RV rv = store.host.DestroyObject(handle);
        store.reader.before = nullptr;
        store.reader.after = nullptr;
        // A record that is gone takes its object with it, and only then has the call succeeded.
        EXPECT_EQ(rv == CKR_OK, !HoldsRecord(store, each.recordFile)) << "result " << rv;
        // After a failure any number of the parts may already be gone, so they are checked only on
        // success. What belongs to another object must be there in both cases.
        if (rv == CKR_OK) ExpectParts(store, each.parts, false);
        ExpectParts(store, each.kept, true);

        // Also holds when the first attempt succeeded: destroying an object whose record is
        // already cleared is no error.
        EXPECT_EQ(store.host.DestroyObject(handle), CKR_OK) << "the next attempt";
        EXPECT_FALSE(HoldsRecord(store, each.recordFile));
        ExpectParts(store, each.parts, false);
        ExpectParts(store, each.kept, true);
        // One broken step would usually fail in many combinations, so the first failure ends the
        // test.
        if (HasFailure()) return;
      }
    }
  }
}

// A host that is told of a failure tries again, and the record may by then hold another program's
// object, under the same handle.
TEST(Destruction, ThatHasClearedTheRecordSucceedsAndSoSparesTheNextObject) {
  const struct {
    Template attributes;
    ObjectHandle handle;
  } cases[] = {
      {DataObject(), Handle(kData, 1)},
      {SecretKey(), Handle(kSecretKeys, 1)},
      {Certificate("k"), Handle(kCertificates, 1)},
  };
  for (const auto& each : cases) {
    // A SELECT of 70FE, a read of 14 bytes and a write of 14 bytes. Losing any of them must not
    // turn the result into a failure.
    for (const char* lost : {"00A4090002 70FE", "00B00000 0E", "00D60000 0E"}) {
      SCOPED_TRACE(HexOf(each.handle.fileId) + ", " + lost);
      Store store;
      // Gives the certificate a container to link to, so that its name can be checked at the end.
      store.Create(GostPublicKey("k"));
      ASSERT_EQ(store.Create(each.attributes), each.handle);
      sim::Host other(Slots(), store.reader);
      ASSERT_EQ(other.Login(kUser, kUserPin), CKR_OK);

      store.Lose(lost);
      const CK_RV rv = store.host.DestroyObject(each.handle);
      store.reader.before = nullptr;
      // The other program's object must land in the freed record, under the very same handle.
      // Otherwise a repeated destruction could not hit it.
      ASSERT_EQ(*other.CreateObject(each.attributes.With({{CKA_LABEL, "other"}})), each.handle);
      // Plays the host that repeats a failed call. If the first result were an error, this would
      // destroy the other program's object, and the label below would be missing.
      if (rv != CKR_OK) store.host.DestroyObject(each.handle);

      EXPECT_EQ(rv, CKR_OK);
      EXPECT_EQ(*other.GetAttribute(each.handle, CKA_LABEL), Text("other"));
      // Only the certificate case leaves a name, that of the other program's certificate; the name
      // of the destroyed one must not linger beside it.
      EXPECT_EQ(store.CertificateNames().size(), each.handle.fileId[1] == 0x04 ? 1u : 0u);
    }
  }
}

}  // namespace
}  // namespace tolven::test
