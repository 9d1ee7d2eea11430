// `TKRExePanel3F`, the part panel's form: a frameless stay-on-top dialog holding the four panels. The
// layout is the model's (Krexepanel3.cpp); the form places the controls, shows what was laid out, and
// hands clicks, boxes and the size list back to the model.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Msgbox.h"
#include "platform/Uihost.h"
#include "platform/qt/Qtkeys.h"
#include "platform/qt/Qtuihost.h"
#include "render/Services.h"
#include "shell/Services.h"
#include "tables/Services.h"
#include "whiteboard/Glyphs.h"
#include "whiteboard/Keptpanel.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Krexepanel3.h"
#include "whiteboard/Panelwatch.h"

namespace quillory {

namespace {

// The size list: its list being open is what the form wants to hear about, and closes are reported only
// after an open (the list also closes when the form hides).
class SizeListBox final : public QComboBox {
 public:
  // Both callbacks must be set: they are called without a test, and calling an empty std::function
  // throws.
  SizeListBox(QWidget* parent, std::function<void()> dropDown, std::function<void()> closeUp)
      : QComboBox(parent), dropDown_(std::move(dropDown)), closeUp_(std::move(closeUp)) {}
  // The report goes out before the list appears, and a second call while the list is open reports
  // nothing more.
  void showPopup() override {
    if (!dropped_) dropDown_();
    dropped_ = true;
    QComboBox::showPopup();
  }
  // The list closes first, then the close is reported once. Because dropped_ falls back to false,
  // each reported open gets at most one reported close, whatever extra hidePopup calls arrive.
  void hidePopup() override {
    QComboBox::hidePopup();
    if (dropped_) closeUp_();
    dropped_ = false;
  }

