// What a certificate request says, made from the host's texts.
#pragma once

#include <optional>

#include "gost/openssl.h"

namespace tolven {

using RequestPtr = Owned<X509_REQ, X509_REQ_free>;

// Points into the host's block.
struct TextEntry {
  const char* name;
  const char* value;
  std::optional<bool> critical;
};
using TextEntries = std::vector<TextEntry>;

// A block is a run of NUL-terminated strings: two for each entry, or three with the criticality.
TextEntries ReadTextBlock(const char* block, uint32_t count, bool withCriticality = false);

struct RequestTexts {
  // By an attribute that is only a switch and never goes into the request.
  bool AsksForGost2012() const;

  TextEntries subject;
  TextEntries attributes;
  std::optional<TextEntries> extensions;  // even an empty list is requested
};

// All of a request but its signature. A text that cannot be encoded fails the call with the vendor
// code of its block.
RequestPtr BuildCertificateRequestBody(const RequestTexts& texts, EVP_PKEY& publicKey);

}  // namespace tolven
