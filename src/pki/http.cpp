#include "pki/http.h"

#include <curl/curl.h>

#include "base/byte_writer.h"
#include "base/owned.h"

namespace tolven {
namespace {

constexpr long kTimeLimitSeconds = 5;
constexpr size_t kLargestReply = size_t{1} << 20;

// libcurl counts its users, so an exchange works whether or not the host has set the library up.
struct HttpLibraryUse {
  HttpLibraryUse() { InitHttpLibrary(); }
  HttpLibraryUse(const HttpLibraryUse&) = delete;
  ~HttpLibraryUse() { CleanUpHttpLibrary(); }
};

// libcurl refuses a list that names a protocol which it lacks, and the DLL's has no TLS.
const char* WebProtocols() {
  return (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_SSL) != 0 ? "http,https"
                                                                                : "http";
}

// Taking fewer bytes than were offered ends the transfer.
size_t AppendHttpReply(char* data, size_t size, size_t count, void* target) noexcept {
  Bytes& body = *static_cast<Bytes*>(target);
  const ByteView piece = TextBytes({data, size * count});
  if (piece.size() > kLargestReply - body.size()) return 0;
  try {
    Append(body, piece);
    return piece.size();
  } catch (...) {
    return 0;
  }
}

}  // namespace

std::optional<HttpReply> HttpPost(const char* url, std::string_view contentType, ByteView body,
                                  Route route) {
  const HttpLibraryUse library;
  const std::string header = "Content-Type: " + std::string(contentType);
  const auto headers = Created<curl_slist_free_all>(curl_slist_append(nullptr, header.c_str()));
  HttpReply reply;
  const Owned<CURL, curl_easy_cleanup> transfer(curl_easy_init());
  Require(transfer != nullptr);

  const auto set = [&](CURLoption option, auto value) {
    Require(curl_easy_setopt(transfer.get(), option, value) == CURLE_OK);
  };
  set(CURLOPT_URL, url);
  set(CURLOPT_PROTOCOLS_STR, WebProtocols());
  if (route == Route::kDirect) set(CURLOPT_PROXY, "");
  set(CURLOPT_HTTPHEADER, headers.get());
  set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  set(CURLOPT_POSTFIELDS, body.data());
  set(CURLOPT_TIMEOUT, kTimeLimitSeconds);
  set(CURLOPT_NOSIGNAL, 1L);  // the signal handlers are the host's
  set(CURLOPT_WRITEFUNCTION, &AppendHttpReply);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&reply.body));

  if (curl_easy_perform(transfer.get()) != CURLE_OK) return std::nullopt;
  curl_easy_getinfo(transfer.get(), CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

void InitHttpLibrary() { Require(curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK); }

void CleanUpHttpLibrary() { curl_global_cleanup(); }

}  // namespace tolven
