// `TKRExePanel2F`, the pop-up settings panel's form: a stay-on-top dialog holding one panel per mode.
// The model (Krexepanel2.cpp) decides captions, enabling, values and results; the form places the
// controls, shows the panel of the mode at the pointer and hands clicks, drags and edits back.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Img.h"
#include "core/Msgbox.h"
#include "core/Progress.h"
#include "platform/Uihost.h"
#include "platform/qt/Qtkeys.h"
#include "platform/qt/Qtuihost.h"
#include "shell/Services.h"
#include "whiteboard/Glyphs.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Krexepanel2.h"
#include "whiteboard/Dragbutton.h"
#include "whiteboard/Keptpanel.h"
#include "whiteboard/Panelwatch.h"

namespace quillory {

namespace {

// Builds one child widget per panel mode from a table of positions and shows the one the model
// asks for. Edits go from the widgets' signals straight into the model's controls, and `Refresh`
// carries the model's values the other way with signals blocked. Button clicks go to the model's
// `Click`, whose answer decides whether the form stays, closes, or hides first to load or save
// settings. `FormShow` has to let the model fill itself before it sizes, titles and refreshes the
// form. In the scissors mode a timer also closes the form when the pointer watch says so.
enum class Panel2ControlKind { Button, Drag, Radio, Check, Combo, Shape, Memo, Label };

// Where a control sits in its panel.
struct Panel2Place {
  // The key shared with the model's control map, also used as object name and for the glyph. For a
  // `Label` it is the shown text itself.
  const char* name;
  Panel2ControlKind kind;
  // Relative to the panel's top left corner, not to the form or the screen.
  int32_t x, y, w, h;
};

// One panel: the mode it answers to, its size, which becomes the form's fixed size, and the
// controls on it.
struct Panel2Plan {
  const char* name;
  // Each mode may appear in only one plan, since the form keeps its panels in a map by mode.
  int32_t mode, width, height;
  std::vector<Panel2Place> controls;
};

// The save panel's cancel button and height as designed; each show of the save panel restores them.
constexpr int32_t kDesignSaveCancelTop = 180;
// The cancel button's top plus its height and a margin of 4: 180 + 30 + 4 = 214.
constexpr int32_t kDesignSaveTypeHeight = 214;
// Where the form goes when a scissors action closes it, so that nothing of it shows in a capture.
constexpr int32_t kFarLeft = -100000;
// Where `FormHide` puts the form; `FormShow` places it at the pointer again.
constexpr int32_t kHiddenLeft = -15000;

// A control's name must match an entry of the model, or `Refresh` skips it and it shows no
// caption. The panels end 4 below their last row, so a moved or added row changes the height too:
// the scissors panel has 112 + 30 + 4 = 146.
const std::vector<Panel2Plan>& Panel2Plans() {
  static const std::vector<Panel2Plan> plans = {
      {"SaveTypePanel",
       kSaveTypeMode,
       260,
       kDesignSaveTypeHeight,
       {{"SaveType1Btn", Panel2ControlKind::Button, 4, 4, 252, 40},
        {"SaveType3Btn", Panel2ControlKind::Button, 4, 48, 252, 40},
        {"SaveType2Btn", Panel2ControlKind::Button, 4, 92, 252, 40},
        {"SaveAVITypeBtn", Panel2ControlKind::Button, 4, 136, 252, 40},
        {"SaveCancelBtn", Panel2ControlKind::Button, 4, kDesignSaveCancelTop, 252, 30}}},
      {"Panel2",
       kExitMode,
       312,
       82,
       {{"SaveAndExitBtn", Panel2ControlKind::Button, 4, 4, 150, 40},
        {"ExitBtn", Panel2ControlKind::Button, 158, 4, 150, 40},
        {"CloseBtn", Panel2ControlKind::Button, 158, 48, 150, 30}}},
      {"MemoEditPanel",
       kMemoEditMode,
       360,
       244,
       {{"Memo", Panel2ControlKind::Memo, 4, 4, 352, 200},
        {"OKBtn", Panel2ControlKind::Button, 4, 210, 110, 30},
        {"SetDefaultButton", Panel2ControlKind::Button, 124, 210, 110, 30},
        {"CancelBtn", Panel2ControlKind::Button, 244, 210, 112, 30}}},
      {"GridPanel",
       kGridMode,
       300,
       190,
       {{"ｸﾞﾘｯﾄﾞ", Panel2ControlKind::Label, 4, 6, 82, 20},
        {"GridSizeCBox3", Panel2ControlKind::Combo, 90, 4, 70, 24},
        {"GridColor1Shape3", Panel2ControlKind::Shape, 166, 4, 24, 24},
        {"GridColor2Shape3", Panel2ControlKind::Shape, 194, 4, 24, 24},
        {"GridTrColorCBox3", Panel2ControlKind::Combo, 224, 4, 70, 24},
        {"描画時", Panel2ControlKind::Label, 4, 36, 82, 20},
        {"GridSizeCBox0", Panel2ControlKind::Combo, 90, 34, 70, 24},
        {"GridColor1Shape0", Panel2ControlKind::Shape, 166, 34, 24, 24},
        {"GridColor2Shape0", Panel2ControlKind::Shape, 194, 34, 24, 24},
        {"GridTrColorCBox0", Panel2ControlKind::Combo, 224, 34, 70, 24},
        {"DispConnectorAtEditModeCBox", Panel2ControlKind::Check, 4, 62, 292, 22},
        {"選択枠", Panel2ControlKind::Label, 4, 92, 158, 20},
        {"RectColor1Shape6", Panel2ControlKind::Shape, 166, 90, 24, 24},
        {"RectColor2Shape6", Panel2ControlKind::Shape, 194, 90, 24, 24},
        {"RectTrColorCBox6", Panel2ControlKind::Combo, 224, 90, 70, 24},
        {"ﾍﾟｰｼﾞﾄﾞﾗｯｸﾞ枠", Panel2ControlKind::Label, 4, 122, 158, 20},
        {"PageDragColor1Shape", Panel2ControlKind::Shape, 166, 120, 24, 24},
        {"PageDragColor2Shape", Panel2ControlKind::Shape, 194, 120, 24, 24},
        {"PageDragTrColorCBox", Panel2ControlKind::Combo, 224, 120, 70, 24},
        {"GridOKBtn", Panel2ControlKind::Button, 4, 154, 94, 30},
        {"SetDefaultGridBtn", Panel2ControlKind::Button, 102, 154, 94, 30},
        {"CancelBtn1", Panel2ControlKind::Button, 200, 154, 94, 30}}},
      {"LoadConfigPanel",
       kLoadConfigMode,
       320,
       166,
       {{"LoadKRConfigRBtn", Panel2ControlKind::Radio, 4, 4, 312, 20},
        {"ResetKRConfigRBtn", Panel2ControlKind::Radio, 4, 28, 312, 20},
        {"ResetKRConfigSimpleRBtn", Panel2ControlKind::Radio, 4, 52, 312, 20},
        {"ResetKRConfigNoHintRBtn", Panel2ControlKind::Radio, 4, 76, 312, 20},
        {"UpdateSizeAndColorCBox", Panel2ControlKind::Check, 4, 104, 312, 20},
        {"LoadConfigOKBtn", Panel2ControlKind::Button, 4, 132, 150, 30},
        {"KRConfigCancelBtn", Panel2ControlKind::Button, 166, 132, 150, 30}}},
      {"SaveConfigPanel",
       kSaveConfigMode,
       320,
       118,
       {{"SaveKRConfigRBtn", Panel2ControlKind::Radio, 4, 4, 312, 20},
        {"SaveToDefaultRBtn", Panel2ControlKind::Radio, 4, 28, 312, 20},
        {"CreateShortCutCBox", Panel2ControlKind::Check, 4, 56, 312, 20},
        {"SaveConfigOKBtn", Panel2ControlKind::Button, 4, 84, 150, 30},
        {"BitBtn2", Panel2ControlKind::Button, 166, 84, 150, 30}}},
      {"CutterPanel",
       kCutterMode,
       312,
       146,
       {{"AddRecImgBtn2", Panel2ControlKind::Drag, 4, 4, 150, 50},
        {"DrawToObjBtn", Panel2ControlKind::Drag, 158, 4, 150, 50},
        {"BkToObjBtn", Panel2ControlKind::Drag, 4, 58, 150, 50},
        {"PageToObjBtn", Panel2ControlKind::Drag, 158, 58, 150, 50},
        {"CancelBtn10", Panel2ControlKind::Button, 158, 112, 150, 30}}},
      {"CameraPanel",
       kCameraMode,
       260,
       198,
       {{"AddCameraImage", Panel2ControlKind::Button, 4, 4, 252, 36},
        {"AddCameraBtn", Panel2ControlKind::Button, 4, 44, 252, 36},
        {"SetCameraModeBtn", Panel2ControlKind::Button, 4, 84, 252, 36},
        {"ConfigCameraBtn", Panel2ControlKind::Button, 4, 124, 252, 36},
        {"Cancel5Btn", Panel2ControlKind::Button, 4, 164, 252, 30}}},
  };
  return plans;
}

// The glyph a button wears: its own, or the one of the control it stands for.
std::string Panel2GlyphOf(const std::string& name) {
  // Only buttons without a glyph under their own name need an entry; `CancelBtn`, for instance, is
  // looked up as itself.
  static const std::map<std::string, std::string> borrowed = {
      {"SaveType1Btn", "SaveAsBtn"},         {"SaveAndExitBtn", "SaveBtn"},
      {"AddRecImgBtn2", "AddRecImgBtn"},     {"AddCameraImage", "PageBackCameraBtn"},
      {"AddCameraBtn", "PageBackCameraBtn"}, {"SetCameraModeBtn", "PageBackCameraBtn"},
      {"SaveConfigOKBtn", "SaveBtn"},        {"LoadConfigOKBtn", "OpenBtn"},
  };
  const auto it = borrowed.find(name);
  return it == borrowed.end() ? name : it->second;
}

QIcon Panel2GlyphIcon(const std::string& name) {
  const std::unique_ptr<TImg> glyph = ControlGlyph(Panel2GlyphOf(name));
  // A control without a glyph gets an empty icon, and its button shows the caption alone.
  if (!glyph) return {};
  QImage bitmap(glyph->width(), glyph->height(), QImage::Format_ARGB32);
  glyph->AssignToBitmap(bitmap);
  return QIcon(QPixmap::fromImage(bitmap));
}

// A colour shape: a plain rectangle in its colour that opens the colour editor when pressed.
class GridColourShape final : public QFrame {
 public:
  // The click goes out through a callback, so the class needs no signals of its own and no
  // Q_OBJECT.
  GridColourShape(QWidget* parent, std::function<void()> pressed)
      : QFrame(parent), pressed_(std::move(pressed)) {
    setFrameShape(QFrame::Box);
    // Without this Qt would not paint the palette's window colour, and `SetColour` would have no
    // visible effect.
    setAutoFillBackground(true);
  }
  // `colour`: a colour value 0x00BBGGRR.
  void SetColour(uint32_t colour) {
    QPalette p = palette();
    // Red sits in the lowest byte: 0x00332211 gives red 0x11, green 0x22 and blue 0x33.
    p.setColor(QPalette::Window, QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
    setPalette(p);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) pressed_();
  }

