// Cell values as text: CSV and the looser text import, CSV export, rows from item lists and pasted
// value lists.
#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "board/Obj.h"
#include "board/Sysvar.h"
#include "core/Msgbox.h"
#include "core/Picfile.h"
#include "core/Textutil.h"
#include "platform/Codepage.h"
#include "tables/Tableobj.h"

namespace quillory {
namespace {

// A stored table holds at most this many rows and values (the widths of its count words).
constexpr size_t kMaxImportRows = 65535;
constexpr size_t kMaxValues = 0xFFFFFF;
const std::string kRowEnd = "\r";

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

// The text of a CSV file as UTF-8: a byte-order mark picks UTF-8 or UTF-16, else UTF-8 when the bytes
// decode cleanly, else CP932.
std::string DecodeCsvFile(const std::vector<uint8_t>& bytes) {
  return platform::MarkedTextFileToUtf8(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A cell for export: trailing blanks and control characters removed, quoted when it holds a double
// quote or a comma.
std::string CsvField(const std::string& cell) {
  size_t end = cell.size();
  while (end > 0 && IsBlankOrControl(cell[end - 1])) --end;
  const std::string text = cell.substr(0, end);
  if (text.find_first_of("\",") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

// A double quote doubles itself wherever it stands; a lone double quote toggles quoting, also as one of
// the line's last two characters (so that a quoted field written by the export can end a line). Quoting
// does not carry over into the next line.
std::vector<std::string> ParseCsvLine(std::string_view line, bool textRules, int32_t& fields) {
  std::vector<std::string> items;
  std::string field;
  bool quoted = false;
  fields = 1;
  const auto finish = [&] {
    items.push_back(field);
    field.clear();
    ++fields;
  };
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      if (i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (c == ',' && !quoted) {
      finish();
    } else if (c == ' ' && !quoted && textRules) {
      if (!field.empty()) finish();
    } else {
      field += c;
    }
  }
  if (!TrimmedText(field).empty()) items.push_back(field);
  items.push_back(kRowEnd);
  return items;
}

void TTableObjData::ImportCsv(const std::string& source, int32_t fontsize, int32_t fontcolor,
                              const std::string& fontname) {
  CommitEdit(false);
  std::vector<std::string> lines;
  if (source.starts_with("*")) {
    lines = SplitLines(std::string_view(source).substr(1));
  } else {
    std::vector<uint8_t> bytes;
    if (ReadFileBytes(source, bytes))
      lines = SplitLines(DecodeCsvFile(bytes));
    else
      ShowErrorMessage("ﾌｧｲﾙ " + source + " が開けません。\r空のﾃﾞｰﾀとして読み込みます。");
  }
  ImportLines(lines, false, fontsize, fontcolor, fontname);
}

void TTableObjData::ImportText(const std::string& text, int32_t fontsize, int32_t fontcolor,
                               const std::string& fontname) {
  CommitEdit(false);
  ImportLines(SplitLines(text), true, fontsize, fontcolor, fontname);
}

void TTableObjData::ImportLines(const std::vector<std::string>& allLines, bool textRules, int32_t fontsize,
                                int32_t fontcolor, const std::string& fontname) {
  const size_t kept = std::min(allLines.size(), kMaxImportRows);
  if (kept < allLines.size())
    ShowInfoMessage(std::to_string(allLines.size()) + " 行のうち " + std::to_string(kept) +
                    " 行を読み込みます。");
  std::vector<std::string> items;
  int32_t columns = 1;
  for (size_t i = 0; i < kept; ++i) {
    int32_t fields = 0;
    std::vector<std::string> line = ParseCsvLine(allLines[i], textRules, fields);
    columns = std::max(columns, fields);
    items.insert(items.end(), std::make_move_iterator(line.begin()), std::make_move_iterator(line.end()));
  }
  const auto rows = static_cast<int32_t>(std::max<size_t>(kept, 1));
  if (kept == 0) items.push_back(kRowEnd);
  Resize(columns, rows, false);
  LoadRows(items, rows);
  if (fontsize != 0) {
    settings.fontsize = static_cast<float>(fontsize);
    settings.fontcolor = fontcolor;
    settings.fontname = platform::Utf8ToCp932(fontname);
  }
  // At least one pixel wide, whatever the counts.
  const int64_t width = int64_t{owner_.height} * colcount * 4 / std::max(rowcount, 1);
  owner_.SetSizeCentered(static_cast<int32_t>(std::clamp<int64_t>(width, 1, INT32_MAX)), owner_.height,
                         nullptr);
  settings.framelinewidth = settings.axislinewidth = settings.hlinewidth = settings.vlinewidth = 2;
  Save(true);
}

void TTableObjData::LoadRows(const std::vector<std::string>& items, int32_t newRowCount) {
  CommitEdit(false);
  std::vector<int32_t> heights(static_cast<size_t>(std::max(newRowCount, 0)));
  int32_t last = 16;
  for (size_t i = 0; i < heights.size(); ++i) {
    if (i < rowheights.size() && rowheights[i] > 0) last = rowheights[i];
    heights[i] = last;
  }
  rowheights = std::move(heights);
  rowcount = newRowCount;
  bool changed = FitCells();
  size_t at = 0;
  for (int32_t row = 0; at < items.size(); ++row) {
    for (int32_t k = 0; at < items.size() && items[at] != kRowEnd; ++k, ++at) {
      if (k >= colcount || row >= rowcount) continue;
      std::string& cell = cells[static_cast<size_t>(row) + static_cast<size_t>(k) * rowcount];
      if (cell == items[at]) continue;
      cell = items[at];
      changed = true;
    }
    ++at;  // the row end
  }
  if (!changed) return;
  owner_.FireEvent(SysVarCode::Data);
  Changed(nullptr, true);
}

std::string TTableObjData::ExportCsv(const std::string& fileName) {
  CommitEdit(true);
  std::string text;
  for (int32_t row = 0; row < rowcount; ++row) {
    for (int32_t column = 0; column < colcount; ++column) {
      if (column > 0) text += ',';
      text += CsvField(GetCellText(column, row));
    }
    text += "\r\n";
  }
  if (!fileName.empty()) {
    // CP932 as older boards expect, unless a cell holds a character it lacks.
    size_t replaced = 0;
    const std::string cp932 = platform::Utf8ToCp932(text, &replaced);
    std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
    if (replaced == 0)
      file << cp932;
    else
      file << "\xEF\xBB\xBF" << text;
    if (!file) ShowErrorMessage("ﾌｧｲﾙ " + fileName + " に書き込めません。");
  }
  return text;
}

void TTableObjData::PasteValues(const std::vector<std::string>& values, bool force) {
  if (values.empty()) return;
  const std::vector<std::string> old = CopyCells();
  const size_t count = std::min(values.size(), kMaxValues);
  bool changed = false;
  if (cells.size() == count) {
    for (size_t i = 0; i < count; ++i)
      if (cells[i] != values[i]) {
        cells[i] = values[i];
        changed = true;
      }
  } else {
    cells.assign(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count));
    changed = true;
  }
  if (changed || force) SetCells(nullptr, &old, nullptr);
}

}  // namespace quillory
