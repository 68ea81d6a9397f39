#include "support/gost_engine.h"

#include <openssl/engine.h>

#include <stdexcept>

namespace tolven::test {

void LoadGostEngine() {
  static const bool loaded = [] {
    ENGINE* engine = ENGINE_by_id("gost");
    const bool registered = engine != nullptr && ENGINE_set_default(engine, ENGINE_METHOD_ALL) == 1;
    ENGINE_free(engine);
    return registered;
  }();
  if (!loaded) throw std::runtime_error("OpenSSL has no GOST engine");
}

}  // namespace tolven::test