 private:
  std::function<void()> pressed_;
};

// The dialog around the model. It holds no values of its own beyond layout and pointer watch; what
// the user picks is read from the model's `PanelResult`, not from the dialog's return code.
class TKRExePanel2F final : public QDialog {
 public:
  explicit TKRExePanel2F(TKRExePanel2& model) : model_(model) {
    setObjectName("KRExePanel2F");
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
    setModal(true);
    // All panels are built up front and stacked in the same place; `FormShow` later makes one of
    // them visible. Qt's parent links delete them with the form.
    for (const Panel2Plan& plan : Panel2Plans()) {
      auto* panel = new QWidget(this);
      panel->setObjectName(plan.name);
      panel->resize(plan.width, plan.height);
      panels_[plan.mode] = panel;
      for (const Panel2Place& place : plan.controls) AddControl(*panel, place);
    }
    SaveCancelTop = kDesignSaveCancelTop;
    SaveTypeHeight = kDesignSaveTypeHeight;
    DialogMouseCheckTimer = new QTimer(this);
    DialogMouseCheckTimer->setObjectName("DialogMouseCheckTimer");
    // Ten checks a second, but only while the scissors panel is up; the constructor does not start
    // the timer.
    DialogMouseCheckTimer->setInterval(100);
    connect(DialogMouseCheckTimer, &QTimer::timeout, this, [this] { DialogMouseCheckTimerTimer(); });
  }

