// Printing the board: `TPrinterF`'s model (the dialog's choices, the sheet grid and the drawing of a
// sheet), the printers it prints to, the choices kept in the document header and `PrintBoard`, the
// board command that opens the dialog. The form (Printerf.cpp) copies its controls into the model.
#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPrinter;

namespace quillory {

class TImg;
class TObj;
struct ContainerHeader;

// The print dialog's choices as the document keeps them.
struct PrintSettings {
  int32_t type = 0;     // index of `PrintTypeComboBox`
  int32_t copies = 1;   // 1..999
  int32_t fitMode = 0;  // 0 fit keeping the aspect, 1 stretch, 2 screen size centred, 3 at the top-left
  bool reverse = false;
  int32_t left = 5, right = 5, top = 5, bottom = 5;  // margins in mm
  int32_t rangeStart = -2;                           // -1 all pages, -2 the shown page, else the first page
  int32_t rangeEnd = 0;
  int32_t pageNumberPosition = 0;  // index of `PrintPageNoComboBox`
  int32_t textSize = 8;            // mm
};

inline constexpr int32_t kPrintTypeCount = 10;
inline constexpr int32_t kPageListType = 8, kPartsListType = 9;

// The stored choices held to the controls' ranges; none when the document was never printed (copies 0).
bool ReadPrintSettings(const ContainerHeader& header, PrintSettings& settings);
void WritePrintSettings(ContainerHeader& header, const PrintSettings& settings);

// Columns and rows of a sheet and the entries it carries.
struct SheetGrid {
  int32_t columns = 1, rows = 1, perSheet = 1;
};
// The grid of print type `type` on paper of the size in mm. The list types keep at least one row and one
// column on paper smaller than one 130 x 55 mm cell.
SheetGrid GridOf(int32_t type, int32_t paperWidth, int32_t paperHeight);

// A printer as printing uses it: its paper, its printable area and the document it makes.
class PrintDevice {
 public:
  virtual ~PrintDevice() = default;
  virtual std::string Name() const = 0;
  // Paper size in whole mm and the printable area in device pixels; false when the printer does not
  // answer.
  virtual bool PaperSize(int32_t& widthMm, int32_t& heightMm) const = 0;
  virtual QRect PrintableArea() const = 0;
  virtual bool Landscape() const = 0;
  virtual void SetLandscape(bool landscape) = 0;
  // The printer's set-up dialog over `parent`; false when cancelled.
  virtual bool Setup(void* parent) = 0;
  // Starts the document; false when the printer refuses it. With `copies` the printer makes the copies
  // itself when it can; `CopiesBySheets` tells when it cannot.
  virtual bool Begin(const std::string& title, int32_t copies) = 0;
  virtual bool CopiesBySheets() const = 0;
  virtual void DrawBand(const QImage& band, const QRect& deviceRect) = 0;
  virtual void NewPage() = 0;
  virtual void End() = 0;
};

// The installed printers: how many there are and one of them by index (the default first).
struct PrinterSource {
  std::function<int32_t()> count;
  std::function<std::unique_ptr<PrintDevice>(int32_t index)> open;
};
// The source in use: the system's printers through the print system; tests hand in their own.
PrinterSource& Printers();
// A device over a Qt printer (owned by the caller).
std::unique_ptr<PrintDevice> DeviceOf(QPrinter& printer);

// The model of the print dialog.
class TPrinterF {
 public:
  TPrinterF();
  ~TPrinterF();

  // Working copies of the controls.
  PrintSettings settings;
  int32_t firstPage = 0, lastPage = 0;

  TObj* target = nullptr;
  std::unique_ptr<PrintDevice> printer;
  int32_t printerIndex = 0;
  int32_t paperWidth = 210, paperHeight = 297;
  bool noPrinter = false, ready = false, cancel = false, updating = false;
  int32_t currentSheet = 0, sheetCount = 1;
  SheetGrid grid;
  double zoom = 1.0;
  double boxWidthMm = 0, boxHeightMm = 0;  // the preview's scroll box
  std::string caption, printerName, pageLabel;
  QImage preview;

  // Activation: the target's stored choices (or the defaults), the range, the printer's paper.
  void FormActivate(TObj& part);
  // Writes the choices back into the target's document.
  void FormDeactivate();
  void SetDefaultButtonClick();
  // The range and the grid from the choices; `last` follows `first`.
  void SheetEvent();
  void UpdatePreview();
  // Draws the current sheet: for the preview (`device` none) into `preview`, else band `band` of `bands`
  // into the device.
  void RenderSheet(PrintDevice* device, int32_t band, int32_t bands);
  // Prints every sheet; false when there was no printer (with the message) or printing was cancelled.
  bool PrintBtnClick();
  void PrinterSetupBtnClick(void* parent);

  int32_t PagesInRange() const { return lastPage - firstPage + 1; }

 private:
  void ReadPaper();
  void FitZoom();
  void ComputeGrid();
  void DrawPages(QImage& sheet, int32_t yOffset, int32_t sheetHeight, int32_t r);
  void DrawList(QImage& sheet, int32_t yOffset, int32_t r, bool parts);
  const TImg& PageImage(int32_t page, int32_t w, int32_t h);

  std::unique_ptr<TImg> cached_;
  int32_t cachedPage_ = -1;
  bool rendering_ = false;
};

// Board command 19: the print dialog over the shown board, or "プリンタが見つかりません。".
void PrintBoard();
// Shows the dialog of `model` modally (Printerf.cpp).
int ShowPrinterForm(TPrinterF& model);

}  // namespace quillory
