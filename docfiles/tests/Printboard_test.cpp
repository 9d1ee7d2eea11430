// Printing a board of single-colour pages into a PDF printer and reading the sheets back through
// pdftoppm: the cells of every print type, the page-number strips, ranges, order and copies; the stored
// choices; no printer at all.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/Pfile.h"
#include "core/tests/Containertest.h"
#include "docfiles/Printboard.h"
#include "docfiles/tests/Docboard.h"
#include "docfiles/tests/Shownform.h"

namespace quillory::printboard_test {
namespace {

using quillory::testing::Docboard;
using quillory::testing::TempDir;

// Opaque ARGB, each channel stepped by its own odd factor modulo 256: page 0 is (40, 160, 80),
// page 1 is (137, 213, 231). Among the first 16 pages any two differ by at least 27 in some
// channel, which is more than Near lets pass, so a page in the wrong cell cannot be taken for the
// right one.
uint32_t PageColour(int32_t page) {
  const uint32_t r = (page * 97 + 40) % 256, g = (page * 53 + 160) % 256, b = (page * 151 + 80) % 256;
  return 0xFF000000u | r << 16 | g << 8 | b;
}

// Each channel may be off by up to 23, which leaves room for rendering and smoothing; alpha is not
// compared.
bool Near(QRgb a, uint32_t b) {
  return std::abs(qRed(a) - int((b >> 16) & 0xFF)) < 24 && std::abs(qGreen(a) - int((b >> 8) & 0xFF)) < 24 &&
         std::abs(qBlue(a) - int(b & 0xFF)) < 24;
}

// Swaps the global printer source for one PDF printer, so printing ends in a file that pdftoppm
// can turn into pictures. Tests that need another source assign Printers() themselves; the
// destructor puts the first one back in either case.
class PrintBoardTest : public ::testing::Test {
 protected:
  PrintBoardTest() {
    saved_ = Printers();
    printer_.setOutputFormat(QPrinter::PdfFormat);
    printer_.setOutputFileName(QString::fromStdString(dir / "out.pdf"));
    printer_.setPageSize(QPageSize(QPageSize::A4));
    printer_.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    printer_.setResolution(150);
    // One printer is reported, and whichever index is asked for leads to printer_. The lambda
    // holds this, so it must not stay in Printers() after the fixture is gone.
    Printers() = {[] { return 1; }, [this](int32_t) { return DeviceOf(printer_); }};
  }
  ~PrintBoardTest() override { Printers() = saved_; }

  // The board with `pages` pages, each one colour.
  void MakePages(int32_t pages) {
    while (d.board->PageCount() < pages) d.board->InsertPage(d.board->PageCount(), "", -1);
    // SetPicture is given the board and no page number, so the position has to be moved to each
    // page before it is coloured.
    for (int32_t p = 0; p < pages; ++p) {
      d.board->SetPagePos(p);
      Docboard::SetPicture(*d.board, PageColour(p));
    }
    d.board->SetPagePos(0);
  }
  // Prints with the settings stored in the document; the sheets as pdftoppm renders them.
  std::vector<QImage> Print(const PrintSettings& s) {
    // Sheets of an earlier print must go first: the loop below counts files until a number is
    // missing, so leftovers of a longer print would be taken for sheets of this one.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      if (entry.path().extension() == ".png") std::filesystem::remove(entry.path());
    // The settings reach the form only through the document header, so they must be written before
    // FormActivate.
    WritePrintSettings(d.board->container->header, s);
    TPrinterF model;
    model.boxWidthMm = model.boxHeightMm = 100;
    model.FormActivate(*d.board);
    EXPECT_TRUE(model.PrintBtnClick());
    model.FormDeactivate();
    const std::string command = "pdftoppm -r 20 -png '" + dir / "out.pdf" + "' '" + dir / "sheet" + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::vector<QImage> sheets;
    for (int i = 1;; ++i) {
      QImage image;
      bool found = false;
      // pdftoppm pads the sheet number to the digits of the last one: sheet-1.png for 8 sheets,
      // sheet-01.png for 16. All three widths are tried for each number, and the first number
      // found in none of them ends the list.
      for (const char* format : {"%d", "%02d", "%03d"}) {
        char number[8];
        std::snprintf(number, sizeof number, format, i);
        if (image.load(QString::fromStdString(dir / ("sheet-" + std::string(number) + ".png")))) {
          found = true;
          break;
        }
      }
      if (!found) break;
      sheets.push_back(image.convertToFormat(QImage::Format_RGB32));
    }
    return sheets;
  }
  // The pixel at (x, y) mm of a sheet.
  static QRgb At(const QImage& sheet, double xMm, double yMm, double paperW = 210, double paperH = 297) {
    // Scaled by the picture's own size, so the result does not depend on the resolution. At 20 dpi
    // a pixel covers about 1.3 mm, so points to be checked should lie well inside a cell. Turned
    // or other paper needs its size passed in.
    return sheet.pixel(int(xMm / paperW * sheet.width()), int(yMm / paperH * sheet.height()));
  }
  // The centre in mm of cell (col, row) on paper w x h with 5 mm margins and 10 mm gaps.
  static std::pair<double, double> CellCentre(int col, int row, int cols, int rows, double w = 210,
                                              double h = 297) {
    // The gaps are taken evenly from all cells. For 2 x 2 on A4 a cell is 200 / 2 - 10 / 2 = 95 mm
    // wide and 287 / 2 - 5 = 138.5 mm high, so the centre of the second column is at 5 + 105 +
    // 47.5 = 157.5 mm.
    const double cw = (w - 10) / cols - (cols - 1) * 10.0 / cols,
                 ch = (h - 10) / rows - (rows - 1) * 10.0 / rows;
    return {5 + (cw + 10) * col + cw / 2, 5 + (ch + 10) * row + ch / 2};
  }

