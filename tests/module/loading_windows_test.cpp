#include <windows.h>

#include <future>
#include <thread>

#include "host/module.h"
#include "support/test_token.h"
#include "support/wire.h"

namespace tolven::test {
namespace {

// This hash comes from the engine inside the DLL.
bool Works(const sim::Module& module) {
  sim::Reader reader(FactoryCard());
  sim::Host host(module.slots(), reader);
  return host.InitToken(kSoPin, "") == CKR_OK && host.Login(kUserTypeUser, kUserPin) == CKR_OK &&
         host.Login(kUserTypeUser, "wrong") == CKR_PIN_INCORRECT &&
         HexOf(*host.Digest(CKM_GOSTR3411, Text("abc"))).starts_with("B285056DBF18D739");
}

// The thread that has used the DLL ends only after the DLL is gone.
bool LoadsWorksAndUnloads() {
  std::optional<sim::Module> module(TOLVEN_LIBRARY);
  std::promise<bool> worked;
  std::promise<void> unloaded;
  const std::jthread worker([&] {
    worked.set_value(Works(*module));
    unloaded.get_future().wait();
  });
  const bool works =
      worked.get_future().get() && std::async(Works, std::cref(*module)).get() && Works(*module);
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
