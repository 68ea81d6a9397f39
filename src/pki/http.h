// The one kind of HTTP exchange that time stamps and OCSP need.
#pragma once

#include <optional>

#include "base/bytes.h"

namespace tolven {

// Whether a proxy that the environment names may carry the exchange.
enum class Route { kByEnvironment, kDirect };

struct HttpReply {
  long status = 0;
  Bytes body;
};

// Nothing when the transfer fails, takes more than 5 seconds or brings more than 1 MiB, or when the
// URL is neither http nor https. Fails the call when the transfer cannot even be set up.
std::optional<HttpReply> HttpPost(const char* url, std::string_view contentType, ByteView body,
                                  Route route);

// ---- Slots ----

void InitHttpLibrary();
void CleanUpHttpLibrary();

}  // namespace tolven