  Docboard d;
  TempDir dir;
  // Declared after dir, so the printer is destroyed before the directory that holds its output
  // file.
  QPrinter printer_{QPrinter::HighResolution};
  PrinterSource saved_;
};

struct GridCase {
  int32_t type, cols, rows;
};

TEST_F(PrintBoardTest, EveryPagesTypePutsEachPageInItsCell) {
  MakePages(16);
  for (const GridCase c :
       {GridCase{1, 1, 2}, {2, 2, 2}, {3, 2, 3}, {4, 2, 4}, {5, 3, 3}, {6, 3, 4}, {7, 4, 4}}) {
    PrintSettings s;
    s.type = c.type;
    s.fitMode = 1;
    // A start of -1 prints all pages; the dialog stores the same value for its all-pages button.
    s.rangeStart = -1;
    const std::vector<QImage> sheets = Print(s);
    const int per = c.cols * c.rows;
    // Rounded up: type 5 has 9 cells, so 16 pages need (16 + 8) / 9 = 2 sheets.
    ASSERT_EQ(int(sheets.size()), (16 + per - 1) / per) << "type " << c.type;
    for (int sheet = 0; sheet < int(sheets.size()); ++sheet)
      for (int cell = 0; cell < per; ++cell) {
        const auto [x, y] = CellCentre(cell % c.cols, cell / c.cols, c.cols, c.rows);
        // Cells fill row by row and sheets follow on. With 9 cells, cell 6 of the second sheet is
        // page 15, and cells 7 and 8 must stay white.
        const int page = sheet * per + cell;
        const uint32_t want = page < 16 ? PageColour(page) : 0xFFFFFFFF;
        EXPECT_TRUE(Near(At(sheets[sheet], x, y), want))
            << "type " << c.type << " sheet " << sheet << " cell " << cell << std::hex << " got "
            << At(sheets[sheet], x, y) << " want " << want;
      }
  }
}

TEST_F(PrintBoardTest, OnePagePerSheetTurnsThePaperLikeTheBoard) {
  MakePages(2);
  PrintSettings s;
  s.fitMode = 1;
  s.rangeStart = -1;
  const std::vector<QImage> sheets = Print(s);
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_GT(sheets[0].width(), sheets[0].height());
  // The centre of A4 lying on its side, hence the swapped paper size; the second sheet must hold
  // the second page.
  EXPECT_TRUE(Near(At(sheets[1], 148, 105, 297, 210), PageColour(1)));
}

TEST_F(PrintBoardTest, ShortRangesRepeatOrLeaveCellsEmpty) {
  MakePages(5);
  struct RangeCase {
    int32_t start, end;
    std::vector<int32_t> cells;  // page per cell, -1 white
  };
  // Pages count from 0 and there are four cells. Three pages do not fit in twice, so the last cell
  // stays white; two pages fit twice and repeat as 3, 4, 3, 4. An end before the start prints the
  // start page alone, here into all four cells.
  for (const RangeCase& c :
       {RangeCase{1, 3, {1, 2, 3, -1}}, RangeCase{3, 4, {3, 4, 3, 4}}, RangeCase{4, 2, {4, 4, 4, 4}}}) {
    PrintSettings s;
    s.type = 2;
    s.fitMode = 1;
    s.rangeStart = c.start;
    s.rangeEnd = c.end;
    const std::vector<QImage> sheets = Print(s);
    ASSERT_EQ(sheets.size(), 1u);
    for (int cell = 0; cell < 4; ++cell) {
      const auto [x, y] = CellCentre(cell % 2, cell / 2, 2, 2);
      EXPECT_TRUE(Near(At(sheets[0], x, y), c.cells[cell] < 0 ? 0xFFFFFFFF : PageColour(c.cells[cell])))
          << c.start << ".." << c.end << " cell " << cell;
    }
  }
}

TEST_F(PrintBoardTest, CopiesAndReverseOrderOnAPrinterWithoutCopies) {
  MakePages(6);
  PrintSettings s;
  s.type = 2;
  s.fitMode = 1;
  s.rangeStart = -1;
  s.copies = 3;
  s.reverse = true;
  const std::vector<QImage> sheets = Print(s);
  // Six pages at four a sheet make 2 sheets, times 3 copies.
  ASSERT_EQ(sheets.size(), 6u);
  const auto [x, y] = CellCentre(0, 0, 2, 2);
  // The first cell tells the sheets apart: page 4 opens the second sheet, page 0 the first.
  // Reversed and collated, the copies run 4, 0, 4, 0, 4, 0 and not 4, 4, 4, 0, 0, 0.
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(Near(At(sheets[i], x, y), PageColour(i % 2 == 0 ? 4 : 0))) << i;
}

// Dark pixels in the rows between y0 and y1 mm across the cell's width.
int DarkPixels(const QImage& sheet, double x0, double x1, double y0, double y1) {
  int dark = 0;
  // The millimetres are those of portrait A4, so this does not suit turned or small paper. The end
  // row and column are left out.
  for (int y = int(y0 / 297 * sheet.height()); y < int(y1 / 297 * sheet.height()); ++y)
    for (int x = int(x0 / 210 * sheet.width()); x < int(x1 / 210 * sheet.width()); ++x)
      if (qGray(sheet.pixel(x, y)) < 100) ++dark;
  return dark;
}

TEST_F(PrintBoardTest, PageNumbersStandInTheirStrips) {
  MakePages(1);
  // Its grey value is about 235, far above the limit of 100 in DarkPixels.
  Docboard::SetPicture(*d.board, 0xFFFFFF80);  // light, so only the numbers are dark
  struct NumberCase {
    int32_t position;
    bool top;
    double x0, x1;  // where the text stands across the 200 mm cell
  };
  // Positions 1 to 3 stand at the bottom of the cell and 4 to 6 at the top, both in the order
  // centre, right, left.
  for (const NumberCase& c : {NumberCase{1, false, 80, 130},
                              {2, false, 170, 205},
                              {3, false, 5, 40},
                              NumberCase{4, true, 80, 130},
                              {5, true, 170, 205},
                              {6, true, 5, 40}}) {
    PrintSettings s;
    s.fitMode = 1;
    s.type = 1;  // two cells on portrait paper; one page repeated into both
    s.pageNumberPosition = c.position;
    s.textSize = 10;
    const std::vector<QImage> sheets = Print(s);
    ASSERT_EQ(sheets.size(), 1u);
    // The upper of the two cells runs from 5 to 143.5 mm. The number is looked for in the 10 mm at
    // its top or bottom edge, for the bottom from 133.5 to 143.5 mm.
    const double cellTop = 5, cellBottom = 5 + (287 / 2.0 - 5);
    const double y0 = c.top ? cellTop : cellBottom - 10, y1 = c.top ? cellTop + 10 : cellBottom;
    EXPECT_GT(DarkPixels(sheets[0], c.x0, c.x1, y0, y1), 0) << "position " << c.position;
    // The 48 mm next to the strip must be free of dark pixels over the whole cell width, so a
    // number at the wrong height fails too. The 2 mm left between keep blurred edges of the text
    // out of the count.
    EXPECT_EQ(DarkPixels(sheets[0], 5, 205, c.top ? y1 + 2 : y0 - 50, c.top ? y1 + 50 : y0 - 2), 0)
        << "position " << c.position;
  }
}

TEST_F(PrintBoardTest, ListTypesKeepOneCellOnSmallPaper) {
  for (const int32_t type : {kPageListType, kPartsListType}) {
    // Paper too small for even one list cell must still give a grid of 1 x 1, never a count of
    // zero.
    const SheetGrid small = GridOf(type, 100, 50);
    EXPECT_EQ(small.columns, 1);
    EXPECT_EQ(small.rows, 1);
    const SheetGrid a4 = GridOf(type, 210, 297);
    EXPECT_EQ(a4.columns * a4.rows, 5);
  }
  MakePages(3);
  printer_.setPageSize(QPageSize(QSizeF(100, 50), QPageSize::Millimeter));
  // Portrait keeps the size as given, 100 mm wide and 50 mm high, although it is wider than high.
  printer_.setPageOrientation(QPageLayout::Portrait);
  d.AddPicture(d.board.get(), "child", 40, 40, 0xFF00FF00)->memo = "a memo that wraps over the width";
  for (const int32_t type : {kPageListType, kPartsListType}) {
    PrintSettings s;
    s.type = type;
    s.pageNumberPosition = 1;
    // With one cell to a sheet, the three pages of the page list take three sheets.
    EXPECT_EQ(Print(s).size(), type == kPageListType ? 3u : 2u);
  }
}

TEST_F(PrintBoardTest, WithoutPrintersThereIsNoDialog) {
  Printers() = {[] { return 0; }, [](int32_t) { return std::unique_ptr<PrintDevice>(); }};
  bool shown = false;
  // Message boxes come through this hook as well, so only a window that is not among d.ui.boxes
  // counts as the print dialog.
  d.ui.onShowModal = [&](platform::WindowId id) {
    shown = shown ||
            std::none_of(d.ui.boxes.begin(), d.ui.boxes.end(), [id](const auto& b) { return b.id == id; });
    return 2;
  };
  PrintBoard();
  EXPECT_FALSE(shown);
  ASSERT_FALSE(d.ui.boxes.empty());
  EXPECT_EQ(d.ui.boxes.back().text, "プリンタが見つかりません。");
}

TEST_F(PrintBoardTest, TheDialogPrintsWhatItShowsAndKeepsTheChoice) {
  MakePages(4);
  std::string caption, printerName;
  // Plays the user while PrintBoard waits in the modal call. The widgets are found by object name,
  // so renaming one in the form breaks this test.
  d.ui.onShowModal = [&](platform::WindowId id) {
    auto* widget = reinterpret_cast<QWidget*>(id);
    caption = widget->windowTitle().toStdString();
    printerName = widget->findChild<QLineEdit*>("PrinterNameEdit")->text().toStdString();
    auto* types = widget->findChild<QComboBox*>("PrintTypeComboBox");
    types->setCurrentIndex(2);
    // setCurrentIndex does not send activated, which Qt keeps for a choice made by the user, so it
    // is sent by hand.
    Q_EMIT types->activated(2);
    widget->findChild<QRadioButton*>("PrintAllPageRBtn")->click();
    widget->findChild<QRadioButton*>("FitSize2RBtn")->click();
    widget->findChild<QPushButton*>("PrintBtn")->click();
    return 1;
  };
  PrintBoard();
  // Compares only the start of the title, since the printer's name follows.
  EXPECT_EQ(caption.rfind("印刷 - Board (印刷先 ", 0), 0u) << caption;
  EXPECT_NE(printerName, "選択中ﾌﾟﾘﾝﾀなし");
  const ContainerHeader& header = d.board->container->header;
  // The choices clicked above must now stand in the document: type 2, -1 for all pages, and fit
  // mode 1 from the second fit button.
  EXPECT_EQ(header.printType, 2);
  EXPECT_EQ(header.printRangeStart, -1);
  EXPECT_EQ(header.printFitMode, 1);
  EXPECT_EQ(header.printCopies, 1);
  const std::string command = "pdftoppm -r 20 -png '" + dir / "out.pdf" + "' '" + dir / "sheet" + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  QImage sheet(QString::fromStdString(dir / "sheet-1.png"));
  ASSERT_FALSE(sheet.isNull());
  EXPECT_TRUE(QImage(QString::fromStdString(dir / "sheet-2.png")).isNull());  // one sheet
  for (int cell = 0; cell < 4; ++cell) {
    const auto [x, y] = CellCentre(cell % 2, cell / 2, 2, 2);
    EXPECT_TRUE(Near(At(sheet.convertToFormat(QImage::Format_RGB32), x, y), PageColour(cell))) << cell;
  }
}

// The dialog can be read as it shows, its page lists holding the pages of a short and of a long board.
// The preview picture reaches past its scroll box's view by design: the box scrolls it.
TEST_F(PrintBoardTest, TheDialogCanBeReadAsItShows) {
  for (const int32_t pages : {4, 120}) {
    SCOPED_TRACE(pages);
    MakePages(pages);
    // Preset to a fault, so the test also fails when the dialog never opens and the hook does not
    // run.
    std::vector<std::string> faults{"not shown"};
    d.ui.onShowModal = [&](platform::WindowId id) {
      faults = quillory::testing::ShownFormFaults(id, {"Image reaches out of qt_scrollarea_viewport"});
      return 2;
    };
    PrintBoard();
    EXPECT_EQ(faults, std::vector<std::string>{});
  }
}

TEST_F(PrintBoardTest, APrinterThatDoesNotAnswerPrintsNothing) {
  // The source counts one printer but hands out no device. The form has to treat this like having
  // none chosen: it opens, shows the placeholder name and refuses to print with a message.
  Printers() = {[] { return 1; }, [](int32_t) { return std::unique_ptr<PrintDevice>(); }};
  TPrinterF model;
  model.FormActivate(*d.board);
  EXPECT_TRUE(model.noPrinter);
  EXPECT_EQ(model.printerName, "選択中ﾌﾟﾘﾝﾀなし");
  EXPECT_FALSE(model.PrintBtnClick());
  ASSERT_FALSE(d.ui.boxes.empty());
  EXPECT_EQ(d.ui.boxes.back().text, "ﾌﾟﾘﾝﾀが選択されていないため印刷出来ません。");
}

TEST_F(PrintBoardTest, SettingsAreWrittenAndReadBackHeldToTheirRanges) {
  ContainerHeader& header = d.board->container->header;
  PrintSettings none;
  EXPECT_FALSE(ReadPrintSettings(header, none));  // never printed: the dialog's defaults
  PrintSettings s;
  s.type = 6;
  s.copies = 12;
  s.fitMode = 3;
  s.reverse = true;
  s.left = -20, s.right = 7, s.top = 30, s.bottom = 500;
  s.rangeStart = 1, s.rangeEnd = 2;
  s.pageNumberPosition = 5;
  s.textSize = 50;
  WritePrintSettings(header, s);
  // Read from the raw bytes and not through the fields, so a shift in the header's layout is
  // noticed even though writing and reading would still agree with each other.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&header);
  int32_t copies = 0, textSize = 0;
  std::memcpy(&copies, bytes + 2292, 4);
  std::memcpy(&textSize, bytes + 2564, 4);
  EXPECT_EQ(copies, 12);
  EXPECT_EQ(textSize, 50);
  EXPECT_EQ(bytes[2296], 3);
  PrintSettings back;
  ASSERT_TRUE(ReadPrintSettings(header, back));
  EXPECT_EQ(back.type, 6);
  EXPECT_EQ(back.copies, 12);
  EXPECT_EQ(back.fitMode, 3);
  EXPECT_TRUE(back.reverse);
  EXPECT_EQ(back.left, -20);
  EXPECT_EQ(back.bottom, 500);
  EXPECT_EQ(back.rangeStart, 1);
  EXPECT_EQ(back.rangeEnd, 2);
  EXPECT_EQ(back.pageNumberPosition, 5);
  // Written straight into the header, past WritePrintSettings, so it is the reading that must hold
  // the values to their ranges. Out-of-range values still count as stored settings and go to the
  // nearest limit: type 77 becomes 9, copies -3 become 1, a margin of 9999 becomes 500 and text
  // size 0 becomes 1.
  header.printType = 77;
  header.printCopies = -3;
  header.printFitMode = 200;
  header.printMargins[0] = 9999;
  header.printTextSize = 0;
  header.printPageNumberPosition = -1;
  ASSERT_TRUE(ReadPrintSettings(header, back));
  EXPECT_EQ(back.type, 9);
  EXPECT_EQ(back.copies, 1);
  EXPECT_EQ(back.fitMode, 3);
  EXPECT_EQ(back.left, 500);
  EXPECT_EQ(back.textSize, 1);
  EXPECT_EQ(back.pageNumberPosition, 0);
}

}  // namespace
}  // namespace quillory::printboard_test
