// Prints what the module costs: speed beside other libraries, memory for large signatures, and the
// exchanges with the card, which are what a user of a real card waits for.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <fstream>

#include "comparisons.h"
#include "signing_token.h"

namespace tolven::bench {
namespace {

// The exception reaches main, which prints it and returns 1, so one failed slot ends all the
// remaining measurements.
void Check(bool succeeded) {
  if (!succeeded) throw std::runtime_error("a slot failed");
}

// The process's highest resident size since the last call.
double TakePeakMebibytes() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word && word != "VmHWM:") continue;
  // Stays at zero if the field was not found. The kernel gives the number in kB, so 20480 becomes
  // 20.0 MiB.
  double kibibytes = 0;
  status >> kibibytes;
  // Writing 5 resets the kernel's peak to the current resident size. The temporary stream closes
  // at the end of the statement, so the reset is done before the return.
  std::ofstream("/proc/self/clear_refs") << "5";
  return kibibytes / 1024;
}

void MeasureLargeSignatures() {
  std::printf("\n%-28s %10s %14s\n", "Detached signature", "time", "extra memory");
  for (const char* fixture : {"gost2012.p12", "rsa2048.p12"}) {
    SigningToken token(fixture);
    for (size_t mebibytes : {16u, 64u}) {
      const Bytes data(mebibytes << 20, 0x5A);
      // The first call discards the older peak; the second then reads about the current size. As
      // data is already filled, it counts in the baseline and not as extra memory: 80 MiB before
      // and a peak of 83.5 print 3.5.
      TakePeakMebibytes();
      const double before = TakePeakMebibytes();
      // std::clock counts the processor time of the process, not the time that passes.
      const std::clock_t start = std::clock();
      Check(token.SignDetached(data));
      const double milliseconds =
          1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
      std::printf("%-13s over %2zu MiB %10.0f ms %10.1f MiB\n", fixture, mebibytes, milliseconds,
                  TakePeakMebibytes() - before);
    }
  }
}

// Taking the log also empties it, so each line counts only the exchanges since the log was last
// taken.
void PrintExchanges(const std::string& work, test::TestToken& token) {
  std::printf("%-40s %5zu\n", work.c_str(), token.reader.TakeLog().size());
}

void CountExchanges() {
  std::printf("\nExchanges with the card\n");
  SigningToken signer("gost2012.p12");
  Check(signer.host.Login(kUserTypeUser, test::kUserPin) == CKR_OK);
  PrintExchanges("Login, with one key pair on the token", signer);

  const Bytes digest(32, 0x5A);
  Bytes signature(64);
  uint32_t length = Length(signature);
  OperationState state{};
  Check(signer.host.Call(&EntryTable::sign, digest.data(), Length(digest), signature.data(),
                         &length, &signer.privateKey, &state, CKM_GOSTR3410) == CKR_OK);
  PrintExchanges("Sign, a raw GOST digest", signer);
  Check(signer.SignDetached(digest));
  PrintExchanges("SignPkcs7, GOST 2012", signer);

  for (size_t count : {10u, 40u}) {
    test::UserToken token;
    for (size_t i = 0; i < count; ++i) {
      *token.host.CreateObject({{CKA_CLASS, CKO_DATA}, {CKA_TOKEN, true}, {CKA_VALUE, "value"}});
    }
    // Drops the exchanges that created the objects, so that only the enumeration is counted.
    token.reader.TakeLog();
    Check(token.host.EnumerateObjects()->size() == count);
    PrintExchanges("EnumerateObjects, " + std::to_string(count) + " data objects", token);
  }
}

}  // namespace
}  // namespace tolven::bench

int main(int argc, char** argv) {
  try {
    benchmark::Initialize(&argc, argv);
    tolven::bench::CompareSpeeds();
    tolven::bench::MeasureLargeSignatures();
    tolven::bench::CountExchanges();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
