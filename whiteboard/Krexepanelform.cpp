// `TKRExePanelF`, the pen and eraser panel's form: a frameless stay-on-top dialog holding `PenPanel` and
// `ErasePanel`, of which the one of the panel's mode shows. The state is the model's (Krexepanel.cpp);
// the form places the controls, shows what the model decided and hands the clicks back.
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Img.h"
#include "core/Msgbox.h"
#include "platform/Uihost.h"
#include "platform/qt/Qtkeys.h"
#include "platform/qt/Qtuihost.h"
#include "shell/Services.h"
#include "whiteboard/Dragbutton.h"
#include "whiteboard/Glyphs.h"
#include "whiteboard/Keptpanel.h"
#include "whiteboard/Krexepanel.h"
#include "whiteboard/Panelwatch.h"

namespace quillory {

namespace {

// Shows the pen and eraser settings as one modal dialog that acts as a thin view over a
// `TKRExePanel`. Both panels are built once in the constructor; each showing lets the model take
// the situation, reveals the panel of its mode and copies the model's state into the controls.
// Clicks on kinds, sizes and swatches go to the model first, then `Refresh` redraws, and the
// dialog ends if the model answers `Close`. A timer polls the pointer between `FormShow` and
// `FormHide` and can end the dialog as well. Because the form is kept between showings, whatever
// `FormShow` starts must be undone in `FormHide`.
constexpr int32_t kPenPanelWidth = 379, kPenPanelHeight = 316;
constexpr int32_t kErasePanelWidth = 326, kErasePanelHeight = 252;
// `FormHide` moves the kept window this far left, off the screen; the next `FormShow` brings it
// back to the cursor.
constexpr int kPenPanelParkedLeft = -15000;

// A control without a glyph gives a null icon, which `Refresh` tests to choose its fallback.
QIcon PenPanelGlyphIcon(const std::string& control) {
  const std::unique_ptr<TImg> glyph = ControlGlyph(control);
  if (!glyph) return {};
  QImage bitmap(glyph->width(), glyph->height(), QImage::Format_ARGB32);
  glyph->AssignToBitmap(bitmap);
  return QIcon(QPixmap::fromImage(bitmap));
}

// Red is in the low byte: 0x00FF8000 gives red 0, green 128 and blue 255. The caption colours in
// `Refresh` have red and blue the other way round, so the two conversions cannot be exchanged.
QColor SwatchQColor(uint32_t colour) {  // 0x00BBGGRR
  return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// One colour swatch: the press and the release go to the panel.
class ColourSwatch final : public QWidget {
 public:
  // The index counts from 0 and the object name from 1, so swatch 0 is `Shape1`. The callbacks get
  // the index.
  ColourSwatch(QWidget* parent, int32_t index, std::function<void(int32_t, int32_t)> press,
               std::function<void(int32_t)> release)
      : QWidget(parent), index_(index), press_(std::move(press)), release_(std::move(release)) {
    setObjectName(QString("Shape%1").arg(index + 1));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), SwatchQColor(SwatchColor(index_)));
    painter.setPen(Qt::gray);
    // With a one-pixel pen `drawRect` reaches one pixel past the rectangle's width and height, so
    // both are cut by one to keep the right and bottom edges inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  void mousePressEvent(QMouseEvent* event) override {
    const Qt::MouseButton b = event->button();
    // Right is passed as 2 and middle as 4; the left button and any further mouse button are
    // passed as 1.
    press_(index_, b == Qt::RightButton ? 2 : b == Qt::MiddleButton ? 4 : 1);
  }
  // Qt sends the release to the widget that was pressed, even if the pointer has left it, so the
  // index is that of the pressed swatch.
  void mouseReleaseEvent(QMouseEvent*) override { release_(index_); }

