#include "bio/dialog.h"

#include "base/table.h"
#include "bio/dialog_skin.h"
#include "bio/last_finger.h"

namespace tolven {
namespace TolvenBioGui {
namespace {

enum class Page { kFingerChoice, kFingerOrPin };

class CGuiDialog final : private WindowHandler {
 public:
  CGuiDialog(const DialogSettings& settings, ParentWindow parent, BioDialogState& state)
      : settings_(settings), state_(state), window_(MakeWindow(kWindow, parent)) {
    state_.Attach(window_.get());
  }
  ~CGuiDialog() { state_.Attach(nullptr); }

  void Run(uint8_t lastFinger) {
    OnInitDialog();
    if (HasFinger(settings_.fingerMask, lastFinger)) finger_ = lastFinger;
    const bool skipChoice = IsLogin() && (lastFinger != kNoFinger || !HasFingers());
    ShowPage(skipChoice ? Page::kFingerOrPin : Page::kFingerChoice);
    window_->RunModal(*this);
  }

  uint8_t finger() const { return finger_; }
  const std::optional<SecureText>& pinText() const { return pinText_; }

 private:
  bool IsLogin() const { return settings_.purpose == Purpose::kLogin; }
  bool HasFingers() const { return settings_.fingerMask.any(); }

  void OnInitDialog() {
    for (const FingerButton& button : kFingerButtons) {
      window_->SkinButton(button);
      window_->Enable(button.id, HasFinger(settings_.fingerMask, button.finger));
    }
    window_->SkinEdit(kPinEdit, settings_.maxPinLength);
    for (const ButtonSkin& button : {kNext, kBack, kExit, kScannerButton, kDotButton}) {
      window_->SkinButton(button);
    }
    window_->Show(kScannerButton.id, false);
    window_->Enable(kDotButton.id, false);  // It has no command, so Tab passes it by.

    for (const LabelSkin& label : {kStatusLine, kFingerName, kBackLabel, kNextLabel}) {
      window_->SkinLabel(label);
    }
    window_->SetText(kBackLabel.id, "Выбрать другой палец");
    window_->SetText(kNextLabel.id, "Авторизоваться по PIN-коду");
  }

  void ShowPage(Page page) {
    page_ = page;
    ShowControls();
    ShowPictures();
    if (page == Page::kFingerChoice) {
      return SetStatusText("Укажите палец, который будете сканировать");
    }

    window_->SetText(kFingerName.id, FingerName());
    SetStatusText(HasFingers() ? "" : "Введите PIN-код");
    if (IsLogin()) window_->Focus(kPinEdit.id);
    state_.Report({DialogEvent::kFingerChosen, finger_});
  }

  void ShowControls() {
    const bool choosing = page_ == Page::kFingerChoice;
    for (const FingerButton& button : kFingerButtons) window_->Show(button.id, choosing);
    window_->Show(kDotButton.id, choosing);
    window_->Show(kFingerName.id, !choosing);
    window_->Show(kNext.id, IsLogin());
    for (ControlId id : {kPinEdit.id, kNextLabel.id}) window_->Show(id, !choosing && IsLogin());
    for (ControlId id : {kBack.id, kBackLabel.id}) window_->Show(id, !choosing && HasFingers());
  }

  void ShowPictures() {
    const PlacedPicture scanner = finger_ != kNoFinger ? kFingerChosenPicture : kNoFingerPicture;
    std::vector pictures = {kBackground, page_ == Page::kFingerChoice ? kHands : scanner};
    if (IsLogin()) pictures.push_back(kLoginHeader);
    window_->SetBackground(std::move(pictures));
  }

  const char* FingerName() const {
    if (!HasFingers()) return "Отсутствуют сохранённые отпечатки пальцев";
    const FingerButton* button = FindRow(kFingerButtons, &FingerButton::finger, finger_);
    return button != nullptr ? button->tooltip : "Палец не выбран";
  }

  void SetStatusText(const std::string& text) { window_->SetText(kStatusLine.id, text); }

  void OnCommand(ControlId id) override {
    if (id == kExit.id || id == kCancelCommand) {
      window_->End();
    } else if (id == kBack.id) {
      OnBack();
    } else if (id == kNext.id) {
      OnEnter(id);
    } else if (FindRow(kFingerButtons, &FingerButton::id, id)) {
      OnFingerButton(id);
    }
  }

  void OnEnter(ControlId focus) override {
    page_ == Page::kFingerChoice ? OnFingerButton(focus) : OnPinOk();
  }

  void OnWake() override {
    const DialogRequests requests = state_.TakeRequests();
    if (requests.statusText) SetStatusText(*requests.statusText);
    if (requests.end) window_->End();
  }

  // Any other control goes on with the finger that was chosen before.
  void OnFingerButton(ControlId id) {
    if (const auto* button = FindRow(kFingerButtons, &FingerButton::id, id)) {
      finger_ = button->finger;
    }
    ShowPage(Page::kFingerOrPin);
  }

  void OnBack() {
    if (page_ == Page::kFingerChoice) return;
    state_.Report({DialogEvent::kBack});
    ShowPage(Page::kFingerChoice);
  }

  void OnPinOk() {
    SecureText typed = window_->TypedText(kPinEdit.id);
    if (typed.size() < settings_.minPinLength) {
      return SetStatusText("Неверная длина PIN. Введите хотя бы " +
                           std::to_string(settings_.minPinLength) + " символа!");
    }
    pinText_ = std::move(typed);
    window_->End();
  }

  const DialogSettings settings_;
  BioDialogState& state_;
  const std::unique_ptr<Window> window_;
  Page page_ = Page::kFingerChoice;
  uint8_t finger_ = kNoFinger;
  std::optional<SecureText> pinText_;
};

std::optional<SecureBytes> RunBioDialog(const DialogSettings& settings, ParentWindow parent,
                                        BioDialogState& state) {
  const std::filesystem::path lastFingerPath = GetLastFingerFilePath();
  CGuiDialog dialog(settings, parent, state);
  dialog.Run(ReadLastFinger(lastFingerPath));

  // After an enrolment the next login begins with the choice of a finger.
  if (settings.purpose == Purpose::kEnrolment) {
    WriteLastFinger(lastFingerPath, kNoFinger);
  } else if (dialog.finger() != kNoFinger) {
    WriteLastFinger(lastFingerPath, dialog.finger());
  }
  if (!dialog.pinText()) return std::nullopt;
  return ToAnsiCodePage(*dialog.pinText());
}

}  // namespace
}  // namespace TolvenBioGui

DialogThread::DialogThread(const DialogSettings& settings) {
  InitializeWindowing();
  thread_ = std::async(std::launch::async, TolvenBioGui::RunBioDialog, settings, FindParentWindow(),
                       std::ref(state));
}

bool DialogThread::EndsWithin(std::chrono::milliseconds time) const {
  return thread_.wait_for(time) == std::future_status::ready;
}

std::optional<SecureBytes> DialogThread::Finish() {
  state.RequestEnd();
  return thread_.get();
}

}  // namespace tolven
