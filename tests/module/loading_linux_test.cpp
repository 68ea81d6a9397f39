/*
 * Checks what the shared libraries export and link to, and that the module can be loaded and
 * unloaded without harm to a host that uses OpenSSL itself. Each loading scenario runs in a
 * process of its own, because engines, defaults and the error queue are state of the whole process
 * or thread and would carry over from one test to the next. Inside such a process, Check reports
 * failures through the exit code.
 */
#include <dlfcn.h>
#include <openssl/engine.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstdio>

#include "host/module.h"
#include "support/environment.h"
#include "support/test_token.h"
#include "support/wire.h"

namespace tolven::test {
namespace {

using testing::HasSubstr;

// The tool goes to the shell unquoted so that it can carry options. The library's path stands in
// single quotes, so it may hold spaces but no single quote.
std::string OutputOf(const std::string& tool, const std::string& library) {
  FILE* pipe = popen((tool + " '" + library + "'").c_str(), "r");
  std::string output;
  for (int character; (character = std::fgetc(pipe)) != EOF;) {
    output += static_cast<char>(character);
  }
  EXPECT_EQ(pclose(pipe), 0) << tool;
  return output;
}

TEST(Library, ExportsOneName) {
  EXPECT_EQ(OutputOf("nm -D --defined-only --format=just-symbols", TOLVEN_LIBRARY),
            "GetFunctionList\n");
}

TEST(SoftCardLibrary, SharesNoCryptographyWithTheModule) {
  const std::string libraries = OutputOf("ldd", SOFTCARD_LIBRARY);
  EXPECT_THAT(libraries, HasSubstr("libgcrypt"));
  EXPECT_THAT(libraries, testing::Not(HasSubstr("libcrypto")));
}

// Runs the scenario in a new process, which has loaded nothing yet and must exit cleanly.
void InNewProcess(void (*scenario)()) {
  // In this style GoogleTest starts the test program afresh for the child instead of only forking,
  // so libraries loaded by earlier tests are not there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT((scenario(), std::exit(0)), testing::ExitedWithCode(0), "");
}

// GoogleTest's own checks do not reach the parent process.
void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "does not hold: %s\n", what);
  // Any code but 0 fails the EXPECT_EXIT in the parent, which then shows the text written to
  // stderr.
  std::exit(1);
}

// An algorithm that OpenSSL does not know by name counts as not working. Sixteen hex digits of
// start compare the first eight bytes of the digest.
bool HashesAbc(const char* algorithm, std::string_view start) {
  uint8_t digest[EVP_MAX_MD_SIZE] = {};
  const EVP_MD* method = EVP_get_digestbyname(algorithm);
  return method != nullptr && EVP_Digest("abc", 3, digest, nullptr, method, nullptr) == 1 &&
         HexOf(digest).starts_with(start);
}

bool Sha256Works() { return HashesAbc("sha256", "BA7816BF8F01CFEA"); }
bool GostWorks() { return HashesAbc("md_gost94", "B285056DBF18D739"); }

bool GostIsTheDefault() {
  // A non-null result carries a functional reference, which ENGINE_finish gives back. After that
  // the pointer is only compared with null.
  ENGINE* engine = ENGINE_get_digest_engine(NID_id_GostR3411_94);
  ENGINE_finish(engine);
  return engine != nullptr;
}

void RegisterGostForTheHost() {
  ENGINE* engine = ENGINE_by_id("gost");
  Check(engine != nullptr && ENGINE_set_default(engine, ENGINE_METHOD_ALL) == 1, "engine loads");
  // Drops only the reference from ENGINE_by_id; the table of defaults holds its own.
  ENGINE_free(engine);
}

void LoadUseAndUnload() {
  {
    const sim::Module module(TOLVEN_LIBRARY);
    Check(GostIsTheDefault() && GostWorks(), "GOST works while the module is loaded");
    sim::Reader reader(FactoryCard());
    sim::Host host(module.slots(), reader);
    Check(host.InitToken(kSoPin, "") == CKR_OK && host.Login(kUserTypeUser, kUserPin) == CKR_OK,
          "the module works");
  }
  // With RTLD_NOLOAD, dlopen loads nothing and returns a handle only if the library is still in
  // the process. The block above must have closed first, as its end unloads the module.
  Check(dlopen(TOLVEN_LIBRARY, RTLD_NOW | RTLD_NOLOAD) == nullptr, "the library is gone");
  Check(ERR_peek_error() == 0, "the host's error queue is empty");
  Check(Sha256Works(), "the host's OpenSSL works");
}

TEST(LoadingDeathTest, TheLibraryLoadsAgainAndTheProcessEndsWithItLoaded) {
  InNewProcess([] {
    for (int round = 0; round < 3; ++round) LoadUseAndUnload();
    // Nothing here unloads this last load, so the exit handlers run with the library in place.
    Slots();
    Check(GostWorks(), "GOST works after the last load");
  });
}

TEST(LoadingDeathTest, AHostKeepsTheEngineThatItRegisteredBefore) {
  InNewProcess([] {
    RegisterGostForTheHost();
    LoadUseAndUnload();
    Check(GostIsTheDefault() && GostWorks(), "the host's engine works");
  });
}

TEST(LoadingDeathTest, AHostKeepsTheEngineThatItRegisteredMeanwhile) {
  InNewProcess([] {
    {
      const sim::Module module(TOLVEN_LIBRARY);
      RegisterGostForTheHost();
    }
    Check(GostIsTheDefault() && GostWorks(), "the host's engine works");
  });
}

TEST(LoadingDeathTest, AHostCanRegisterTheEngineAfterwards) {
  InNewProcess([] {
    LoadUseAndUnload();
    RegisterGostForTheHost();
    Check(GostIsTheDefault() && GostWorks(), "the host's engine works");
  });
}

TEST(LoadingDeathTest, TheLibraryWorksWithoutTheEngine) {
  InNewProcess([] {
    // Must come before the module is first loaded in this process, since OpenSSL takes its engine
    // directory from this variable.
    SetEnvironment("OPENSSL_ENGINES", "/nonexistent");
    Check(UserToken().host.GetTokenInfo().rv == CKR_OK, "the module works");
    Check(!GostIsTheDefault() && ERR_peek_error() == 0, "no engine and no error for the host");
  });
}

}  // namespace
}  // namespace tolven::test
