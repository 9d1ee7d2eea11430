/*
 * Lays out a board's pages, or a thumbnail list of its pages or parts, on sheets of paper and
 * draws them for a preview or a printer. The model takes its choices from the document header,
 * derives the page range and grid from them and the paper size, and RenderSheet then draws
 * `currentSheet`. Range and grid have to be up to date before a sheet is drawn, because the
 * drawing reads them as they stand. Preview and print share one drawing path; they differ in
 * resolution, and a printer gets the sheet in horizontal bands.
 */
#include "docfiles/Printboard.h"

#include <QFont>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Msgbox.h"
#include "core/Pfile.h"
#include "core/Progress.h"
#include "docfiles/Aviexport.h"
#include "platform/qt/Qtuihost.h"
#include "render/Render.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory {

namespace {

// Upper bound for a whole sheet's pixels, not for one band; RenderSheet lowers the resolution of
// larger paper until it fits.
constexpr int64_t kMaxSheetPixels = 34'810'000;
constexpr int32_t kPrinterResolution = 7560, kPreviewResolution = 1890;  // pixels per metre
// Millimetres, like the paper sizes GridOf divides by them.
constexpr int32_t kListCellWidth = 130, kListCellHeight = 55;

int32_t HeldTo(int32_t value, int32_t low, int32_t high) { return std::clamp(value, low, high); }

// Grid of the N-pages types, portrait first: columns x rows, swapped on landscape paper.
struct PagesGrid {
  int32_t columns, rows;
};
constexpr PagesGrid kPagesGrids[8] = {{1, 1}, {1, 2}, {2, 2}, {2, 3}, {2, 4}, {3, 3}, {3, 4}, {4, 4}};

// A length on a sheet of `r` pixels per metre.
int32_t MmToPixels(double mm, int32_t r) { return static_cast<int32_t>(mm * r / 1000); }

// Rounds up so that a partly filled sheet counts: 5 entries at 4 a sheet make 2 sheets.
int32_t CeilDiv(int32_t n, int32_t d) { return d > 0 ? (n + d - 1) / d : n; }

// The text is cut at 63 characters, so this suits short number formats, not names.
std::string Printf(const char* format, auto... values) {
  char text[64];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// "  %02d:%02d:%05.2f" of `ms`, after the prefix.
std::string TimeText(const char* prefix, int64_t ms) {
  return prefix + Printf("%02d:%02d:%05.2f", static_cast<int>(ms / 3600000),
                         static_cast<int>(ms / 60000 % 60), static_cast<double>(ms % 60000) * 0.001);
}

// A TImg's pixels as a picture Qt draws (the TImg keeps them; the view lives while it does).
QImage ViewOf(const TImg& image) {
  return QImage(reinterpret_cast<const uchar*>(image.pixels()), image.width(), image.height(),
                image.width() * 4, QImage::Format_ARGB32);
}

// Reaches the printer through `printer_` whoever owns it; `owned_` is null when the caller keeps
// it. `painter_` is declared last so that it is destroyed first, while the printer it paints on
// still exists.
class QtPrintDevice : public PrintDevice {
 public:
  QtPrintDevice(QPrinter& printer, std::unique_ptr<QPrinter> owned)
      : printer_(printer), owned_(std::move(owned)) {}
  std::string Name() const override {
    // A printer that writes to a file can have no name, so the output file stands in for it.
    const QString name = printer_.printerName();
    return (name.isEmpty() ? printer_.outputFileName() : name).toStdString();
  }
  bool PaperSize(int32_t& widthMm, int32_t& heightMm) const override {
    if (!printer_.isValid()) return false;
    // The size is that of the area inside the page margins, not of the full sheet, cut to whole
    // millimetres. PrintableArea gives the same rectangle in device pixels, so a rendered sheet
    // maps onto it.
    const QRectF area = printer_.pageLayout().paintRect(QPageLayout::Millimeter);
    widthMm = static_cast<int32_t>(area.width());
    heightMm = static_cast<int32_t>(area.height());
    return widthMm > 0 && heightMm > 0;
  }
  QRect PrintableArea() const override {
    return printer_.pageLayout().paintRectPixels(printer_.resolution());
  }
  bool Landscape() const override { return printer_.pageLayout().orientation() == QPageLayout::Landscape; }
  void SetLandscape(bool landscape) override {
    printer_.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  }
  bool Setup(void* parent) override {
    QPageSetupDialog dialog(&printer_, static_cast<QWidget*>(parent));
    return dialog.exec() == QDialog::Accepted;
  }
  bool Begin(const std::string& title, int32_t copies) override {
    // Title and copy count go in before the painter begins, since that starts the print job.
    printer_.setDocName(QString::fromStdString(title));
    printer_.setCopyCount(copies);
    return painter_.begin(&printer_);
  }
  bool CopiesBySheets() const override { return !printer_.supportsMultipleCopies(); }
  void DrawBand(const QImage& band, const QRect& deviceRect) override {
    // Qt scales the band to `deviceRect`, so the rendered resolution need not match the printer's.
    painter_.drawImage(deviceRect, band);
  }
  void NewPage() override { printer_.newPage(); }
  void End() override { painter_.end(); }

 private:
  QPrinter& printer_;
  std::unique_ptr<QPrinter> owned_;
  QPainter painter_;
};

PrinterSource SystemPrinters() {
  return {[] { return static_cast<int32_t>(QPrinterInfo::availablePrinterNames().size()); },
          [](int32_t index) -> std::unique_ptr<PrintDevice> {
            QStringList names = QPrinterInfo::availablePrinterNames();
            const QString preferred = QPrinterInfo::defaultPrinterName();
            // Moves the default printer to the front, so index 0 opens it. The system's order
            // stays when there is no default.
            if (names.removeOne(preferred)) names.prepend(preferred);
            if (index < 0 || index >= names.size()) return nullptr;
            auto printer =
                std::make_unique<QPrinter>(QPrinterInfo::printerInfo(names[index]), QPrinter::HighResolution);
            // The reference stays good after the move below: that hands over the pointer and
            // leaves the printer where it is.
            QPrinter& ref = *printer;
            return std::make_unique<QtPrintDevice>(ref, std::move(printer));
          }};
}

// The header belongs to the container of the topmost parent, so a nested part shares it. Null
// means there is nowhere to keep choices: FormActivate then uses the defaults and FormDeactivate
// writes nothing.
ContainerHeader* HeaderOf(TObj* part) {
  if (part == nullptr) return nullptr;
  TPFile* container = TopParentOf(*part).container.get();
  return container ? &container->header : nullptr;
}

}  // namespace

// Returns with `s` untouched when copies is 0. Otherwise each number is forced into range, because
// the rest of the code uses some of them as indexes or sizes.
bool ReadPrintSettings(const ContainerHeader& header, PrintSettings& s) {
  if (header.printCopies == 0) return false;
  s.copies = HeldTo(header.printCopies, 1, 999);
  s.type = HeldTo(header.printType, 0, kPrintTypeCount - 1);
  s.fitMode = HeldTo(header.printFitMode, 0, 3);
  s.reverse = header.printReverse != 0;
  s.left = HeldTo(header.printMargins[0], -500, 500);
  s.right = HeldTo(header.printMargins[1], -500, 500);
  s.top = HeldTo(header.printMargins[2], -500, 500);
  s.bottom = HeldTo(header.printMargins[3], -500, 500);
  // Anything below -2 becomes -2, the shown page. The upper end depends on the page count, which
  // is not known here; FormActivate limits it.
  s.rangeStart = std::max(header.printRangeStart, -2);
  s.rangeEnd = s.rangeStart < 0 ? 0 : std::max(header.printRangeEnd, 0);
  s.pageNumberPosition = HeldTo(header.printPageNumberPosition, 0, 6);
  s.textSize = HeldTo(header.printTextSize, 1, 50);
  return true;
}

void WritePrintSettings(ContainerHeader& header, const PrintSettings& s) {
  // A copy count above 0 is also what makes ReadPrintSettings accept the stored choices next time.
  header.printCopies = s.copies;
  header.printType = s.type;
  header.printFitMode = static_cast<uint8_t>(s.fitMode);
  header.printReverse = s.reverse ? 1 : 0;
  header.printMargins[0] = s.left;
  header.printMargins[1] = s.right;
  header.printMargins[2] = s.top;
  header.printMargins[3] = s.bottom;
  header.printRangeStart = s.rangeStart;
  header.printRangeEnd = s.rangeStart < 0 ? 0 : s.rangeEnd;
  header.printPageNumberPosition = s.pageNumberPosition;
  header.printTextSize = s.textSize;
}

// A4 upright, 210 x 297 mm, holds a list of 1 column and 297 / 55 = 5 rows. Type 3 is 2 x 3
// upright and 3 x 2 on paper wider than high; square paper counts as upright. `perSheet` is at
// least 1, so it can be divided by.
SheetGrid GridOf(int32_t type, int32_t paperWidth, int32_t paperHeight) {
  SheetGrid grid;
  if (type == kPageListType || type == kPartsListType) {
    grid.rows = std::max(1, paperHeight / kListCellHeight);
    grid.columns = std::max(1, paperWidth / kListCellWidth);
  } else {
    const PagesGrid g = kPagesGrids[HeldTo(type, 0, 7)];
    const bool landscape = paperWidth > paperHeight;
    grid.columns = landscape ? g.rows : g.columns;
    grid.rows = landscape ? g.columns : g.rows;
  }
  grid.perSheet = grid.columns * grid.rows;
  return grid;
}

// Built on first use and handed out by reference, so an assignment to it changes the printers for
// later callers.
PrinterSource& Printers() {
  static PrinterSource source = SystemPrinters();
  return source;
}

std::unique_ptr<PrintDevice> DeviceOf(QPrinter& printer) {
  // With no owned printer, the caller must keep `printer` alive longer than the returned device.
  return std::make_unique<QtPrintDevice>(printer, nullptr);
}

// Both are defined here because deleting `cached_` needs the complete TImg, which the header just
// forward-declares.
TPrinterF::TPrinterF() = default;
TPrinterF::~TPrinterF() = default;

// Sets `noPrinter` on failure but does not clear it on success, so a caller trying again clears it
// first. The fallback paper is A4 upright, which still allows a preview.
void TPrinterF::ReadPaper() {
  int32_t w = 0, h = 0;
  if (printer && printer->PaperSize(w, h)) {
    paperWidth = w;
    paperHeight = h;
    return;
  }
  noPrinter = true;
  paperWidth = 210;
  paperHeight = 297;
}

void TPrinterF::FitZoom() {
  // A size of 0 would divide by zero below and in RenderSheet.
  paperWidth = std::max(paperWidth, 1);
  paperHeight = std::max(paperHeight, 1);
  const double fit = std::min(boxWidthMm / paperWidth, boxHeightMm / paperHeight);
  // Cutting to hundredths, not rounding, keeps the sheet inside the box: 100 x 100 mm around A4
  // gives 0.3367, so 0.33. An empty box ends at 0.01.
  zoom = std::clamp(std::trunc(fit * 100) / 100, 0.01, 5.0);
}

// The order matters: `target` first, since the header and the range come from it, then the
// choices, the paper, and last the grid and preview built on both. `ready` is set at the end, and
// PrintBtnClick refuses to work before that.
void TPrinterF::FormActivate(TObj& part) {
  target = &part;
  cancel = false;
  currentSheet = 0;
  noPrinter = false;
  const ContainerHeader* header = HeaderOf(target);
  if (!header || !ReadPrintSettings(*header, settings)) SetDefaultButtonClick();
  const int32_t pages = std::max(target->PageCount(), 1);
  // The document may have lost pages since the choices were stored: a range of 4 to 9 on a board
  // of 3 pages becomes 2 to 2.
  if (settings.rangeStart >= 0) {
    settings.rangeStart = std::min(settings.rangeStart, pages - 1);
    settings.rangeEnd = HeldTo(settings.rangeEnd, 0, pages - 1);
  }
  const int32_t count = std::max(Printers().count(), 0);
  if (!printer && count > 0) printer = Printers().open(printerIndex);
  ReadPaper();
  // `printer` is not null here, as ReadPaper sets `noPrinter` when there is none.
  if (!noPrinter && settings.type == 0) {
    // One page a sheet: the paper turns the way the board does.
    const bool wide = target->width > target->height, tall = target->height > target->width;
    // A square board leaves the paper as it is. After a turn the paper is read again, because
    // width and height have changed places.
    if ((wide && !printer->Landscape()) || (tall && printer->Landscape())) {
      printer->SetLandscape(wide);
      ReadPaper();
    }
  }
  // Tries one more printer, wrapping round: with 2 printers, index 1 goes on to 0. If that one
  // fails too, the paper becomes 1 x 1 mm and the printer is dropped.
  if (noPrinter && count > 1) {
    printerIndex = (printerIndex + 1) % count;
    printer = Printers().open(printerIndex);
    noPrinter = false;
    ReadPaper();
    if (noPrinter) paperWidth = paperHeight = 1;
  }
  if (noPrinter) printer.reset();
  FitZoom();
  SheetEvent();
  UpdatePreview();
  ready = true;
}

void TPrinterF::FormDeactivate() {
  if (ContainerHeader* header = HeaderOf(target)) WritePrintSettings(*header, settings);
}

// Resets the choices, range and grid but does not redraw; the preview changes at the next
// UpdatePreview. Without a target SheetEvent does nothing.
void TPrinterF::SetDefaultButtonClick() {
  settings = PrintSettings{};
  FitZoom();
  currentSheet = 0;
  SheetEvent();
}

// Turns the range choice into actual page indexes, counted from 0. Calls made while `updating` is
// set are ignored.
void TPrinterF::SheetEvent() {
  if (updating || !target) return;
  const int32_t pages = std::max(target->PageCount(), 1);
  if (settings.rangeStart == -1) {
    firstPage = 0;
    lastPage = pages - 1;
  } else if (settings.rangeStart == -2) {
    firstPage = lastPage = HeldTo(target->pageIndex, 0, pages - 1);
  } else {
    firstPage = HeldTo(settings.rangeStart, 0, pages - 1);
    lastPage = HeldTo(settings.rangeEnd, 0, pages - 1);
    // Keeps PagesInRange at 1 or more: 5 to 2 on a board of 10 pages becomes 5 to 5, and the
    // stored choice follows.
    if (lastPage < firstPage) lastPage = settings.rangeEnd = firstPage;
  }
  ComputeGrid();
}

// The list types ignore the page range. A parts list has one entry more than there are children,
// for the board itself.
void TPrinterF::ComputeGrid() {
  grid = GridOf(settings.type, paperWidth, paperHeight);
  int32_t entries = PagesInRange();
  if (settings.type == kPageListType) entries = target->PageCount();
  if (settings.type == kPartsListType) entries = static_cast<int32_t>(target->children.size()) + 1;
  sheetCount = std::max(1, CeilDiv(entries, grid.perSheet));
  // A new type or paper can leave fewer sheets, so the current one is pulled back: 7 pages at 4 a
  // sheet make 2 sheets, and sheet 5 becomes 1.
  currentSheet = HeldTo(currentSheet, 0, sheetCount - 1);
  pageLabel = "印刷ﾍﾟｰｼﾞ (" + std::to_string(currentSheet) + "/" + std::to_string(sheetCount) + ")";
}

// Reads the paper again before computing the grid, since the printer's set-up may have changed it.
// `updating` turns away nested calls here and in SheetEvent.
void TPrinterF::UpdatePreview() {
  if (!target || updating) return;
  updating = true;
  if (noPrinter || !printer) {
    printerName = "選択中ﾌﾟﾘﾝﾀなし";
    caption = "印刷 - " + target->name + " (" + printerName + ")";
  } else {
    printerName = printer->Name();
    ReadPaper();
    caption = "印刷 - " + target->name + " (印刷先 " + printerName + " " + std::to_string(paperWidth) + "x" +
              std::to_string(paperHeight) + "mm)";
  }
  updating = false;
  ComputeGrid();
  updating = true;
  FastDrawFlag() = false;
  RenderSheet(nullptr, 0, 1);
  updating = false;
}

// Remembers one image, keyed by page and size. It does not notice edits to the board, so
// RenderSheet drops it when a new drawing starts. The reference is good until the next call that
// draws another page or size.
const TImg& TPrinterF::PageImage(int32_t page, int32_t w, int32_t h) {
  if (cached_ && cachedPage_ == page && cached_->width() == w && cached_->height() == h) return *cached_;
  cached_ = std::make_unique<TImg>(w, h);
  cached_->Fill(0xFFFFFFFF);
  cachedPage_ = page;
  const double W = std::max(target->width, 1), H = std::max(target->height, 1);
  // Width and height are scaled separately, so the page fills the image even when the proportions
  // differ; keeping the aspect is up to the caller's box.
  DrawTreeToImage(*target, *target, *cached_, page, w / W, h / H);
  return *cached_;
}

void TPrinterF::RenderSheet(PrintDevice* device, int32_t band, int32_t bands) {
  // A call that arrives while a sheet is being drawn is dropped, as it would replace the cached
  // image in use.
  if (rendering_ || !target) return;
  rendering_ = true;
  FastDrawFlag() = false;
  // The image is kept from band to band, so a sheet carrying a single page renders it once rather
  // than once per band.
  if (!device || band == 0) cached_.reset();
  int32_t r = device ? kPrinterResolution : kPreviewResolution;
  int64_t w = int64_t{paperWidth} * r / 1000, h = int64_t{paperHeight} * r / 1000;
  // Paper of 1000 x 1000 mm would be 7560 x 7560 = 57153600 pixels; both sides shrink by the same
  // factor to about 5900.
  if (w * h > kMaxSheetPixels) {
    const double shrink = std::sqrt(static_cast<double>(kMaxSheetPixels) / static_cast<double>(w * h));
    w = static_cast<int64_t>(w * shrink);
    h = static_cast<int64_t>(h * shrink);
  }
  w = std::max<int64_t>(w, 1);
  h = std::max<int64_t>(h, 1);
  // Taken back from the final width so that margins and text shrink with the sheet. A4 gives 1587
  // pixels and 7557 per metre.
  r = static_cast<int32_t>(w * 1000 / paperWidth);
  // Rounded up so that the bands reach the bottom: 2245 rows in 10 bands make 225 each. A negative
  // `band` means the whole sheet at once.
  const int32_t bandHeight =
      band < 0 ? static_cast<int32_t>(h) : static_cast<int32_t>((h + bands - 1) / bands);
  QImage sheet(static_cast<int>(w), device ? bandHeight : static_cast<int>(h), QImage::Format_RGB32);
  sheet.fill(Qt::white);
  const int32_t yOffset = device && band > 0 ? band * bandHeight : 0;
  const auto px = [r](double mm) { return MmToPixels(mm, r); };
  const int64_t usableW = w - px(settings.left) - px(settings.right);
  const int64_t usableH = h - px(settings.top) - px(settings.bottom);
  // Margins wider than the paper leave the sheet white. Zero is let through, as DrawPages keeps
  // its cells at least 1 pixel in size.
  if (usableW >= 0 && usableH >= 0) {
    if (settings.type == kPageListType || settings.type == kPartsListType)
      DrawList(sheet, yOffset, r, settings.type == kPartsListType);
    else
      DrawPages(sheet, yOffset, static_cast<int32_t>(h), r);
  } else if (!device) {
    sheet.fill(Qt::white);
  }
  if (device) {
    const QRect area = device->PrintableArea();
    // Rounded up like `bandHeight`, so that the bands meet on the device without gaps.
    const int32_t d = (area.height() + bands - 1) / bands;
    const QRect rect =
        band < 0 ? QRect(0, 0, area.width(), area.height()) : QRect(0, band * d, area.width(), d);
    device->DrawBand(sheet, rect);
  } else {
    QPainter frame(&sheet);
    // The blue edge marks the paper in the preview; printed sheets do not get it.
    frame.setPen(QPen(QColor(0, 0, 255), 3));
    frame.drawRect(1, 1, static_cast<int>(w) - 2, static_cast<int>(h) - 2);
    frame.end();
    preview = sheet;
  }
  rendering_ = false;
}

namespace {

QFont SheetFont(int32_t height) {
  QFont font(QString::fromUtf8("ＭＳ ゴシック"));
  font.setFixedPitch(true);
  font.setStyleHint(QFont::Monospace);
  // Qt does not accept a pixel size of 0, which small text on a coarse sheet could reach.
  font.setPixelSize(std::max(height, 1));
  return font;
}

}  // namespace

void TPrinterF::DrawPages(QImage& sheet, int32_t yOffset, int32_t sheetHeight, int32_t r) {
  const auto px = [r](double mm) { return MmToPixels(mm, r); };
  const int32_t left = px(settings.left), right = px(settings.right), top = px(settings.top),
                bottom = px(settings.bottom);
  const int32_t usableW = sheet.width() - left - right;
  const int32_t usableH = sheetHeight - top - bottom;
  const int32_t gap = px(10), textH = px(settings.textSize);
  // Sheet pixels per board pixel, with the board at 3780 pixels per metre. On A4 this is 1587000 /
  // 793800, about 2, so a board 1000 wide takes 1999 pixels at its own size.
  const double k = static_cast<double>(sheet.width()) * 1000 / (paperWidth * 3780.0);
  const int32_t cols = grid.columns, rows = grid.rows;
  // Each column gives up its share of the gaps: 1513 usable pixels, 2 columns and a gap of 75 give
  // 756 - 37 = 719, and 2 x 719 + 75 is 1513 again.
  const int32_t cw = std::max(1, usableW / cols - (cols - 1) * gap / cols);
  const int32_t chFull = std::max(1, usableH / rows - (rows - 1) * gap / rows);
  const int32_t count = PagesInRange();
  const int32_t pw = static_cast<int32_t>(target->width * k), ph = static_cast<int32_t>(target->height * k);
  QPainter painter(&sheet);
  painter.setFont(SheetFont(textH));
  painter.setPen(Qt::black);
  // Each band draws the whole sheet shifted up by its offset, and the image edge cuts off the
  // rest. The layout must therefore come out the same for every band.
  painter.translate(0, -yOffset);
  int32_t p = firstPage + currentSheet * grid.perSheet;
  for (int32_t row = 0; row < rows; ++row)
    for (int32_t col = 0; col < cols; ++col) {
      const int32_t cell = row * cols + col;
      if (p > lastPage) continue;
      int32_t x = (cw + gap) * col + left, y = (chFull + gap) * row + top, ch = chFull;
      const int32_t position = settings.pageNumberPosition;
      // Positions 1 to 3 are at the bottom and 4 to 6 at the top; 5 gives kind (5 - 1) % 3 = 1,
      // top right. The number takes a strip of `textH` from the cell, so the page gets less
      // height.
      if (position != 0) {
        const QString text =
            QString::fromStdString(std::to_string(p - firstPage) + "/" + std::to_string(count));
        const int32_t tw = painter.fontMetrics().horizontalAdvance(text);
        const bool topStrip = position >= 4;
        const int32_t kind = (position - 1) % 3;  // 0 centred, 1 right, 2 left
        const int32_t tx = kind == 0 ? x + cw / 2 - tw / 2 : kind == 1 ? x + cw - tw : x;
        int32_t ty;
        if (topStrip) {
          ty = y;
          y += textH;
          ch -= textH;
        } else {
          ch -= textH;
          ty = y + ch;
        }
        painter.drawText(QRect(tx, ty, tw + textH, textH), Qt::AlignLeft | Qt::AlignTop, text);
      }
      // The whole cell is the starting box, which is the result for mode 1, stretch.
      int32_t bx = x, by = y, bw = cw, bh = ch;
      if (settings.fitMode == 0 && pw > 0 && ph > 0 && ch > 0) {
        // A page narrower than the cell takes the full height and is centred across: 1000 x 2000
        // in a cell of 719 x 800 becomes 400 wide, 159 in from the left. Otherwise it takes the
        // full width.
        if (static_cast<double>(pw) / ph < static_cast<double>(cw) / ch) {
          bw = static_cast<int32_t>(int64_t{ch} * pw / ph);
          bx = x + (cw - bw) / 2;
        } else {
          bh = static_cast<int32_t>(int64_t{cw} * ph / pw);
          by = y + (ch - bh) / 2;
        }
      } else if (settings.fitMode == 2) {
        bw = pw;
        bh = ph;
        bx = x + (cw - pw) / 2;
        by = y + (ch - ph) / 2;
      } else if (settings.fitMode == 3) {
        bw = pw;
        bh = ph;
      }
      // The page is rendered at the size of its box, so the text and lines are not scaled a second
      // time.
      if (bw > 0 && bh > 0) painter.drawImage(QRect(bx, by, bw, bh), ViewOf(PageImage(p, bw, bh)));
      ++p;
      // Starts the range again if all of it fits in the cells after this one. One page on a 2 x 2
      // sheet appears four times and two pages twice, but three pages leave the last cell empty.
      if (p > lastPage && count < rows * cols - cell) p = firstPage;
    }
}

void TPrinterF::DrawList(QImage& sheet, int32_t yOffset, int32_t r, bool parts) {
  const auto px = [r](double mm) { return MmToPixels(mm, r); };
  const int32_t textH = px(settings.textSize);
  QPainter painter(&sheet);
  const QFont font = SheetFont(textH);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.translate(0, -yOffset);
  const int32_t pages = target->PageCount();
  const int32_t entries = parts ? static_cast<int32_t>(target->children.size()) + 1 : pages;
  for (int32_t i = 0; i < grid.perSheet && !cancel; ++i) {
    const int32_t entry = grid.perSheet * currentSheet + i;
    if (entry >= entries) break;
    // Entry 0 is the board itself, so child n is entry n + 1.
    TObj& part = parts && entry > 0 ? *target->children[static_cast<size_t>(entry - 1)] : *target;
    // Fills a column downwards before starting the next, unlike DrawPages: with 3 rows, entry 4 of
    // the sheet lands in column 1, row 1.
    const int32_t column = i / grid.rows, row = i % grid.rows;
    // The thumbnail's box: the part's size in whole mm, its longer side 50 mm.
    const int32_t wmm = std::max(part.width * 1000 / 3780, 1), hmm = std::max(part.height * 1000 / 3780, 1);
    // A part of 500 x 250 mm gets a box of 50 x 25. The short side of a very long part can come to
    // 0, which is why the pixel sizes below are at least 1.
    const int32_t boxW = wmm >= hmm ? 50 : wmm * 50 / hmm, boxH = wmm >= hmm ? hmm * 50 / wmm : 50;
    // Centres the box in the left 65 x 50 mm of the cell; the text goes in the 65 mm to its right.
    const int32_t x = px((65 - boxW) / 2 + settings.left) + column * px(kListCellWidth);
    const int32_t y = px((50 - boxH) / 2 + settings.top) + row * px(kListCellHeight);
    const int32_t iw = std::max(px(boxW), 1), ih = std::max(px(boxH), 1);
    TImg thumbnail(iw, ih);
    thumbnail.Fill(0xFFFFFFFF);
    // A page list shows each page in turn, a parts list the page each part is currently on.
    const int32_t page = parts ? part.pageIndex : entry;
    DrawTreeToImage(part, part, thumbnail, page, double(iw) / std::max(part.width, 1),
                    double(ih) / std::max(part.height, 1));
    painter.drawImage(QRect(x + 8, y + 8, iw, ih), ViewOf(thumbnail));
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(QPoint(x + 5, y + 5), QPoint(x + iw + 11, y + ih + 11)));
    // Back to black, or the text would take the grey of the frame.
    painter.setPen(Qt::black);
    const int32_t cellX = px(settings.left) + column * px(kListCellWidth);
    const int32_t cellY = px(settings.top) + row * px(kListCellHeight);
    const int32_t textX = cellX + px(65);
    int32_t textY = cellY + textH / 4;
    const auto line = [&](const std::string& text) {
      painter.drawText(QRect(textX, textY, px(65), textH), Qt::AlignLeft | Qt::AlignTop,
                       QString::fromStdString(text));
      textY += textH;
    };
    if (!parts) {
      // In a page list, position 0 leaves out all the text beside the thumbnails.
      if (settings.pageNumberPosition == 0) continue;
      int64_t before = 0;
      // A page starts when the pages before it have run, so their durations are added up.
      for (int32_t q = 0; q < entry; ++q) before += target->GetPageDuration(q);
      line(std::to_string(entry) + "/" + std::to_string(pages) + " ");
      line(target->GetPageName(entry));
      line(TimeText("  ", before));
      line(TimeText("Δ", target->GetPageDuration(entry)));
      continue;
    }
    // Cut, not rounded, to two decimals: a position of 1.999 shows as 1.99.
    line(part.name + " (" + Printf("%.2f", std::trunc(part.pagePos * 100) / 100) + "/" +
         std::to_string(part.PageCount()) + ")");
    textY += textH / 4;
    // The memo wrapped 400 pixels wide, one line per text height while it stays within the cell.
    QTextLayout layout(QString::fromStdString(part.memo), font);
    layout.beginLayout();
    for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
      // Setting the width is what lays out the line; its text start and length are read after
      // that.
      l.setLineWidth(400);
      if (textY + textH > cellY + px(50)) break;
      line(layout.text().mid(l.textStart(), l.textLength()).trimmed().toStdString());
    }
    layout.endLayout();
  }
}

