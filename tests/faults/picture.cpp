/*
 * Builds a comparable picture of a card while working on a copy of it. It finds which known PINs
 * each applet accepts and collects the files before the module runs, so nothing the module does
 * later shows in either. Then it logs in through a stage, lists the objects and tries their keys.
 * What came of each try is stored as an extra attribute beside the real ones, so whole objects can
 * be compared for equality.
 */
#include "faults/picture.h"

#include "support/known_answers.h"
#include "support/wire.h"

namespace tolven::test {
namespace {

using softcard::Card;
using softcard::Path;

struct Applet {
  std::string select;
  std::string instructionClass;
};

const Applet kMainApplet = {"00A4080004 8F017F01", "00"};
const Applet kSecondApplet = {"00A4040008 F056454C4B444800", "80"};
// Indexed by role as in PinsOf: 0 is the user, 1 the security officer.
const std::string kReferences[] = {"83", "81"};

// The whole response has to be 9000, so an answer with data before the status word counts as false
// too.
bool Send(Card& card, const std::string& command) {
  return card.Exchange(Hex(command)) == Hex("9000");
}

// Only the answer to the last command decides; those to the two selections are ignored. The length
// byte is fixed at 08, so the PIN has to be eight bytes long.
bool Present(Card& card, const Applet& applet, size_t role, std::string_view pin) {
  Send(card, "00A4080002 8F01");  // all that a new card has
  Send(card, applet.select);
  return Send(card, applet.instructionClass + "2000" + kReferences[role] + "08" + HexOf(pin));
}

// Takes the card by value, so wrong tries are spent on a private copy. A role whose PIN is found
// tries no more, and one that accepts neither keeps an empty entry.
std::array<std::string_view, 2> PinsOf(Card card, const Applet& applet) {
  std::array<std::string_view, 2> pins;
  for (size_t role = 0; role < pins.size(); ++role) {
    for (std::string_view pin : {role == 0 ? kUserPin : kSoPin, kOtherPin}) {
      if (pins[role].empty() && Present(card, applet, role, pin)) pins[role] = pin;
    }
  }
  return pins;
}

// An invalid_argument means that the path is of another kind and becomes nullopt; other exceptions
// pass through.
template <typename Look>
auto IfOfThatKind(Look&& look) -> std::optional<decltype(look())> {
  try {
    return look();
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

void CollectFiles(const Card& card, const Path& path, std::map<Path, Bytes>& files) {
  // Made before the kind is known, so directories and files that cannot be read still appear, with
  // no bytes.
  Bytes& bytes = files[path];
  if (const auto content = IfOfThatKind([&] { return card.Content(path); })) {
    bytes = *content;
  } else if (const auto records = IfOfThatKind([&] { return card.Records(path); })) {
    for (const Bytes& record : *records) std::ranges::copy(record, std::back_inserter(bytes));
  } else if (const auto children = IfOfThatKind([&] { return card.Children(path); })) {
    for (uint16_t id : *children) CollectFiles(card, softcard::ChildOf(path, id), files);
  }
}

void LeaveOutTimes(std::map<Path, Bytes>& files) {
  const std::pair<Path, size_t> kTimesFrom[] = {
      {{0x8F01, 0x0007}, 0}, {{0x8F01, 0x0008}, 0}, {InApplicationDf({0x3002}), 5}};
  for (const auto& [path, offset] : kTimesFrom) {
    // An offset of 0 empties the file, 5 keeps its first five bytes. Without the check, operator[]
    // would add files that the card lacks.
    if (files.contains(path)) files[path].resize(offset);
  }
}

bool Has(const Template& object, const sim::Attribute& attribute) {
  return object.Find(attribute.type) == attribute.value;
}

// A failure is kept as the bytes of its return code, so pictures also differ when keys fail in
// different ways.
Bytes ValueOrFailure(const sim::Result<Bytes>& result) {
  return result.rv == CKR_OK ? result.value : BytesOfRecord(result.rv);
}

sim::Result<Bytes> UseSecretKey(sim::Host& host, const sim::Object& key) {
  const CK_MECHANISM_TYPE mechanism = Has(key.attributes, {CKA_KEY_TYPE, CKK_AES}) ? CKM_AES_ECB
                                      : Has(key.attributes, {CKA_KEY_TYPE, CKK_DES2})
                                          ? CKM_DES3_ECB
                                          : CKM_GOST28147_ECB;
  // Sixteen bytes are one AES block or two blocks of the 8-byte ciphers, so no padding is needed.
  return host.Encrypt(mechanism, key.handle.object, Bytes(16));
}

sim::Result<Bytes> UsePrivateKey(sim::Host& host, const sim::Object& key, Stage& pristine) {
  const CK_MECHANISM_TYPE mechanism = Has(key.attributes, {CKA_KEY_TYPE, CKK_RSA})  ? CKM_RSA_PKCS
                                      : Has(key.attributes, {CKA_KEY_TYPE, CKK_EC}) ? CKM_ECDSA
                                                                                    : CKM_GOSTR3410;
  const Bytes digest(32, 0x5A);
  const auto signature = host.Sign(mechanism, key.handle.object, digest);
  if (signature.rv != CKR_OK) return signature;
  const ObjectHandle publicKey = {key.handle.object.recordNumber, {0x50, 0x01}};
  const auto verifies = [&](sim::Host& judge) {
    return judge.Verify(mechanism, publicKey, digest, signature.value) == CKR_OK;
  };
  // The verdict is kept instead of the signature, which may differ each time. The pristine card is
  // asked only if this one cannot verify, and "signs alone" means that neither could.
  return {CKR_OK, Text(verifies(host) || verifies(pristine.host) ? "signs" : "signs alone")};
}

// The agreed key is judged by what it encrypts, which shows a wrong key without reading its value.
sim::Result<Bytes> Agree(Stage& stage, const sim::Object& key) {
  const auto agreed =
      stage.host.DeriveKey(AgreementWith(stage.the.point), key.handle.object, NewSecretKey());
  return agreed.rv == CKR_OK ? stage.host.Encrypt(CKM_GOST28147_ECB, *agreed, Bytes(8))
                             : sim::Result<Bytes>{agreed.rv};
}

Template Try(Stage& stage, const sim::Object& object, Stage& pristine) {
  Template found = object.attributes;
  if (object.handle.object.fileId[0] == 0xFF) return found;
  if (object.objectClass == CKO_SECRET_KEY) {
    found.emplace_back(kKeyAtWork, ValueOrFailure(UseSecretKey(stage.host, object)));
  } else if (object.objectClass == CKO_PRIVATE_KEY) {
    found.emplace_back(kKeyAtWork, ValueOrFailure(UsePrivateKey(stage.host, object, pristine)));
    if (Has(found, {CKA_DERIVE, true})) {
      found.emplace_back(kKeyInAgreement, ValueOrFailure(Agree(stage, object)));
    }
  }
  return found;
}

}  // namespace

Picture::Picture(const Card& card, Stage& pristine) {
  Card copy = card;
  copy.Reset();
  mainAppletPins = PinsOf(copy, kMainApplet);
  secondAppletPins = PinsOf(copy, kSecondApplet);
  CollectFiles(copy, {}, files);
  LeaveOutTimes(files);

  // Whether the applets agree on the PIN is one question, whether their keys are there another.
  const std::string_view pin = mainAppletPins[0];
  // Gives the second applet the main one's user PIN, so that the login below can suit both. The
  // PINs found are already recorded, so this hides no disagreement between them.
  if (Present(copy, kSecondApplet, 0, secondAppletPins[0])) Send(copy, "8024008308" + HexOf(pin));
  copy.Reset();
  copy.SetFreeMemory(0x8000);

  Stage stage(pristine, copy, kUserTypeUser, pin);
  const auto listed = stage.host.EnumerateObjects();
  listing = listed.rv;
  for (const sim::Object& object : listed.value) {
    // LivesIn in the trial reads digits 2 to 5 of this key as the file number, so the order of the
    // handle's bytes matters.
    objects[HexOf(BytesOfRecord(object.handle))] = Try(stage, object, pristine);
  }
}

Picture Picture::WithoutGeneratedKeys() const {
  Picture picture = *this;
  for (auto& [handle, object] : picture.objects) {
    if (!Has(object, {CKA_ID, "new"})) continue;
    for (auto& [type, value] : object) {
      if (type == CKA_VALUE || type == CKA_MODULUS || type == CKA_EC_POINT ||
          type == kKeyInAgreement) {
        // Zeros instead of removal keep the attribute and its length in the comparison.
        std::ranges::fill(value, 0);
      }
    }
  }
  return picture;
}

}  // namespace tolven::test