 private:
  int32_t index_;
  std::function<void(int32_t, int32_t)> press_;
  std::function<void(int32_t)> release_;
};

// The current-colour marker: an outline of pen width 3 that takes no clicks, with a light line inside it
// so that it shows on the dark swatches too.
class ColourMarker final : public QWidget {
 public:
  ColourMarker(QWidget* parent, const char* name) : QWidget(parent) {
    setObjectName(name);
    // The marker lies on top of a swatch, so presses must fall through it to reach the colour
    // below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setEnabled(false);
    resize(19, 19);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 3));
    // In the 19 pixel square the outline runs from 1 to 17, and a pen of 3 then covers 0 to 2 and
    // 16 to 18, just filling the widget. The white line that follows runs along the middle of that
    // band.
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
  }
};

// The kind buttons from top to bottom, with their hints and the captions of the two without a glyph.
struct KindButtonPlan {
  const char* name;
  const char* caption;
  const char* hint;
};
// The order is the order on the panel. Each name is the button's object name, the key of its glyph
// and the value compared with the model's `KindDown`, so a renamed entry has to change in all of
// these.
const std::vector<KindButtonPlan>& KindButtons() {
  static const std::vector<KindButtonPlan> plans = {
      {"PenType1Btn", "●", "ペンは、マウスのボタンを押しながら動かす（ドラッグ）することで描画します。"},
      {"PenType2Btn", "",
       "青はマーカー（半透明なペン）になります。 しずくは移動速度で幅の変わるペンです。 "
       "マーカーと幅の変わるペンは種類ボタンを押すたびに切り替わります。"},
      {"PenType3Btn", "",
       "青の直線マーカーは縦や横の直線を薄く塗ります。黒ぼ直線は直線を塗ります。"
       "直線マーカーと直線は種類ボタンを押すたびに切り替わります。 "
       "一番下の◇のサイズは範囲が閉じていればその範囲を塗り、閉じてない場合は四角の範囲で塗ります。"},
      {"PenType4Btn", "",
       "隠すペンは描画や固定でない部品を隠す部品を作成します。 クリックで切り替えます。"
       "繰り返し設定がない場合は最後のページのペンでの操作は無効になり書き込みが出来ます。矢印での操作は有効"
       "です。 "
       "ページを切替えた時には常に隠す状態で始まります。 "
       "透明度で薄く見せることや幅を指定した直線での作成も出来ます。"},
      {"PenType5Btn", "",
       "透明ペンは描画や固定でない部品を隠す部品を作成します。 クリックで切り替えます。"
       "繰り返し設定がない場合は最後のページのペンでの操作は無効になり書き込みが出来ます。矢印での操作は有効"
       "です。 "
       "ページを切替えた時には常に隠す状態で始まります。 "
       "透明度で薄く見せることや幅を指定した直線での作成も出来ます。"},
      {"PenType6Btn", "",
       "作図ペンは図形（図形部品）を作成します。 ドラッグすることで直線や四角、楕円が作成されます。 "
       "ペンの太さを２種類から選べます。 "
       "一番下の◇のサイズは順番にクリックして同じ場所を2回クリックすることで図形を作成します。"},
      {"PenType7Btn", "",
       "バケツは範囲を塗ります。 上側の２つの●の形状サイズはクリックで同じ色の範囲を塗ります。 "
       "ドラッグした場合は囲んでいれば範囲を直線に近ければ直線をそれ以外は四角を塗ります。"
       "すでに同じ色に対してのクリックは消しゴムのように透明にします。上側の２つの●以外は塗った部品を作成しま"
       "す。 "
       "一番下の◇のサイズは順番にクリックして同じ場所を2回クリックすることで図形を作成して塗ります。"},
      {"PenType8Btn", "Ｔ",
       "テキストペンで画面をドラッグすることでテキスト作成が出来ます。縦方向にﾄﾞﾗｯｸﾞした場合は縦書きとして開"
       "始します。 "
       "背景の色の指定も出来ます。 すでに作成済のテキストをクリックする事でテキスト編集が行えます。"},
  };
  return plans;
}

