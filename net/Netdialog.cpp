// The networking form's window. Its timer takes the form's state into the controls while the run
// engine's timer advances sharing and transfers underneath the modal loop.
#include "net/Netdialog.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/Clock.h"
#include "core/Msgbox.h"
#include "net/Netf.h"
#include "platform/qt/Qtuihost.h"

namespace quillory {

namespace {

// Takes the text as UTF-8, the encoding `QString::fromStdString` expects; comparing its result
// with a control's text tells the sync methods whether anything changed.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// The object name is more than a label: `Button` finds the button again by it, so it must be
// unique in the window and spelled as in the later lookups. `parent` owns the button, and the
// layout only places it.
QPushButton* AddButton(QWidget* parent, QLayout* layout, const char* name, const char* text,
                       const char* hint = "") {
  auto* button = new QPushButton(QString::fromUtf8(text), parent);
  button->setObjectName(name);
  button->setToolTip(QString::fromUtf8(hint));
  layout->addWidget(button);
  return button;
}

}  // namespace

NetDialog::NetDialog(TNetF& net) : net_(net) {
  setObjectName("NetF");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setWindowTitle(QString::fromUtf8("ネットワーク接続"));
  // A panel's index in this stack is the order in which the builders below add it, and the code
  // compares that index with the `Panel` enumerators. Reordering the three calls without the
  // enumeration would show the wrong panel.
  panels_ = new QStackedWidget(this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(panels_);
  BuildSharingPanel();
  BuildSendPanel();
  BuildProgressPanel();
  // Only created here; `showEvent` starts it and `hideEvent` stops it, so a hidden window polls
  // nothing.
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, [this] {
    // The form takes its step first, so that the `Sync` after it shows the state this tick
    // produced and not that of the tick before.
    net_.GetServerDataTimer100Timer();
    Sync();
  });
}

void NetDialog::showEvent(QShowEvent* event) {
  // Both boxes are set before `Sync`, because the send list builds its captions from
  // `detailsBox_`. `setChecked` raises no `clicked` signal, so the handlers that follow a user's
  // click stay quiet.
  detailsBox_->setChecked((net_.SendPanelOptions & TNetF::kShowSendDetails) != 0);
  replyButtonBox_->setChecked((net_.SendPanelOptions & TNetF::kAddReplyButtonOption) != 0);
  Sync();
  timer_->start(100);
  QDialog::showEvent(event);
}

// Mirrors `showEvent`: the choices go back to the form whichever way the window was closed, and
// the next showing reads them from there.
void NetDialog::hideEvent(QHideEvent* event) {
  timer_->stop();
  net_.StoreSendPanelOptions(detailsBox_->isChecked(), replyButtonBox_->isChecked());
  QDialog::hideEvent(event);
}

// Searches all descendants and returns null for an unknown name. The callers use the result
// without a test, so renaming a button in a builder means renaming it in the sync methods too.
QPushButton* NetDialog::Button(const char* name) const { return findChild<QPushButton*>(name); }

void NetDialog::BuildSharingPanel() {
  auto* panel = new QWidget(panels_);
  panel->setObjectName("LinkSelectPanel");
  auto* layout = new QVBoxLayout(panel);
  layout->addWidget(
      new QLabel(QString::fromUtf8("接続開始時はボードの内容を全て消して相手の内容を共有します。"), panel));
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(new QLabel(QString::fromUtf8("接続名"), panel));
  linkName_ = new QLineEdit(panel);
  linkName_->setObjectName("LinkNameEdit");
  nameRow->addWidget(linkName_);
  linkName_->installEventFilter(this);
  listName_ = new QCheckBox(QString::fromUtf8("接続名を一覧に表示"), panel);
  listName_->setObjectName("DispLinkNameCBox");
  nameRow->addWidget(listName_);
  layout->addLayout(nameRow);
  layout->addWidget(
      new QLabel(QString::fromUtf8(" 同じIPグループ(同じアクセスポイント)"
                                   "でファイアウォールに許可されているアプリケーションを検索します。"),
                 panel));
  // Starts without rows, since `SyncGrid` sets their number. The four headings stand in the same
  // order as the `cells` array there.
  grid_ = new QTableWidget(0, 4, panel);
  grid_->setObjectName("ServerInfoGrid");
  grid_->setHorizontalHeaderLabels({QString::fromUtf8("状態"), QString::fromUtf8("接続名"),
                                    QString::fromUtf8("ホスト名"), QString::fromUtf8("IPアドレス")});
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->verticalHeader()->hide();
  layout->addWidget(grid_);
  fullLabel_ = new QLabel(panel);
  fullLabel_->setObjectName("ShareFullLabel");
  fullLabel_->setWordWrap(true);
  fullLabel_->hide();
  layout->addWidget(fullLabel_);
  auto* buttons = new QHBoxLayout;
  QPushButton* start =
      AddButton(panel, buttons, "StartBtn", "共有開始", "共有の開始か選択中の相手への接続を開始します。");
  QPushButton* stop =
      AddButton(panel, buttons, "StopBtn", "接続停止", "共有の終了か選択中の相手への接続を終了します。");
  QPushButton* send1 = AddButton(panel, buttons, "Send1PageBtn", "１ページ送信");
  QPushButton* receive1 = AddButton(panel, buttons, "Recive1PageBtn", "１ページ受信");
  QPushButton* pageNumber = AddButton(panel, buttons, "SendPageNoBtn", "強く送信",
                                      "強く送信\nﾍﾟｰｼﾞ番号を送信します。ﾍﾟｰｼﾞ固定中（赤や青のﾍﾟｰｼﾞ番号）の場"
                                      "合には固定を解除してからﾍﾟｰｼﾞ番号を変"
                                      "更します。接続先がない場合は無効です。");
  QPushButton* send = AddButton(panel, buttons, "SendBtn", "送る",
                                "複数台への送受信やメール送信を行います。ﾀﾞｲｱﾛｸﾞの送るボタンと同じです。");
  QPushButton* close =
      AddButton(panel, buttons, "CancelBtn", "閉じる", "キャンセルボタン\nこのﾀﾞｲｱﾛｸﾞを閉じて戻ります。");
  layout->addLayout(buttons);
  panels_->addWidget(panel);

  // The table counts rows from 0 and the form's click handler is given one more: a click on the
  // first row passes 1. The handler may change the link name, so the box is refilled from the
  // form. `SyncGrid` is called here as well because `textChanged` does not fire when the name
  // stays the same.
  connect(grid_, &QTableWidget::cellClicked, this, [this](int row, int) {
    net_.ServerInfoGridClick(row + 1);
    linkName_->setText(Q(net_.LinkNameBox));
    SyncGrid();
  });
  // `textEdited` fires for the user's own edits and not for `setText`, so filling the box from a
  // clicked row leaves the countdown's flag as it is.
  connect(linkName_, &QLineEdit::textEdited, this, [this] { net_.AutoStart = false; });
  // Also when a row click or the panel's opening puts a name into the box: the countdown then looks
  // for a board of that name.
  connect(linkName_, &QLineEdit::textChanged, this, [this](const QString& text) {
    net_.LinkNameBox = text.toStdString();
    net_.LinkNameEditChange();
    SyncGrid();
  });
  // Listens to `clicked`, not `toggled`: `SyncGrid` sets this box from the form on each pass, and
  // that must not come back as a user's choice.
  connect(listName_, &QCheckBox::clicked, this, [this](bool on) { net_.ListNameBox = on; });
  connect(start, &QPushButton::clicked, this, [this] {
    net_.StartBtnClick();
    accept();
  });
  connect(stop, &QPushButton::clicked, this, [this] {
    net_.StopBtnClick();
    accept();
  });
  // The two page buttons share one call that differs in its flag: false sends the page, true
  // receives one. As with the start and stop buttons, the action runs first and `accept` then ends
  // the dialog.
  connect(send1, &QPushButton::clicked, this, [this] {
    net_.TransferWithSelected(false);
    accept();
  });
  connect(receive1, &QPushButton::clicked, this, [this] {
    net_.TransferWithSelected(true);
    accept();
  });
  connect(pageNumber, &QPushButton::clicked, this, [this] {
    net_.SendPageNumber();
    accept();
  });
  // Changes the panel inside the open window, unlike its neighbours, which close it.
  connect(send, &QPushButton::clicked, this, [this] { ShowPanel(SendToUDPPanel); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  // Lets the form do what a click on the start button does, closing the window included. The
  // callback holds a pointer to this window, so it may be called only while the window exists.
  net_.OnStartButton = [this] {
    net_.StartBtnClick();
    accept();
  };
}

void NetDialog::BuildSendPanel() {
  auto* panel = new QWidget(panels_);
  panel->setObjectName("SendToUDPPanel");
  auto* layout = new QVBoxLayout(panel);
  layout->addWidget(new QLabel(
      QString::fromUtf8("同じネットﾜｰｸで動作中のボードへの送信等を行います。ドラッグで複数選択が出来ます。"),
      panel));
  sendList_ = new QListWidget(panel);
  sendList_->setObjectName("SendListView");
  sendList_->setViewMode(QListView::IconMode);
  sendList_->setSelectionMode(QAbstractItemView::MultiSelection);
  // Mouse events of an item view arrive at its viewport, so the filter sits there; on the list
  // itself it would miss the presses and drags that `eventFilter` handles.
  sendList_->viewport()->installEventFilter(this);
  connect(sendList_, &QListWidget::itemSelectionChanged, this, &NetDialog::UpdateSendButtons);
  layout->addWidget(sendList_);
  auto* boxes = new QHBoxLayout;
  detailsBox_ = new QCheckBox(QString::fromUtf8("ホスト名とIPアドレスを表示"), panel);
  detailsBox_->setObjectName("DispHostNameAndIPAddrCBox");
  replyButtonBox_ = new QCheckBox(QString::fromUtf8("返信用ボタンを追加する"), panel);
  replyButtonBox_->setObjectName("AutoSetSendBtnCBox");
  // Either box changes what the panel shows: the first the captions, the second which buttons are
  // enabled. `SyncSendList` refreshes both.
  for (QCheckBox* box : {detailsBox_, replyButtonBox_}) {
    boxes->addWidget(box);
    connect(box, &QCheckBox::clicked, this, &NetDialog::SyncSendList);
  }
  layout->addLayout(boxes);
  auto* buttons = new QHBoxLayout;
  struct ListButton {
    const char* name;
    const char* text;
    const char* hint;
  };
  for (const ListButton& s :
       {ListButton{"Send1PageToAllBtn", "１ページ送信", "選択中の相手へ表示中の１ページを送信します。"},
        ListButton{"RplaseAllPageToAllBtn", "全ページ置換",
                   "接続先の全ページを置換えます。相手側のページは全て削除されてから置き換わります。"},
        ListButton{"SendConnetReqBtn", "全ページ共有",
                   "接続先の全ページを置き換えて共有を開始します。相手側のページは全て削除されてから置き換わ"
                   "ります。"},
        ListButton{"Recive1PageFromAllBtn", "１ページ受信",
                   "選択中の相手の表示中の１ページを受信します。"}}) {
    QPushButton* button = AddButton(panel, buttons, s.name, s.text, s.hint);
    // The lambda outlives the loop, so it captures this pointer by value and not `s`. The pointer
    // stays valid because it leads to a string literal.
    const char* name = s.name;
    connect(button, &QPushButton::clicked, this, [this, name] { StartListJob(name); });
  }
  connect(AddButton(panel, buttons, "SelectAllBtn", "全て選択"), &QPushButton::clicked, sendList_,
          &QListWidget::selectAll);
  connect(AddButton(panel, buttons, "DeselectAllBtn", "選択解除"), &QPushButton::clicked, sendList_,
          &QListWidget::clearSelection);
  connect(AddButton(panel, buttons, "SendMailBtn", "メール送信", "メールを送信します。"),
          &QPushButton::clicked, this, [this] {
            // The window closes only when `MailPage` reports success; otherwise the panel and its
            // selection stay.
            if (net_.MailPage()) accept();
          });
  layout->addLayout(buttons);
  panels_->addWidget(panel);
}

void NetDialog::BuildProgressPanel() {
  auto* panel = new QWidget(panels_);
  panel->setObjectName("ProgressPanel");
  auto* layout = new QVBoxLayout(panel);
  progressLabel_ = new QLabel(panel);
  progressLabel_->setObjectName("ProgressLabel");
  progressBar_ = new QProgressBar(panel);
  progressBar_->setObjectName("ProgressBar");
  progressBar_->setToolTip(QString::fromUtf8("おおよその進行具合を示します。"));
  progressMemo_ = new QPlainTextEdit(panel);
  progressMemo_->setObjectName("ProgressMemo");
  progressMemo_->setReadOnly(true);
  layout->addWidget(progressLabel_);
  layout->addWidget(progressBar_);
  layout->addWidget(progressMemo_);
  auto* buttons = new QHBoxLayout;
  QPushButton* close = AddButton(panel, buttons, "ProgressCloseBtn", "閉じる");
  QPushButton* quit = AddButton(panel, buttons, "ProgressQuitBtn", "中断");
  layout->addLayout(buttons);
  panels_->addWidget(panel);
  // Running transfers go on in the background either way.
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(quit, &QPushButton::clicked, this, &QDialog::accept);
}

// Turns the selected items into "address:port" texts and starts one job for all of them. The
// button's name decides the questions asked and the kind of transfer.
void NetDialog::StartListJob(const char* name) {
  const std::string button = name;
  std::vector<std::string> targets;
  // Item i of the list stands for row i here, the order `SyncSendList` keeps. The loop stops at
  // the shorter of the two, as the rows are fetched anew. Targets are copied as text before any
  // question is shown, so an answer applies to the boards selected at the click.
  const std::vector<const NetServerRow*> rows = net_.SendListRows();
  for (int i = 0; i < sendList_->count() && i < static_cast<int>(rows.size()); ++i)
    if (sendList_->item(i)->isSelected())
      targets.push_back(rows[static_cast<size_t>(i)]->record.AddressText() + ":" +
                        std::to_string(rows[static_cast<size_t>(i)]->record.Port()));
  const bool replyButton = replyButtonBox_->isChecked();
  // Without a target there is no transfer, but a ticked reply box still adds its button. That is
  // why `UpdateSendButtons` leaves the sending buttons enabled when only that box is ticked.
  if (targets.empty()) {
    if (!replyButton) {
      ShowInfoMessage("送信先が指定されていません。");
      return;
    }
    ShowInfoMessage("送信先が指定されていません。送信ボタンの追加のみ行います。");
    net_.AddReplyButton();
    return;
  }
  // Both questions come before anything is done: cancelling adds no reply button, captures no
  // background and leaves the panel as it was.
  if (button == "RplaseAllPageToAllBtn" &&
      !AskYesCancel("送信先のページを全て削除して置き換えてよろしいですか？\r"))
    return;
  if (button == "SendConnetReqBtn" &&
      !AskYesCancel("接続先のページを全て削除して置き換えてよろしいですか？\r"))
    return;
  if (replyButton && button != "Recive1PageFromAllBtn") net_.AddReplyButton();
  // State and flags together tell the four buttons apart. `Send1PageToAllBtn` gives 31 with
  // `onePage` true; `RplaseAllPageToAllBtn` also gives 31, but with `onePage` false and the last
  // argument true. `SendConnetReqBtn` gives 17 with both false, and `Recive1PageFromAllBtn` gives
  // 36 with `onePage` true.
  const uint8_t state = button == "SendConnetReqBtn" ? 17 : button == "Recive1PageFromAllBtn" ? 36 : 31;
  const bool onePage = button == "Send1PageToAllBtn" || button == "Recive1PageFromAllBtn";
  // Done before the transfer starts, for every state except receiving, which sends no page of this
  // board.
  if (state != 36) net_.CaptureSentBackground();
  net_.StartListTransfer(state, std::move(targets), onePage, button == "RplaseAllPageToAllBtn");
  ShowPanel(ProgressPanel);
}

// The panel is made current first, because the fitting and `Sync` both work on the current one.
// The send panel's title is set here since its sync leaves the title alone; the other two panels
// set theirs in `Sync`.
void NetDialog::ShowPanel(Panel panel) {
  panels_->setCurrentIndex(panel);
  FitAroundCentre();
  if (panel == SendToUDPPanel) setWindowTitle(QString::fromUtf8("送受信"));
  if (panel == LinkSelectPanel) {
    linkName_->setText(Q(net_.LinkNameBox));
    // Opening in the link-name box would count as entering it and stop the countdown.
    grid_->setFocus(Qt::OtherFocusReason);
  }
  Sync();
}

void NetDialog::FitAroundCentre() {
  // Read before any resizing, as this is the centre the window must keep. A frame 600 wide at x
  // 100 has its centre at 400; shrunk to 300 it moves to x 250.
  const QRect before = frameGeometry();
  const QPoint centre = before.topLeft() + QPoint(before.width() / 2, before.height() / 2);
  // Only the panel shown counts for the window's size.
  for (int i = 0; i < panels_->count(); ++i) {
    const QSizePolicy::Policy policy =
        i == panels_->currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored;
    panels_->widget(i)->setSizePolicy(policy, policy);
  }
  // The window's layout remembers the size the stack wanted when it last asked, which may be another
  // panel's: while the window is hidden, nothing tells it that the stack's wish changed.
  panels_->updateGeometry();
  layout()->invalidate();
  layout()->activate();
  adjustSize();
  move(PlacedFrame(frameGeometry().size(), centre, screen()->availableGeometry()));
}

// Moving a widget also sets its `WA_Moved` attribute. `ShowDialog` tests that to tell whether the
// window already has a place to return to.
void NetDialog::CentreOnScreen() {
  const QRect work = screen()->availableGeometry();
  move(PlacedFrame(frameGeometry().size(), work.topLeft() + QPoint(work.width() / 2, work.height() / 2),
                   work));
}

// Centres the frame, then pulls it back inside `work`. With a work area 1920 wide from 0, a frame
// 800 wide centred at 1800 would start at 1400 and is held at 1120. The left and top limits are
// applied last, so a frame larger than the area starts at its corner and its title bar stays
// reachable.
QPoint NetDialog::PlacedFrame(QSize size, QPoint centre, const QRect& work) {
  const int x = std::min(centre.x() - size.width() / 2, work.left() + work.width() - size.width());
  const int y = std::min(centre.y() - size.height() / 2, work.top() + work.height() - size.height());
  return {std::max(x, work.left()), std::max(y, work.top())};
}

void NetDialog::Sync() {
  switch (panels_->currentIndex()) {
    case LinkSelectPanel:
      setWindowTitle(net_.Caption.empty() ? QString::fromUtf8("ネットワーク接続") : Q(net_.Caption));
      SyncGrid();
      return;
    case SendToUDPPanel:
      SyncSendList();
      return;
    default:
      SyncProgress();
      return;
  }
}

void NetDialog::SyncGrid() {
  const std::vector<NetGridRow> rows = net_.ServerGridRows();
  grid_->setRowCount(static_cast<int>(rows.size()));
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    const NetGridRow& row = rows[static_cast<size_t>(i)];
    const std::string cells[] = {row.state, row.linkName, row.hostName, row.address};
    for (int c = 0; c < 4; ++c) {
      // This runs on each tick, so a cell whose text is unchanged keeps its item. `setItem`
      // deletes the item it replaces.
      if (grid_->item(i, c) && grid_->item(i, c)->text() == Q(cells[c])) continue;
      grid_->setItem(i, c, new QTableWidgetItem(Q(cells[c])));
    }
  }
  // The selection follows the form's entry, not the table's own state. Selecting by code raises no
  // `cellClicked`, so this does not lead back into the click handler.
  if (net_.SelectedEntry() < grid_->rowCount()) grid_->selectRow(net_.SelectedEntry());
  const QString full = Q(net_.ShareFullText());
  if (fullLabel_->text() != full) fullLabel_->setText(full);
  fullLabel_->setVisible(!full.isEmpty());
  const NetPanelButtons b = net_.PanelButtons();
  Button("StartBtn")->setText(Q(b.startCaption));
  Button("StartBtn")->setEnabled(b.startEnabled);
  Button("StopBtn")->setText(Q(b.stopCaption));
  Button("StopBtn")->setEnabled(b.stopEnabled);
  listName_->setEnabled(b.listNameEnabled);
  listName_->setChecked(net_.ListNameBox);
  Button("Send1PageBtn")->setEnabled(b.pageButtons);
  Button("Recive1PageBtn")->setEnabled(b.pageButtons);
  Button("SendPageNoBtn")->setEnabled(net_.IsSharingActive());
}

// Matches items to rows by position: the list grows or shrinks at its end, then each caption is
// corrected. Existing items are kept, so a refresh during a selection or drag does not clear it.
void NetDialog::SyncSendList() {
  const std::vector<const NetServerRow*> rows = net_.SendListRows();
  while (sendList_->count() > static_cast<int>(rows.size()))
    delete sendList_->takeItem(sendList_->count() - 1);
  while (sendList_->count() < static_cast<int>(rows.size())) sendList_->addItem(QString());
  for (int i = 0; i < sendList_->count(); ++i) {
    const QString caption =
        Q(TNetF::SendListCaption(rows[static_cast<size_t>(i)]->record, detailsBox_->isChecked()));
    if (sendList_->item(i)->text() != caption) sendList_->item(i)->setText(caption);
  }
  UpdateSendButtons();
}

// The check marks only mirror the selection, which is what `StartListJob` reads. A new item has no
// mark yet, so it differs from both states and gets one on the first pass.
void NetDialog::UpdateSendButtons() {
  bool chosen = false;
  for (int i = 0; i < sendList_->count(); ++i) {
    QListWidgetItem* item = sendList_->item(i);
    const Qt::CheckState mark = item->isSelected() ? Qt::Checked : Qt::Unchecked;
    if (item->data(Qt::CheckStateRole) != QVariant(mark)) item->setCheckState(mark);
    chosen = chosen || item->isSelected();
  }
  for (const char* name : {"Send1PageToAllBtn", "RplaseAllPageToAllBtn", "SendConnetReqBtn"})
    Button(name)->setEnabled(chosen || replyButtonBox_->isChecked());
  // Receiving needs a chosen board: the reply box offers nothing to do here, as `StartListJob`
  // adds no reply button for a receive with targets.
  Button("Recive1PageFromAllBtn")->setEnabled(chosen);
}

// Gets every event of the name box, so the type is tested before the cast to a focus event, which
// would be invalid for others.
void NetDialog::LinkNameFocus(QEvent* event) {
  if (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut) return;
  // The window itself coming and going, or a popup, moves no focus between the form's controls.
  const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
  if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return;
  if (event->type() == QEvent::FocusIn)
    net_.LinkNameEditEnter();
  else
    net_.LinkNameEditExit();
  Sync();
}

bool NetDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == linkName_) LinkNameFocus(event);
  // The name box has its filter before the send panel is built, so events can arrive while there
  // is no list. Events of the name box end here too: they were only observed and go on to it as
  // usual.
  if (sendList_ == nullptr || watched != sendList_->viewport()) return QDialog::eventFilter(watched, event);
  // Gives -1 over empty space. The cast holds only for mouse events, so it is called from those
  // cases alone.
  const auto rowAt = [this](QEvent* e) {
    QListWidgetItem* item = sendList_->itemAt(static_cast<QMouseEvent*>(e)->position().toPoint());
    return item == nullptr ? -1 : sendList_->row(item);
  };
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt reports the second press of a quick pair as a double click. Treating it as a press makes
    // two fast clicks toggle twice and end where they began. Returning true keeps the list's own
    // selection handling from toggling the item again.
    case QEvent::MouseButtonDblClick:
      SendListMouseDown(rowAt(event));
      return true;
    case QEvent::MouseMove:
      SendListMouseMove(rowAt(event));
      return true;
    case QEvent::MouseButtonRelease:
      dragAnchor_ = lastDragged_ = -1;
      return true;
    default:
      return QDialog::eventFilter(watched, event);
  }
}

