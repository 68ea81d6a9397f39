/*
 * Times the same work through the module's entry table and through libgcrypt or OpenSSL, then
 * prints the ratio of each pair. A table of pairs drives both halves: CompareSpeeds registers the
 * two benchmarks of each row, runs them all with BestTimes as the reporter, and looks the times up
 * again under the names that NameOf built. Both sides of a row work on the same constant input. A
 * step that fails marks its run as an error, which the reporter turns into an exception.
 */
#include "comparisons.h"

#include <benchmark/benchmark.h>
#include <gcrypt.h>
#include <openssl/pkcs12.h>

#include <cstdio>
#include <map>

#include "signing_token.h"

namespace tolven::bench {
namespace {

constexpr size_t kMebibyte = 1 << 20;
constexpr char kCryptoProA[] = "1.2.643.2.2.31.1";

const Bytes kKey(32, 0x42);
const Bytes kMessage(kMebibyte, 0x5A);
const Bytes kDocument(1024, 0x5A);

// SkipWithError does not throw: the rest of the current round still runs, and the next KeepRunning
// returns false. Called before the loop, it keeps the loop from being entered at all.
void Check(benchmark::State& state, bool succeeded) {
  if (!succeeded) state.SkipWithError("the work failed");
}

// ---- The module, through its entry table ----

void ModuleDigest(benchmark::State& state) {
  test::UserToken token;
  OperationState operation{};
  Bytes digest(32);
  uint32_t length = Length(digest);
  while (state.KeepRunning()) {
    Check(state,
          token.host.Call(&EntryTable::digest, kMessage.data(), Length(kMessage), digest.data(),
                          &length, &operation, CKM_GOSTR3411_12_256) == CKR_OK);
  }
}

// The encrypt and sign slots take the same parameters, so one body measures both. The output has
// room for a whole ECB ciphertext, as long as the message; a MAC fills only its first bytes.
template <auto Slot, CK_MECHANISM_TYPE Mechanism>
void ModuleWithSessionKey(benchmark::State& state) {
  test::UserToken token;
  const ObjectHandle key = *token.host.CreateObject(
      {{CKA_CLASS, CKO_SECRET_KEY}, {CKA_KEY_TYPE, CKK_GOST28147}, {CKA_VALUE, kKey}});
  OperationState operation{};
  Bytes output(kMebibyte);
  while (state.KeepRunning()) {
    // The slot gets a pointer to the length and may leave a shorter one there, such as a MAC's.
    // Setting it in each round offers the whole buffer again.
    uint32_t length = Length(output);
    Check(state, token.host.Call(Slot, kMessage.data(), Length(kMessage), output.data(), &length,
                                 &key, &operation, Mechanism) == CKR_OK);
  }
}

void ModulePkcs7(benchmark::State& state) {
  // The constructor imports the key before the hooks below exist. Otherwise the import's exchanges
  // would pause a clock that starts only with the first KeepRunning.
  SigningToken token("rsa2048.p12");
  // The clock stands still while the card works.
  token.reader.before = [&](size_t, const sim::Exchange&) {
    state.PauseTiming();
    return 0u;
  };
  token.reader.after = [&](size_t, sim::Exchange&) { state.ResumeTiming(); };
  while (state.KeepRunning()) {
    Check(state, token.SignDetached(kDocument));
    // Empties the reader's log, which would otherwise grow with every signature.
    token.reader.TakeLog();
  }
}

// ---- The others ----

void GcryptDigest(benchmark::State& state) {
  Bytes digest(32);
  while (state.KeepRunning()) {
    gcry_md_hash_buffer(GCRY_MD_STRIBOG256, digest.data(), kMessage.data(), kMessage.size());
  }
}

void GcryptEcb(benchmark::State& state) {
  gcry_cipher_hd_t cipher = nullptr;
  // libgcrypt returns zero for success, hence the negations. The S-box is chosen by its OID,
  // passed through a pointer to non-const data, hence the cast.
  Check(state, !gcry_cipher_open(&cipher, GCRY_CIPHER_GOST28147, GCRY_CIPHER_MODE_ECB, 0) &&
                   !gcry_cipher_setkey(cipher, kKey.data(), kKey.size()) &&
                   !gcry_cipher_ctl(cipher, GCRYCTL_SET_SBOX, const_cast<char*>(kCryptoProA), 0));
  Bytes output(kMebibyte);
  while (state.KeepRunning()) {
    Check(state, !gcry_cipher_encrypt(cipher, output.data(), output.size(), kMessage.data(),
                                      kMessage.size()));
  }
  gcry_cipher_close(cipher);
}

void GcryptMac(benchmark::State& state) {
  gcry_mac_hd_t mac = nullptr;
  Check(state, !gcry_mac_open(&mac, GCRY_MAC_GOST28147_IMIT, 0, nullptr) &&
                   !gcry_mac_setkey(mac, kKey.data(), kKey.size()));
  Bytes result(4);
  size_t length = result.size();
  while (state.KeepRunning()) {
    // The reset keeps the key but starts a new message, so each round authenticates kMessage
    // alone. The read stores the length of the tag in length, which stays at 4.
    Check(state, !gcry_mac_reset(mac) && !gcry_mac_write(mac, kMessage.data(), kMessage.size()) &&
                     !gcry_mac_read(mac, result.data(), &length));
  }
  gcry_mac_close(mac);
}

void OpensslPkcs7(benchmark::State& state) {
  const Bytes file = test::Fixture("rsa2048.p12");
  const uint8_t* start = file.data();
  PKCS12* pkcs12 = d2i_PKCS12(nullptr, &start, Length(file));
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  // A file that cannot be decoded leaves pkcs12 null; the parse then fails and the loop is
  // skipped. The key and certificate it returns belong to this function.
  Check(state, PKCS12_parse(pkcs12, kFixturePassword, &key, &certificate, nullptr) == 1);

  while (state.KeepRunning()) {
    // Signing reads the BIO to its end, so each round needs a new one. It refers to kDocument
    // without copying it.
    BIO* content = BIO_new_mem_buf(kDocument.data(), static_cast<int>(kDocument.size()));
    PKCS7* signature = PKCS7_sign(certificate, key, nullptr, content,
                                  PKCS7_BINARY | PKCS7_NOATTR | PKCS7_DETACHED);
    Check(state, signature != nullptr);
    PKCS7_free(signature);
    BIO_free(content);
  }
  X509_free(certificate);
  EVP_PKEY_free(key);
  PKCS12_free(pkcs12);
}

struct Comparison {
  const char* work;
  void (*ours)(benchmark::State&);
  const char* rival;
  void (*theirs)(benchmark::State&);
  // Printed beside the ratio for the reader; it decides nothing.
  double aim;
};

// The work must differ from row to row: it is part of the benchmark's name, and two rows with
// equal names would share one best time.
constexpr Comparison kComparisons[] = {
    {"GOST R 34.11-2012, 1 MiB", ModuleDigest, "libgcrypt", GcryptDigest, 1.05},
    {"GOST 28147-89 ECB, 1 MiB", ModuleWithSessionKey<&EntryTable::encrypt, CKM_GOST28147_ECB>,
     "libgcrypt", GcryptEcb, 2.5},
    {"GOST 28147-89 MAC, 1 MiB", ModuleWithSessionKey<&EntryTable::sign, CKM_GOST28147_MAC>,
     "libgcrypt", GcryptMac, 1.0},
    {"RSA-2048 PKCS#7, host time", ModulePkcs7, "OpenSSL", OpensslPkcs7, 1.0},
};

std::string NameOf(const Comparison& comparison, const char* library) {
  return std::string(comparison.work) + ": " + library;
}

// Keeps the best time of each benchmark: whatever else the machine does only ever adds to it.
class BestTimes : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) throw std::runtime_error(run.benchmark_name() + " failed");
      // With repetitions the library also reports aggregates. A standard deviation, being small,
      // would pass for the best time.
      if (run.run_type != Run::RT_Iteration) continue;
      // The function name lacks the suffixes for minimum time and repetitions, so it equals what
      // NameOf returned. The huge first value loses to any real time: 410 and then 395 leave 395.
      double& best = microseconds.try_emplace(run.run_name.function_name, 1e99).first->second;
      best = std::min(best, run.GetAdjustedCPUTime());
    }
  }

  std::map<std::string, double> microseconds;
};

}  // namespace

