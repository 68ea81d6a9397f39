#include "objects/destruction.h"

#include "base/host_arguments.h"
#include "card/second_applet.h"
#include "objects/minidriver.h"
#include "objects/record_allocation.h"
#include "objects/session_objects.h"
#include "objects/value_files.h"
#include "token/token_files.h"

namespace tolven {
namespace {

bool HoldsKey(CardChannel& card, FileId file, uint8_t number) {
  if (!FoundForCertain(card, SelectFileById(card, file))) return false;
  if (number > RecordCount(card)) return false;
  const auto record = ReadRecordIfPresent(card, number);
  return record && !record->IsFree();
}

// Whether the pair's other half has its record under the same number, and so keeps what they share.
bool OtherHalfStays(CardChannel& card, const StoredObject& key) {
  return HoldsKey(card, PartnerFile(key.file).id, key.number);
}

// The number of the key file that goes with this half of a pair, if any does. A public key leaves
// it to a private half that stays, and a key file is never taken from another private key.
std::optional<uint8_t> DispensableKeyFile(CardChannel& card, const StoredObject& key,
                                          bool otherHalfStays) {
  if (key.file.id == kPublicKeyFile) {
    if (otherHalfStays) return std::nullopt;
    return key.number;
  }
  if (FoundForCertain(card, SelectFileById(card, key.valueFile()))) return key.number;
  const uint8_t number = FindPartner(card, key, Absence::kCertain).value_or(key.number);
  if (number == key.number) return number;
  return HoldsKey(card, kPrivateKeyFile, number) ? std::nullopt : std::optional(number);
}

// Each part of an object that is gone already counts as removed, so that a second attempt finishes
// what a first one began.
void DeleteValueFile(CardChannel& card, const ObjectFile& file, uint8_t number) {
  const FileId id = file.ValueFile(number);
  if (!FoundForCertain(card, SelectFileById(card, id))) return;
  Require(DeleteFile(card, id), {kSecurityStatus});
  if (file.id == kSecretKeyFile) Ignore(DeleteFile(card, id));
}

// On the selected object file. The object is gone once its record is clear, which comes last. When
// the answer to the clear is lost the card may have made it, so the record is read once.
void ClearSelectedRecord(CardChannel& card, const StoredObject& object) {
  const CardResult result = UpdateRecord(card, object.number, ObjectRecord().bytes());
  if (result == kOk || (result != kSecurityStatus && FoundFree(card, object.number))) return;
  Require(result, {kSecurityStatus});
}

// Starts in the DF of the object file.
void ClearRecord(CardChannel& card, const StoredObject& object) {
  Require(SelectFileById(card, object.file.id));
  ClearSelectedRecord(card, object);
}

// Starts anywhere, since the second applet leaves the main one in its master file.
void ClearKeyRecord(CardChannel& card, const StoredObject& key) {
  Require(SelectApplicationFile(card, key.file.id));
  ClearSelectedRecord(card, key);
}

void Uncount(CardChannel& card, const StoredObject& object) {
  if (object.record.IsFree()) return;
  const bool seenByMinidriver = object.file.HoldsKeyPairs() || object.file.HoldsCertificates();
  UpdateObjectCounters(card, seenByMinidriver ? Stale::kContainersAndFiles : Stale::kNothing,
                       object.file.count, -1);
}

// Starts in the DF of the certificate's record.
void DestroyCertificate(Token& token, const StoredObject& certificate) {
  CardChannel& card = token.card;
  const bool flat = LiesInApplicationDf(certificate.file, token.profile);

  EnterValueDf(card, certificate.file);
  DeleteValueFile(card, certificate.file, certificate.number);
  if (certificate.file.id == kCertificateFile) {
    RemoveCertificateEntry(card, certificate.valueFile());
  }
  if (flat) Require(SelectApplicationDf(card));
  ClearRecord(card, certificate);
}

// A key's parts go before its record, those on the second applet last, so that a call that fails
// there too, or that the applet refuses, leaves a record that names what is left for the next
// attempt.

// Starts in the application DF. The second applet sees `credential`.
void DestroyKeyPairHalf(CardChannel& card, const std::optional<Credential>& credential,
                        const StoredObject& key) {
  if (key.record.IsFree()) return;  // what lies under this number is the other half's
  // A public key leaves all that the halves share to a private half that stays. The container is
  // the minidriver's way to the pair, so it goes with the last half; a public half that stays
  // behind a private key takes it with it later.
  const bool otherHalfStays = OtherHalfStays(card, key);
  const bool privateHalfStays = otherHalfStays && key.file.id == kPublicKeyFile;
  const auto keyFile = DispensableKeyFile(card, key, otherHalfStays);
  if (keyFile) DeleteValueFile(card, key.file, *keyFile);
  if (!otherHalfStays) RemoveContainerMapRecord(card, key.number);
  const bool onSecondApplet =
      key.record.Flag(CKA_DERIVE) && key.record.Ulong(CKA_KEY_TYPE) == CKK_GOSTR3410;
  if (onSecondApplet && !privateHalfStays) {
    DeleteKeyPairOnSecondAppletAs(card, credential, KeyPairReference(keyFile.value_or(key.number)));
  }
  ClearKeyRecord(card, key);
}

void DestroyDataOrSecretKey(Token& token, const StoredObject& object) {
  CardChannel& card = token.card;
  DeleteValueFile(card, object.file, object.number);
  if (object.file.id == kDataObjectFile) {
    ClearRecord(card, object);
    return;
  }
  if (object.record.Flag(CKA_VENDOR_SECOND_APPLET_KEY)) {
    DeleteSecretKeyOnSecondApplet(card, token.session(), SecretKeyReference(object.number));
  }
  ClearKeyRecord(card, object);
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

// As a destruction takes it, except that a secret key's part on the second applet goes with the
// purge notice. Starts in the application DF.
void DeleteNonTokenKey(CardChannel& card, const std::optional<Credential>& credential,
                       const StoredObject& key) {
  if (key.file.HoldsKeyPairs()) {
    DestroyKeyPairHalf(card, credential, key);
  } else {
    DeleteValueFile(card, key.file, key.number);
    ClearRecord(card, key);
  }
  Uncount(card, key);
}

using Keys = std::vector<StoredObject>;

// A key that fails keeps its record for the next purge. Since it may leave the card anywhere, the
// next key starts by selecting the application DF again.
void DeleteEach(CardChannel& card, const std::optional<Credential>& credential,
                std::initializer_list<const Keys*> lists, bool inApplicationDf) {
  for (const Keys* keys : lists) {
    for (const StoredObject& key : *keys) {
      const CK_RV rv = Attempt([&] {
        if (!inApplicationDf) Require(SelectApplicationDf(card));
        DeleteNonTokenKey(card, credential, key);
      });
      inApplicationDf = rv == CKR_OK;
    }
  }
}

}  // namespace

void DeleteNonTokenKeys(CardChannel& card, const std::optional<Credential>& credential) {
  // A finger that the rules file does not list may clear no record, so what it deleted would hang
  // on what other programs have verified. The keys wait for a login by PIN.
  if (credential && credential->finger && !RulesListFingers(card)) return;
  Require(SelectApplicationDf(card));
  Keys mainAppletKeys;
  Keys secondAppletKeys;
  for (const StoredObject& key : CollectNonTokenRecords(card, kSecretKeys)) {
    const bool onSecondApplet = key.record.Flag(CKA_VENDOR_SECOND_APPLET_KEY);
    (onSecondApplet ? secondAppletKeys : mainAppletKeys).push_back(key);
  }
  const Keys publicKeys = CollectNonTokenRecords(card, kPublicKeys);
  const Keys privateKeys = CollectNonTokenRecords(card, kPrivateKeys);

  // Public halves go first, so that what a pair shares goes with its private half.
  DeleteEach(card, credential, {&publicKeys, &privateKeys, &mainAppletKeys}, true);
  // A notice without an answer may not have been carried out, and the next purge sends it again.
  if (!secondAppletKeys.empty() && NotifySecondAppletOfPurge(card)) {
    DeleteEach(card, credential, {&secondAppletKeys}, false);
  }
}

void PurgeSessionKeys(CardContext* context, const SessionRecord* session) {
  Token token(context, session);
  if (!token.IsUser()) return;
  CheckFingerMayWrite(token, kPrivateKeys);
  token.BeginProtectedCall();
  ReadTokenProfile(token.card);  // nothing is deleted from a token without one
  DeleteNonTokenKeys(token.card, CredentialOf(token.session()));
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
  const ObjectFile& file = Required(FindObjectFile(fileId));
  CheckFingerMayWrite(token, file);
  Require(SelectApplicationDf(token.card) == kOk, CKR_GENERAL_ERROR);
  token.CheckSession();
  Require(SelectObjectFile(token, file));
  const StoredObject object{file, number, Required(ReadRecordIfPresent(token.card, number))};
  token.RequireRight(FileRight::kUpdate);
  Require(token.MaySee(object.IsPrivate()), CKR_USER_NOT_LOGGED_IN);

  if (file.HoldsCertificates()) {
    DestroyCertificate(token, object);
  } else if (file.HoldsKeyPairs()) {
    DestroyKeyPairHalf(token.card, CredentialOf(token.session()), object);
  } else {
    DestroyDataOrSecretKey(token, object);
  }
  // The record has taken the object with it. A count that stays too high only makes a walk look
  // further than it must.
  Attempt([&] {
    ReturnToApplicationDf(token, file);
    Uncount(token.card, object);
  });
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
  // Size 0 says that the object has no value, which only the card's own word shows.
  *size =
      FoundForCertain(card, SelectFileById(card, valueFile)) ? Required(card.file().totalSize) : 0;
}

}  // namespace tolven