bool TPrinterF::PrintBtnClick() {
  if (!ready) return false;
  if (noPrinter || !printer) {
    ShowInfoMessage("ﾌﾟﾘﾝﾀが選択されていないため印刷出来ません。");
    return false;
  }
  const QRect area = printer->PrintableArea();
  // One band for each full 1048576 device pixels plus one: 4000 x 6000 gives 22 + 1 = 23. The
  // product is taken in 64 bits because large areas would overflow 32.
  const int32_t bands = static_cast<int32_t>(int64_t{area.width()} * area.height() / 1048576 + 1);
  if (!printer->Begin(target->name, settings.copies)) {
    ShowErrorMessage("印刷出来ません。");
    return false;
  }
  SetProgressTitle("印刷", true);
  UpdateProgress("", -1);
  // A printer that makes no copies itself gets the sheets that many times.
  const int32_t runs = printer->CopiesBySheets() ? settings.copies : 1;
  for (int32_t run = 0; run < runs && !cancel; ++run)
    for (int32_t q = 0; q < sheetCount; ++q) {
      // In reverse, 3 sheets are printed as 2, 1, 0, while the progress text still counts up.
      currentSheet = settings.reverse ? sheetCount - q - 1 : q;
      updating = true;
      ComputeGrid();
      updating = false;
      for (int32_t i = 0; i < bands; ++i) {
        RenderSheet(printer.get(), i, bands);
        // A true result is taken as a wish to stop, which ends the bands, the sheets and the runs.
        // With 23 bands the percentage goes from 8 to 96.
        if (UpdateProgress("印刷中 Page (" + std::to_string(q + 1) + "/" + std::to_string(sheetCount) + ")",
                           (i + 2) * 100 / (bands + 2))) {
          cancel = true;
          break;
        }
      }
      if (cancel) break;
      // No page break after the very last sheet, which would feed out an empty one.
      if (q < sheetCount - 1 || run < runs - 1) printer->NewPage();
    }
  // Reached after a cancel as well, so the painter is closed and the printer can be used again.
  printer->End();
  SetProgressTitle("", false);
  target->SetChangeFlags(target->changeFlags | 0x10);
  return !cancel;
}

