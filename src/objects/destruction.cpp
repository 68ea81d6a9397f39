#include "objects/destruction.h"

#include "base/host_arguments.h"
#include "card/second_applet.h"
#include "objects/minidriver.h"
#include "objects/session_objects.h"
#include "objects/value_files.h"
#include "token/token_files.h"

namespace tolven {
namespace {

bool HoldsKey(CardChannel& card, FileId file, uint8_t number) {
  if (!Found(SelectFileById(card, file)) || number > RecordCount(card)) return false;
  const auto record = ReadRecordIfPresent(card, number);
  return record && !record->IsFree();
}

// The number of the key file that goes with this half of a pair, if any does. A key file is never
// taken from a private key that stays.
std::optional<uint8_t> DispensableKeyFile(CardChannel& card, const StoredObject& key) {
  std::optional<uint8_t> number = key.number;
  if (key.file.id == kPrivateKeyFile) {
    if (Found(SelectFileById(card, key.valueFile()))) return number;
    number = FindPartner(card, key).value_or(key.number);
    if (number == key.number) return number;
  }
  return HoldsKey(card, kPrivateKeyFile, *number) ? std::nullopt : number;
}

void DeleteValueFile(CardChannel& card, const ObjectFile& file, uint8_t number) {
  const FileId id = file.ValueFile(number);
  if (!Found(SelectFileById(card, id))) return;
  Require(DeleteFile(card, id), {kSecurityStatus});
  if (file.id == kSecretKeyFile) Ignore(DeleteFile(card, id));
}

// Starts in the DF of the object file.
void ClearRecord(CardChannel& card, const StoredObject& object) {
  Require(SelectFileById(card, object.file.id));
  Require(UpdateRecord(card, object.number, ObjectRecord().bytes()), {kSecurityStatus});
}

void Uncount(CardChannel& card, const StoredObject& object) {
  if (object.record.IsFree()) return;
  const bool seenByMinidriver = object.file.HoldsKeyPairs() || object.file.HoldsCertificates();
  UpdateObjectCounters(card, seenByMinidriver ? Stale::kContainersAndFiles : Stale::kNothing,
                       object.file.count, -1);
}

// For all but certificates. Returns the number of the value file that went with the object.
std::optional<uint8_t> DeleteTokenObject(CardChannel& card, const StoredObject& object) {
  const auto number =
      object.file.HoldsKeyPairs() ? DispensableKeyFile(card, object) : object.number;
  if (number) DeleteValueFile(card, object.file, *number);
  ClearRecord(card, object);
  Uncount(card, object);
  return number;
}

// Starts in the DF of the certificate's record.
void DestroyCertificate(Token& token, const StoredObject& certificate) {
  CardChannel& card = token.card;
  const bool flat = LiesInApplicationDf(certificate.file, token.profile);

  EnterValueDf(card, certificate.file);
  DeleteValueFile(card, certificate.file, certificate.number);
  if (flat) Require(SelectApplicationDf(card));
  ClearRecord(card, certificate);
  ReturnToApplicationDf(token, certificate.file);
  Uncount(card, certificate);
  if (certificate.file.id == kCertificateFile)
    RemoveCertificateEntry(card, certificate.valueFile());
}

// The second applet follows once the main applet has accepted the deletion. A key that stays there
// belongs to no object, and the next one with its number replaces it.

void DestroyKeyPairHalf(Token& token, const StoredObject& key) {
  if (key.record.IsFree()) return;  // what lies under this number is the other half's
  // The container is the minidriver's way to the pair, so it goes with the last half; a public
  // half that stays behind a private key takes it with it later.
  const bool publicHalfStays =
      key.file.id == kPrivateKeyFile && HoldsKey(token.card, kPublicKeyFile, key.number);
  const auto number = DeleteTokenObject(token.card, key);
  if (number && !publicHalfStays) RemoveContainerMapRecord(token.card, key.number);
  // Last: an applet that refuses the session ends the call, but the object is gone already.
  Attempt([&] {
    if (number && key.record.Flag(CKA_DERIVE) && key.record.Ulong(CKA_KEY_TYPE) == CKK_GOSTR3410) {
      DeleteKeyPairOnSecondApplet(token.card, token.session(), KeyPairReference(*number));
    }
  });
}

void DestroyDataOrSecretKey(Token& token, const StoredObject& object) {
  DeleteTokenObject(token.card, object);
  if (object.file.id == kSecretKeyFile && object.record.Flag(CKA_VENDOR_SECOND_APPLET_KEY)) {
    Attempt([&] {
      DeleteSecretKeyOnSecondApplet(token.card, token.session(), SecretKeyReference(object.number));
    });
  }
}

// From the highest record down.
std::vector<StoredObject> CollectNonTokenRecords(CardChannel& card, const ObjectFile& file) {
  std::vector<StoredObject> keys;
  if (SelectFileById(card, file.id) != kOk) return keys;
  for (uint8_t number = RecordCount(card); number > 0; --number) {
    const auto record = Tried([&] { return ReadOccupiedRecord(card, number); });
    // A record that came short may have lost its CKA_TOKEN on the way.
    if (record && record->IsWhole() && !record->Flag(CKA_TOKEN)) {
      keys.push_back({file, number, *record});
    }
  }
  return keys;
}

}  // namespace

void DeleteNonTokenKeys(CardChannel& card) {
  Require(SelectApplicationDf(card));
  const auto secretKeys = CollectNonTokenRecords(card, kSecretKeys);
  const auto publicKeys = CollectNonTokenRecords(card, kPublicKeys);
  for (const auto* keys : {&publicKeys, &secretKeys}) {
    for (const StoredObject& key : *keys) Attempt([&] { DeleteTokenObject(card, key); });
  }
  if (std::ranges::any_of(secretKeys, [](const StoredObject& key) {
        return key.record.Flag(CKA_VENDOR_SECOND_APPLET_KEY);
      })) {
    NotifySecondAppletOfPurge(card);
  }
}

void PurgeSessionKeys(CardContext* context, const SessionRecord* session) {
  Token token(context, session);
  if (!token.IsUser()) return;
  token.BeginProtectedCall();
  ReadTokenProfile(token.card);  // nothing is deleted from a token without one
  DeleteNonTokenKeys(token.card);
}

void DestroyObject(CardContext* context, const SessionRecord* session, const ByteVector* profile,
                   const ObjectHandle* handle) {
  const FileId fileId = FileOf(Required(handle, CKR_GENERAL_ERROR));
  const uint8_t number = handle->recordNumber;
  Require(fileId != kKeyNumbers, CKR_FUNCTION_NOT_SUPPORTED);
  if (fileId == kSessionObjects) {
    // Session objects live in the program's own memory, and a host cleans them up after a logout.
    Required(FindSessionPlace(Argument(context), number)) = {};
    return;
  }

  Token token(context, &Argument(session), profile);
  token.CheckStanding();
  Require(SelectApplicationDf(token.card) == kOk, CKR_GENERAL_ERROR);
  token.CheckSession();
  const ObjectFile& file = Required(FindObjectFile(fileId));
  Require(SelectObjectFile(token, file));
  const StoredObject object{file, number, Required(ReadRecordIfPresent(token.card, number))};
  token.RequireRight(FileRight::kUpdate);
  Require(token.MaySee(object.IsPrivate()), CKR_USER_NOT_LOGGED_IN);

  if (file.HoldsCertificates()) {
    DestroyCertificate(token, object);
  } else if (file.HoldsKeyPairs()) {
    DestroyKeyPairHalf(token, object);
  } else {
    DestroyDataOrSecretKey(token, object);
  }
}

void GetObjectSize(CardContext* context, const SessionRecord*, const ByteVector*,
                   const ObjectHandle* handle, uint32_t* size) {
  RequireArguments(handle, size);
  Require(FileOf(*handle) != kKeyNumbers, CKR_FUNCTION_NOT_SUPPORTED);
  CardChannel card(context);
  Require(SelectApplicationDf(card));

  FileId valueFile = kNoFile;
  if (const ObjectFile* file = FindObjectFile(FileOf(*handle))) {
    if (file->id == kTrustedCertificateFile) Require(SelectFileById(card, kTrustedCertificateDf));
    EnterValueDf(card, *file);
    valueFile = file->ValueFile(handle->recordNumber);
  }
  *size = Found(SelectFileById(card, valueFile)) ? Required(card.file().totalSize) : 0;
}

}  // namespace tolven
