// Answers the export dialog's form in tests that save through it.
#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <string>

#include "platform/Uihost.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::testing {

// The control `name` of the form window `id`; a failure when the form has none.
template <class Widget>
Widget* Find(platform::WindowId id, const char* name) {
  auto* widget = reinterpret_cast<QWidget*>(id)->findChild<Widget*>(name);
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

inline std::string Text(const QString& text) { return text.toStdString(); }

// OK on the panel shown and on the AVI form it leads to (with the folders left unopened), or Cancel; `panel` learns which panel showed.
// Message boxes get their refusing answer.
inline void AnswerExportForm(RecordingUiHost& ui, const char* button, std::string* panel = nullptr) {
  ui.onShowModal = [&ui, button, panel](platform::WindowId id) {
    for (const RecordingUiHost::Box& box : ui.boxes)
      if (box.id == id) return platform::RefusingAnswer(box.buttons);
    auto* form = reinterpret_cast<QWidget*>(id);
    const bool ok = std::string(button).starts_with("OK");
    // The AVI form the movie panel's video shows gets the same answer.
    if (form->objectName() == "TSaveAVIF") {
      form->findChild<QCheckBox*>("OpenAfterSaveCBox")->setChecked(false);
      form->findChild<QPushButton*>(ok ? "OKBtn" : "CancelBtn")->click();
      return ok ? 1 : 2;
    }
    if (panel) *panel = form->findChild<QWidget*>("SaveImagePanel")->isVisibleTo(form) ? "image" : "movie";
    for (const char* box : {"OpenAfterSaveCBox", "OpenAfterSaveCBox2"})
      form->findChild<QCheckBox*>(box)->setChecked(false);
    form->findChild<QPushButton*>(button)->click();
    return ok ? 1 : 2;
  };
}

}  // namespace quillory::testing
