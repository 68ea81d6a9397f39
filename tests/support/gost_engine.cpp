#include "support/gost_engine.h"

#include <openssl/engine.h>

#include <stdexcept>

#ifdef _WIN32
// The program has a libcrypto of its own beside the DLL's, with the engine linked in.
extern "C" void ENGINE_load_gost();
#endif

namespace tolven::test {

void LoadGostEngine() {
  static const bool loaded = [] {
#ifdef _WIN32
    ENGINE_load_gost();
#endif
    ENGINE* engine = ENGINE_by_id("gost");
    const bool registered = engine != nullptr && ENGINE_set_default(engine, ENGINE_METHOD_ALL) == 1;
    ENGINE_free(engine);
    return registered;
  }();
  if (!loaded) throw std::runtime_error("OpenSSL has no GOST engine");
}

}  // namespace tolven::test
