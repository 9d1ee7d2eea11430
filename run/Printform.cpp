#include "run/Printform.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <thread>

#include "board/Obj.h"
#include "core/Clock.h"
#include "core/Filem.h"
#include "core/Msgbox.h"
#include "core/Progress.h"
#include "dialogs/Services.h"
#include "platform/Shellopen.h"
#include "platform/Sysfile.h"
#include "platform/qt/Qtkeys.h"
#include "platform/qt/Qtuihost.h"
#include "run/Simmain.h"
#include "shell/Services.h"

namespace quillory {
namespace {

constexpr int kTickMs = 200;
constexpr int kDesignedWidth = 420;
constexpr int kDesignedHeight = 266;
constexpr int kMinimumHeight = 120;
constexpr int kVolumeWaitSteps = 100;
constexpr uint64_t kVolumeWaitStepMs = 100;

constexpr const char* kMemoHint =
    "実行時のメッセージが表示されます。ｸﾘｯｸ時にｶｰｿﾙ行に対応する関係式があれば表示します。";
constexpr const char* kResetText = "ﾘｾｯﾄ動作(ｱﾆﾒｰｼｮﾝ停止と@SimTime=0と実行再開）を行います。";
constexpr const char* kNoResetText = "ﾘｾｯﾄ動作は、実行中以外は出来ません。";
constexpr const char* kWriteFailedText = "ﾌｧｲﾙの書き込みに失敗しました。";
constexpr const char* kSpeedItems[] = {"500:高速", "400:高速", "300:高速", "200:高速", "100:標準",
                                       "50:低速",  "10:低速",  "5:低速",   "1:低速"};

// The tool buttons: name, hint ("short\nlong" with the two characters backslash and n between).
struct ButtonDesign {
  const char* name;
  const char* hint;
};
constexpr ButtonDesign kClrText{"ClrTextBtn", "クリア\\nメッセージの内容をｸﾘｱします。"};
constexpr ButtonDesign kReset{"ResetBtn",
                              "リセット\\n実行中の場合はﾘｾｯﾄ動作(ｱﾆﾒｰｼｮﾝ停止と@SimTime="
                              "0と実行再開）を行います。@SimStartも０になってから"
                              "１になります。"};
constexpr ButtonDesign kSaveText{"SaveTextBtn", "保存\\nメッセージの内容をﾃｷｽﾄファイルで保存します。"};
constexpr ButtonDesign kSoundVol{"SoundVolBtn", "音量調整\\n音量調整を呼び出します。"};
constexpr ButtonDesign kSpeed{"CLKSpeedComboBox", "実行速度\\n実行速度を変更します。実行中のみ有効です。"};
constexpr ButtonDesign kTrace{
    "TraceBtn",
    "関係式ﾄﾚｰｽ\\n関係式のﾄﾚｰｽのｵﾝ・ｵﾌを切り替えます。ﾄﾚｰｽｵﾝの場合は、関係式実行履歴が表示"
    "されます。"};
constexpr ButtonDesign kPause{"PauseBtn", "一時停止\\n一時停止の状態を切り替えます。"};

// A hint as a tooltip: the short text, a line break, the long text.
QString ToolTipOf(const char* hint) { return QString::fromUtf8(hint).replace("\\n", "\n"); }

QString ShortTextOf(const char* hint) { return QString::fromUtf8(hint).section("\\n", 0, 0); }

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The width at which the speed box shows the longest text it can hold, the highest speed's, whole.
int SpeedBoxWidth(const QComboBox& box) {
  QStyleOptionComboBox option;
  option.initFrom(&box);
  option.editable = true;
  const QFontMetrics metrics = box.fontMetrics();
  // The text keeps 2 pixels clear of each side of the field.
  const QSize text(metrics.horizontalAdvance(Q(SpeedBoxText(ClampShownSpeed(1e9)))) + 4, metrics.height());
  return box.style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, &box).width();
}

// Writes `bytes` as the file `path` through the one replace routine; false leaves an old file as it was.
bool WriteTextFile(const std::string& path, const std::string& bytes) {
  std::optional<platform::FileReplacement> file = platform::FileReplacement::Begin(
      path, platform::FileShare::Read, platform::TargetHeld::ByOthersRefused);
  return file && platform::WriteFully(file->fd(), bytes.data(), bytes.size(), 0) && file->Commit();
}

}  // namespace

