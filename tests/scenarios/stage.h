// A token with something of everything on it, and a host that is in the middle of a session.
#pragma once

#include "support/pki_steps.h"
#include "support/test_token.h"

namespace tolven::test {

enum class Setting {
  kFull,        // every object file must grow for one more object
  kFlat,        // the same in profile layout 1
  kOldApplet,   // the same with a second applet of capability 0
  kCrowded,     // the same with too little memory for a file to grow
  kHoles,       // the first object of each file has been destroyed
  kEmpty,       // just initialised
  kFactoryNew,  // not even that
};

struct Identity : sim::KeyPair {
  ObjectHandle certificate;
};

// The objects of a furnished card, in the order of their records.
struct Furniture {
  Identity rsa, gost, ec;
  sim::KeyPair agreeing;   // lives on both applets; its CKA_ID is kAgreeingId
  sim::KeyPair halfToken;  // the next login purges its public half
  ObjectHandle aes, gost28147;
  ObjectHandle agreed, agreedForSession;  // by the second applet
  ObjectHandle note, letter;              // data objects
  ObjectHandle issued;                    // the certificate that Root() gave to `halfToken`
  ObjectHandle firstTrusted, root;

  Bytes certificate;  // that of `gost`
  Bytes point;        // the public key of `agreeing`
};

inline constexpr std::string_view kAgreeingId = "agreeing";
inline constexpr std::string_view kContainerName = "foreign";
inline constexpr std::string_view kPkcs12Password = "secret";
inline constexpr std::string_view kOtherPin = "13572468";  // whoever changes a PIN takes this one
inline constexpr uint8_t kDataFile = 2;

// The first key of the other CSP's container.
inline constexpr KeyNumberHandle kContainerKey = {
    {0, {0xFF, 0xFE}}, CKO_PRIVATE_KEY, 0x90, kContainerKeyDerives};

struct Stage {
  Stage(Setting setting, uint8_t userType, const EntryTable& slots = Slots());
  // With another card in the reader, and no session objects.
  Stage(const Stage& model, softcard::Card inserted, uint8_t userType, std::string_view pin);

  sim::Reader reader;
  sim::Host host;
  const Furniture& the;
  ObjectHandle sessionKey{};        // GOST 28147-89
  ObjectHandle sessionPublicKey{};  // with `the.point`
};

const Authority& Root();

Bytes GostPkcs8();

Template DataObject(Bytes value);
Template Certificate(Bytes der);
Template SecretKey(CK_KEY_TYPE type, size_t size);
Template GostPublicKey(Bytes point);
// A secret key that may do everything, for the slots that supply type and value.
Template NewSecretKey();
// For GenerateKeyPair.
Template PublicHalf(std::string_view id);
Template PrivateHalf(std::string_view id);
sim::Mechanism AgreementWith(const Bytes& point);

template <typename Record>
Bytes BytesOfRecord(const Record& record) {
  const auto* start = reinterpret_cast<const uint8_t*>(&record);
  return {start, start + sizeof record};
}

sim::Result<sim::KeyPair> GenerateAgreeingPair(sim::Host& host, std::string_view id);
sim::Result<Identity> ImportPkcs12(sim::Host& host, const Bytes& file,
                                   std::string_view password = kPkcs12Password);
CK_RV InitTokenWithSmallFiles(sim::Host& host);
CK_RV SetPinPolicy(sim::Host& host, uint8_t userMinLength);

}  // namespace tolven::test
