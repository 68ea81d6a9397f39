/*
 * Turns a template into an object, either in the host's process or on the card. MakeDraft checks
 * the template and completes it; KeepInSession may then keep a non-token key, and everything else
 * goes through StoreOnCard, which picks a store function by object file. What goes to the card is
 * noted in a TakeBack, which a caller making several objects shares between them.
 */
#include "objects/creation.h"

#include "base/host_arguments.h"
#include "gost/parameter_sets.h"
#include "objects/key_dates.h"
#include "objects/key_import.h"
#include "objects/minidriver.h"
#include "objects/record_allocation.h"
#include "objects/secret_key_files.h"
#include "objects/session_objects.h"
#include "objects/value_files.h"

namespace tolven {
namespace {

// The host's template on its way to becoming an object.
struct Draft {
  // Follows from the class, except that MakeDraft changes it for a trusted certificate. It decides
  // which store function runs.
  const ObjectFile* file;
  AttributeTemplate attributes;
  // Stays empty for data objects and certificates, which is how StoreOnCard knows to check the
  // size of their value.
  std::optional<CK_KEY_TYPE> keyType = {};
  bool isPrivate = false;
  bool isToken = false;

  CK_OBJECT_CLASS objectClass() const { return file->objectClass; }
};

void CompleteSecretKey(Draft& draft) {
  AttributeTemplate& attributes = draft.attributes;
  if (draft.keyType == CKK_GOST28147) attributes.Supply(CKA_GOST28147_PARAMS, kDefaultCipherOid);
  if (draft.keyType != CKK_AES) return;

  const auto length = attributes.Ulong(CKA_VALUE_LEN);
  const auto value = attributes.Value(CKA_VALUE);
  if (!value) return;
  // With a value of 32 bytes, a CKA_VALUE_LEN of 16 fails the call, 32 passes, and a missing one
  // is added as 32.
  Require(!length || length == value->size(), CKR_TEMPLATE_INCONSISTENT);
  if (!length) attributes.AddUlong(CKA_VALUE_LEN, static_cast<CK_ULONG>(value->size()));
}

void CompleteRsaKey(Draft& draft) {
  // A private key is measured by its private exponent, a public one by its modulus. Bytes are
  // counted as given, leading zeros included, so 128 bytes make 1024 bits.
  const size_t size =
      draft.attributes
          .RequiredValue(draft.objectClass() == CKO_PUBLIC_KEY ? CKA_MODULUS : CKA_PRIVATE_EXPONENT)
          .size();
  // The bit count is always worked out here, so a template that states its own is refused even if
  // the number is right.
  Require(!draft.attributes.Ulong(CKA_MODULUS_BITS), CKR_ATTRIBUTE_TYPE_INVALID);
  draft.attributes.AddUlong(CKA_MODULUS_BITS, static_cast<CK_ULONG>(8 * size));
}

void CompleteKey(Draft& draft) {
  draft.attributes.AddBool(CKA_LOCAL, false);
  if (draft.objectClass() != CKO_PUBLIC_KEY) {
    draft.attributes.AddBool(CKA_ALWAYS_SENSITIVE, false);
    draft.attributes.AddBool(CKA_NEVER_EXTRACTABLE, false);
  }
  // Must be set before the branches below, because CompleteSecretKey reads it from the draft.
  draft.keyType = Required(draft.attributes.Ulong(CKA_KEY_TYPE), CKR_TEMPLATE_INCOMPLETE);
  if (draft.objectClass() == CKO_SECRET_KEY) {
    CompleteSecretKey(draft);
  } else if (draft.keyType == CKK_RSA) {
    CompleteRsaKey(draft);
  }
}

// Checks the template against the session and adds what every object of its class has.
Draft MakeDraft(Token& token, const AttributeList& given) {
  const CK_OBJECT_CLASS objectClass =
      Required(given.Ulong(CKA_CLASS, CKR_ATTRIBUTE_VALUE_INVALID), CKR_TEMPLATE_INCOMPLETE);
  Draft draft{&Required(MapClassToObjectFile(objectClass), CKR_ATTRIBUTE_TYPE_INVALID),
              AttributeTemplate(given, CKR_VENDOR_TEMPLATE_FULL)};
  AttributeTemplate& attributes = draft.attributes;

  CheckMayMake(token, given);
  // Both kinds of certificate share one class, so only CKA_TRUSTED tells them apart. The file is
  // changed before the CKA_ID test, which goes by the file.
  if (objectClass == CKO_CERTIFICATE && attributes.Bool(CKA_TRUSTED).value_or(false)) {
    draft.file = &kTrustedCertificates;
  }
  // The store functions for certificates and key pairs require CKA_ID to find the matching half or
  // certificate, so an absent one is put in as empty.
  if ((draft.file->HoldsCertificates() || draft.file->HoldsKeyPairs()) &&
      !attributes.Value(CKA_ID)) {
    FailingWith(CKR_ARGUMENTS_BAD, [&] { attributes.Replace(CKA_ID, {}); });
  }

  draft.isPrivate = attributes.Bool(CKA_PRIVATE).value_or(false);
  draft.isToken = attributes.Bool(CKA_TOKEN).value_or(false);
  // Only public and secret keys may be non-token objects. A private key, for example, is refused
  // when CKA_TOKEN is false or left out.
  Require(draft.isToken || IsOneOf(objectClass, {CKO_PUBLIC_KEY, CKO_SECRET_KEY}),
          CKR_ATTRIBUTE_VALUE_INVALID);

  if (!IsOneOf(objectClass, {CKO_DATA, CKO_CERTIFICATE})) CompleteKey(draft);
  return draft;
}

// The non-token keys that the host can work with stay in its process. All others go to the card,
// where the next login purges them.
std::optional<ObjectHandle> KeepInSession(Token& token, const Draft& draft,
                                          const AttributeList& given) {
  // The attributes are a parameter because the branches differ: a GOST 28147 key is kept with what
  // MakeDraft supplied, the other kinds with the host's own template.
  const auto keep = [&](const AttributeList& attributes) {
    return CreateSessionObject(token.card.context(), draft.objectClass(),
                               AttributeTemplate(attributes));
  };
  if (draft.objectClass() == CKO_PUBLIC_KEY) {
    // An RSA public key, or one marked private, falls through to the card even without CKA_TOKEN.
    if (draft.keyType == CKK_GOSTR3410 && !draft.isPrivate) return keep(given);
  } else if (draft.keyType == CKK_DES3) {
    token.BeginProtectedCall();
    return keep(given);
  } else if (draft.keyType == CKK_GOST28147) {
    token.BeginProtectedCall();
    // What counts is whether the attribute is given, not its value: even a false one sends the key
    // to the card.
    if (!draft.attributes.Bool(CKA_VENDOR_SECOND_APPLET_KEY)) return keep(draft.attributes);
  }
  return std::nullopt;
}

// Each of the following writes the value first and the record last, so that a record that a failed
// call cannot take back is whole, and notes every piece for the call's take-back before it sends
// it.

ObjectHandle StoreDataObject(Token& token, TakeBack& takeBack, const Draft& draft,
                             const ObjectRecord& record) {
  const StoredObject object{kDataObjects, AllocateObjectRecord(token, kDataObjects), record};
  // A missing CKA_VALUE is passed on as an empty value and does not fail the call here.
  WriteDataObjectValue(token.card, takeBack, object,
                       draft.attributes.Value(CKA_VALUE).value_or(ByteView()));
  WriteNewRecord(token, takeBack, object, Stale::kNothing);
  return object.handle();
}

ObjectHandle StoreSecretKey(Token& token, TakeBack& takeBack, const Draft& draft,
                            const ObjectRecord& record) {
  const StoredObject key{kSecretKeys, AllocateObjectRecord(token, kSecretKeys), record};
  WriteSecretKeyValue(token.card, takeBack, key, draft.attributes);
  WriteNewRecord(token, takeBack, key, Stale::kNothing);
  return key.handle();
}

ObjectHandle StoreTrustedCertificate(Token& token, TakeBack& takeBack, const Draft& draft,
                                     const ObjectRecord& record) {
  const StoredObject object{kTrustedCertificates, AllocateTrustedCertRecord(token), record};
  WriteCertificateValue(token.card, takeBack, object, draft.attributes);
  WriteNewRecord(token, takeBack, object, Stale::kNothing);
  return object.handle();
}

ObjectHandle StoreCertificate(Token& token, TakeBack& takeBack, const Draft& draft,
                              const ObjectRecord& record) {
  const StoredObject object{kCertificates, AllocateObjectRecord(token, kCertificates), record};
  const auto link = FindKeyPairById(token.card, draft.attributes.RequiredValue(CKA_ID));
  WriteCertificateValue(token.card, takeBack, object, draft.attributes);
  // A certificate whose CKA_ID matches no key pair is stored all the same, just without an entry
  // in a pair.
  if (link) {
    takeBack.CertificateEntry(object, *link);
    AddCertificateEntry(token.card, *link, object.valueFile());
  }
  // The minidriver sees certificates and key pairs, so storing one makes its containers and files
  // stale; data objects and secret keys pass kNothing.
  WriteNewRecord(token, takeBack, object, Stale::kContainersAndFiles);
  return object.handle();
}

ObjectHandle StoreKeyPairHalf(Token& token, TakeBack& takeBack, const Draft& draft,
                              const ObjectRecord& record) {
  const AttributeList& attributes = draft.attributes;
  // One number serves the record, the key file and the container. `paired` says that the other
  // half of the pair is already there.
  const KeyPlace place = AllocateKeyRecord(token, *draft.file, attributes.RequiredValue(CKA_ID));
  const bool isPublic = draft.objectClass() == CKO_PUBLIC_KEY;
  PendingKeyFile keyFile(token.card, takeBack, place.number);
  if (isPublic) {
    ImportPublicKey(keyFile, place.paired, attributes);
  } else {
    ImportPrivateKey(token, keyFile, place.paired, attributes);
  }

  // A private half adds the container record only when it comes alone, and with the default size.
  // A public token half does so even beside its private half, since it can pass the real
  // CKA_MODULUS_BITS. A non-token public half adds none.
  if (isPublic ? draft.isToken : !place.paired) {
    // Beside the other half of its pair, the container is that half's as well.
    if (!place.paired) takeBack.Container(place.number);
    const auto bits = isPublic ? attributes.Ulong(CKA_MODULUS_BITS) : std::nullopt;
    AddContainerMapRecord(token.card, place.number, attributes,
                          bits.value_or(kDefaultContainerKeyBits));
  }
  const StoredObject key{*draft.file, place.number, record};
  WriteNewRecord(token, takeBack, key, Stale::kContainersAndFiles);
  return key.handle();
}

ObjectHandle StoreOnCard(Token& token, TakeBack& takeBack, Draft& draft) {
  if (draft.objectClass() == CKO_PRIVATE_KEY && draft.keyType == CKK_GOSTR3410) {
    // Has to precede EncodeObjectRecord, or the dates would be missing from the record.
    AddPrivateKeyDates(draft.attributes);
  }
  const ObjectRecord record = EncodeObjectRecord(draft.attributes);
  // Encoding and this check come before the protected call and the first write, so a template that
  // fails them has put nothing of this object on the card.
  if (const auto value = draft.attributes.Value(CKA_VALUE); value && !draft.keyType) {
    CheckValueSize(*draft.file, *value);
  }

  CheckFingerMayWrite(token, *draft.file);
  token.BeginProtectedCall();
  takeBack.NextObject();
  switch (draft.file->id) {
    case kDataObjectFile:
      return StoreDataObject(token, takeBack, draft, record);
    case kSecretKeyFile:
      return StoreSecretKey(token, takeBack, draft, record);
    case kTrustedCertificateFile:
      return StoreTrustedCertificate(token, takeBack, draft, record);
    case kCertificateFile:
      return StoreCertificate(token, takeBack, draft, record);
    // Public and private keys both end here, and StoreKeyPairHalf tells them apart by class.
    default:
      return StoreKeyPairHalf(token, takeBack, draft, record);
  }
}

}  // namespace

void CheckMayMake(Token& token, const AttributeList& attributes) {
  // The class is tested too, so CKA_TRUSTED on anything but a certificate does not call for the
  // security officer.
  const bool trusted = attributes.Ulong(CKA_CLASS) == CKO_CERTIFICATE &&
                       attributes.Bool(CKA_TRUSTED).value_or(false);
  Require(!trusted || token.Holds(kSecurityOfficer), CKR_ATTRIBUTE_TYPE_INVALID);
  Require(token.MaySee(attributes.Bool(CKA_PRIVATE).value_or(false)), CKR_USER_NOT_LOGGED_IN);
}

void CreatedObject::Report(ObjectHandle* handleOut, CreatedObjectInfo* infoOut) const {
  StoreIfWanted(handleOut, handle);
  StoreIfWanted(infoOut, info);
}

CreatedObject MakeObject(Token& token, TakeBack& takeBack, const AttributeList& attributes) {
  Draft draft = MakeDraft(token, attributes);
  // An empty result means the card, whether the draft is a token object or KeepInSession declined
  // it.
  const auto inSession = draft.isToken ? std::nullopt : KeepInSession(token, draft, attributes);
  return {inSession ? *inSession : StoreOnCard(token, takeBack, draft),
          {draft.objectClass(), draft.isPrivate}};
}

CreatedObject MakeObject(Token& token, const AttributeList& attributes) {
  // Lives for this call alone, so a failure takes back this object and no other.
  TakeBack takeBack(token);
  return MakeObject(token, takeBack, attributes);
}

void CreateObject(CardContext* context, const SessionRecord* session, const ByteVector* profile,
                  const CK_ATTRIBUTE* attributes, uint32_t count, ObjectHandle* handle,
                  CreatedObjectInfo* info) {
  Token token(context, session, profile);
  // Report runs only once MakeObject has succeeded, so a failed call leaves both outputs
  // untouched.
  MakeObject(token, HostAttributes(attributes, count)).Report(handle, info);
}

}  // namespace tolven