TPrintF::TPrintF() : StartProgram(&platform::StartProgram) {
  setObjectName("PrintF");
  setWindowTitle("メッセージ");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  // A line that pops the window up must not take the focus from the board.
  setAttribute(Qt::WA_ShowWithoutActivating);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFixedHeight(36);
  layout->addWidget(Panel1);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  // Our own lines are the text (saved and clicked), so the user selects in it but does not type into it.
  Memo1->setReadOnly(true);
  Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setTabChangesFocus(false);
  Memo1->setToolTip(ToolTipOf(kMemoHint));
  layout->addWidget(Memo1);
  BuildToolBar();
  // The tool bar's captions stay whole: the window is never narrower than the bar needs.
  setMinimumSize(std::max(kDesignedWidth, layout->minimumSize().width()), kMinimumHeight);
  resize(minimumWidth(), kDesignedHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  PrintFUpdateDispTimer = new QTimer(this);
  PrintFUpdateDispTimer->setObjectName("PrintFUpdateDispTimer");
  PrintFUpdateDispTimer->setInterval(kTickMs);
  connect(PrintFUpdateDispTimer, &QTimer::timeout, this, [this] { UpdateDispTimer(); });

  Memo1->installEventFilter(this);
  Memo1->viewport()->installEventFilter(this);
  CLKSpeedComboBox->lineEdit()->installEventFilter(this);
  setEnabled(true);
}

TPrintF::~TPrintF() = default;

void TPrintF::BuildToolBar() {
  auto* bar = new QHBoxLayout(Panel1);
  bar->setContentsMargins(4, 2, 4, 2);
  auto button = [&](const ButtonDesign& design, bool toggle) {
    auto* b = new QToolButton(Panel1);
    b->setObjectName(design.name);
    b->setText(ShortTextOf(design.hint));
    b->setToolTip(ToolTipOf(design.hint));
    b->setCheckable(toggle);
    b->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(b);
    return b;
  };
  ClrTextBtn = button(kClrText, false);
  ResetBtn = button(kReset, false);
  SaveTextBtn = button(kSaveText, false);
  SoundVolBtn = button(kSoundVol, false);
  CLKSpeedComboBox = new QComboBox(Panel1);
  CLKSpeedComboBox->setObjectName(kSpeed.name);
  CLKSpeedComboBox->setToolTip(ToolTipOf(kSpeed.hint));
  CLKSpeedComboBox->setEditable(true);
  CLKSpeedComboBox->setInsertPolicy(QComboBox::NoInsert);
  CLKSpeedComboBox->setMaxVisibleItems(16);
  for (const char* item : kSpeedItems) CLKSpeedComboBox->addItem(QString::fromUtf8(item));
  CLKSpeedComboBox->setCurrentIndex(4);  // "100:標準"
  CLKSpeedComboBox->setMinimumWidth(SpeedBoxWidth(*CLKSpeedComboBox));
  bar->addWidget(CLKSpeedComboBox);
  TraceBtn = button(kTrace, true);
  PauseBtn = button(kPause, true);
  bar->addStretch(1);

  connect(ClrTextBtn, &QToolButton::clicked, this, [this] { ClearMItemClick(); });
  connect(ResetBtn, &QToolButton::clicked, this, [this] { ResetBtnClick(); });
  connect(SaveTextBtn, &QToolButton::clicked, this, [this] { SaveMItemClick(); });
  connect(SoundVolBtn, &QToolButton::clicked, this, [this] { SoundVolumeMItemClick(); });
  connect(TraceBtn, &QToolButton::clicked, this, [this] { TraceBtnClick(); });
  connect(PauseBtn, &QToolButton::clicked, this, [this] { PauseMItemClick(); });
  connect(CLKSpeedComboBox, &QComboBox::activated, this, [this] { CLKSpeedComboBoxExit(); });
}

// --- Lines ---

void TPrintF::AddLine(const std::string& line) {
  // The window is enabled from its creation on; only its own disabled state drops lines.
  if (!isEnabled() || !lines_.Queue(line)) return;
  if (!isVisible()) {
    // The next tick comes at once and shows the window.
    PrintFUpdateDispTimer->setInterval(1);
    PrintFUpdateDispTimer->start();
  }
}

void TPrintF::MakeRoomForError() { lines_.MakeRoomForError(); }

void TPrintF::UpdateDispTimer() {
  if (lines_.DisplayPending()) FlushQueue();
}

void TPrintF::FlushQueue() {
  lines_.SetDisplayPending(false);
  if (PrintFUpdateDispTimer->interval() != kTickMs) PrintFUpdateDispTimer->setInterval(kTickMs);
  if (lines_.Queued().empty()) return;
  if (!isVisible()) {
    // The window does not pop up under a press or a drag: the first tick after the release shows it.
    if (platform::Ui().MouseButtons() != 0) {
      PrintFUpdateDispTimer->start();
      lines_.SetDisplayPending(true);
      return;
    }
    ShowWithoutFocus();
  }
  const std::vector<std::string> added = lines_.MoveQueued();
  if (!added.empty()) {
    QStringList text;
    text.reserve(static_cast<qsizetype>(added.size()));
    for (const std::string& line : added) text << Q(line);
    Memo1->appendPlainText(text.join('\n'));
  }
  if (lines_.DisplayPending() && ModeFlags().BoardRunning) ShellService().RunBoardUpdateNow();
}

void TPrintF::ShowWithoutFocus() {
  // Some window systems activate every window shown; the board keeps the focus all the same.
  QWidget* before = ModeFlags().BoardRunning ? QApplication::activeWindow() : nullptr;
  show();
  if (before != nullptr && before != this) before->activateWindow();
  // A modal window waits for its answer (a question naming who sent what): the window that comes up lies
  // behind it, so that it hides neither the question nor its sender.
  if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != this) modal->raise();
}