// Where each action button of the eraser panel sits.
struct EraseActionPlace {
  const char* name;
  int32_t x, y;
  bool drags;  // a press starts a drag, so the action can go onto the board or the tool bar
};
constexpr EraseActionPlace kEraseActionPlaces[] = {{"EraseAllBtn", 4, 78, true},
                                                   {"DeleteObjBtn", 165, 78, true},
                                                   {"EraseBKBtn", 4, 122, true},
                                                   {"SwapDrawBkBtn", 165, 122, true},
                                                   {"DeleteUndoBuffBtn", 4, 166, false}};

// The buttons the form carries outside both panels, for other parts of the program to read.
struct PenPanelSpareButton {
  const char* name;
  const char* caption;
  const char* hint;
};
constexpr PenPanelSpareButton kPenPanelSpareButtons[] = {
    {"BitBtn11", "新しいﾍﾟｰｼﾞ ",
     "新しいﾍﾟｰｼﾞ\\n新しいﾍﾟｰｼﾞを表示中ページの後ろに追加します。前に追加したい場合は、"
     "追加してから前に移動ﾎﾞﾀﾝを押して下さい。"},
    {"BitBtn12", "同じﾍﾟｰｼﾞ    ",
     "同じﾍﾟｰｼﾞ\\n表示中のページと同じページを追加します。ページ内の部品も同じ部品として配置されます。"},
    {"BitBtn13", "ﾍﾟｰｼﾞを削除 ",
     "ﾍﾟｰｼﾞを削除\\n表示中のﾍﾟｰｼﾞを削除します。１ページしかない場合は、"
     "新しいページを追加してから削除することで空のページにします。"},
    {"SendPageNoBtn", "強く送信",
     "強く送信\\nﾍﾟｰｼﾞ番号を送信します。ﾍﾟｰｼﾞ固定中（赤や青のﾍﾟｰｼﾞ番号）の場合には"
     "固定を解除してからﾍﾟｰｼﾞ番号を変更します。接続先がない場合は無効です。"},
};

// The model is held by reference and must outlive the form. The widget pointers own nothing: the
// controls are Qt children and go with their parents.
class TKRExePanelF final : public QDialog {
 public:
  explicit TKRExePanelF(TKRExePanel& model) : model_(model) {
    setObjectName("KRExePanelF");
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setModal(true);
    BuildPenPanel();
    BuildErasePanel();
    for (const PenPanelSpareButton& spare : kPenPanelSpareButtons) {
      // The spare buttons share one place at y 324, below both panels (316 and 252 high), so the
      // fixed size set in `FormShow` cuts them off. They get no click handler here.
      QPushButton* button = AddButton(*this, spare.name, spare.caption, 0, kPenPanelHeight + 8, 120, 40);
      button->setToolTip(QString::fromUtf8(spare.hint));
      button->setIcon(PenPanelGlyphIcon(spare.name));
    }
    DialogMouseCheckTimer = new QTimer(this);
    DialogMouseCheckTimer->setObjectName("DialogMouseCheckTimer");
    // The interval is in milliseconds, so the pointer is looked at about ten times a second. The
    // timer is started by `FormShow`, not here.
    DialogMouseCheckTimer->setInterval(100);
    connect(DialogMouseCheckTimer, &QTimer::timeout, this, [this] { DialogMouseCheckTimerTimer(); });
  }

  TKRExePanel& Model() const { return model_; }

  // The order matters: the model has to take the situation before its mode, caption, focus name
  // and button states are read, and the window needs its final size before it is placed.
  void FormShow(const EraseSituation& situation) {
    const platform::WindowId id = platform::IdOf(this);
    platform::Ui().SetStayOnTop(id, true);
    ShellService().SetPanelOpen(true);
    model_.Show(situation);
    // Any mode other than the eraser's shows the pen panel.
    const bool pen = model_.PanelMode != kErasePanelMode;
    QWidget* shown = pen ? PenPanel : ErasePanel;
    PenPanel->setVisible(pen);
    ErasePanel->setVisible(!pen);
    shown->move(0, 0);
    // The window takes the size of the visible panel, so it changes between 379 x 316 and 326 x
    // 252 from one showing to the next.
    setFixedSize(shown->size());
    setWindowTitle(QString::fromStdString(model_.Caption));
    Refresh();
    // Focus is set after the panel became visible, as a hidden control cannot take it yet. A name
    // without a control leaves the focus alone.
    if (QWidget* focus = findChild<QWidget*>(QString::fromStdString(model_.Focused))) focus->setFocus();
    DialogMouseCheckTimer->start();
    PlaceFormAtCursor(id);
    // Started last, when the window has its size and place.
    watch_.Start();
  }