 private:
  std::function<void()> dropDown_, closeUp_;
  bool dropped_ = false;
};

// What a control of a panel is.
enum class PlaceKind {
  Button,    // glyph beside the caption
  GlyphTop,  // glyph above the caption
  Box,       // a check box
};

// Where a control sits in its panel.
struct ControlPlace {
  // The name is the key that ties the control to the model's PanelButton, and also its Qt object
  // name. A name that differs from the one the layout uses leaves the control without caption, tag
  // or visibility from the model.
  const char* name;
  // Pixels relative to the panel's top left corner, not to the form or the screen.
  int32_t x, y, w, h;
  PlaceKind kind = PlaceKind::Button;
};

// The mode is the key under which the form finds the panel, so it must be unique among the plans.
struct PanelPlan {
  const char* name;
  int32_t mode, width, height;
  std::vector<ControlPlace> controls;
};

// Some places overlap on purpose of sharing a row: ColorEditBtn3 at y 226 and
// BackColorToTrColorCBox at y 228, or PutObjBtn4 (x 4 to 128) and PutChildObjBtn (from x 77). The
// layout's visibility and widths decide which of them can be seen, so a place cannot be judged
// free from one button alone.
const std::vector<PanelPlan>& PanelPlans() {
  static const std::vector<PanelPlan> plans = {
      {"ObjEditPanel",
       kObjEditMode,
       311,
       255,
       {{"DeleteBtn", 4, 4, 70, 46, PlaceKind::GlyphTop},
        {"DupBtn", 78, 4, 70, 46, PlaceKind::GlyphTop},
        {"DupToNextPageBtn", 152, 4, 75, 46, PlaceKind::GlyphTop},
        {"EditTextOrSoundBtn", 231, 4, 76, 46, PlaceKind::GlyphTop},
        {"DrawFrontAndDeleteBtn", 4, 54, 150, 26},
        {"DrawBackAndDeleteBtn", 157, 54, 150, 26},
        {"PutObjBtn", 4, 84, 103, 26},
        {"DrawObjToObjBtn", 110, 84, 44, 26},
        {"ApplyMagBtn", 157, 84, 72, 26},
        {"ConnectorEditBtn", 233, 84, 74, 26},
        {"DragMoveBtn", 4, 114, 72, 26},
        {"ClickBtn", 80, 114, 72, 26},
        {"DeleteFromAllPageBtn", 157, 114, 72, 26},
        {"DupToAllPageBtn", 233, 114, 74, 26},
        {"ColorEditBtn", 4, 144, 72, 26},
        {"ObjInfoBtn", 80, 144, 72, 26},
        {"AnimConfigBtn", 157, 144, 72, 26},
        {"FindObjBtn", 233, 144, 74, 26},
        {"SaveBhnBitBtn", 4, 174, 72, 26},
        {"CopyBtn", 80, 174, 72, 26},
        {"PasteBtn", 157, 174, 72, 26},
        {"CloseBtn", 157, 214, 150, 36}}},
      {"DropObjPanel",
       kDropObjMode,
       262,
       292,
       {{"AddPageSmallBtn", 108, 4, 46, 60, PlaceKind::GlyphTop},
        {"DropObjCanclelBtn", 108, 68, 46, 52, PlaceKind::GlyphTop},
        {"SrcImgBitBtn", 158, 4, 100, 116, PlaceKind::GlyphTop},
        {"DragBitBtnNew", 4, 124, 200, 30},
        {"AddObjBtn", 208, 124, 50, 30},
        {"DragBitBtnObj", 4, 158, 254, 30},
        {"DragBitBtnImg", 4, 192, 254, 30},
        {"AddTPagerBtn", 208, 192, 50, 30},
        {"MoveToFrontBtn", 4, 226, 60, 26},
        {"ColorEditBtn3", 66, 226, 60, 26},
        {"DragMoveBtn3", 128, 226, 60, 26},
        {"ObjEditBtn", 190, 226, 68, 26},
        {"BackColorToTrColorCBox", 4, 228, 125, 20, PlaceKind::Box},
        {"AdjustBrightCBox", 133, 228, 125, 20, PlaceKind::Box},
        {"PutObjBtn4", 4, 256, 125, 30},
        {"AddObjToNewPagetBtn", 133, 256, 125, 30},
        {"PutChildObjBtn", 77, 256, 58, 30},
        {"DrawAndDelBtn", 137, 256, 60, 30},
        {"AnimEditBitBtn", 199, 256, 59, 30}}},
      {"RecEndPanel",
       kRecEndMode,
       316,
       162,
       {{"RecEndPlayBtn", 4, 4, 60, 50},
        {"SaveAVIBtn", 68, 4, 80, 50},
        {"RecEdnFolderBtn", 152, 4, 80, 50},
        {"SaveImageBtn", 236, 4, 76, 50},
        {"RecEndClickAndKeepRecObjBtn", 4, 58, 60, 40},
        {"RecEndRecObjBtn", 68, 58, 60, 40},
        {"RecEndClickRecObjBtn", 132, 58, 60, 40},
        {"RecEndRepRecAndPauseObjBtn", 196, 58, 54, 40},
        {"RecEndClickRepRecObjBtn", 254, 58, 58, 40},
        {"UseRecSoundCBox", 4, 104, 70, 20, PlaceKind::Box},
        {"AddConnectorToRecObjCBox", 78, 104, 70, 20, PlaceKind::Box},
        {"UsePlayPauseCBox", 152, 104, 80, 20, PlaceKind::Box},
        {"NotRestoreCBox", 236, 104, 76, 20, PlaceKind::Box},
        {"RecEndCloseBtn", 152, 128, 160, 30}}},
      {"NewKRPanel",
       kNewKRMode,
       314,
       115,
       {{"ClearAllPageCBox", 4, 40, 306, 20, PlaceKind::Box}, {"ChangeNewKROKBtn", 210, 75, 100, 32}}},
  };
  return plans;
}

// The store of glyphs: invisible buttons outside the panels whose glyphs the layout copies onto the
// shown buttons (other forms copy them too).
constexpr const char* kGlyphStore[] = {"DeletePageBtn",
                                       "DupPageBtn",
                                       "PageToObjBtn",
                                       "AddNewPageBtn",
                                       "PutObjBtn2",
                                       "DupToNextPageBtn2",
                                       "DeleteBtn2",
                                       "DupSBitBtn",
                                       "DragMoveEnableBtn",
                                       "DragMoveDisableBtn",
                                       "ClickEnableBtn",
                                       "ClickDisableBtn",
                                       "CutPageToObjBtn",
                                       "AddPageBtn",
                                       "AddPageAndClockBtn",
                                       "AddTrPageBitBtn",
                                       "NewObjBtn",
                                       "DragBitBtnReplace",
                                       "DragBitBtnDrawAndDeleteFront",
                                       "DragBitBtnDrawAndDeleteBack",
                                       "DragBitBtnBackImg",
                                       "SetToBackImgObjBtn",
                                       "FileAddLoadBtn",
                                       "DialogBitBtn",
                                       "MouseActionBtn1",
                                       "TableConfigBitBtn",
                                       "ConnectToNetBtn",
                                       "SendToNetBtn"};

// The glyph the tool bar's faces use for the control `name`, its key colour transparent (`mirrored`:
// flipped left to right); a null icon for a control without one.
QIcon GlyphIcon(const std::string& name, bool mirrored) {
  const std::unique_ptr<TImg> glyph = ControlGlyph(name);
  if (!glyph) return {};
  QImage bitmap(glyph->width(), glyph->height(), QImage::Format_ARGB32);
  glyph->AssignToBitmap(bitmap);
  // The top left pixel gives the key colour. It is read once before the loop because the loop
  // clears this very pixel. Every pixel of exactly that colour turns transparent, also inside the
  // drawing, so a glyph must not use its corner colour for a visible part.
  const QRgb key = bitmap.pixel(0, 0);
  for (int y = 0; y < bitmap.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
    for (int x = 0; x < bitmap.width(); ++x)
      if (row[x] == key) row[x] = 0;
  }
  // Flipped only after keying: flipped earlier, the key would come from what was the top right
  // corner.
  if (mirrored) bitmap = bitmap.mirrored(true, false);
  return QIcon(QPixmap::fromImage(bitmap));
}

// No colour is keyed out here, unlike in GlyphIcon, so a picture keeps its background.
QPixmap PixmapOf(const TImg& image) {
  QImage bitmap(image.width(), image.height(), QImage::Format_ARGB32);
  image.AssignToBitmap(bitmap);
  return QPixmap::fromImage(bitmap);
}

// `part`'s tree at its current page, fitted into a w x h picture on `colour` (0xAARRGGBB).
std::unique_ptr<TImg> PartPicture(TObj& part, int32_t w, int32_t h, uint32_t colour) {
  auto picture = std::make_unique<TImg>(w, h);
  // Filled before the drawing, so that the colour shows wherever the thumbnail does not cover the
  // picture.
  picture->Fill(colour);
  RenderService().DrawThumbnail(part, *picture, -1);
  return picture;
}

// A tall button with its glyph above its caption: the caption wraps within the button's width, and the
// glyph is drawn smaller where the caption needs the room.
class GlyphTopButton final : public QPushButton {
 public:
  explicit GlyphTopButton(QWidget* parent) : QPushButton(parent) {}
  bool hasHeightForWidth() const override { return true; }
  // The height the caption under the smallest glyph takes at `width`; more than any button has when a
  // piece of the caption cannot be broken to fit.
  int heightForWidth(int width) const override {
    const int inner = width - 2 * kFrame;
    const QRect caption = CaptionBounds(inner);
    if (caption.width() > inner) return QWIDGETSIZE_MAX;
    // With a width of 70 the caption has 66 to wrap in. If it comes out 20 high, a button with a
    // glyph needs 20 + 16 + 2 + 4 = 42, which fits the 46 of the edit panel's top row; without a
    // glyph 24 is enough.
    return caption.height() + (icon().isNull() ? 0 : kMinGlyph + kGap) + 2 * kFrame;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Text and icon are taken out of the option so that the style draws only the button's face in
    // its current state. Left in, they would be drawn a second time beneath the glyph and caption
    // painted below.
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButton, option);
    const QRect inner = rect().adjusted(kFrame, kFrame, -kFrame, -kFrame);
    const QRect caption = CaptionBounds(inner.width());
    const int captionHeight = caption.isEmpty() ? 0 : caption.height() + kGap;
    QSize glyph = icon().isNull() ? QSize() : iconSize();
    // A caption taller than the button leaves a room of height 0. The glyph then scales to an
    // empty size, no picture is made, and the caption is drawn alone.
    const QSize room(inner.width(), std::max(inner.height() - captionHeight, 0));
    // The glyph is only ever made smaller. In a button of 46 x 60 the inside is 42 x 56; a caption
    // 28 high takes 30 with its gap, so a 32 x 32 glyph has 42 x 26 left and is drawn at 26 x 26.
    if (glyph.width() > room.width() || glyph.height() > room.height())
      glyph.scale(room, Qt::KeepAspectRatio);
    const QPixmap picture =
        glyph.isEmpty() ? QPixmap() : icon().pixmap(glyph, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    // The icon may return a picture smaller than asked for, and on a scaled screen one with more
    // pixels than units, so the centring uses the size really shown and not the requested one.
    const QSize shown = picture.isNull() ? QSize(0, 0) : picture.deviceIndependentSize().toSize();
    // Glyph, gap and caption are centred as one block. With an inside 56 high starting at 2, a
    // glyph of 20 and a caption of 14 plus gap, the block is 36 high and starts at 2 + 20 / 2 =
    // 12.
    const int top = inner.top() + (inner.height() - shown.height() - captionHeight) / 2;
    if (!picture.isNull())
      painter.drawPixmap(inner.left() + (inner.width() - shown.width()) / 2, top, picture);
    if (!caption.isEmpty())
      painter.drawItemText(QRect(inner.left(), top + shown.height() + kGap, inner.width(), caption.height()),
                           kCaptionFlags, palette(), isEnabled(), text(), QPalette::ButtonText);
  }

