#include <windows.h>

#include <future>
#include <thread>

#include "host/module.h"
#include "support/http_server.h"
#include "support/pki_steps.h"
#include "support/test_token.h"

namespace tolven::test {
namespace {

// Uses all that is linked into the DLL: libcrypto, the engine, libcurl, and exceptions.
bool Works(const sim::Module& module) {
  static const Authority root("Root");
  const HttpServer stamps([](const Bytes& query) { return root.TimeStampReply(query); });
  sim::Reader reader(FactoryCard());
  sim::Host host(module.slots(), reader);
  if (host.InitToken(kSoPin, "") != CKR_OK || host.Login(kUserTypeUser, "wrong") == CKR_OK ||
      host.Login(kUserTypeUser, kUserPin) != CKR_OK) {
    return false;
  }
  const Signer signer = MakeSigner(host, KeyType::kGost2001, root);
  const SignOptions stamped = {.timeStampUrl = stamps.Url()};
  return VerifySignature(host, *SignPkcs7(host, signer.certificate, Text("abc"), stamped)) ==
         CKR_OK;
}

// Of the two threads that use the DLL, one ends before it is unloaded and one after.
bool LoadsWorksAndUnloads() {
  std::optional<sim::Module> module(TOLVEN_LIBRARY);
  std::promise<bool> worked;
  std::promise<void> unloaded;
  const std::jthread worker([&] {
    worked.set_value(Works(*module));
    unloaded.get_future().wait();
  });
  const bool works = worked.get_future().get() && std::async(Works, std::cref(*module)).get();
  module.reset();
  unloaded.set_value();
  return works && GetModuleHandleW(L"tolven.dll") == nullptr;
}

// In a new process, which has loaded nothing yet.
TEST(LoadingDeathTest, TheDllLoadsAgainAndAgainAndTheProcessEndsWithItLoaded) {
  constexpr int kAllWell = 42;
  const auto scenario = [] {
    for (int round = 0; round < 20; ++round) {
      if (!LoadsWorksAndUnloads()) std::exit(round);
    }
    const sim::Module module(TOLVEN_LIBRARY);
    std::exit(Works(module) ? kAllWell : 1);
  };
  EXPECT_EXIT(scenario(), testing::ExitedWithCode(kAllWell), "");
}

}  // namespace
}  // namespace tolven::test