  TKRExePanel2& Model() const { return model_; }

  void FormShow() {
    const platform::WindowId id = platform::IdOf(this);
    platform::Ui().SetStayOnTop(id, true);
    ShellService().SetPanelOpen(true);
    // Must come before the steps below, which use the caption, texts and enabling it sets. Without
    // an engine a default situation is used, in which the page counts as empty.
    model_.Show(model_.Engine != nullptr ? CurrentPanel2Situation(*model_.Engine) : Panel2Situation{});
    for (auto& [mode, panel] : panels_) {
      panel->move(0, 0);
      // Exactly the panel of the current mode is shown; a mode without a panel leaves them all
      // hidden.
      panel->setVisible(mode == model_.PanelMode);
    }
    // Has to precede the sizing below, which takes the panel's height for the form.
    if (model_.PanelMode == kSaveTypeMode) RestoreSaveTypeLayout();
    // For a mode without a panel the form keeps the size it had.
    if (const auto it = panels_.find(model_.PanelMode); it != panels_.end()) setFixedSize(it->second->size());
    setWindowTitle(QString::fromStdString(model_.Caption));
    // After `Show`, so the widgets display this use's values and not those of the last one.
    Refresh();
    const Panel2Placement place = Panel2PlacementOf(model_.PanelMode);
    if (place.nearCursor) {
      PlaceFormNearCursor(id, place.dx, place.dy);
    } else {
      PlaceFormAtCursor(id);
    }
    watch_.Start();
    // Other modes stay open wherever the pointer goes.
    if (model_.PanelMode == kCutterMode) DialogMouseCheckTimer->start();
  }