void TPrintF::ClearMItemClick() {
  lines_.Clear();
  Memo1->clear();
}

// --- Saving ---

void TPrintF::SaveMItemClick() {
  platform::FileDialogRequest request;
  request.save = true;
  request.filter = "ﾃｷｽﾄﾌｧｲﾙ (*.txt)|*.txt";
  request.initialFolder = ShellService().DataFolder();
  request.fileName = "print.txt";
  request.defaultExt = ".txt";
  if (!platform::Ui().RunFileDialog(request) || request.files.empty()) return;
  const std::string& path = request.files.front();
  if (!WriteTextFile(path, lines_.FileBytes())) {
    AddLine(kWriteFailedText + path);
    return;
  }
  // The user's own command: the desktop opens the file with no question about launching. The path goes
  // as one argument word, so it needs no quotes around blanks.
  FileM().QueueCommand(path, "");
}

// --- Volume control ---

void TPrintF::SoundVolumeMItemClick() {
  SetProgressTitle("ファイルを開いています", false);
  UpdateProgress("", -50);
  // Absent, the desktop simply has no volume control to show.
  if (const std::string mixer = platform::FindOnPath("pavucontrol"); !mixer.empty()) StartProgram({mixer});
  EndProgressPhase(false);
  // The volume control takes the focus once it is up; until then this window stays responsive.
  const platform::WindowId self = platform::IdOf(this);
  for (int step = 0; step < kVolumeWaitSteps && platform::Ui().ActiveWindow() == self; ++step) {
    const uint64_t until = TheClock().NowMs() + kVolumeWaitStepMs;
    do {
      platform::Ui().ProcessMessages();
      const uint64_t now = TheClock().NowMs();
      if (now < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint64_t>(10, until - now)));
    } while (TheClock().NowMs() < until && platform::Ui().ActiveWindow() == self);
  }
}

// --- Run controls ---

void TPrintF::ResetBtnClick() {
  TSimMainF* engine = SimMain();
  if (!ModeFlags().BoardRunning || engine == nullptr) {
    AddLine(kNoResetText);
    return;
  }
  AddLine(kResetText);
  TObj* root = engine->runningRoot;
  engine->StopRun(true, true);
  engine->StartRun(root);
}

void TPrintF::TraceBtnClick() {
  if (TSimMainF* engine = SimMain()) engine->traceSwitch = TraceBtn->isChecked();
}

void TPrintF::PauseMItemClick() {
  RunService().TogglePause();
  ShowPause(RunService().IsPaused());
}

void TPrintF::ShowPause(bool paused) {
  const QSignalBlocker quiet(PauseBtn);
  PauseBtn->setChecked(paused);
}

// --- Speed box ---

int32_t TPrintF::ShowSpeed(double percent) {
  const int32_t shown = ClampShownSpeed(percent);
  CLKSpeedComboBox->setEditText(Q(SpeedBoxText(shown)));
  return shown;
}