 private:
  static constexpr int kFrame = 2, kGap = 2, kMinGlyph = 16;
  // Measuring and drawing must use the same flags; otherwise the caption could wrap differently
  // when painted than the height reserved for it. TextShowMnemonic keeps the "&" of a shortcut out
  // of both.
  static constexpr int kCaptionFlags =
      Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic;

  QRect CaptionBounds(int width) const {
    if (text().isEmpty()) return {};
    // The height is practically unlimited, so only the width makes the caption wrap. A result
    // wider than the given width means a piece that could not be broken.
    return fontMetrics().boundingRect(QRect(0, 0, width, QWIDGETSIZE_MAX), kCaptionFlags, text());
  }
};

// The form keeps only a reference to the model, which must outlive it. The controls are Qt
// children of the form or its panels and are deleted with them, so the raw pointers in the maps
// own nothing.
class TKRExePanel3F final : public QDialog {
 public:
  explicit TKRExePanel3F(TKRExePanel3& model) : model_(model) {
    setObjectName("KRExePanel3F");
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setModal(true);
    for (const PanelPlan& plan : PanelPlans()) {
      auto* panel = new QWidget(this);
      panel->setObjectName(plan.name);
      panel->resize(plan.width, plan.height);
      panels_[plan.mode] = panel;
      for (const ControlPlace& place : plan.controls) AddControl(*panel, place);
    }
    for (const char* name : kGlyphStore) {
      auto* store = new QPushButton(this);
      store->setObjectName(name);
      store->setIcon(GlyphIcon(name, false));
      // Hidden explicitly, since a child widget that was not hidden appears together with its
      // parent.
      store->hide();
      store_[name] = store;
    }
    // The panels must exist by now: indexing panels_ with a mode that has no plan would insert a
    // null pointer, and the label would get no parent.
    DragToImage = new QLabel(panels_[kDropObjMode]);
    DragToImage->setObjectName("DragToImage");
    DragToImage->setGeometry(4, 4, 100, 116);
    DragToImage->setAlignment(Qt::AlignCenter);
    KRSizeCBox = new SizeListBox(
        panels_[kNewKRMode], [] { KRSizeCBoxDropDown(); }, [] { KRSizeCBoxCloseUp(); });
    KRSizeCBox->setObjectName("KRSizeCBox");
    KRSizeCBox->setGeometry(4, 8, 306, 24);
    KRSizeCBox->setMaxVisibleItems(20);
    // The activated signal comes only from the user's choice, not from setCurrentIndex, and also
    // when the current entry is picked again. So the last entry can ask for a custom size
    // repeatedly, and filling the list does not start a selection.
    connect(KRSizeCBox, &QComboBox::activated, this, [this](int index) { KRSizeCBoxSelect(index); });
    DialogMouseCheckTimer = new QTimer(this);
    DialogMouseCheckTimer->setObjectName("DialogMouseCheckTimer");
    DialogMouseCheckTimer->setInterval(100);
    connect(DialogMouseCheckTimer, &QTimer::timeout, this, [this] { DialogMouseCheckTimerTimer(); });
  }

