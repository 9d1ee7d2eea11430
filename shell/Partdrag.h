// Dragging a part out of the board window: the drag-out file's name, the drop source that decides how a
// drag ends, and the drag data that writes the JPEG parts file only when an outside target asks for it.
#pragma once

#include <QMimeData>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

namespace quillory {

class TMainForRunF;
class TObj;

// The private drag format: the decimal window id of the board window the part comes from.
inline constexpr char kPartDragMime[] = "application/x-quillory-board-part";

// `name` as one file-name component: separators and control characters become "_", leading dots go;
// "part" when nothing is left.
std::string FileNameComponent(const std::string& name);
// The drag-out file's name: the document file's name without extension for the board root (when there
// is one), else the part's name; then "_MMDD_HHMMSS.jpeg" of `local`.
std::string DragOutFileName(const TObj& part, const TObj* root, const std::string& documentPath,
                            const std::tm& local);
// The window id a drag's data names; 0 for none.
uint32_t PartDragWindow(const QMimeData& data);

// What lies under the pointer of a part drag: the board window the drag started from, the page list
// window, another window of this program, or a window of another program.
enum class DragTarget { BoardWindow, PageList, OwnWindow, ForeignWindow };
// The cursor a part drag shows: as it is, the board's drag cursor ("CURDEFDLG"), or the drag cursors of
// the windowing system (what other programs and the page list show).
enum class DragCursor { Unchanged, Board, System };

// `TDropSource`: how a part drag goes on or ends, asked with the state of the keys and buttons.
class TDropSource {
 public:
  enum class Step { Continue, Cancel, Drop };
  // Bits of the key state.
  static constexpr uint32_t kLeftButton = 1, kRightButton = 2;

  TDropSource(TMainForRunF& window, TObj& part, std::string filePath)
      : window_(window), part_(part), filePath_(std::move(filePath)) {}
  // Escape or both buttons cancel; a held left button goes on; a release over a window of this program
  // posts command 13 with the part waiting in `draggedPart` (cancelled here), one over another program
  // writes the parts file for it and drops.
  Step QueryContinueDrag(bool escape, uint32_t keyState);
  // The pointer moved over `target` (`noEffect`: where nothing takes the drop); (x, y) is its client
  // position on the board window. Over the board window, and anywhere while the board is see-through,
  // the board follows the pointer; answers the cursor to show.
  DragCursor GiveFeedback(bool noEffect, DragTarget target, int32_t x, int32_t y);
  // Where the button was released: over a window of another program or of this one.
  void ReleasedOver(bool foreignWindow) { overForeignWindow_ = foreignWindow; }
  bool OverForeignWindow() const { return overForeignWindow_; }
  // Writes the JPEG parts file of the part (a page of its own for the board root) once; true when it is
  // there. Ends the drag on the board window.
  bool WriteFile();
  // An outside target asks for the file: written now unless it was already; true when it is there.
  bool DeliverFile() {
    asked_ = true;
    return WriteFile();
  }
  // Set once an outside target asked for the file.
  bool Asked() const { return asked_; }
  // The drag is over: a later request writes nothing more (the part may be gone by then).
  void Retire() { retired_ = true; }
  const std::string& filePath() const { return filePath_; }

 private:
  TMainForRunF& window_;
  TObj& part_;
  std::string filePath_;
  bool overForeignWindow_ = false;
  bool written_ = false;
  bool retired_ = false;
  bool asked_ = false;
};

// The drag's data: the parts file's address for outside targets (written when first asked for) and the
// window id for our own windows. It keeps the drop source: a target may ask after the drag returned.
class PartDragData : public QMimeData {
 public:
  PartDragData(std::shared_ptr<TDropSource> source, uint32_t window);
  QStringList formats() const override;
  bool hasFormat(const QString& type) const override;
  // Set once an outside target asked for the file.
  bool Delivered() const { return source_->Asked(); }

 protected:
  QVariant retrieveData(const QString& type, QMetaType preferred) const override;

 private:
  std::shared_ptr<TDropSource> source_;
};

}  // namespace quillory