void CompareSpeeds() {
  // Initialises libgcrypt, which must come before any other use of it.
  gcry_check_version(nullptr);
  for (const Comparison& each : kComparisons) {
    // The first pair is spelled out so that the list's type can be deduced; the braces after it
    // convert to that type.
    for (const auto& [library, run] : {std::pair("module", each.ours), {each.rival, each.theirs}}) {
      benchmark::RegisterBenchmark(NameOf(each, library).c_str(), run)
          ->Unit(benchmark::kMicrosecond)
          ->MinTime(0.05)
          ->Repetitions(15);
    }
  }
  BestTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);

  std::printf("%-28s %10s %21s %7s %6s\n", "Speed", "module", "beside", "ratio", "aim");
  for (const Comparison& each : kComparisons) {
    // Throws std::out_of_range if the benchmark did not run, for instance because a filter on the
    // command line left it out.
    const double ours = times.microseconds.at(NameOf(each, "module"));
    const double theirs = times.microseconds.at(NameOf(each, each.rival));
    // Above 1 the module is the faster: 400 us beside a rival's 1000 us gives 2.50.
    std::printf("%-28s %7.0f us %10s %7.0f us %7.2f %6.2f\n", each.work, ours, each.rival, theirs,
                theirs / ours, each.aim);
  }
}

}  // namespace tolven::bench
