// A small shown board for the opening and inserting tests: a 128 x 96 picture root "Board" with two
// pages, shown and running, with the edit event hub installed (so that every user edit enters its undo
// journal), the tree renderer, recording fakes of the run engine and the rest, and a board window and a
// whiteboard engine that log what the insertion asks of them. Helpers make picture parts with a solid
// colour and describe the whole board as text for before/after comparisons.
#pragma once

#include <cstdint>
#include <functional>

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "docfiles/Docfiles.h"
#include "journal/Hub.h"
#include "journal/Recobj.h"
#include "parts/Imageobj.h"
#include "parts/Paintobj.h"
#include "parts/Penobj.h"
#include "platform/Serviceslot.h"
#include "render/Render.h"
#include "shell/Boardview.h"
#include "shell/Services.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Services.h"

namespace quillory::testing {

// Opaque grey levels for test pictures: the undo journal keeps pictures as JPEG, which holds grey levels
// almost exactly.
constexpr uint32_t kLightGrey = 0xFFE0E0E0;
constexpr uint32_t kMidGrey = 0xFF606060;
constexpr uint32_t kDarkGrey = 0xFF202020;
constexpr uint32_t kWhitePixel = 0xFFFFFFFF;

// The board window: the shown root, the deferred commands posted and the last pointer position.
class DocboardShell : public NullShellServices {
 public:
  explicit DocboardShell(CallLog& log) : log_(log) {}
  TObj* DocumentRoot() override { return root; }
  void PostCommand(int32_t code, TObj* part, int32_t parameter) override {
    log_.Add("post:" + std::to_string(code) + ":" + NameOf(part) + ":" + std::to_string(parameter));
  }
  std::pair<int32_t, int32_t> CursorClientPos() override { return pointer; }
  std::pair<int32_t, int32_t> ClientSize() override { return client; }
  bool IsListBoard() override { return listBoard; }
  bool AcceptsOleDrops() override { return true; }
  bool IsPresentationFile(const std::string& extension) override { return extension == ".pptx"; }
  void SetPageDisplayMode(int32_t mode, bool capture) override {
    log_.Add("page-display:" + std::to_string(mode) + (capture ? ":capture" : ""));
  }

  std::string ProgramFolder() override { return programFolder; }

  TObj* root = nullptr;
  std::string programFolder;  // where the movie exports look for the WMV library
  std::pair<int32_t, int32_t> pointer{0, 0};
  std::pair<int32_t, int32_t> client{128, 96};
  bool listBoard = false;

 private:
  CallLog& log_;
};

// The whiteboard engine as the insertion uses it.
class DocboardWhiteboard : public NullWhiteboardServices {
 public:
  explicit DocboardWhiteboard(CallLog& log) : log_(log) {}
  TObj* CurrentDocument() override { return root; }
  void SetBoardBackColor(uint32_t colour) override { log_.Add("board-colour:" + std::to_string(colour)); }
  void DrawPartIntoInk(TObj& part, int32_t flags, int32_t page) override {
    log_.Add("draw-to-ink:" + part.name + ":" + std::to_string(flags) + ":" + std::to_string(page) +
             (part.hidden ? ":hidden" : ":shown"));
  }
  void TakeInkSnapshot() override { log_.Add("ink-snapshot"); }
  void ShowClickFeedback(TObj* part, int32_t x, int32_t y) override {
    log_.Add("click-feedback:" + (part ? part->name : std::string("(none)")) + ":" + std::to_string(x) + "," +
             std::to_string(y));
  }
  void SetInsertBusy(bool busy) override { log_.Add(busy ? "busy:on" : "busy:off"); }

  TObj* root = nullptr;

 private:
  CallLog& log_;
};

// The part kinds the insertion tests build, registered as the program registers them at start-up.
struct DocboardKinds {
  DocboardKinds() {
    RegisterImageKinds();
    RegisterPenKind();
    RegisterPaintKind();
    RegisterRecordingKind();
  }
};

class Docboard {
 public:
  static constexpr int32_t kWidth = 128, kHeight = 96;

  Docboard() {
    board->width = kWidth;
    board->height = kHeight;
    board->InsertPage(1, "second", -1);
    board->container->header.backgroundColor = 0x404040;
    shell.root = board.get();
    whiteboard.root = board.get();
    services.run.runningRoot = board.get();
    services.run.running = true;
    ViewTransform() = BoardViewTransform{};
    Drops() = DropState{};
    // The client area shows the board centred: client (0, 0) is the board's top-left corner.
    ViewTransform().offsetX = -kWidth / 2;
    ViewTransform().offsetY = -kHeight / 2;
    services.log.Clear();
  }
  ~Docboard() {
    Drops() = DropState{};
    ViewTransform() = BoardViewTransform{};
    services.DeleteQueued();
  }

  // A w x h picture part of one colour on the board's current page (or a standalone document root when
  // `parent` is none).
  TObj* AddPicture(TObj* parent, const std::string& name, int32_t w, int32_t h, uint32_t colour) {
    TObj* part = parent ? TObj::CreateChild(*parent, name, kindPicture, -1) : nullptr;
    if (!part) {
      standalone.push_back(TObj::CreateRoot(name, kindPicture));
      part = standalone.back().get();
    }
    part->width = w;
    part->height = h;
    SetPicture(*part, colour);
    return part;
  }
  // Fills the part's current page with one colour.
  static void SetPicture(TObj& part, uint32_t colour) {
    TImg image(part.width, part.height);
    image.Fill(colour);
    PictureOf(part).SetPageImage(-1, &image, nullptr);
  }
  static TImageObjData& PictureOf(TObj& part) { return dynamic_cast<TImageObjData&>(*part.kindData); }
  // The pixel of the part's current page at (x, y) of its centred rectangle.
  static uint32_t PixelOf(TObj& part, int32_t x, int32_t y) {
    const TRect box = CenteredRect(part.width, part.height);
    return TImg::CreateFromStreamRegion(PictureOf(part).GetPageImageStream(part.pageIndex, false), box, box)
        ->GetPixel(x, y);
  }