// Toggles the pressed item and makes it the anchor of a drag. A press on empty space leaves the
// anchor at -1, which makes the following moves do nothing.
void NetDialog::SendListMouseDown(int row) {
  dragAnchor_ = row;
  lastDragged_ = -1;
  if (row < 0) return;
  QListWidgetItem* item = sendList_->item(row);
  item->setSelected(!item->isSelected());
}

// Items passed over take the anchor's state instead of toggling: pressing an unselected item 2 and
// dragging over 3 and 4 selects all three, while starting on a selected one clears them. The
// anchor is checked against the count because a tick may have shortened the list during the drag.
void NetDialog::SendListMouseMove(int row) {
  if (dragAnchor_ < 0 || dragAnchor_ >= sendList_->count() || row < 0 || row == dragAnchor_ ||
      row == lastDragged_)
    return;
  sendList_->item(row)->setSelected(sendList_->item(dragAnchor_)->isSelected());
  lastDragged_ = row;
}

void NetDialog::SyncProgress() {
  if (windowTitle() != Q(net_.TransferCaption)) setWindowTitle(Q(net_.TransferCaption));
  if (progressLabel_->text() != Q(net_.TransferLabel)) progressLabel_->setText(Q(net_.TransferLabel));
  // The bar keeps Qt's default range of 0 to 100, so the percentage needs no scaling; Qt ignores a
  // value outside it.
  progressBar_->setValue(net_.TransferPercent);
  // The memo is refilled only when its number of lines changes. Doing it on each tick would clear
  // any text the user is selecting.
  if (shownLines_ != net_.TransferMemo.size()) {
    progressMemo_->clear();
    for (const std::string& line : net_.TransferMemo) progressMemo_->appendPlainText(Q(line));
    shownLines_ = net_.TransferMemo.size();
  }
  // The two buttons exclude each other: quitting is offered while the transfer runs, closing once
  // it has ended.
  Button("ProgressCloseBtn")->setEnabled(net_.TransferEnded);
  Button("ProgressQuitBtn")->setEnabled(!net_.TransferEnded);
  // A button's send leaves nothing to read once it went well.
  if (!net_.SendTarget.empty() && net_.TransferEnded && net_.TransferDoneWithoutErrors) accept();
}

