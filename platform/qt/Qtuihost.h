// The user-interface host of the programs: Qt message boxes and the progress window.
#pragma once

#include <memory>

#include "platform/Uihost.h"

class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;

namespace quillory::platform {

// Texts from the system use "\r" for a line break; Qt wants "\n".
std::string ToDisplayText(const std::string& text);

class QtUiHost final : public UiHost {
 public:
  QtUiHost();
  ~QtUiHost() override;

  int MessageBox(MsgType type, MsgButtons buttons, const std::string& text) override;
  void ProgressShow(const std::string& title, bool cancellable) override;
  void ProgressUpdate(const std::string& label, int percent) override;
  bool ProgressCancelRequested() override;
  void ProgressHide() override;
  void ProcessMessages() override;

 private:
  void CreateProgressWindow();

  // The progress window, made on first use: label `Label1`, bar `ProgressBar1`, button `CancelBtn`.
  // Pressing Cancel only disables the button; a disabled, visible button is the cancel request.
  std::unique_ptr<QDialog> progress_;
  QLabel* label_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* cancelBtn_ = nullptr;
};

}  // namespace quillory::platform