  // Undoes or redoes one step through the main loop's request.
  void Undo() {
    hub.RequestUndo();
    hub.RunUndoRequest();
  }
  void Redo() {
    hub.RequestRedo();
    hub.RunUndoRequest();
  }

  // Every field an insertion may change and the page pictures. The undo journal keeps pictures as JPEG
  // at quality 100, so pictures compare within a tolerance (tests use grey levels, which JPEG keeps
  // almost exactly).
  struct Snapshot {
    std::string structure;
    std::vector<std::pair<std::string, std::vector<uint32_t>>> pictures;
  };
  Snapshot State() {
    Snapshot s;
    Describe(*board, "", s);
    return s;
  }
  static void Describe(TObj& part, const std::string& indent, Snapshot& s) {
    // A picture part comes back from undo as a stored picture: both are pictures alike.
    const std::string kind = IsPictureKind(part.kind) ? "picture" : "k" + std::to_string(part.kind);
    s.structure += indent + part.name + " " + kind + " " + std::to_string(part.width) + "x" +
                   std::to_string(part.height) + " x" + Num(part.x) + " y" + Num(part.y) + " s" +
                   Num(part.scaleX) + "," + Num(part.scaleY) + " r" + Num(part.angle) + " a" +
                   std::to_string(part.alpha) + " drag" + std::to_string(part.anim.dragFlags & 0x0F) +
                   " mouse" + std::to_string(part.anim.mouseModes) + (part.hidden ? " hidden" : "");
    if (auto* data = dynamic_cast<TImageObjData*>(part.kindData.get())) {
      const TRect box = CenteredRect(part.width, part.height);
      for (int32_t p = 0; p < part.PageCount(); ++p) {
        std::unique_ptr<TImg> image =
            TImg::CreateFromStreamRegion(data->GetPageImageStream(p, false), box, box);
        std::vector<uint32_t> pixels;
        if (image->HasPixels())
          pixels.assign(image->pixels(), image->pixels() + image->width() * image->height());
        s.pictures.emplace_back(part.name + " page " + std::to_string(p), std::move(pixels));
      }
    }
    for (int32_t p = 0; p < part.PageCount(); ++p)
      if (const PlacementList* list = part.PageList(p))
        for (const auto& k : *list)
          s.structure +=
              " [" + std::to_string(p) + ":" + k->part->name + " " + Num(k->x) + "," + Num(k->y) + "]";
    s.structure += "\n";
    for (auto& child : part.children) Describe(*child, indent + "  ", s);
  }
  // The first picture difference beyond the tolerance (transparent pixels match whatever their colour),
  // or "" when there is none.
  static std::string PictureDifference(const Snapshot& a, const Snapshot& b) {
    if (a.pictures.size() != b.pictures.size()) return "picture count";
    for (size_t n = 0; n < a.pictures.size(); ++n) {
      const auto& [name, pa] = a.pictures[n];
      const std::vector<uint32_t>& pb = b.pictures[n].second;
      if (name != b.pictures[n].first || pa.size() != pb.size()) return name + ": size";
      for (size_t i = 0; i < pa.size(); ++i) {
        if ((pa[i] >> 24) == 0 && (pb[i] >> 24) == 0) continue;
        for (int shift = 0; shift < 32; shift += 8) {
          const int ca = static_cast<int>((pa[i] >> shift) & 0xFF),
                    cb = static_cast<int>((pb[i] >> shift) & 0xFF);
          if (ca - cb > 6 || cb - ca > 6) return name + ": pixel " + std::to_string(i);
        }
      }
    }
    return "";
  }
  // One undo gives `before`, one redo `after`, twice over.
  void ExpectUndoRedo(const Snapshot& before, const Snapshot& after) {
    for (int round = 0; round < 2; ++round) {
      Undo();
      const Snapshot undone = State();
      EXPECT_EQ(undone.structure, before.structure) << "undo " << round;
      EXPECT_EQ(PictureDifference(undone, before), "") << "undo " << round;
      Redo();
      const Snapshot redone = State();
      EXPECT_EQ(redone.structure, after.structure) << "redo " << round;
      EXPECT_EQ(PictureDifference(redone, after), "") << "redo " << round;
    }
  }

  DocboardKinds kinds;
  RecordingServices services;
  RecordingUiHost ui;
  TCommToLXLinkF hub;
  platform::ScopedService<JournalSlot, JournalServices> hubSlot{&hub};
  TreeRenderServices render;
  platform::ScopedService<RenderSlot, RenderServices> renderSlot{&render};
  DocboardShell shell{services.log};
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  DocboardWhiteboard whiteboard{services.log};
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> whiteboardSlot{&whiteboard};
  std::unique_ptr<TObj> board = TObj::CreateRoot("Board", kindPicture);
  std::vector<std::unique_ptr<TObj>> standalone;  // loaded files and documents
};

}  // namespace quillory::testing
