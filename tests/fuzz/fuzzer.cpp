#include "fuzz/fuzzer.h"

#include <netdb.h>

#include <fstream>

// The certificates in an input may name any server, so this process can resolve no name at all.
extern "C" [[gnu::visibility("default")]] int getaddrinfo(const char*, const char*, const addrinfo*,
                                                          addrinfo**) {
  return EAI_FAIL;
}

// With --seeds=DIRECTORY the seeds are written there first.
extern "C" [[gnu::visibility("default")]] int LLVMFuzzerInitialize(int* count, char*** arguments) {
  constexpr std::string_view kOption = "--seeds=";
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