  // Undoes what `FormShow` set up: the shell's open flag and the timer. Only the left edge moves;
  // the top stays.
  void FormHide() {
    move(kPenPanelParkedLeft, y());
    ShellService().SetPanelOpen(false);
    DialogMouseCheckTimer->stop();
  }

 protected:
  // `FormKeyDown`: every key goes on to the board window and is still the form's.
  void keyPressEvent(QKeyEvent* event) override {
    const ShiftState shift = platform::ShiftStateOf(event->modifiers(), QGuiApplication::mouseButtons());
    // A key without a virtual key code gives 0 and is not forwarded.
    if (uint16_t key = platform::VirtualKeyOf(event->key(), event->modifiers()); key != 0)
      ShellService().ForwardKeyDown(key, shift);
    // The base class turns Esc into `reject()` and Enter into a click on the default button, so
    // this call has to stay.
    QDialog::keyPressEvent(event);
  }
  // Esc and the window's close are the visible panel's cancel button.
  void reject() override {
    if (model_.PanelMode == kErasePanelMode)
      model_.CloseBtnClick();
    else
      model_.PenConfigCancelBtnClick();
    // The cancel buttons end with `done()`, which does not pass through here, so the model's
    // cancel method is not run a second time for them.
    QDialog::reject();
  }

 private:
  QPushButton* AddButton(QWidget& parent, const char* name, const char* caption, int x, int y, int w, int h) {
    return Placed(new QPushButton(QString::fromUtf8(caption), &parent), name, x, y, w, h);
  }
  // Push buttons in a dialog become the default one when focused unless this is switched off;
  // Enter would then press the focused button instead of OK.
  static QPushButton* Placed(QPushButton* button, const char* name, int x, int y, int w, int h) {
    button->setObjectName(name);
    button->setGeometry(x, y, w, h);
    button->setAutoDefault(false);
    return button;
  }

  // An action button whose press starts a drag: let go inside the panel it acts, elsewhere the panel
  // closes without action.
  QPushButton* AddDragButton(QWidget& parent, const char* name, int x, int y, int w, int h) {
    // The name is copied into a `std::string` because the callback runs long after this method has
    // returned. `end` is compared in screen coordinates, hence the mapping of the form's corner.
    auto* button = new DragButton(&parent, [this, name = std::string(name)](QPoint end) {
      model_.BtnEndDrag(name, QRect(mapToGlobal(QPoint(0, 0)), size()).contains(end));
      // `BtnEndDrag` leaves its verdict in `PanelResult`: -1 closes as a cancel, any other value
      // as OK.
      done(model_.PanelResult == -1 ? platform::mrCancel : platform::mrOk);
    });
    return Placed(button, name, x, y, w, h);
  }

