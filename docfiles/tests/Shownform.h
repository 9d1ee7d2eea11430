// The layout check of a form that the program shows modally: the form is put on the screen while its
// modal loop would run, checked and taken down again, so that its layout is the one the user sees.
#pragma once

#include <QTest>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/Uihost.h"
#include "tests/Formlayout.h"

namespace quillory::testing {

// The faults of `form` as shown, but those its design means.
inline std::vector<std::string> ShownFormFaults(QWidget& form, const std::vector<std::string>& intended = {}) {
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return {"not exposed"};
  std::vector<std::string> faults = LayoutFaultsBut(form, intended);
  form.hide();
  return faults;
}

// The same for the form window `id` while its modal loop would run.
inline std::vector<std::string> ShownFormFaults(platform::WindowId id, const std::vector<std::string>& intended = {}) {
  return ShownFormFaults(*reinterpret_cast<QWidget*>(id), intended);
}

}  // namespace quillory::testing