  // Lays the chosen panel out, sizes the form to it, places it at the pointer and starts the watch.
  void FormShow() {
    // FormHide takes this back, so each FormShow needs a FormHide after it.
    ShellService().SetPanelOpen(true);
    TKRExeDM* engine = model_.Engine;
    // This mode does not go through the model's Show, so the resets needed from it (result,
    // AddCount, the situation) are made here by hand. The pointer timer is not started, because
    // MouseCheck is set to false.
    if (model_.PanelMode == kNewKRMode) {
      // Without an engine the board size counts as 0 x 0 when the size list is filled.
      const int32_t w = engine != nullptr ? engine->Settings.BoardWidth : 0;
      const int32_t h = engine != nullptr ? engine->Settings.BoardHeight : 0;
      model_.Situation = PanelSituation{};
      model_.PanelResult = -1;
      model_.AddCount = 2;
      model_.MouseCheck = false;
      model_.LayoutNewKR(FillSizeList(platform::Ui().Monitors(), w, h));
    } else {
      const TObj* subject = model_.PanelMode == kDropObjMode ? model_.DropSource : model_.EditTarget;
      PanelSituation situation;
      // Without an engine the situation keeps its defaults: no board, no clipboard data and empty
      // ink.
      if (engine != nullptr) situation = CurrentPanelSituation(*engine, subject);
      model_.Show(situation);
    }
    for (auto& [mode, panel] : panels_) {
      panel->move(0, 0);
      panel->setVisible(mode == model_.PanelMode);
    }
    // Looked up with count, since indexing with an unknown mode would leave a null panel in the
    // map, and the loop above would dereference it at the next show.
    QWidget* shown = panels_.count(model_.PanelMode) ? panels_[model_.PanelMode] : nullptr;
    // The size must be set before PlacementOffset, which is given the form's width and height.
    if (shown != nullptr) setFixedSize(shown->size());
    setWindowTitle(QString::fromStdString(model_.Caption));
    Refresh();
    // The pictures go on after Refresh, which sets the icon of SrcImgBitBtn from its glyph and
    // would replace the source's picture.
    if (model_.PanelMode == kDropObjMode) DrawPreviews();
    const platform::WindowId id = platform::IdOf(this);
    platform::Ui().SetStayOnTop(id, true);
    const platform::Point offset = model_.PlacementOffset(width(), height());
    PlaceFormNearCursor(id, offset.x, offset.y);
    // An empty or unknown name gives null, and the focus then stays where Qt puts it.
    if (QWidget* focus = Control(model_.Focused)) focus->setFocus();
    // The watch is started before the timer whose ticks question it.
    watch_.Start();
    if (model_.MouseCheck) DialogMouseCheckTimer->start();
  }

