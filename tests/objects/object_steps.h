// The templates, host calls and looks into the card that the tests of the object store share.
#pragma once

#include <map>

#include "token/token_steps.h"

namespace tolven {

inline void PrintTo(const ObjectHandle& handle, std::ostream* out) {
  *out << test::HexOf(handle.fileId) << '#' << int{handle.recordNumber};
}

namespace sim {

inline void PrintTo(const Attribute& attribute, std::ostream* out) {
  *out << std::hex << attribute.type << '=' << test::HexOf(attribute.value);
}

}  // namespace sim
}  // namespace tolven

namespace tolven::test {

constexpr uint16_t kPrivateKeys = 0x5000;
constexpr uint16_t kPublicKeys = 0x5001;
constexpr uint16_t kSecretKeys = 0x5003;
constexpr uint16_t kCertificates = 0x5004;
constexpr uint16_t kTrusted = 0x5005;
constexpr uint16_t kData = 0x5007;
constexpr uint16_t kSession = 0xFFFF;

using Handles = std::vector<ObjectHandle>;

constexpr ObjectHandle Handle(uint16_t file, size_t record) {
  return {static_cast<uint8_t>(record),
          {static_cast<uint8_t>(file >> 8), static_cast<uint8_t>(file)}};
}

// ---- Templates. Nothing in them is private but the private keys ----

Template DataObject(const Bytes& value = Text("value"));
Template Certificate(std::string_view id = "");
Template SecretKey(CK_KEY_TYPE type = CKK_AES, size_t size = 16);
Template RsaPublicKey(std::string_view id);

// The halves of one key pair for each `seed`, on parameter set B.
Template GostPublicKey(std::string_view id, uint8_t seed = 1);
Template GostPrivateKey(std::string_view id, uint8_t seed = 1);

inline const Template kNotToken = {{CKA_TOKEN, false}};
inline const Template kPrivate = {{CKA_PRIVATE, true}};

// ---- A token on which the user is logged in ----

struct Store : UserToken {
  explicit Store(uint8_t layout = 2, CardModel model = {});

  // Throws when the creation fails.
  ObjectHandle Create(const Template& attributes) { return *host.CreateObject(attributes); }
  // Leaves a key on the second applet, agreed by a pair that it creates first.
  ObjectHandle Derive(const Template& attributes);
  void Become(uint8_t userType);

  // What the two walks return.
  Handles Find(const Template& criteria = {});
  Handles List();

  // Whether OpenSSL accepts the key's signature under the public key of `seed`.
  testing::AssertionResult Signs(const ObjectHandle& key, uint8_t seed = 1);

  // Paths start below the application DF.
  bool Has(softcard::Path path) const { return card.Exists(InApplicationDf(path)); }
  Bytes File(softcard::Path path) const { return card.Content(InApplicationDf(path)); }
  std::vector<Bytes> Records(softcard::Path path) const;
  Bytes Record(uint16_t file, size_t number) const { return Records({file}).at(number - 1); }
  void PlantRecords(uint16_t file, const std::vector<std::string>& hex);
  void PlantCounts(const std::string& hex);

  // Of data objects, certificates, secret, public and private keys and trusted certificates.
  Bytes Counts() const;
  Bytes Container(size_t number) const;
  // The minidriver's names of certificates, by their value files.
  std::map<int, std::string> CertificateNames() const;

  // Keeps the `nth` command that begins with `start` from the card.
  void Lose(const std::string& start, int nth = 1);
};

Bytes Padded(const std::string& hex, size_t size = 255);
Bytes ContainerRecord(std::string_view name, const std::string& flagsAndSizes);
testing::Matcher<const std::vector<std::string>&> HasCommand(const std::string& start);

}  // namespace tolven::test
