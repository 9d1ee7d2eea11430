// A list box of the program's forms that holds the board window's hints back while its list is open;
// `dropDown`, when set, runs just before the list opens.
#pragma once

#include <QComboBox>
#include <functional>

#include "shell/Services.h"

namespace quillory {

class HintHoldingComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
  void showPopup() override {
    ShellService().SuspendHints(true);
    if (dropDown) dropDown();
    QComboBox::showPopup();
  }
  void hidePopup() override {
    QComboBox::hidePopup();
    ShellService().SuspendHints(false);
  }

  std::function<void()> dropDown;
};

}  // namespace quillory
