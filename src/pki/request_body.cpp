#include "pki/request_body.h"

#include <openssl/conf.h>
#include <openssl/x509v3.h>

#include <cctype>

#include "base/table.h"
#include "base/utf8.h"

namespace tolven {
namespace {

constexpr std::string_view kGost2012Switch = "1.2.643.7.1.1.2.2";

// The registration and tax numbers, which are NumericStrings when the host names them just so.
constexpr const char* kNumericFields[] = {
    "1.2.643.100.1",      // OGRN
    "1.2.643.100.5",      // OGRNIP
    "1.2.643.100.3",      // SNILS
    "1.2.643.3.131.1.1",  // INN
    "1.2.643.100.4",      // INN of a legal entity
};

const uint8_t* ValueBytes(const TextEntry& entry) { return TextBytes(entry.value).data(); }

int SubjectStringType(const TextEntry& field) {
  const int nid = OBJ_txt2nid(field.name);
  for (const char* numeric : kNumericFields) {
    if (std::string_view(field.name) == numeric) return V_ASN1_NUMERICSTRING;
    // Left to choose, OpenSSL would make it a NumericString under every other name too.
    if (nid != NID_undef && nid == OBJ_txt2nid(numeric)) {
      Required(Utf8ToUtf16(TextBytes(field.value)), CKR_VENDOR_REQUEST_SUBJECT_INVALID);
      return V_ASN1_UTF8STRING;
    }
  }
  return MBSTRING_UTF8;
}

void SetSubject(X509_REQ& request, const TextEntries& fields) {
  const auto name = Created<X509_NAME_free>(X509_NAME_new());
  for (const TextEntry& field : fields) {
    Require(X509_NAME_add_entry_by_txt(name.get(), field.name, SubjectStringType(field),
                                       ValueBytes(field), -1, -1, 0) == 1,
            CKR_VENDOR_REQUEST_SUBJECT_INVALID);
  }
  Require(X509_REQ_set_subject_name(&request, name.get()) == 1);
}

void AddAttributes(X509_REQ& request, const TextEntries& attributes) {
  for (const TextEntry& attribute : attributes) {
    if (attribute.name == kGost2012Switch) continue;
    Require(X509_REQ_add1_attr_by_txt(&request, attribute.name, MBSTRING_UTF8,
                                      ValueBytes(attribute), -1) == 1,
            CKR_VENDOR_REQUEST_ATTRIBUTE_INVALID);
  }
}

// OpenSSL would copy the file that a proxy policy names into the request.
bool NamesFile(const TextEntry& extension) {
  return OBJ_txt2nid(extension.name) == NID_proxyCertInfo &&
         std::string_view(extension.value).find("file:") != std::string_view::npos;
}

void FreeConfValues(STACK_OF(CONF_VALUE) * values) {
  sk_CONF_VALUE_pop_free(values, X509V3_conf_free);
}

// OpenSSL 3.0 makes the four strings of this extension and then replaces them with new ones,
// losing the first; they are filled in place here instead.
X509_EXTENSION* MakeIssuerSignTool(const char* value, bool critical) {
  const auto fields =
      Created<FreeConfValues>(X509V3_parse_list(value), CKR_VENDOR_REQUEST_EXTENSION_INVALID);
  const auto tool = Created<ISSUER_SIGN_TOOL_free>(ISSUER_SIGN_TOOL_new());
  using NamedField = std::pair<std::string_view, ASN1_UTF8STRING*>;
  const NamedField names[] = {
      {"signTool", tool->signTool},
      {"cATool", tool->cATool},
      {"signToolCert", tool->signToolCert},
      {"cAToolCert", tool->cAToolCert},
  };
  for (int i = 0; i < sk_CONF_VALUE_num(fields.get()); ++i) {
    const CONF_VALUE* field = sk_CONF_VALUE_value(fields.get(), i);
    const auto* named = FindRow(names, &NamedField::first, field->name);
    Require(named != nullptr && field->value != nullptr, CKR_VENDOR_REQUEST_EXTENSION_INVALID);
    Require(ASN1_STRING_set(named->second, field->value, -1) == 1);
  }
  return X509V3_EXT_i2d(NID_issuerSignTool, critical ? 1 : 0, tool.get());
}

// The value as OpenSSL reads it: "critical," and blanks in front, and then the extension's own
// syntax unless it is given as generic DER or ASN1 text.
std::optional<std::pair<const char*, bool>> OwnSyntax(const char* value) {
  constexpr std::string_view kCritical = "critical,";
  std::string_view text = value;
  const bool critical = text.starts_with(kCritical);
  if (critical) {
    text.remove_prefix(kCritical.size());
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) {
      text.remove_prefix(1);
    }
  }
  if (text.starts_with("DER:") || text.starts_with("ASN1:")) return std::nullopt;
  return std::pair(text.data(), critical);
}

X509_EXTENSION* MakeExtensionFromText(const TextEntry& text) {
  if (OBJ_sn2nid(text.name) == NID_issuerSignTool) {
    if (const auto own = OwnSyntax(text.value)) return MakeIssuerSignTool(own->first, own->second);
  }
  // Some extensions follow the context and the configuration without asking whether there is one.
  const auto configuration = Created<NCONF_free>(NCONF_new(nullptr));
  X509V3_CTX context{};
  X509V3_set_nconf(&context, configuration.get());
  return X509V3_EXT_nconf(configuration.get(), &context, text.name, text.value);
}

auto MakeExtension(const TextEntry& text) {
  Require(!NamesFile(text), CKR_VENDOR_REQUEST_EXTENSION_INVALID);
  auto extension = Created<X509_EXTENSION_free>(MakeExtensionFromText(text),
                                                CKR_VENDOR_REQUEST_EXTENSION_INVALID);
  if (text.critical) Require(X509_EXTENSION_set_critical(extension.get(), *text.critical) == 1);
  return extension;
}

void FreeExtensions(X509_EXTENSIONS* list) {
  sk_X509_EXTENSION_pop_free(list, X509_EXTENSION_free);
}

void AddExtensions(X509_REQ& request, const TextEntries& texts) {
  const auto extensions = Created<FreeExtensions>(sk_X509_EXTENSION_new_null());
  X509_EXTENSIONS* list = extensions.get();
  for (const TextEntry& text : texts) {
    Require(X509v3_add_ext(&list, MakeExtension(text).get(), -1) != nullptr);
  }
  Require(X509_REQ_add_extensions(&request, list) == 1);
}

}  // namespace

TextEntries ReadTextBlock(const char* block, uint32_t count, bool withCriticality) {
  Require(block != nullptr || count == 0, CKR_ARGUMENTS_BAD);
  const auto next = [&block] {
    return std::exchange(block, block + std::string_view(block).size() + 1);
  };
  TextEntries entries;
  while (entries.size() < count) {
    TextEntry& entry = entries.emplace_back(TextEntry{next(), next(), std::nullopt});
    if (withCriticality) entry.critical = std::string_view(next()) != "0";
  }
  return entries;
}

bool RequestTexts::AsksForGost2012() const {
  return FindRow(attributes, &TextEntry::name, kGost2012Switch) != nullptr;
}

RequestPtr BuildCertificateRequestBody(const RequestTexts& texts, EVP_PKEY& publicKey) {
  RequestPtr request = Created<X509_REQ_free>(X509_REQ_new());
  Require(X509_REQ_set_version(request.get(), X509_REQ_VERSION_1) == 1);
  Require(X509_REQ_set_pubkey(request.get(), &publicKey) == 1);
  SetSubject(*request, texts.subject);
  AddAttributes(*request, texts.attributes);
  if (texts.extensions) AddExtensions(*request, *texts.extensions);
  return request;
}

}  // namespace tolven