void NetDialog::closeEvent(QCloseEvent* event) {
  // The progress panel stays until its transfer lets it go.
  if (panels_->currentIndex() == ProgressPanel && !net_.TransferEnded) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

bool TNetF::ShowDialog(int panel) {
  // Without a widget application there can be no window, so the caller gets false and nothing is
  // created or refreshed.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return false;
  if (!dialog_) dialog_ = std::make_unique<NetDialog>(*this);
  // The one window serves all panels, so a request while it is open is refused and does not change
  // the panel in use.
  if (dialog_->isVisible()) return false;
  // The send panel, a button's send and the countdown open in the middle of the screen; the sharing
  // panel opens there the first time and afterwards where the user left it.
  if (panel != NetDialog::LinkSelectPanel || AutoStart || !dialog_->testAttribute(Qt::WA_Moved))
    dialog_->CentreOnScreen();
  // The progress of a transfer lists no boards.
  const bool lists = panel != NetDialog::ProgressPanel;
  // Comes before `ShowPanel`, whose `Sync` already fills the controls from the list.
  if (lists) RefreshServerList();
  dialog_->ShowPanel(static_cast<NetDialog::Panel>(panel));
  // Runs the window modally; the discovery begun for the lists is ended after it returns.
  ShowModalTracked(platform::IdOf(dialog_.get()));
  if (lists) EndDiscovery();
  return true;
}

void TNetF::ShowSharingDialog() {
  // An empty caption makes `Sync` show the standard title instead of one left from an earlier use.
  Caption.clear();
  ShowDialog(NetDialog::LinkSelectPanel);
}

void TNetF::ShowSendProgress() { ShowDialog(NetDialog::ProgressPanel); }

void TNetF::OpenSendPanel() {
  // Opening this panel calls off the countdown, and its time is set to now so that no earlier
  // start is counted.
  AutoStart = false;
  AutoStartTime = TickCount();
  ShowDialog(NetDialog::SendToUDPPanel);
}

}  // namespace quillory
