// The settings dialog `TKRExeDialogF` without its widgets: the option controls of the six tabs with the
// board setting each one shows and edits, the copy that a close without OK restores, OK's application
// (the board resized in proportion or with margins), the settings files and the folder, colour and size
// choices. The form (Krexedialogform.h) lays the controls out and hands every change here.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "whiteboard/Boardsettings.h"

namespace quillory {

class TKRExeDM;

// The tabs, in order: control name and caption.
struct SettingsTab {
  const char* name;
  const char* caption;
};
const std::vector<SettingsTab>& SettingsTabs();

enum class OptionKind { Check, Combo, Text };

// One option control and its conversion. Check boxes and combo boxes have an int value (0/1, the item),
// text boxes a text. A control without `store` (or `storeText`) only shows its setting.
struct OptionRow {
  const char* name;
  int32_t tab;
  OptionKind kind;
  const char* caption;             // a check box's caption, else the label ("" none)
  std::vector<std::string> items;  // a combo box's items
  int32_t (*show)(const BoardSettings&) = nullptr;
  void (*store)(BoardSettings&, int32_t) = nullptr;
  std::string (*showText)(const BoardSettings&) = nullptr;
  void (*storeText)(BoardSettings&, const std::string&) = nullptr;
};
// Every option control that converts on its own; the size, monitor, page background, window mode and
// wheel boxes are the dialog's own (below).
const std::vector<OptionRow>& OptionRows();

// The number a number box's text stands for; 0 when it is no number.
int32_t NumberOfText(const std::string& text);
// The password edit takes a text only while it fits the document header (31 bytes in CP932).
bool PasswordFits(const std::string& text);
// The board size list for monitors of the given sizes, the custom entry last.
std::vector<std::string> BoardSizeItems(const std::vector<std::pair<int32_t, int32_t>>& monitors,
                                        int32_t width, int32_t height);
// A folder chosen in the folder browser as stored: inside the data folder from "." on, the Desktop empty
// (both by exact path components).
std::string StoredFolderOf(const std::string& chosen, const std::string& dataFolder,
                           const std::string& desktop);

// The dialog's own controls beside the rows.
inline constexpr char kSizeBox[] = "KRSizeCBox";
inline constexpr char kMonitorBox[] = "MonitorCBox";
inline constexpr char kPageBackBox[] = "PageBackModeCBox";
inline constexpr char kWindowModeBox[] = "WindowModeCBox";
inline constexpr char kWheelPageBox[] = "WhellChangePageCBox";
inline constexpr char kWheelZoomBox[] = "WhellChangeZoomCBox";
inline constexpr char kPasswordEdit[] = "PassWordEdit";
inline constexpr char kMailTextMemo[] = "MailTextMemo";

class KRExeDialog {
 public:
  explicit KRExeDialog(TKRExeDM& engine);

  // --- Control values ---
  int32_t Value(const std::string& name) const;
  std::string Text(const std::string& name) const;
  // The items of a combo box (the rows' and the dialog's own lists).
  std::vector<std::string> Items(const std::string& name) const;
  // A change of the user: the control takes the value and, unless the controls are being filled, the
  // settings take every control (`UpdateData`). A password that does not fit is refused (false), and so
  // is a sharing port outside 1..65535, with a message.
  void SetValue(const std::string& name, int32_t value);
  bool SetText(const std::string& name, const std::string& text);
  bool Filling() const { return filling_; }

  // --- Life ---
  // `FormShow`: remembers the modes, reads the start mode, copies the settings into the document and
  // fills the controls.
  void FormShow();
  // `OKBtnClick`: true when the dialog closes (it stays open on the file-list board and when the
  // proportion question was cancelled).
  bool OKBtnClick();
  // `FormHide`: the pending modes settled, the settings read back from the document.
  void FormHide();
  std::string Caption() const;
  bool OKPressed() const { return okPressed_; }

  // --- Buttons ---
  void ReadConfigBtnClick();
  void WriteConfigBtnClick();
  void ResetConfigBtnClick();
  void GridBtnClick();
  void KRBtnConfigBtnClick();
  // The default camera settings, edited in the camera settings dialog.
  void SetDefaultCaptureBtnClick();
  void MailDocEditBtnClick();
  // `TestRecBtnClick`: a test recording in the sound editor on a temporary sound part of the recording
  // format; an accepted recording's format becomes the setting. The part goes afterwards.
  void TestRecBtnClick();
  void BkColorShapeMouseDown();
  // `FolderRefBtnClick` for the edit box `edit` (`FolderNameEdit`, `LoadFileFolderEdit`,
  // `RecFileFolderEdit`).
  void FolderRefBtnClick(const std::string& edit);
  // The background colour as the shape shows it (0x00RRGGBB).
  uint32_t BackgroundColour() const;
  // The caption of "UseTabletCBox": it says whether WinTab is open.
  const char* TabletBoxCaption() const;

  // Every control from the settings, under the filling guard.
  void Fill();
  // Every control into the settings; the page background mode only when `source` is its box.
  void UpdateData(const std::string& source);

 private:
  void FillSizeBox();
  void SizeBoxSelected();
  void WheelChanged(const std::string& name);
  // Resizes the document root to the new board size; false when the question was cancelled.
  bool ResizeBoard();
  void ApplyAfterOK(bool resized, bool colourChanged);
  // The pen-tablet module follows the tablet boxes: WinTab opened or closed, the stylus side switched.
  void ApplyTabletSettings();
  std::string StartModeFile() const;

  TKRExeDM& engine_;
  std::map<std::string, int32_t> values_;
  std::map<std::string, std::string> texts_;
  std::vector<std::string> sizeItems_;
  int32_t monitorCount_ = 1;
  // Combo boxes showing item 0 for a stored value outside their list: the value stays until another
  // item is chosen.
  std::set<std::string> kept_;
  bool filling_ = false;
  bool okPressed_ = false;
  int32_t openWindowMode_ = 0;
  int32_t openPageMode_ = 0;
  int32_t openSizeChoice_ = 0;
  int32_t openStartMode_ = 0;
};

}  // namespace quillory
