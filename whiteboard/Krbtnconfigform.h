// The Qt side of `TKRBtnConfigF`: the configuration form's widgets, and the dialog and panel controls that
// stand for tool-bar buttons, which can be dragged onto the board as push buttons.
#pragma once

#include <cstdint>
#include <memory>

class QDialog;
class QMimeData;
class QObject;
class QPoint;
class QWidget;

namespace quillory {

class TKRBtnConfigF;

// The form over `model` (600 x 457, caption "ﾎﾞﾀﾝ配置設定 (ダイレクトアクセス)"), not shown.
std::unique_ptr<QDialog> MakeBtnConfigForm(TKRBtnConfigF& model);
// Readies a form made above for showing: topmost, at the cursor when `atCursor`, its start timer running.
void BeginBtnConfigForm(QDialog& form, bool atCursor);
// Shows the program's form modally (made on first use); false without an application or a model.
bool ShowBtnConfigForm(bool atCursor);

// The tool-bar button id a dialog or panel control stands for, by its form and its name; -1 for any other.
int32_t ButtonIdOfControl(const QObject* control);
bool IsButtonControl(const QObject* control);
// A push button on the board at client point (x, y) for the control's button; nothing for other controls.
void CreateBoardButtonForControl(const QObject* control, int32_t x, int32_t y);

// The private drag format that carries a button id.
extern const char* const kButtonIdMimeType;
// Runs the drag of a pressed control, carrying its button id when it stands for one (then ending with
// `BtnEndDrag` at the pointer's screen point); answers that point when the drag has ended.
QPoint StartButtonDrag(QWidget* control);
// The end of a button drag at screen point (x, y): when no drop handler took it and the point lies on
// the board window's client area, the button is made there; elsewhere nothing is made.
void BtnEndDrag(const QObject* control, bool taken, int32_t screenX, int32_t screenY);
// The button id a drag carries, -1 for other drags.
int32_t ButtonIdOfDrag(const QMimeData& data);

}  // namespace quillory