  TKRExePanel3& Model() const { return model_; }

  // Leaves the screen and stops the watch.
  void FormHide() {
    ShellService().SetPanelOpen(false);
    DialogMouseCheckTimer->stop();
    // Moved far to the left of the screen while keeping its height position; FormShow places it
    // anew.
    move(-15000, y());
    // No source part outlives the showing, so a later show cannot pick up an old one. Whoever
    // still needs it must read it before this point.
    model_.DropSource = nullptr;
  }

 protected:
  // Every key goes on to the board window first.
  void keyPressEvent(QKeyEvent* event) override {
    const ShiftState shift = platform::ShiftStateOf(event->modifiers(), QGuiApplication::mouseButtons());
    // A key without a virtual key code gives 0 and is not forwarded. The dialog still handles
    // every key afterwards, so Escape both reaches the board and closes the panel through reject.
    if (uint16_t key = platform::VirtualKeyOf(event->key(), event->modifiers()); key != 0)
      ShellService().ForwardKeyDown(key, shift);
    QDialog::keyPressEvent(event);
  }
  void reject() override {
    // An earlier click that left the panel open may have stored a result, so leaving by Escape
    // puts it back to -1.
    model_.PanelResult = -1;
    QDialog::reject();
  }

 private:
  // The glyph of the store button `glyph`, else the control's own; it is cached.
  QIcon IconOf(const std::string& glyph) {
    // The store wins when a name is found there; otherwise the name is looked up as a glyph of its
    // own.
    if (const auto it = store_.find(glyph); it != store_.end()) return it->second->icon();
    // A control without a glyph is cached too, as a null icon, so the search for it is not
    // repeated.
    auto [it, made] = ownGlyphs_.try_emplace(glyph);
    // The repeat-with-pause button stands flipped.
    if (made) it->second = GlyphIcon(glyph, glyph == "RecEndRepRecAndPauseObjBtn");
    return it->second;
  }
  QAbstractButton* Control(const std::string& name) const {
    const auto it = controls_.find(name);
    return it == controls_.end() ? nullptr : it->second;
  }

