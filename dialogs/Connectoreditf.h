// `TConnectorEditF`, the connector editor: the connectors of one part over a zoomed preview, each edit
// written into the part at once. There is no Cancel: the caller brackets the whole showing in one undo
// step of the edit event hub.
#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>

class QComboBox;
class QListWidget;
class QPushButton;
class QWidget;

namespace quillory {

class TImg;
class TObj;

class TConnectorEditF final : public QDialog {
 public:
  TConnectorEditF();
  ~TConnectorEditF() override;
  TConnectorEditF(const TConnectorEditF&) = delete;
  TConnectorEditF& operator=(const TConnectorEditF&) = delete;

  // The part whose connectors are edited (none between uses); clears the caller texts and number. The
  // part must stay alive while the form is shown.
  void SetPart(TObj* part);

  // With -1 rebuilds the list and the position and variable boxes and selects the first row; with a
  // connector index rewrites that row and the position box.
  void FillLists(int32_t index);
  // Reads the four boxes into the selected connector; nothing without a selection, while the list
  // handler runs, or when nothing differs. A change cuts every connection of the part.
  void ApplyEdits();
  // Rebuilds the preview image and repaints the paint box; nothing while the form is hidden.
  void DrawPreview();

  // The preview as last drawn (none while hidden), its zoom in part units per pixel and the selection.
  const TImg* PreviewImage() const { return preview_.get(); }
  double Zoom() const { return zoom_; }
  int32_t Selection() const { return selection_; }

  // Texts and a number callers may leave with the editor; it neither reads nor changes them.
  std::string CallerTexts[3];
  int32_t CallerNumber = 0;

  // The paint box's handlers, in paint-box pixels (left button only).
  void PaintBoxMouseDown(int32_t x, int32_t y);
  void PaintBoxMouseMove(int32_t x, int32_t y);
  void PaintBoxMouseUp();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Escape and the close box close as `CloseBtn` does.
  void reject() override;

 private:
  void FormShow();
  void FormHide();
  void ConnectorListBoxClick(bool clicked);
  void AddBtnClick();
  void DeleteBtnClick();
  void ShowSelected();
  void ShowNoSelection();
  bool ComboBoxKeyDown(QComboBox& box, int key, Qt::KeyboardModifiers modifiers);
  bool ValidSelection() const;

  TObj* part_ = nullptr;
  int32_t selection_ = -1;
  int32_t centreX_ = 0;
  int32_t centreY_ = 0;
  double zoom_ = 1.0;
  bool busy_ = false;
  bool dragging_ = false;
  int32_t pressX_ = 0;
  int32_t pressY_ = 0;
  double pressConnX_ = 0;
  double pressConnY_ = 0;
  std::unique_ptr<TImg> preview_;

  QWidget* PaintBox = nullptr;
  QListWidget* ConnectorListBox = nullptr;
  QComboBox* PosComboBox = nullptr;
  QComboBox* SizeComboBox = nullptr;
  QComboBox* ConnectorTypeCBox = nullptr;
  QComboBox* ValComboBox = nullptr;
  QPushButton* AddBtn = nullptr;
  QPushButton* DeleteBtn = nullptr;
  QPushButton* CloseBtn = nullptr;
};

}  // namespace quillory