  void BuildPenPanel() {
    PenPanel = new QWidget(this);
    PenPanel->setObjectName("PenPanel");
    PenPanel->resize(kPenPanelWidth, kPenPanelHeight);
    PenPanel->setToolTip("ペンの設定を行います。色のｸﾘｯｸや同じ種類やサイズの2回ｸﾘｯｸで戻ります。");
    auto* kinds = new QGroupBox("種類", PenPanel);
    kinds->setObjectName("PenTypeGroupBox");
    kinds->setGeometry(2, 0, 54, 268);
    kinds->setToolTip(
        "種類の指定です。黒丸はﾍﾟﾝでしずくは幅の変化するペン、青丸は半透明なマーカー、"
        "作図（鉛筆と線）は図形を作成し,ﾊﾞｹﾂは範囲を塗ります。");
    // Each button is 30 high with a step of 31. The eight kinds start at 16, so the last begins at
    // 233 and ends at 263, inside the group's 268. A ninth would need a taller group.
    int y = 16;
    for (const KindButtonPlan& plan : KindButtons()) {
      QPushButton* button = AddButton(*kinds, plan.name, plan.caption, 5, y, 44, 30);
      button->setCheckable(true);
      button->setToolTip(QString::fromUtf8(plan.hint));
      if (*plan.caption == '\0') {
        button->setIcon(PenPanelGlyphIcon(plan.name));
        button->setIconSize(QSize(24, 24));
      }
      connect(button, &QPushButton::clicked, this,
              [this, name = std::string(plan.name)] { KindOrSize(name); });
      y += 31;
    }
    SizeGroup = new QGroupBox(PenPanel);
    SizeGroup->setObjectName("PenSizeGroupBox");
    SizeGroup->setGeometry(58, 0, 54, 268);
    SizeGroup->setToolTip("サイズの指定です.種類によってサイズだけでなく形等に表示が切替わります。");
    for (int32_t s = 0; s < kPenSizeCount; ++s) {
      // Size buttons are told apart by name, such as `PenSize1Btn`, and use the same handler as
      // the kinds; the model sorts them out.
      const std::string name = "PenSize" + std::to_string(s + 1) + "Btn";
      QPushButton* button = AddButton(*SizeGroup, name.c_str(), "", 5, 16 + 31 * s, 44, 30);
      button->setCheckable(true);
      connect(button, &QPushButton::clicked, this, [this, name] { KindOrSize(name); });
      SizeButtons[s] = button;
    }
    for (int32_t i = 0; i < kSwatchCount; ++i) {
      auto* swatch = new ColourSwatch(
          PenPanel, i, [this](int32_t index, int32_t b) { Shape1MouseDown(index, b); },
          [this](int32_t index) { Shape1MouseUp(index); });
      // Eight swatches make a row: index 10 lands in column 2 of row 1, both counted from 0.
      swatch->setGeometry(kSwatchLeft + kSwatchPitch * (i % 8), kSwatchTop + kSwatchPitch * (i / 8),
                          kSwatchSide, kSwatchSide);
    }
    // Siblings made later are stacked higher, so the markers have to come after the swatches or
    // they would be hidden.
    PenColorShape2 = new ColourMarker(PenPanel, "PenColorShape2");
    PenColorCurShape = new ColourMarker(PenPanel, "PenColorCurShape");
    PenOptionBtn = AddButton(*PenPanel, "PenOptionBtn", "", 4, 272, 106, 40);
    PenOptionBtn->setCheckable(true);
    // `down` is the state after Qt has toggled the button. `Refresh` then sets the button to the
    // model's `OptionDown`, which has the last word.
    connect(PenOptionBtn, &QPushButton::clicked, this, [this](bool down) {
      model_.PenOptionBtnClick(down);
      Refresh();
    });
    QPushButton* ok = AddButton(*PenPanel, "PenOKBtn", "OK", 115, 272, 126, 40);
    ok->setDefault(true);
    ok->setToolTip("OKボタン。設定を更新して戻ります。同じｻｲｽﾞの２回ｸﾘｯｸや色のｸﾘｯｸでも戻ります。");
    // Nothing is told to the model here: kind, size and option reached it with the clicks that set
    // them.
    connect(ok, &QPushButton::clicked, this, [this] { done(platform::mrOk); });
    QPushButton* cancel = AddButton(*PenPanel, "PenConfigCancelBtn", "閉じる", 245, 272, 126, 40);
    cancel->setToolTip(
        "ﾀﾞｲｱﾛｸﾞを閉じます。青い[X]の場合は右ｸﾘｯｸやﾏｳｽを外側に移動でも閉じます。"
        "その場合もｻｲｽﾞ・種類の設定は更新されます。");
    connect(cancel, &QPushButton::clicked, this, [this] {
      model_.PenConfigCancelBtnClick();
      done(platform::mrCancel);
    });
  }

