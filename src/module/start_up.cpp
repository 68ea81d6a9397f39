// Sets OpenSSL up when the library is loaded and undoes that when it is unloaded. Neither can fail:
// without the GOST engine only the operations that need it do.

#include <openssl/engine.h>
#include <openssl/err.h>
#include <openssl/provider.h>

#ifdef _WIN32
#include <windows.h>

#include <new>

extern "C" void ENGINE_load_gost();
#endif

namespace tolven {
namespace {

class CryptoLibrary {
 public:
  CryptoLibrary() noexcept {
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
    ERR_set_mark();
    // Windows still exports PKCS#12 files with RC2.
    legacy_ = OSSL_PROVIDER_try_load(nullptr, "legacy", /*retain_fallbacks=*/1);
    engine_ = ENGINE_by_id("gost");
    if (engine_ != nullptr) {
      const bool initialised = ENGINE_init(engine_) == 1;
      ENGINE_set_default(engine_, ENGINE_METHOD_ALL);
      if (initialised) ENGINE_finish(engine_);
    }
    ERR_pop_to_mark();
  }

  ~CryptoLibrary() {
    ENGINE_free(engine_);
    if (legacy_ != nullptr) OSSL_PROVIDER_unload(legacy_);
  }

  // Only for a libcrypto of the module's own: a host that shares it may have come to use the
  // engine.
  void UnregisterEngine() const {
    if (engine_ == nullptr) return;
    ENGINE_unregister_ciphers(engine_);
    ENGINE_unregister_digests(engine_);
    ENGINE_unregister_pkey_meths(engine_);
    ENGINE_unregister_pkey_asn1_meths(engine_);
  }

 private:
  OSSL_PROVIDER* legacy_ = nullptr;
  ENGINE* engine_ = nullptr;
};

}  // namespace
}  // namespace tolven

#ifdef _WIN32

// The DLL has a libcrypto of its own, with the engine linked in, and nobody else cleans it up.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void* processEnds) {
  static const tolven::CryptoLibrary* cryptoLibrary = nullptr;
  if (reason == DLL_PROCESS_ATTACH) {
    ENGINE_load_gost();
    cryptoLibrary = new (std::nothrow) tolven::CryptoLibrary;
  } else if (reason == DLL_THREAD_DETACH) {
    OPENSSL_thread_stop();
  } else if (reason == DLL_PROCESS_DETACH && processEnds == nullptr) {
    // Not when the process ends: its other threads have been killed, perhaps with a lock held.
    if (cryptoLibrary != nullptr) cryptoLibrary->UnregisterEngine();
    delete cryptoLibrary;
    OPENSSL_cleanup();
  }
  return TRUE;
}

#else

// A static object, because one made after OpenSSL has started is destroyed before OpenSSL's own
// clean-up at process exit; a library destructor would run after it.
static const tolven::CryptoLibrary kCryptoLibrary;

#endif