void TPrinterF::PrinterSetupBtnClick(void* parent) {
  if (!printer && Printers().count() > 0) printer = Printers().open(printerIndex);
  // Cleared so that ReadPaper decides afresh; without a printer it sets the flag again. The paper
  // is read even when the dialog was cancelled.
  noPrinter = false;
  if (printer) printer->Setup(parent);
  ReadPaper();
  FitZoom();
  UpdatePreview();
}

void PrintBoard() {
  TObj* root = ShellService().DocumentRoot();
  if (!root) return;
  // This and the ink saving come before the form opens, as its preview is drawn from the board as
  // it stands then.
  if (ShellService().IsTransparentPage()) ShellService().CaptureTransparentBackground(*root);
  if (ModeFlags().EditingTools) WhiteboardService().SaveAllInk();
  SetProgressTitle("印刷準備中", false);
  UpdateProgress("", -1);
  if (Printers().count() <= 0) {
    // The progress display is closed on both ways out, before the message or the form appears.
    SetProgressTitle("", false);
    ShowErrorMessage("プリンタが見つかりません。");
    return;
  }
  // The model lives on the stack, which is enough because the form is modal and is done with it on
  // return.
  TPrinterF model;
  SetProgressTitle("", false);
  model.caption = "印刷準備中";
  model.target = root;
  ShowPrinterForm(model);
}

}  // namespace quillory
