// Whether a form's controls can be read: every shown control lies inside its parent, no two shown controls
// overlap, and each caption fits its control in the control's own font.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QWidget>
#include <string>
#include <vector>

namespace quillory::testing {

namespace formlayout {

inline std::string NameOf(const QWidget& w) { return w.objectName().toStdString(); }

inline std::string SizeText(QSize s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); }

// The size a caption with its glyph takes on one line in a push button, its frame and margin included.
inline QSize PushButtonNeed(const QPushButton& button) {
  const QSize text = button.fontMetrics().size(Qt::TextShowMnemonic, button.text());
  int w = text.width(), h = text.height();
  if (!button.icon().isNull()) {
    w += button.iconSize().width() + 4;
    h = std::max(h, button.iconSize().height());
  }
  const int frame = 2 * button.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &button);
  return {w + frame + button.style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button), h + frame};
}

// The fault of a caption that does not fit `w`; empty when it fits or there is no caption.
inline std::string CaptionFault(const QWidget& w) {
  QSize need;
  if (w.hasHeightForWidth()) {
    // A caption that wraps: the height it asks for at the control's width.
    need = {w.width(), w.heightForWidth(w.width())};
  } else if (const auto* box = qobject_cast<const QAbstractButton*>(&w);
             box != nullptr &&
             (qobject_cast<const QCheckBox*>(&w) || qobject_cast<const QRadioButton*>(&w))) {
    if (box->text().isEmpty()) return {};
    need = {box->sizeHint().width(), box->fontMetrics().height()};
  } else if (const auto* button = qobject_cast<const QPushButton*>(&w)) {
    if (button->text().isEmpty()) return {};
    need = PushButtonNeed(*button);
  } else if (const auto* label = qobject_cast<const QLabel*>(&w)) {
    if (label->text().isEmpty()) return {};
    need = label->sizeHint();
  } else {
    return {};
  }
  if (need.width() <= w.width() && need.height() <= w.height()) return {};
  return NameOf(w) + " needs " + SizeText(need) + " but is " + SizeText(w.size());
}

}  // namespace formlayout

// What makes the shown controls of `form` hard to read: a control reaching out of its parent, two
// controls overlapping (a control and its own parts aside), a caption cut. Controls are the named
// widgets; empty when all is well.
inline std::vector<std::string> LayoutFaults(const QWidget& form) {
  std::vector<const QWidget*> controls;
  for (const QWidget* w : form.findChildren<QWidget*>())
    if (!w->objectName().isEmpty() && w->isVisibleTo(&form) && !w->isWindow()) controls.push_back(w);
  std::vector<std::string> faults;
  for (const QWidget* w : controls) {
    const QWidget* parent = w->parentWidget();
    if (!parent->rect().contains(w->geometry()))
      faults.push_back(formlayout::NameOf(*w) + " reaches out of " + formlayout::NameOf(*parent));
    if (std::string fault = formlayout::CaptionFault(*w); !fault.empty()) faults.push_back(fault);
  }
  const auto onForm = [&form](const QWidget* w) { return QRect(w->mapTo(&form, QPoint(0, 0)), w->size()); };
  for (size_t i = 0; i < controls.size(); ++i)
    for (size_t j = i + 1; j < controls.size(); ++j) {
      const QWidget *a = controls[i], *b = controls[j];
      if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
      if (onForm(a).intersects(onForm(b)))
        faults.push_back(formlayout::NameOf(*a) + " overlaps " + formlayout::NameOf(*b));
    }
  return faults;
}

}  // namespace quillory::testing