  void FormHide() {
    // Only the horizontal position changes, which is enough to take the form off the visible
    // screens.
    move(kHiddenLeft, y());
    ShellService().SetPanelOpen(false);
    for (auto& [mode, panel] : panels_) panel->hide();
    // Called for each mode; stopping a timer that is not running does nothing.
    DialogMouseCheckTimer->stop();
  }

 protected:
  // Every key goes on to the board window first.
  void keyPressEvent(QKeyEvent* event) override {
    const ShiftState shift = platform::ShiftStateOf(event->modifiers(), QGuiApplication::mouseButtons());
    // A key without a virtual key code is not forwarded. Qt offers keys to the focused child
    // first, so text typed into the memo is used up there and does not arrive here.
    if (uint16_t key = platform::VirtualKeyOf(event->key(), event->modifiers()); key != 0)
      ShellService().ForwardKeyDown(key, shift);
    // The dialog still gets the key after the board, so Escape closes it and the model's result
    // stays at -1.
    QDialog::keyPressEvent(event);
  }

 private:
  void AddControl(QWidget& panel, const Panel2Place& place) {
    // Copied into a string because the lambdas below capture it by value and outlive this call.
    const std::string name = place.name;
    QWidget* control = nullptr;
    switch (place.kind) {
      case Panel2ControlKind::Button:
      case Panel2ControlKind::Drag: {
        QPushButton* button =
            place.kind == Panel2ControlKind::Button
                ? new QPushButton(&panel)
                : new DragButton(&panel, [this, name](QPoint at) { BtnEndDrag(name, at); });
        // Buttons in a dialog are auto-default in Qt, so Enter would press one of them; with this
        // off it presses none.
        button->setAutoDefault(false);
        button->setIcon(Panel2GlyphIcon(name));
        // Connected for drag buttons as well, so a scissors action can be chosen by a plain click
        // too.
        connect(button, &QPushButton::clicked, this, [this, name] { ButtonClick(name); });
        control = button;
        break;
      }
      case Panel2ControlKind::Radio:
      case Panel2ControlKind::Check: {
        QAbstractButton* box = place.kind == Panel2ControlKind::Radio
                                   ? static_cast<QAbstractButton*>(new QRadioButton(&panel))
                                   : new QCheckBox(&panel);
        // Choosing a radio button also switches off its neighbour in the same panel, and that
        // one's signal clears its flag in the model. Sharing a parent is what makes radios
        // exclusive, so the load and save panels do not disturb each other.
        connect(box, &QAbstractButton::toggled, this,
                [this, name](bool on) { model_.Control(name).checked = on; });
        control = box;
        break;
      }
      case Panel2ControlKind::Combo: {
        auto* combo = new QComboBox(&panel);
        // Values outside the list can be typed; the model turns the text into a number when the
        // grid is stored.
        combo->setEditable(true);
        // The name's beginning decides which list is offered: `GridSizeCBox0` gets the steps,
        // `RectTrColorCBox6` the opacities.
        const bool step = name.rfind("GridSizeCBox", 0) == 0;
        for (const std::string& item : step ? GridStepItems() : GridOpacityItems())
          combo->addItem(QString::fromStdString(item));
        // Fires for typing as well as for picking an item, so the model's text follows both.
        connect(combo, &QComboBox::currentTextChanged, this,
                [this, name](const QString& text) { model_.Control(name).text = text.toStdString(); });
        control = combo;
        break;
      }
      case Panel2ControlKind::Shape:
        control = new GridColourShape(&panel, [this, name] { ShapeMouseDown(name); });
        break;
      case Panel2ControlKind::Memo: {
        auto* memo = new QPlainTextEdit(&panel);
        connect(memo, &QPlainTextEdit::textChanged, this,
                [this, memo, name] { model_.Control(name).text = memo->toPlainText().toStdString(); });
        control = memo;
        break;
      }
      case Panel2ControlKind::Label: {
        auto* label = new QLabel(QString::fromStdString(name), &panel);
        label->setGeometry(place.x, place.y, place.w, place.h);
        // Leaves before the registration below: a label has no counterpart in the model, and
        // `Refresh` need not know it.
        return;
      }
    }
    control->setObjectName(place.name);
    control->setGeometry(place.x, place.y, place.w, place.h);
    // `Refresh` visits just the controls entered here.
    controls_[name] = control;
  }