  void AddControl(QWidget& panel, const ControlPlace& place) {
    QAbstractButton* control = nullptr;
    const std::string name = place.name;
    if (place.kind == PlaceKind::Box) {
      auto* box = new QCheckBox(&panel);
      // The model follows the user's tick at once. Refresh sets the box with its signals blocked,
      // so this runs only for changes that do not come from the model.
      connect(box, &QCheckBox::toggled, this, [this, name](bool on) { model_.Button(name).checked = on; });
      control = box;
    } else {
      auto* button = place.kind == PlaceKind::GlyphTop ? new GlyphTopButton(&panel) : new QPushButton(&panel);
      // Qt makes push buttons in a dialog auto-default, which lets Enter reach one as the dialog's
      // default button. Switched off, the dialog has no such button.
      button->setAutoDefault(false);
      connect(button, &QPushButton::clicked, this, [this, name] { ButtonClick(name); });
      control = button;
    }
    control->setObjectName(place.name);
    control->setGeometry(place.x, place.y, place.w, place.h);
    // Tall buttons carry their glyph at its size, short ones smaller beside the caption.
    control->setIconSize(place.h >= 40 ? QSize(kGlyphSize, kGlyphSize) : QSize(20, 20));
    // The planned width is kept because Refresh resizes the control. Without it, a button narrowed
    // by one layout would stay narrow in the next one that asks for no width.
    control->setProperty("baseWidth", place.w);
    controls_[name] = control;
  }

  // The controls take what the layout left in the model.
  void Refresh() {
    for (auto& [name, control] : controls_) {
      const PanelButton* b = model_.FindButton(name);
      // A control the model has no entry for keeps whatever state it had.
      if (b == nullptr) continue;
      control->setText(QString::fromStdString(b->caption));
      if (qobject_cast<QPushButton*>(control) != nullptr)
        control->setIcon(IconOf(b->glyph.empty() ? name : b->glyph));
      control->setProperty("tag", b->tag);
      control->setEnabled(b->enabled);
      control->setVisible(b->visible);
      control->setToolTip(QString::fromStdString(b->hint));
      if (qobject_cast<QCheckBox*>(control) != nullptr) {
        // Without the blocker, setChecked would send toggled and write the value back into the
        // model during the refresh.
        const QSignalBlocker quiet(control);
        control->setChecked(b->checked);
      }
      const int base = control->property("baseWidth").toInt();
      control->resize(b->width > 0 ? b->width : base, control->height());
    }
    // The row's second button takes the rest of the row beside a narrowed first one.
    if (QAbstractButton* img = Control("DragBitBtnImg");
        img != nullptr && Control("AddTPagerBtn") != nullptr) {
      QAbstractButton* pager = Control("AddTPagerBtn");
      const int right = Control("DragBitBtnObj")->geometry().right();
      // QRect's right edge is x + width - 1, hence the + 1. DragBitBtnObj ends at 4 + 254 - 1 =
      // 257. With DragBitBtnImg narrowed to 150, the pager starts at 4 + 150 + 4 = 158 and gets
      // 257 - 158 + 1 = 100; narrowed to 200, it starts at 208 with 50, as planned.
      pager->setGeometry(img->x() + img->width() + 4, img->y(), right - (img->x() + img->width() + 4) + 1,
                         img->height());
    }
    if (model_.PanelMode == kNewKRMode) {
      // The list is rebuilt as a whole, since a custom size changes the last entry. The blocker
      // keeps the passing index changes of clear and addItem from being reported.
      const QSignalBlocker quiet(KRSizeCBox);
      KRSizeCBox->clear();
      for (const std::string& item : model_.Sizes.items) KRSizeCBox->addItem(QString::fromStdString(item));
      KRSizeCBox->setCurrentIndex(model_.SizeIndex);
    }
  }

