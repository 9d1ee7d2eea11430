// What the table tests share: the table part on a board of its own, cells given as the grid shows them,
// the part's streams and the table fixture files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "core/Vfile.h"
#include "parts/Imageobj.h"
#include "tables/Tableobj.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::testing {

// The table part "T" of `width` x `height` on page 0 of `root`.
inline TObj* AddTablePart(TObj& root, int32_t width, int32_t height) {
  TObj* part = TObj::CreateChild(root, "T", kindTable, 0);
  part->width = width;
  part->height = height;
  return part;
}

// A board with the 200 x 100 table part "T" and its table data, under recording services.
class TablePartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = TObj::CreateRoot("Board", kindControl);
    part = AddTablePart(*root, 200, 100);
    table = std::make_unique<TTableObjData>(*part);
  }
  // The calls logged so far that start with one of `prefixes`.
  std::vector<std::string> Log(std::initializer_list<const char*> prefixes) {
    return services.log.Starting(prefixes);
  }

  RecordingServices services;
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;
  std::unique_ptr<TTableObjData> table;
};

// Cells of `columns` columns given row by row, stored column by column; columns 64 wide, rows 16 high.
inline void FillByRow(TTableObjData& table, int32_t columns, const std::vector<std::string>& byRow) {
  const auto rows = static_cast<int32_t>(byRow.size()) / columns;
  table.colcount = columns;
  table.rowcount = rows;
  table.colwidths.assign(static_cast<size_t>(columns), 64);
  table.rowheights.assign(static_cast<size_t>(rows), 16);
  table.cells.assign(byRow.size(), "");
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns; ++c)
      table.cells[static_cast<size_t>(r + c * rows)] = byRow[static_cast<size_t>(r * columns + c)];
}

// The part's stream "<path>!<suffix>" in its board's container; empty when there is none.
inline std::vector<uint8_t> TableStream(TObj& root, TObj& part, char suffix) {
  return TVFile(root.container.get(), part.GetFullPath() + "!" + suffix)
      .ReadWhole()
      .value_or(std::vector<uint8_t>{});
}
inline void PutTableStream(TObj& root, TObj& part, char suffix, const std::vector<uint8_t>& bytes) {
  TVFile s(root.container.get(), part.GetFullPath() + "!" + suffix);
  s.Clear();
  s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// The picture part "pic" of `width` x `height` below `part` with two pages, all `first` and all `second`;
// the image kinds must be registered.
inline TObj* AddTwoPagePicture(TObj& part, int32_t width, int32_t height, uint32_t first, uint32_t second) {
  TObj* picture = TObj::CreateChild(part, "pic", kindPicture, 0);
  picture->width = width;
  picture->height = height;
  picture->InsertPage(1, "", -1);
  auto& pages = static_cast<TImageObjData&>(*picture->kindData);
  TImg one(width, height), two(width, height);
  one.Fill(first);
  two.Fill(second);
  pages.SetPageImage(0, &one, nullptr);
  pages.SetPageImage(1, &two, nullptr);
  return picture;
}

// The bytes of tests/fixtures/tables/<name>.
inline std::vector<uint8_t> TableFixture(const std::string& name) {
  std::ifstream file(std::string(QUILLORY_FIXTURES) + "/tables/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

}  // namespace quillory::testing
