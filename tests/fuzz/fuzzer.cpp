#include "fuzz/fuzzer.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <openssl/rand.h>

#include <fstream>

tolven::test::HttpServer& tolven::test::Peer() {
  static HttpServer server([](const Bytes&) { return Bytes(); });
  return server;
}

// The module calls this in place of the library's, so no connection leaves the loopback interface.
extern "C" [[gnu::visibility("default")]] CURLcode curl_easy_perform(CURL* transfer) {
  static const auto perform =
      reinterpret_cast<decltype(&curl_easy_perform)>(dlsym(RTLD_NEXT, "curl_easy_perform"));
  static curl_slist* const everyHostToPeer = [] {
    const std::string url = tolven::test::Peer().Url();
    const size_t host = url.find("//") + 2;
    return curl_slist_append(nullptr, ("::" + url.substr(host, url.rfind('/') - host)).c_str());
  }();
  curl_easy_setopt(transfer, CURLOPT_CONNECT_TO, everyHostToPeer);
  curl_easy_setopt(transfer, CURLOPT_PROXY, "");
  return perform(transfer);
}

// The same root key in every process, so that what it has signed in the corpus stays trusted.
static void FixRootKey() {
  RAND_METHOD constant{};
  constant.bytes = [](unsigned char* bytes, int count) {
    std::fill_n(bytes, count, 0x42);
    return 1;
  };
  RAND_set_rand_method(&constant);
  tolven::test::Root();
  RAND_set_rand_method(RAND_OpenSSL());
}

// With --seeds=DIRECTORY the seeds are written there first.
extern "C" [[gnu::visibility("default")]] int LLVMFuzzerInitialize(int* count, char*** arguments) {
  constexpr std::string_view kOption = "--seeds=";
  FixRootKey();
  // This also loads the module, which libFuzzer has to know before it starts.
  const auto seeds = tolven::test::MakeSeeds();
  for (const std::string argument : std::span(*arguments, static_cast<size_t>(*count))) {
    for (size_t i = 0; argument.starts_with(kOption) && i < seeds.size(); ++i) {
      std::ofstream file(argument.substr(kOption.size()) + "/seed-" + std::to_string(i));
      std::ranges::copy(seeds[i], std::ostreambuf_iterator(file));
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tolven::test::TryInput({data, size});
  return 0;
}
