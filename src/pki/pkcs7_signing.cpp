/*
 * Serves the host's requests for PKCS#7 signatures, either for one block of data or for a stream
 * of blocks. Both begin with OpenSigner, which reads the certificate, finds its private key and
 * gathers what Pkcs7Signer needs. A single block is then signed and delivered to the output
 * buffer. A stream instead reuses the one signer for block after block, fetched and returned
 * through the host's callbacks, until a callback ends it.
 */
#include "pki/pkcs7_signing.h"

#include "card/keep_alive.h"
#include "objects/certificate.h"
#include "pki/pkcs7_signer.h"

namespace tolven {
namespace {

// What the option points to. Its length is not looked at.
template <typename Value>
std::optional<Value> FindOption(std::span<const CK_ATTRIBUTE> options, CK_ATTRIBUTE_TYPE type) {
  const CK_ATTRIBUTE* option = FindAttributeInArray(options, type);
  if (option == nullptr || option->pValue == nullptr) return std::nullopt;
  // The option's pointer has to lead to a Value. For the time stamp URL that is a const char*, so
  // pValue holds the address of a pointer, not of the text.
  return *static_cast<const Value*>(option->pValue);
}

// An empty CKA_ID links nothing, so it does only while there is no choice.
std::optional<uint8_t> FindOnlyRecordWithoutId(CardChannel& card) {
  const auto hasEmptyId = [](const ObjectRecord& record) {
    const auto id = record.Scan(CKA_ID);
    return id && id->empty();
  };
  const std::vector<ObjectRecord> records = ReadRecords(card);
  if (std::ranges::count_if(records, hasEmptyId) != 1) return std::nullopt;
  // Record numbers start at 1, so a match at index 2 is record 3.
  return static_cast<uint8_t>(std::ranges::find_if(records, hasEmptyId) - records.begin() + 1);
}

ObjectHandle FindPrivateKey(CardChannel& card, const ObjectRecord& certificate) {
  const ByteView id = Required(certificate.Scan(CKA_ID), CKR_OBJECT_HANDLE_INVALID);
  // The searches below are given no file, so the private keys' file has to be selected first.
  Require(SelectFileById(card, kPrivateKeyFile));
  const auto number = id.empty() ? FindOnlyRecordWithoutId(card) : FindRecordById(card, id);
  return MakeHandle(kPrivateKeyFile, Required(number, CKR_OBJECT_HANDLE_INVALID));
}

// Refers to the host's arguments instead of owning them, so it must not outlive the call.
struct SignerChoice {
  const ObjectHandle& certificate;
  const ObjectHandle* privateKey;
  std::span<const HandleEntry> furtherCertificates;
  bool detached;
  const char* timeStampUrl;
};

Pkcs7Signer OpenSigner(Token& token, const SignerChoice& choice) {
  CheckSigningKeyAccess(token);
  token.BeginProtectedCall();
  ObjectRecord record;
  CertificatePtr certificate =
      DecodeCertificate(ReadObjectValue(token, choice.certificate, &record), CKR_DATA_INVALID);
  // X509_cmp_current_time returns 0 for a time it cannot read, so such a certificate is refused
  // like an expired one.
  Require(X509_cmp_current_time(X509_get0_notAfter(certificate.get())) > 0,
          CKR_VENDOR_SIGNER_CERT_EXPIRED);

  const ObjectHandle key =
      IsKeyGiven(choice.privateKey) ? *choice.privateKey : FindPrivateKey(token.card, record);
  const KeyKind kind = SelectKeyPairFile(token.card, ValueFileOf(key));
  // Each is read only once those before it have decoded.
  CertificateList further;
  for (const HandleEntry& entry : choice.furtherCertificates) {
    further.Add(*DecodeCertificate(ReadObjectValue(token, entry.handle), CKR_DATA_INVALID));
  }
  const ObjectRecord keyRecord = ReadSigningKey(token, key);
  // Called for its checks alone; the result is not needed, since SignPkcs7Gost takes the standard
  // from the certificate. Here a failure comes before the first block of a stream is read.
  if (kind.algorithm == kKeyAlgGost256) UsableGostKey(keyRecord);
  return {.certificate = std::move(certificate),
          .kind = kind,
          .key = KeyPairReference(key.recordNumber),
          .furtherCertificates = std::move(further),
          .detached = choice.detached,
          .timeStampUrl = choice.timeStampUrl};
}

// Only the host ends a stream, and the slot returns what it ended it with.
CK_RV SignStream(CardChannel& card, const Pkcs7Signer& signer, const StreamingRecord& stream) {
  const ReaderKeepAlive keepAlive(card.context());
  for (;;) {
    const uint8_t* block = nullptr;
    uint32_t length = 0;
    // Any value but 0 ends the stream, be it the host's normal end or an error, and goes back
    // unchanged.
    if (const CK_RV end = stream.read(stream.readContext, &block, &length)) return end;

    Bytes der;
    // A block that fails to sign does not end the stream: the failure becomes a status, and write
    // gets it with a null pointer and length 0. The signed bytes last until the end of this round,
    // so the host must copy what it wants to keep.
    const CK_RV status = Attempt([&] { der = signer.Sign(card, ArgumentSpan(block, length)); });
    if (const CK_RV end = stream.write(stream.writeContext, der.empty() ? nullptr : der.data(),
                                       static_cast<uint32_t>(der.size()), status)) {
      return end;
    }
  }
}

}  // namespace

CK_RV SignPkcs7(CardContext* context, const SessionRecord* session, const ByteVector* profile,
                const uint8_t* data, uint32_t dataLength, const ObjectHandle* certificate,
                uint8_t* output, uint32_t* outputLength, const ObjectHandle* privateKey,
                const HandleEntry* furtherCertificates, uint32_t furtherCount, uint32_t flags) {
  return SignPkcs7WithOptions(context, session, profile, data, dataLength, certificate, output,
                              outputLength, privateKey, furtherCertificates, furtherCount, flags,
                              nullptr, 0);
}

CK_RV SignPkcs7WithOptions(CardContext* context, const SessionRecord* session,
                           const ByteVector* profile, const uint8_t* data, uint32_t dataLength,
                           const ObjectHandle* certificate, uint8_t* output, uint32_t* outputLength,
                           const ObjectHandle* privateKey, const HandleEntry* furtherCertificates,
                           uint32_t furtherCount, uint32_t flags, const CK_ATTRIBUTE* options,
                           uint32_t optionCount) {
  const auto given = OptionalSpan(options, optionCount);
  const SignerChoice choice = {
      Argument(certificate), privateKey, OptionalSpan(furtherCertificates, furtherCount),
      (flags & kPkcs7Detached) != 0,
      FindOption<const char*>(given, CKA_VENDOR_TSA_URL).value_or(nullptr)};
  Token token(context, session, profile);

  // A stream takes precedence: data, output and their lengths are not looked at then.
  if (const auto stream = FindOption<StreamingRecord>(given, CKA_VENDOR_STREAM_CALLBACKS)) {
    Require(stream->read != nullptr && stream->write != nullptr, CKR_ARGUMENTS_BAD);
    return SignStream(token.card, OpenSigner(token, choice), *stream);
  }
  // The content and the output arguments are taken up before OpenSigner, so bad data fails before
  // the signing key is opened.
  const ByteView content = NonEmptyArgument(data, dataLength);
  OutputBuffer out(output, outputLength);
  const Pkcs7Signer signer = OpenSigner(token, choice);
  DeliverSigned(out, signer.kind, signer.Sign(token.card, content));
  return CKR_OK;
}

}  // namespace tolven
