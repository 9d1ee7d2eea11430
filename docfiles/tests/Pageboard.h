// A small shown board for the page operations: a picture document of a few pages with the real edit
// event hub (so that every user edit enters its undo journal), the whiteboard engine for its page
// commands, recording fakes of the other services, and a text form of everything an operation may
// change, to compare the board before, after, undone and redone.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "journal/Hub.h"
#include "parts/Imageobj.h"
#include "render/Ink.h"
#include "render/Render.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Krexe.h"

namespace quillory::testing {

// A w x h ink layer of one ink byte everywhere.
inline void WriteUniformInk(TObj& root, int32_t page, int32_t w, int32_t h, uint8_t ink) {
  std::vector<uint8_t> map(static_cast<size_t>(w) * (h + 2) + 4, 0);
  std::fill_n(map.begin(), static_cast<size_t>(w) * h, ink);
  SaveDrawData(root, page, w, h, map.data());
}

// A page's ink as "<w>x<h>:<byte at the centre>", "-" without ink.
inline std::string InkSummary(TObj& root, int32_t page) {
  const std::optional<InkMapData> ink = LoadDrawData(root, page);
  if (!ink) return "-";
  const uint8_t centre = ink->map[static_cast<size_t>(ink->height / 2) * ink->width + ink->width / 2];
  return std::to_string(ink->width) + "x" + std::to_string(ink->height) + ":" + std::to_string(centre);
}

// The centre pixel of a picture part's page, 0 for a part without pictures.
inline uint32_t PagePixel(TObj& part, int32_t page) {
  if (!IsPictureKind(part.kind) || !part.kindData) return 0;
  auto& data = static_cast<TImageObjData&>(*part.kindData);
  const TRect box{-(part.width / 2), -(part.height / 2), part.width - part.width / 2,
                  part.height - part.height / 2};
  const std::unique_ptr<TImg> image =
      TImg::CreateFromStreamRegion(data.GetPageImageStream(page, false), box, box);
  return image && image->HasPixels() ? image->GetPixel(0, 0) : 0;
}

// A picture part's page filled with one colour.
inline void FillPagePicture(TObj& part, int32_t page, uint32_t colour) {
  TImg image(part.width, part.height);
  image.Fill(colour);
  KindTable(part.kind).SetPageImage(*part.kindData, page, image, nullptr);
}

// Everything the page operations change, as text: pages, ink, pictures, parts and keyframes.
inline std::string BoardText(TObj& board) {
  std::string s;
  std::function<void(TObj&, const std::string&)> walk = [&](TObj& part, const std::string& indent) {
    // Kind 8 is a picture kept compressed: the same picture part.
    const uint8_t kind = IsPictureKind(part.kind) ? static_cast<uint8_t>(kindPicture) : part.kind;
    s += indent + part.name + " k" + std::to_string(kind) + " " + std::to_string(part.width) + "x" +
         std::to_string(part.height) + " x" + Num(part.x) + " y" + Num(part.y) + " s" + Num(part.scaleX) +
         "," + Num(part.scaleY) + " p" + Num(part.pagePos) + (part.hidden ? " hidden" : "") + " mouse" +
         std::to_string(part.anim.mouseModes) + "/" + std::to_string(part.anim.dragFlags & 0x3F) + " zero" +
         std::to_string(part.anim.autoZeroPage) + "\n";
    for (int32_t p = 0; p < part.PageCount(); ++p) {
      s += indent + " page " + std::to_string(part.GetPageId(p)) + "'" + part.GetPageName(p) + "' " +
           std::to_string(part.GetPageDuration(p)) + "ms";
      if (IsPictureKind(part.kind)) s += " pixel" + std::to_string(PagePixel(part, p));
      if (&part == &board) s += " ink" + InkSummary(board, p);
      if (const PlacementList* list = part.PageList(p))
        for (const auto& k : *list)
          s += " [" + k->part->name + " " + Num(k->x) + "," + Num(k->y) + " s" + Num(k->scaleX) + "," +
               Num(k->scaleY) + "]";
      s += "\n";
    }
    for (auto& child : part.children) walk(*child, indent + "  ");
  };
  walk(board, "");
  return s;
}

class Pageboard {
 public:
  static constexpr int32_t kWidth = 40;
  static constexpr int32_t kHeight = 30;

  explicit Pageboard(int32_t pages) {
    board->width = kWidth;
    board->height = kHeight;
    while (board->PageCount() < pages) board->InsertPage(board->PageCount(), "", -1);
    services.shell.documentRoot = board.get();
    services.run.runningRoot = board.get();
    services.whiteboard.currentDocument = board.get();
    engine.Container = board.get();
    InstallExeDM(&engine);
  }
  ~Pageboard() {
    InstallExeDM(nullptr);
    services.DeleteQueued();
  }
  Pageboard(const Pageboard&) = delete;
  Pageboard& operator=(const Pageboard&) = delete;

  void Undo() {
    hub.RequestUndo();
    hub.RunUndoRequest();
  }
  void Redo() {
    hub.RequestRedo();
    hub.RunUndoRequest();
  }
  // Runs the operation as one user step, then checks that one undo gives the board before and one redo
  // the board after.
  void ExpectOneUndoStep(const std::function<void()>& operation) {
    const std::string before = BoardText(*board);
    operation();
    hub.MarkUndoStep();
    const std::string after = BoardText(*board);
    ASSERT_NE(before, after);
    Undo();
    EXPECT_EQ(BoardText(*board), before);
    Redo();
    EXPECT_EQ(BoardText(*board), after);
  }

  bool kindsRegistered = [] {
    RegisterImageKinds();
    return true;
  }();
  RecordingServices services;
  RecordingUiHost ui;
  TCommToLXLinkF hub;
  platform::ScopedService<JournalSlot, JournalServices> hubSlot{&hub};
  TreeRenderServices renderer;  // pages taken out and put back by undo are real pictures
  platform::ScopedService<RenderSlot, RenderServices> renderSlot{&renderer};
  std::unique_ptr<TObj> board = TObj::CreateRoot("Board", kindPicture);
  TKRExeDM engine;
};

}  // namespace quillory::testing
