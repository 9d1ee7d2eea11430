// Whether a form's controls can be read: every shown control lies inside its parent, no two shown controls
// overlap, and each caption (a list box's text and items too) fits its control in the control's own font.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionToolButton>
#include <QTest>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <memory>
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

// The fault of a tool button whose caption, shown as text, is wider than it.
inline std::string ToolButtonFault(const QToolButton& button) {
  const bool showsText = button.toolButtonStyle() != Qt::ToolButtonIconOnly || button.icon().isNull();
  if (button.text().isEmpty() || !showsText) return {};
  QStyleOptionToolButton option;
  option.initFrom(&button);
  const QSize text = button.fontMetrics().size(Qt::TextShowMnemonic, button.text());
  const QSize need = button.style()->sizeFromContents(QStyle::CT_ToolButton, &option, text, &button);
  if (need.width() <= button.width()) return {};
  return NameOf(button) + " needs " + std::to_string(need.width()) + " pixels but is " +
         std::to_string(button.width());
}

// The fault of a combo box that cannot show its text whole in its text field, or an item whole in its
// dropped list (as wide as the box unless its list asks for more, less the list's frame and scroll bar).
inline std::string ComboBoxFault(const QComboBox& box) {
  QStyleOptionComboBox option;
  option.initFrom(&box);
  option.editable = box.isEditable();
  // The text keeps 2 pixels clear of each side of the field.
  const int field =
      box.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box).width() - 4;
  const QFontMetrics metrics = box.fontMetrics();
  if (metrics.horizontalAdvance(box.currentText()) > field)
    return NameOf(box) + " cannot show \"" + box.currentText().toStdString() + "\" in its " + std::to_string(field) +
           " pixels";
  const QAbstractItemView& view = *box.view();
  const int scrollBar = box.count() > box.maxVisibleItems() ? box.style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
  // An item keeps a few pixels of the list's margin on each side.
  const int list = std::max(box.width(), view.minimumWidth()) - 2 * box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth) -
                   scrollBar - 8;
  for (int i = 0; i < box.count(); ++i) {
    if (metrics.horizontalAdvance(box.itemText(i)) > list)
      return NameOf(box) + "'s list cannot show \"" + box.itemText(i).toStdString() + "\" in its " +
             std::to_string(list) + " pixels";
  }
  return {};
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
  } else if (const auto* tool = qobject_cast<const QToolButton*>(&w)) {
    return ToolButtonFault(*tool);
  } else if (const auto* combo = qobject_cast<const QComboBox*>(&w)) {
    return ComboBoxFault(*combo);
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
// widgets, Qt's own parts (named "qt_...") aside; empty when all is well.
inline std::vector<std::string> LayoutFaults(const QWidget& form) {
  std::vector<const QWidget*> controls;
  for (const QWidget* w : form.findChildren<QWidget*>())
    if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_") && w->isVisibleTo(&form) &&
        !w->isWindow())
      controls.push_back(w);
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

// LayoutFaults of `form` but those its design means: a control laid over another on purpose, say, named
// as LayoutFaults names it ("OKBtn overlaps TextMemo").
inline std::vector<std::string> LayoutFaultsBut(const QWidget& form, const std::vector<std::string>& intended) {
  std::vector<std::string> faults = LayoutFaults(form);
  std::erase_if(faults, [&intended](const std::string& fault) {
    return std::find(intended.begin(), intended.end(), fault) != intended.end();
  });
  return faults;
}

// A form to check, made as it first shows, with the faults its design means.
struct NamedForm {
  const char* form;
  std::function<std::unique_ptr<QWidget>()> make;
  std::vector<std::string> intended = {};
};

// Shows each form in turn: none has a control out of its parent or over another, or a caption cut.
inline void ExpectFormsReadable(const std::vector<NamedForm>& forms) {
  for (const NamedForm& f : forms) {
    SCOPED_TRACE(f.form);
    std::unique_ptr<QWidget> form = f.make();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_EQ(LayoutFaultsBut(*form, f.intended), std::vector<std::string>{});
    form->hide();
  }
}

}  // namespace quillory::testing