  void BuildErasePanel() {
    ErasePanel = new QWidget(this);
    ErasePanel->setObjectName("ErasePanel");
    ErasePanel->resize(kErasePanelWidth, kErasePanelHeight);
    auto* sizes = new QGroupBox("消しゴムのｻｲｽﾞ", ErasePanel);
    sizes->setObjectName("EraseSizeGroupBox");
    sizes->setGeometry(2, 0, 322, 72);
    sizes->setToolTip(
        "消しゴムのｻｲｽﾞ\\n消しゴムのｻｲｽﾞを選択します。ｸﾘｯｸで設定され戻ります。"
        "拡大表示中は見た目が同じｻｲｽﾞになるように消しゴムのｻｲｽﾞが自動調整されます。");
    for (int32_t tag = 0; tag < kEraserSizeCount; ++tag) {
      // Tag 0 is `SpeedButton11`. The tag, not the name, is what the model receives.
      const std::string name = "SpeedButton" + std::to_string(11 + tag);
      QPushButton* button = AddButton(*sizes, name.c_str(), "●", 6 + 31 * tag, 22, 29, 40);
      button->setCheckable(true);
      button->setProperty("tag", tag);
      QFont font = button->font();
      // The dot itself shows the size by growing with the tag: tag 0 is drawn at 6 pixels and tag
      // 3 at 12.
      font.setPixelSize(6 + 2 * tag);
      button->setFont(font);
      // One click on an eraser size is enough to finish, unlike the pen sizes, where the model
      // decides whether to close.
      connect(button, &QPushButton::clicked, this, [this, tag] {
        model_.EraseSizeBtnClick(tag);
        done(platform::mrOk);
      });
      EraseSizeButtons[tag] = button;
    }
    // The captions are left blank because `Refresh` fills in caption, hint, state and icon from
    // the model's `EraseButtons`.
    for (const EraseActionPlace& place : kEraseActionPlaces) {
      QPushButton* button = place.drags ? AddDragButton(*ErasePanel, place.name, place.x, place.y, 157, 40)
                                        : AddButton(*ErasePanel, place.name, "", place.x, place.y, 157, 40);
      connect(button, &QPushButton::clicked, this, [this, name = std::string(place.name)] {
        model_.AnimConfigBtnClick(name);
        done(platform::mrOk);
      });
    }
    QPushButton* close = AddButton(*ErasePanel, "BitBtn7", "キャンセル", 165, 206, 157, 40);
    close->setToolTip("ﾀﾞｲｱﾛｸﾞを閉じて戻ります。青い[X]の場合は右ｸﾘｯｸやﾏｳｽを外側に移動でも閉じます");
    connect(close, &QPushButton::clicked, this, [this] {
      model_.CloseBtnClick();
      done(platform::mrCancel);
    });
  }

