#include "bio/capture_job.h"

#include "bio/finger_template.h"

namespace tolven {
namespace {

using namespace std::chrono_literals;

struct Acceptance {
  size_t minMinutiae;
  const char* tooLong;
  const char* tooFewMinutiae;
  const char* captureFailed;
};

constexpr Acceptance kForEnrolment = {
    .minMinutiae = 16,
    .tooLong = "Ошибка, шаблон больше максимального, выберите палец снова",
    .tooFewMinutiae = "Ошибка, мало признаков, выберите палец снова",
    .captureFailed = "pScanner->EnrollTemplate",
};

constexpr Acceptance kForLogin = {
    .minMinutiae = 12,
    .tooLong = "Ошибка, размер шаблона > максимального",
    .tooFewMinutiae = "Ошибка, мало признаков",
    .captureFailed = "Ошибка ABSCapture, авторизуйтесь по ПИН-коду",
};

}  // namespace

CaptureJob::CaptureJob(ScannerSet& scanners, Purpose purpose, uint8_t finger, StatusSink show)
    : scanners_(scanners),
      purpose_(purpose),
      finger_(finger),
      show_(std::move(show)),
      thread_(std::async(std::launch::async, &CaptureJob::Run, this)) {}

CaptureJob::~CaptureJob() {
  if (thread_.valid()) Stop();
}

bool CaptureJob::EndsWithin(std::chrono::milliseconds time) const {
  return thread_.wait_for(time) == std::future_status::ready;
}

std::optional<CapturedFinger> CaptureJob::Finish() {
  Stop();
  return thread_.get();
}

// One interruption may come before the scanner's library has begun to wait, and be lost.
void CaptureJob::Stop() {
  cancel_ = true;
  for (auto patience = 0ms; !EndsWithin(patience); patience = 50ms) scanners_.Interrupt();
}

std::optional<CapturedFinger> CaptureJob::Run() {
  const Acceptance& rules = purpose_ == Purpose::kEnrolment ? kForEnrolment : kForLogin;
  const auto reject = [this](const char* reason) {
    show_(reason);
    return std::nullopt;
  };

  Capture capture;
  try {
    capture = scanners_.CaptureTemplate(purpose_, show_, cancel_);
  } catch (const std::exception&) {  // Also a size from the library that no memory can meet.
    return reject(rules.captureFailed);
  }
  if (!capture) return std::nullopt;
  if (!TrimFingerTemplate(*capture)) return reject(rules.tooLong);
  if (CountMinutiae(*capture) < rules.minMinutiae) return reject(rules.tooFewMinutiae);
  return CapturedFinger{finger_, *std::move(capture)};
}

}  // namespace tolven
