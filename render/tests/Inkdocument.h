// What the ink tests share: a document whose container holds the pages' ink streams, and maps laid out
// by hand.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "board/Obj.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "render/Ink.h"

namespace quillory::testing {

using Bytes = std::vector<uint8_t>;

// A single-plane w x h map holding `pixels` in row order; the rest (margin rows, spare bytes) zero.
inline InkBuffer InkMapOf(int32_t w, int32_t h, const Bytes& pixels) {
  InkBuffer m = AllocInkBuffer(*InkPlaneBytes(w, h) + 4);
  std::memcpy(m.get(), pixels.data(), pixels.size());
  return m;
}

// A document root of w x h pixels.
struct InkDocument {
  explicit InkDocument(int32_t w = 4, int32_t h = 3) {
    root->width = w;
    root->height = h;
  }
  TPFile& file() { return *root->container; }
  // Puts `bytes` as the stream of page `page`'s ink.
  void PutStream(int32_t page, const Bytes& bytes) {
    TVFile f(&file(), DrawDataStreamName(page));
    f.Clear();
    f.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  // The stream of page `page`'s ink; empty when there is none.
  Bytes Stream(int32_t page) {
    if (!file().HasStream(DrawDataStreamName(page))) return {};
    const auto bytes = TVFile(&file(), DrawDataStreamName(page)).ReadWhole();
    return bytes ? *bytes : Bytes{0xEE};
  }
  // Makes this document's pages the ink layer's, on a board of the document's size.
  void Bind(InkLayer& ink) {
    ink.PageContainer = root.get();
    ink.BoardWidth = root->width;
    ink.BoardHeight = root->height;
  }

  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindShell);
};

}  // namespace quillory::testing