  // The controls take what the model decided.
  void Refresh() {
    SizeGroup->setTitle(QString::fromStdString(model_.SizeGroupCaption));
    for (int32_t s = 0; s < kPenSizeCount; ++s) {
      const SizeFace& face = model_.SizeFaces[s];
      QPushButton* button = SizeButtons[s];
      button->setText(QString::fromStdString(face.caption));
      QFont font = button->font();
      // Qt refuses a pixel size of zero or less, so a face without a height gets 1.
      font.setPixelSize(std::max(1, face.fontHeight));
      button->setFont(font);
      QPalette palette = button->palette();
      palette.setColor(QPalette::ButtonText, QColor((face.fontColour >> 16) & 0xFF,
                                                    (face.fontColour >> 8) & 0xFF, face.fontColour & 0xFF));
      button->setPalette(palette);
      // Setting the state from code does not emit `clicked`, so the refresh cannot start the
      // handlers again. It also takes back the toggle Qt made if the model did not accept the
      // click.
      button->setChecked(s == model_.SizeDown);
    }
    // The lookup result is used without a test because the buttons were built from this same
    // table.
    for (const KindButtonPlan& plan : KindButtons())
      findChild<QPushButton*>(plan.name)->setChecked(model_.KindDown == plan.name);
    PenOptionBtn->setVisible(model_.OptionVisible);
    PenOptionBtn->setText(QString::fromStdString(model_.OptionCaption));
    PenOptionBtn->setToolTip(QString::fromStdString(model_.OptionHint));
    PenOptionBtn->setChecked(model_.OptionDown);
    QFont bold = PenOptionBtn->font();
    bold.setBold(model_.OptionDown);
    PenOptionBtn->setFont(bold);
    PenColorCurShape->move(model_.MarkerLeft, model_.MarkerTop);
    // Raised on each refresh so that the marker stays above the swatch it has been moved to.
    PenColorCurShape->raise();
    PenColorShape2->setVisible(model_.SecondMarkerVisible);
    for (const auto& [name, state] : model_.EraseButtons) {
      auto* button = findChild<QPushButton*>(QString::fromStdString(name));
      // The model may list a name that has no button on the form; it is passed over.
      if (button == nullptr) continue;
      button->setText(QString::fromStdString(state.caption));
      button->setToolTip(QString::fromStdString(state.hint));
      button->setEnabled(state.enabled);
      button->setProperty("tag", state.code);
      // The icon falls back to the control's own glyph in two cases: the state names no glyph, or
      // the glyph it names has no picture.
      QIcon icon = PenPanelGlyphIcon(state.glyph.empty() ? name : state.glyph);
      button->setIcon(icon.isNull() ? PenPanelGlyphIcon(name) : icon);
    }
    for (int32_t tag = 0; tag < kEraserSizeCount; ++tag)
      EraseSizeButtons[tag]->setChecked(tag == model_.EraseSizeDown);
  }

  // The refresh comes before a close as well, so the kept form holds the final state.
  void KindOrSize(const std::string& sender) {
    const TKRExePanel::Answer answer = model_.PenTypeBtnClick(sender);
    Refresh();
    if (answer == TKRExePanel::Answer::Close) done(platform::mrOk);
  }

  // The press only updates the model and the display; closing waits for the release, so the marker
  // can be seen moving first.
  void Shape1MouseDown(int32_t index, int32_t button) {
    model_.Shape1MouseDown(index, button);
    Refresh();
  }

  void Shape1MouseUp(int32_t index) {
    const TKRExePanel::Answer answer = model_.Shape1MouseUp(index);
    Refresh();
    if (answer == TKRExePanel::Answer::Close) done(platform::mrOk);
  }

  // A close by the watch leaves the result: the pen panel commits, the eraser panel applies nothing.
  void DialogMouseCheckTimerTimer() {
    if (!isVisible() || !isEnabled()) return;
    // Ends the dialog directly, without the model's cancel methods that the buttons and Esc use.
    if (watch_.ShouldClose(platform::Ui().WindowRect(platform::IdOf(this)))) done(platform::mrCancel);
  }

  TKRExePanel& model_;
  PanelPointerWatch watch_;
  QWidget* PenPanel = nullptr;
  QWidget* ErasePanel = nullptr;
  QGroupBox* SizeGroup = nullptr;
  std::array<QPushButton*, kPenSizeCount> SizeButtons{};
  std::array<QPushButton*, kEraserSizeCount> EraseSizeButtons{};
  QPushButton* PenOptionBtn = nullptr;
  QWidget* PenColorCurShape = nullptr;
  QWidget* PenColorShape2 = nullptr;
  QTimer* DialogMouseCheckTimer = nullptr;
};

}  // namespace

bool ShowKRExePanel(TKRExePanel& panel, const EraseSituation& situation) {
  return KeptPanel<TKRExePanelF>::ShowModal(panel, situation);
}

// Asking does not create the form: before the first showing the instance is null and the answer is
// false.
bool KRExePanelVisible() {
  const std::unique_ptr<TKRExePanelF>& form = KeptPanel<TKRExePanelF>::Instance();
  return form && form->isVisible();
}

}  // namespace quillory
