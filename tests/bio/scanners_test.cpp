#include "scanners/scanners.h"

#include "bio/capture_job.h"
#include "bio/finger_template.h"
#include "support/test_token.h"

namespace tolven::test {
namespace {

using namespace std::chrono_literals;
using sim::MakeFingerprint;
using testing::ElementsAre;
using Texts = std::vector<std::string>;

// One scanner of each kind is attached.
struct Bench {
  explicit Bench(const std::string& incomplete = {}) : script(incomplete) {
    script.aetDevices = 1;
    script.futronicInterfaces = {3};
  }

  // The template, or none; `shown` gets what the user is told.
  Bytes CaptureOn(const std::string& name, const Bytes& print, Purpose purpose = Purpose::kLogin) {
    script.Touch(print);
    ScannerSet scanners;
    scanners.EnumerateScanners();
    EXPECT_TRUE(scanners.OpenScannerByName(name));
    CaptureJob job(scanners, purpose, 1,
                   [this](const std::string& text) { shown.push_back(text); });
    EXPECT_TRUE(job.EndsWithin(30s));
    const std::optional<CapturedFinger> captured = job.Finish();
    return captured ? ToBytes(captured->fingerTemplate) : Bytes();
  }

  sim::Scanners script;
  Texts shown;
};

TEST(Scanners, AreNamedInOrderAndOpenedByName) {
  sim::Scanners script;
  script.aetDevices = 120;
  script.futronicInterfaces = {2, 5};
  for (const char* name : {"AET 98", "Futronic 1"}) {
    ScannerSet scanners;
    const Texts names = scanners.EnumerateScanners();
    ASSERT_EQ(names.size(), 101u);
    EXPECT_THAT((Texts{names[0], names[98], names[99]}),
                ElementsAre("AET 0", "AET 98", "Futronic 0"));
    EXPECT_FALSE(scanners.OpenScannerByName("AET 99"));
    EXPECT_TRUE(scanners.OpenScannerByName(name));
    EXPECT_FALSE(scanners.OpenScannerByName(name));
  }
  EXPECT_THAT(
      script.Calls(),
      ElementsAre("ABSInitialize", "ABSEnumerateDevices", "ABSTerminate", "ABSFree",
                  "ftrScanGetInterfaces", "ABSInitialize", "ABSOpen 98", "ABSClose", "ABSTerminate",
                  "ABSInitialize", "ABSEnumerateDevices", "ABSTerminate", "ABSFree",
                  "ftrScanGetInterfaces", "ftrScanOpenDeviceOnInterface 5", "ftrScanCloseDevice"));
}

TEST(Scanners, AFaultyLibraryRemovesOnlyItsOwnKind) {
  const struct {
    const char *incomplete, *failing, *left;
  } cases[] = {
      {"bsapi.dll", "", "Futronic 0"},       {"ftrScanApi.dll", "", "AET 0"},
      {"ftrAnsiSdk.dll", "", "AET 0"},       {"", "ABSInitialize", "Futronic 0"},
      {"", "ftrScanGetInterfaces", "AET 0"}, {"", "ABSEnumerateDevices", "Futronic 0"},
  };
  for (const auto& [incomplete, failing, left] : cases) {
    Bench bench(incomplete);
    bench.script.failing = failing;
    EXPECT_THAT(ScannerSet().EnumerateScanners(), ElementsAre(left)) << incomplete << failing;
  }
  EXPECT_FALSE(IsScannerAttached());
}

TEST(Capture, FailsWhenALibraryFailsOrOverstatesASize) {
  const struct {
    const char *scanner, *failing, *overstating = "", *incomplete = "";
  } cases[] = {
      {"AET 0", "ABSCapture"},
      {"AET 0", "KVConvertTemplate length"},
      {"AET 0", "KVConvertTemplate"},
      {"AET 0", "", "KVConvertTemplate"},
      {"AET 0", "", "", "kvlib.dll"},
      {"Futronic 0", "ftrScanGetImageSize"},
      {"Futronic 0", "ftrAnsiSdkConvertAnsiTemplateToIso length"},
      {"Futronic 0", "ftrAnsiSdkConvertAnsiTemplateToIso"},
      {"Futronic 0", "", "ftrAnsiSdkCreateTemplate"},
      {"Futronic 0", "", "ftrAnsiSdkConvertAnsiTemplateToIso"},
  };
  for (const auto& [scanner, failing, overstating, incomplete] : cases) {
    SCOPED_TRACE(std::string(failing) + overstating + incomplete);
    Bench bench(incomplete);
    bench.script.failing = failing;
    bench.script.overstating = overstating;
    EXPECT_EQ(bench.CaptureOn(scanner, MakeFingerprint(1)), Bytes());
    EXPECT_THAT(bench.shown, ElementsAre("Ошибка ABSCapture, авторизуйтесь по ПИН-коду"));
  }
}

TEST(Capture, AcceptsATemplateByItsPurpose) {
  const auto resized = [](Bytes print, size_t size) { return print.resize(size), print; };
  const struct {
    Purpose purpose;
    Bytes print;
    Bytes accepted;
    Texts shown = {};
  } cases[] = {
      {Purpose::kLogin, MakeFingerprint(1, 12), MakeFingerprint(1, 12)},
      {Purpose::kLogin, MakeFingerprint(1, 11), {}, {"Ошибка, мало признаков"}},
      {Purpose::kLogin, resized(MakeFingerprint(1), 27), {}, {"Ошибка, мало признаков"}},
      {Purpose::kLogin,
       resized(MakeFingerprint(1), 451),
       {},
       {"Ошибка, размер шаблона > максимального"}},
      {Purpose::kEnrolment, MakeFingerprint(1, 16), MakeFingerprint(1, 16)},
      {Purpose::kEnrolment,
       MakeFingerprint(1, 15),
       {},
       {"Ошибка, мало признаков, выберите палец снова"}},
      {Purpose::kEnrolment, MakeFingerprint(1, 70), MakeFingerprint(1, 70)},
      {Purpose::kEnrolment, MakeFingerprint(1, 71), MakeFingerprint(1, 70)},
      {Purpose::kEnrolment, MakeFingerprint(1, 255), MakeFingerprint(1, 70)},
  };
  for (const auto& [purpose, print, accepted, shown] : cases) {
    Bench bench;
    EXPECT_EQ(bench.CaptureOn("AET 0", print, purpose), accepted);
    EXPECT_EQ(bench.shown, shown);
  }
}

TEST(FingerTemplate, TrimmingRefusesWhatDroppingMinutiaeCannotMend) {
  // 80 minutiae make 510 bytes. The record is shorter than it claims, or has extended data.
  for (size_t size : {451u, 508u, 509u, 511u, 600u}) {
    SecureBytes record = ToSecureBytes(MakeFingerprint(1, 80));
    record.resize(size);
    EXPECT_FALSE(TrimFingerTemplate(record)) << size;
  }
}

TEST(Capture, TellsTheUserHowAnAetScannerIsGettingOn) {
  Bench bench;
  bench.script.messages = {{0x21000000}, {0x15000000, 0}, {0x15000000, 100}, {0x15000000, 101},
                           {0x31230000}, {0x31240000},    {0x17000000}};
  bench.CaptureOn("AET 0", MakeFingerprint(1));
  EXPECT_THAT(bench.shown,
              ElementsAre("Используйте сканер", "Получение шаблона выполнено на (100%)...", "...",
                          "Плохое качество...", ""));
}

TEST(Capture, ACancelRightAfterTheStartIsNeverMissed) {
  for (const char* name : {"AET 0", "Futronic 0"}) {
    Bench bench;
    bench.script.cancelsToMiss = 2;
    ScannerSet scanners;
    scanners.EnumerateScanners();
    ASSERT_TRUE(scanners.OpenScannerByName(name));
    for (int round = 0; round < 5; ++round) {
      CaptureJob job(scanners, Purpose::kLogin, 1, [](const std::string& text) { FAIL() << text; });
      EXPECT_FALSE(job.Finish());
    }
  }
}

}  // namespace
}  // namespace tolven::test