void TPrintF::CLKSpeedComboBoxExit() {
  const int32_t shown = ShowSpeed(LeadingInteger(CLKSpeedComboBox->currentText().toStdString()));
  RunServices& run = RunService();
  if (shown != run.SpeedValue()) run.SetSpeed(shown, nullptr);
  CLKSpeedComboBox->lineEdit()->selectAll();
}

bool TPrintF::SpeedBoxKeyPress(QKeyEvent* event) {
  if (ForwardKey(event, false)) return true;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      CLKSpeedComboBoxExit();
      return true;
    case Qt::Key_Escape:
      CLKSpeedComboBox->setEditText(QString());
      CLKSpeedComboBoxExit();
      return true;
    default:
      return false;
  }
}

// --- Keys and clicks ---

bool TPrintF::ForwardKey(QKeyEvent* event, bool selectAllOnCtrlA) {
  const ShiftState shift = platform::ShiftStateOf(event->modifiers(), QGuiApplication::mouseButtons());
  bool consumed = false;
  if (uint16_t key = platform::VirtualKeyOf(event->key(), event->modifiers()); key != 0) {
    ShellService().ForwardKeyDown(key, shift);
    consumed = key == 0;
  }
  for (const char16_t c : platform::CharactersOf(event->key(), event->modifiers(), event->text())) {
    uint16_t character = c;
    ShellService().ForwardKeyPress(character);
    if (character == 0) {
      consumed = true;
    } else if (selectAllOnCtrlA && character == 1) {
      Memo1->selectAll();
      consumed = true;
    }
  }
  return consumed;
}

bool TPrintF::Memo1KeyEvent(QEvent* event) {
  auto* key = static_cast<QKeyEvent*>(event);
  if (event->type() == QEvent::KeyPress) {
    keyConsumed_ = ForwardKey(key, true);
    return keyConsumed_;
  }
  if (!key->isAutoRepeat()) {
    if (!keyConsumed_) Memo1Click();
    keyConsumed_ = false;
  }
  return false;
}

bool TPrintF::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == Memo1 && (type == QEvent::KeyPress || type == QEvent::KeyRelease))
    return Memo1KeyEvent(event);
  if (watched == Memo1->viewport() &&
      (type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick)) {
    // The caret moved with the press; the line under it is the one clicked.
    Memo1Click();
    return false;
  }
  if (watched == CLKSpeedComboBox->lineEdit()) {
    if (type == QEvent::KeyPress) return SpeedBoxKeyPress(static_cast<QKeyEvent*>(event));
    if (type == QEvent::FocusOut) CLKSpeedComboBoxExit();
  }
  return QWidget::eventFilter(watched, event);
}

void TPrintF::Memo1Click() {
  const int block = Memo1->textCursor().blockNumber();
  const std::vector<std::string>& text = lines_.TextLines();
  if (block < 0 || static_cast<size_t>(block) >= text.size()) return;
  const SourceLine source = ParseSourceLine(text[static_cast<size_t>(block)]);
  TObj* root = ShellService().DocumentRoot();
  TObj* part = root != nullptr ? root->FindByFullPath(source.path) : nullptr;
  if (part == nullptr || ModeFlags().player || !ModeFlags().EditingTools ||
      ShellService().DesktopDisplayMode())
    return;
  DialogsServices& dialogs = DialogsService();
  dialogs.HintEditSetPart(*part);
  if (TSimMainF* engine = SimMain(); engine != nullptr && engine->ActivePart() != part)
    engine->RevealAndSelectPart(*part);
  dialogs.HintEditShowSourcePos(*part, source.line, 0);
}

// --- Showing and placing ---

void TPrintF::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // One tab stop, as wide in dialog units as the font's average character is in pixels.
  const int average = Memo1->fontMetrics().averageCharWidth();
  Memo1->setTabStopDistance(average * average / 4.0);
  Memo1->viewport()->update();
  ShowSpeed(RunService().SpeedValue());
  PrintFUpdateDispTimer->start();
}

void TPrintF::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  PrintFUpdateDispTimer->stop();
}

void TPrintF::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  ConstrainPosition();
}

void TPrintF::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ConstrainPosition();
}

void TPrintF::ConstrainPosition() {
  if (constraining_) return;
  WindowPos pos{platform::IdOf(this), 0, x(), y(), width(), height(), SWP_NOZORDER};
  ConstrainWindowPos(pos);
  if (pos.cx == width() && pos.cy == height()) return;
  constraining_ = true;
  resize(pos.cx, pos.cy);
  constraining_ = false;
}

}  // namespace quillory
