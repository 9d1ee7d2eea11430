// The widgets the export forms are built of: each carries the name of the form's control it stands for
// (tests and handlers find controls by it) and shows its text in the display form of the system's texts.
#pragma once

#include <QLineEdit>
#include <QString>
#include <string>

#include "platform/qt/Qtuihost.h"

namespace quillory {

inline QString Q(const std::string& text) { return QString::fromStdString(platform::ToDisplayText(text)); }

// A button, box or label named `name` with `text`.
template <class Widget>
Widget* Make(const char* name, const std::string& text = {}) {
  auto* widget = new Widget(Q(text));
  widget->setObjectName(name);
  return widget;
}

inline QLineEdit* MakeEdit(const char* name) {
  auto* edit = new QLineEdit;
  edit->setObjectName(name);
  return edit;
}

}  // namespace quillory
