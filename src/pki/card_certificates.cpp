#include "pki/card_certificates.h"

#include "objects/certificate.h"
#include "objects/value_files.h"

namespace tolven {
namespace {

const ObjectFile& ObjectFileOf(const ObjectHandle& handle) {
  return Required(FindObjectFile(FileOf(handle)), CKR_OBJECT_HANDLE_INVALID);
}

// Nothing where the value file's own rule closes it to the session; `refused` where the card does.
std::optional<SecureBytes> ReadValueFile(Token& token, FileId file, CK_RV refused) {
  Require(SelectFileById(token.card, file));
  if (!token.HasRight(FileRight::kReadOrUse)) return std::nullopt;
  return Required(ReadSelectedValue(token.card), refused);
}

}  // namespace

CertificateList::CertificateList(const std::vector<SecureBytes>& values, CK_RV undecodable)
    : list_(Created<FreeCertificateList>(sk_X509_new_null())) {
  for (const SecureBytes& value : values) Add(*DecodeCertificate(value, undecodable));
}

void CertificateList::Add(X509& certificate) {
  Require(X509_add_cert(get(), &certificate, X509_ADD_FLAG_UP_REF) == 1);
}

void CertificateList::AddAll(const STACK_OF(X509) * certificates) {
  for (int i = 0; i < sk_X509_num(certificates); ++i) Add(*sk_X509_value(certificates, i));
}

std::vector<X509*> CertificateList::Items() const {
  const int count = sk_X509_num(get());
  std::vector<X509*> items;
  items.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) items.push_back(sk_X509_value(get(), i));
  return items;
}

FileId ValueFileOf(const ObjectHandle& handle) {
  return ObjectFileOf(handle).ValueFile(handle.recordNumber);
}

SecureBytes ReadObjectValue(Token& token, const ObjectHandle& handle, ObjectRecord* record) {
  const ObjectFile& file = ObjectFileOf(handle);
  Require(file.HoldsCertificates());
  Require(EnterRecordDf(token, file));
  const ObjectRecord stored = ReadKeyRecord(token.card, handle);
  Require(token.MaySee(stored.Flag(CKA_PRIVATE)), CKR_USER_NOT_LOGGED_IN);
  if (record != nullptr) *record = stored;
  EnterValueDf(token.card, file);
  SecureBytes value = Required(ReadValueFile(token, ValueFileOf(handle), CKR_USER_NOT_LOGGED_IN),
                               CKR_USER_NOT_LOGGED_IN);
  Require(SelectApplicationDf(token.card));
  return value;
}

std::vector<SecureBytes> ReadObjectValues(Token& token, std::span<const HandleEntry> entries) {
  std::vector<SecureBytes> values;
  for (const HandleEntry& entry : entries) values.push_back(ReadObjectValue(token, entry.handle));
  return values;
}

std::vector<SecureBytes> ReadCardCertificates(Token& token, const ObjectFile& file) {
  CardChannel& card = token.card;
  // The DF of the trusted certificates is made with the first of them.
  const CardResult entered = EnterRecordDf(token, file);
  if (entered == kNotFound && file.id == kTrustedCertificateFile) return {};
  Require(entered);
  if (!Found(SelectFileById(card, file.id))) return {};

  const std::vector<ObjectRecord> records = ReadRecords(card);
  EnterValueDf(card, file);
  std::vector<SecureBytes> values;
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].IsFree() || !token.MaySee(records[i].Flag(CKA_PRIVATE))) continue;
    if (auto value = ReadValueFile(token, file.ValueFile(LowByte(i + 1)), CKR_FUNCTION_FAILED)) {
      values.push_back(*std::move(value));
    }
  }
  return values;
}

}  // namespace tolven