  // The destination's tree and the source's picture.
  void DrawPreviews() {
    TKRExeDM* engine = model_.Engine;
    TObj* board = model_.BoardPart;
    TObj* d = model_.DropDest;
    // Without a dropped part the board itself counts as the source.
    TObj* s = model_.DropSource != nullptr ? model_.DropSource : board;
    // The previews show the board's ink as stored: the live ink is saved first.
    if (engine != nullptr && board != nullptr && s != nullptr && board->IsSelfOrDescendant(s))
      engine->SaveAllInk();
    // The alpha byte is forced to opaque, so a stored colour of 0xFFFFFF becomes 0xFFFFFFFF.
    const uint32_t back = 0xFF000000 | (engine != nullptr ? engine->Settings.BoardBackColor : 0xFFFFFF);
    // The destination is shown only when it is a part other than the board and the source. In
    // other cases the label is hidden, so that no picture from an earlier show remains.
    if (d != nullptr && d != board && d != s) {
      DragToImage->setPixmap(PixmapOf(*PartPicture(*d, 100, 100, back)));
      DragToImage->setToolTip(QString::fromStdString("追加・置換え先 " + d->name + "\n" + d->memo +
                                                     " この部品に追加等が行われます。"
                                                     "置換え先は選択中枠内へのﾄﾞﾗｯｸﾞで指定出来ます。"));
      DragToImage->show();
    } else {
      DragToImage->hide();
    }
    if (QAbstractButton* source = Control("SrcImgBitBtn"); source != nullptr && s != nullptr) {
      source->setIcon(QIcon(PixmapOf(*PartPicture(*s, 100, 100, 0xFFFFFFFF))));
      // An icon keeps its proportions, so the 100 x 100 picture appears at 80 x 80 and leaves the
      // rest of the button's height to the caption.
      source->setIconSize(QSize(90, 80));
    }
  }

  void ButtonClick(const std::string& name) {
    switch (model_.Click(name)) {
      // The click may have changed the layout or switched the pointer watch on, so the controls
      // are read again from the model and the timer is started if it is wanted now.
      case TKRExePanel3::ClickAnswer::StayOpen:
        Refresh();
        watch_.Start();
        if (model_.MouseCheck) DialogMouseCheckTimer->start();
        return;
      case TKRExePanel3::ClickAnswer::HideAndClose:
        hide();
        done(platform::mrOk);
        return;
      case TKRExePanel3::ClickAnswer::NewBoard:
        model_.ChangeNewKROKBtnClick();
        done(platform::mrOk);
        return;
      // Done before the form closes: FormHide clears DropSource, and after that the board part
      // would be taken for the dropped one.
      case TKRExePanel3::ClickAnswer::TableSettings:
        // The answer comes only for a table source, the dropped part or else the board part.
        TablesService().ShowTableConfig(model_.DropSource != nullptr ? *model_.DropSource
                                                                     : *model_.BoardPart);
        done(platform::mrOk);
        return;
      // Close and CustomSize end here. mrOk says only that a button closed the form; the choice
      // itself is in the model's PanelResult.
      default:
        done(platform::mrOk);
        return;
    }
  }

  // No hint may cover the open list.
  static void KRSizeCBoxDropDown() { ShellService().SuspendHints(true); }
  // SizeListBox calls this only after a reported open, so each release of the hints answers a
  // suspension.
  static void KRSizeCBoxCloseUp() { ShellService().SuspendHints(false); }

  void KRSizeCBoxSelect(int index) {
    KRSizeCBox->setProperty("tag", 1);
    model_.KRSizeCBoxSelect(index);
    // The list is filled again even when the size dialog was cancelled, which brings the box back
    // to the entry the model still holds.
    Refresh();
    KRSizeCBox->setProperty("tag", 0);
  }

  void DialogMouseCheckTimerTimer() {
    // A hidden or disabled form is not closed by the pointer's position.
    if (!isVisible() || !isEnabled()) return;
    if (!watch_.ShouldClose(platform::Ui().WindowRect(platform::IdOf(this)))) return;
    // Ends like reject, with no result, but with mrCancel as the dialog's own answer.
    model_.PanelResult = -1;
    done(platform::mrCancel);
  }

  TKRExePanel3& model_;
  PanelPointerWatch watch_;
  std::map<int32_t, QWidget*> panels_;
  std::map<std::string, QAbstractButton*> controls_;
  std::map<std::string, QPushButton*> store_;  // the glyph store by name
  std::map<std::string, QIcon> ownGlyphs_;     // the shown buttons' own glyphs
  QLabel* DragToImage = nullptr;
  QComboBox* KRSizeCBox = nullptr;
  QTimer* DialogMouseCheckTimer = nullptr;
};

}  // namespace

// The form class is local to this file, so other files can reach it only through this function and
// the next.
bool ShowKRExePanel3(TKRExePanel3& panel) { return KeptPanel<TKRExePanel3F>::ShowModal(panel); }

bool KRExePanel3Showing() { return KeptPanel<TKRExePanel3F>::Showing; }

}  // namespace quillory
