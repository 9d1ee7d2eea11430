// The networking form's window: one stay-on-top dialog over `TNetF` whose three panels (sharing, send,
// progress) take turns in a stacked widget. Every rule lives in `TNetF`; the window shows its state and
// hands it the clicks.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstddef>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTimer;

namespace quillory {

class TNetF;

class NetDialog final : public QDialog {
 public:
  enum Panel { LinkSelectPanel = 0, SendToUDPPanel = 1, ProgressPanel = 2 };

  explicit NetDialog(TNetF& net);
  // Shows `panel` and takes the form's state into the controls.
  void ShowPanel(Panel panel);
  // Takes the form's state into the controls of the panel shown.
  void Sync();
  QPushButton* Button(const char* name) const;
  // Puts the window's centre on its screen's centre.
  void CentreOnScreen();
  // Where a window frame of `size` goes so that its centre lies at `centre` and the whole frame inside
  // `work`; when it is larger than `work`, its top left stays inside.
  static QPoint PlacedFrame(QSize size, QPoint centre, const QRect& work);

 private:
  void BuildSharingPanel();
  void BuildSendPanel();
  void BuildProgressPanel();
  void SyncGrid();
  void SyncSendList();
  void SyncProgress();
  // The window takes the size of the panel shown, keeping its centre, within the screen's work area.
  void FitAroundCentre();
  // The three send buttons need a chosen board or the reply button box; fetching needs a chosen board.
  void UpdateSendButtons();
  // Drag-checking over the send list: the pressed item toggles and every item the pointer then passes
  // takes the pressed item's state.
  // The link-name box's focus sets the window's caption (see `TNetF::LinkNameEditEnter`).
  bool eventFilter(QObject* watched, QEvent* event) override;
  void LinkNameFocus(QEvent* event);
  void SendListMouseDown(int row);
  void SendListMouseMove(int row);
  // The list send, fetch or push of the send panel's button `name` to the chosen boards.
  void StartListJob(const char* name);
  void closeEvent(QCloseEvent* event) override;
  // The timer runs while the window shows.
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

  TNetF& net_;
  QStackedWidget* panels_ = nullptr;
  QTableWidget* grid_ = nullptr;
  QLineEdit* linkName_ = nullptr;
  QCheckBox* listName_ = nullptr;  // "DispLinkNameCBox"
  QLabel* fullLabel_ = nullptr;    // what a full share says; hidden while there is room
  QListWidget* sendList_ = nullptr;
  QCheckBox* detailsBox_ = nullptr;     // "DispHostNameAndIPAddrCBox"
  QCheckBox* replyButtonBox_ = nullptr;  // "AutoSetSendBtnCBox"
  int dragAnchor_ = -1;
  int lastDragged_ = -1;
  QLabel* progressLabel_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  QPlainTextEdit* progressMemo_ = nullptr;
  QTimer* timer_ = nullptr;
  size_t shownLines_ = 0;
};

}  // namespace quillory