  void RestoreSaveTypeLayout() {
    // Top and height belong together: 180 for the button and 214 for the panel leave a margin of 4
    // below it.
    if (QWidget* cancel = controls_["SaveCancelBtn"]) cancel->move(cancel->x(), SaveCancelTop);
    panels_[kSaveTypeMode]->resize(panels_[kSaveTypeMode]->width(), SaveTypeHeight);
  }

  // The controls take what the model holds.
  void Refresh() {
    for (auto& [name, control] : controls_) {
      const Panel2Control* c = model_.FindControl(name);
      if (c == nullptr) continue;
      // Setting a value would otherwise fire the control's own signal and write it back into the
      // model while it is being read. The block ends with each pass of the loop.
      const QSignalBlocker quiet(control);
      control->setEnabled(c->enabled);
      control->setToolTip(QString::fromStdString(c->hint));
      if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(QString::fromStdString(c->caption));
        button->setProperty("tag", c->tag);
        // Qt does not let the checked radio of a group be unchecked directly; it goes off when the
        // one marked in the model is checked.
        if (button->isCheckable()) button->setChecked(c->checked);
      } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        combo->setCurrentText(QString::fromStdString(c->text));
      } else if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
        memo->setPlainText(QString::fromStdString(c->text));
      } else if (auto* shape = dynamic_cast<GridColourShape*>(control)) {
        // Found by `dynamic_cast`, since the class has no Q_OBJECT for `qobject_cast` to tell it
        // from other frames.
        shape->SetColour(c->colour);
      }
    }
  }

  void ButtonClick(const std::string& name) {
    switch (model_.Click(name)) {
      case TKRExePanel2::ClickAnswer::StayOpen:
        // Shows what the click changed in the model, such as the standard mail text or the reset
        // grid values.
        Refresh();
        return;
      case TKRExePanel2::ClickAnswer::HideAndClose:
        // Moved away before closing, so the form is already gone from the picture when the caller
        // starts the action.
        move(kFarLeft, y());
        done(platform::mrOk);
        return;
      case TKRExePanel2::ClickAnswer::LoadSettings:
      case TKRExePanel2::ClickAnswer::SaveSettings: {
        // Both answers share this branch, so the button's name tells which of the two was meant.
        const bool load = name == "LoadConfigOKBtn";
        hide();
        // Lets the hiding take effect on screen before the load or save, which may open a file
        // dialog and block.
        ProcessMessagesGuarded();
        if (load) {
          model_.LoadConfig();
        } else {
          model_.SaveConfig();
        }
        done(platform::mrOk);
        return;
      }
      default:
        // Cancel buttons end here too, with the same code as the others; the -1 in `PanelResult`
        // sets them apart.
        done(platform::mrOk);
        return;
    }
  }

  // The drop point of a dragged scissors button, in screen coordinates, against the form's client area.
  void BtnEndDrag(const std::string& name, QPoint at) {
    // Taken before the form moves away. `size()` leaves out the window frame, so a drop on the
    // title bar counts as outside. With the client at (500, 300) and 312 by 146 in size, (811,
    // 445) is inside and (812, 445) is not.
    const QRect client(mapToGlobal(QPoint(0, 0)), size());
    model_.EndDrag(name, client.contains(at));
    move(kFarLeft, y());
    // The form closes wherever the button was dropped; only the model's result tells the two cases
    // apart.
    done(platform::mrOk);
  }

  void ShapeMouseDown(const std::string& name) {
    model_.EditShapeColour(name);
    // Repaints the shape from the model, which keeps the old colour if the editor was cancelled.
    Refresh();
  }

  void DialogMouseCheckTimerTimer() {
    // Ticks that arrive while the form is hidden or disabled are ignored.
    if (!isVisible() || !isEnabled()) return;
    if (!watch_.ShouldClose(platform::Ui().WindowRect(platform::IdOf(this)))) return;
    // Closing by the pointer counts as a cancel, whatever was stored before.
    model_.PanelResult = -1;
    done(platform::mrCancel);
  }

  // Held by reference, so the model has to outlive the form.
  TKRExePanel2& model_;
  PanelPointerWatch watch_;
  std::map<int32_t, QWidget*> panels_;
  std::map<std::string, QWidget*> controls_;
  int32_t SaveCancelTop = 0;
  int32_t SaveTypeHeight = 0;
  QTimer* DialogMouseCheckTimer = nullptr;
};

}  // namespace

// The return value tells only whether the form could be shown; the user's choice is in
// `panel.PanelResult`. `PanelMode` must be set before the call, since `FormShow` picks the panel
// by it.
bool ShowKRExePanel2(TKRExePanel2& panel) {
  return KeptPanel<TKRExePanel2F>::ShowModal(panel);
}

}  // namespace quillory
