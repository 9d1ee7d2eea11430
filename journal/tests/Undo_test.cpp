// Undo and redo through the edit event hub: user edits of a small board go into the undo journal, and
// the main loop's request undoes and redoes them field by field; groups, steps, the drag jump, requests
// within one tick, both ends, parts deleted since, and the removal of entries with their values.
#include "journal/Undo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board/Connector.h"
#include "board/Obj.h"
#include "board/Pages.h"
#include "board/Sysvar.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "journal/Hub.h"
#include "journal/Recobj.h"
#include "journal/tests/Undojournal.h"
#include "render/Ink.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::undo_test {
namespace {

using testing::FillJournal;
using testing::Num;

// A shown and running 16 x 12 board of three pages with parts "A" (three pages of its own, child "B"),
// "C" and "D" on page 0, the hub installed as the journal service, so that every user edit reaches its
// undo journal.
class UndoBoard : public ::testing::Test {
 public:
  UndoBoard() {
    board->width = 16;
    board->height = 12;
    board->InsertPage(1, "second", -1);
    board->InsertPage(2, "third", -1);
    a = TObj::CreateChild(*board, "A", kindControl, 0);
    a->InsertPage(1, "One", -1);
    a->InsertPage(2, "Two", -1);
    b = TObj::CreateChild(*a, "B", kindControl, 0);
    c = TObj::CreateChild(*board, "C", kindControl, 0);
    d = TObj::CreateChild(*board, "D", kindControl, 0);
    c->width = 20;
    c->height = 10;
    a->EnsurePlacement(1);
    for (int32_t p = 0; p < 3; ++p) {
      TVFile ink(board->container.get(), DrawDataStreamName(p));
      ink.Write(std::string(p + 1, static_cast<char>('a' + p)).data(), p + 1);
    }
    services.shell.documentRoot = board.get();
    services.run.runningRoot = board.get();
    services.whiteboard.currentDocument = board.get();
    services.log.Clear();
  }

  TRecObjData& journal() { return *hub.UndoJournal(); }
  // A user edit of x in run-engine step `step`.
  void MoveX(TObj& part, double x, int32_t step) {
    services.run.stepCounter = step;
    const double old = part.x;
    part.x = x;
    part.CommitX(nullptr, &old);
  }
  void MoveY(TObj& part, double y, int32_t step) {
    services.run.stepCounter = step;
    const double old = part.y;
    part.y = y;
    part.CommitY(nullptr, &old);
  }
  // One main-loop tick after `request`.
  void Tick(const std::function<void()>& request) {
    request();
    hub.RunUndoRequest();
    EXPECT_EQ(hub.UndoRequest, TCommToLXLinkF::kNoUndoRequest);
  }
  void Undo() {
    Tick([&] { hub.RequestUndo(); });
  }
  void Redo() {
    Tick([&] { hub.RequestRedo(); });
  }
  void Jump(int32_t groups) {
    Tick([&] { hub.RequestUndoJump(groups); });
  }
  // The whiteboard moves a page's ink with the page: page i's ink becomes what page from[i] had (-1:
  // none, an empty stream).
  void ReorderInk(const std::vector<int32_t>& from) {
    std::vector<std::vector<uint8_t>> old;
    for (size_t p = 0; p < from.size(); ++p)
      old.push_back(TVFile(board->container.get(), DrawDataStreamName(static_cast<int32_t>(p)))
                        .ReadWhole()
                        .value_or(std::vector<uint8_t>{}));
    for (size_t p = 0; p < from.size(); ++p) {
      TVFile ink(board->container.get(), DrawDataStreamName(static_cast<int32_t>(p)));
      ink.Clear();
      if (from[p] >= 0) ink.Write(old[from[p]].data(), static_cast<int64_t>(old[from[p]].size()));
    }
  }
  std::string Xs() { return Num(a->x) + "," + Num(c->x) + "," + Num(d->x); }
  // Parts "P" (only on `page`, moved and faded there), A (on top of P) and "Q" (only on `page`, scaled),
  // set up while the board shows that page; the board then goes back to page 0.
  void PartsOnPage(int32_t page) {
    board->SetPagePos(page);
    TObj* p = TObj::CreateChild(*board, "P", kindControl, page);
    p->SetX(3);
    p->SetAlpha(90);
    a->EnsurePlacement(page);
    TObj* q = TObj::CreateChild(*board, "Q", kindControl, page);
    q->SetScaleX(2);
    q->SetAngle(0.5);
    board->SetPagePos(0);
  }
  // The parts placed on the board's page, bottom first.
  std::string ZOrder(int32_t page) {
    std::string names;
    if (const PlacementList* list = board->PageList(page))
      for (const auto& k : *list) names += (names.empty() ? "" : ",") + k->part->name;
    return names;
  }
  // The names of the board's pages, "|" between them.
  std::string PageNames() {
    std::string names;
    for (int32_t p = 0; p < board->PageCount(); ++p) names += (p ? "|" : "") + board->GetPageName(p);
    return names;
  }
  // Shares the board: the send buffer's journal, which user and undo edits reach.
  TRecObjData& Share() {
    sendPart = TObj::CreateRoot("RecForSend", kindRecording);
    sendPart->kindData = std::make_unique<TRecObjData>(*sendPart);
    services.net.sendPart = sendPart.get();
    services.net.sharingActive = true;
    return static_cast<TRecObjData&>(*sendPart->kindData);
  }
  std::string LastButtons() {
    const std::vector<std::string> calls = services.log.Starting({"undo-buttons"});
    return calls.empty() ? "" : calls.back();
  }

  testing::RecordingServices services;
  testing::RecordingUiHost ui;
  TCommToLXLinkF hub;
  platform::ScopedService<JournalSlot, JournalServices> hubSlot{&hub};
  std::unique_ptr<TObj> sendPart;  // the send buffer's part while shared; outlives the board
  std::unique_ptr<TObj> board = TObj::CreateRoot("Board", kindControl);
  std::unique_ptr<TObj> scratch = TObj::CreateRoot("Scratch", kindControl);  // a script's changes
  TObj* a;
  TObj* b;
  TObj* c;
  TObj* d;
};

// --- Undo then redo restores each change, field by field ---

// Every field an edit of the table may touch, with the page lists, placements, connectors and names; the
// layout marker that saving a part sets in its drag flags, and a placement's target page (which undoing a
// page move leaves as none), are left out.
std::string BoardState(TObj& board) {
  std::string s = "pages:" + Num(board.pagePos);
  for (int32_t p = 0; p < board.PageCount(); ++p)
    s += " " + std::to_string(board.GetPageId(p)) + "=" + board.GetPageName(p);
  s += " ink:";
  for (int32_t p = 0; p < 4; ++p) {
    const std::string name = DrawDataStreamName(p);
    if (!board.container->HasStream(name)) continue;
    const std::vector<uint8_t> bytes =
        TVFile(board.container.get(), name).ReadWhole().value_or(std::vector<uint8_t>{});
    s += std::to_string(p) + "'" + std::string(bytes.begin(), bytes.end()) + "' ";
  }
  std::function<void(TObj&, const std::string&)> walk = [&](TObj& part, const std::string& indent) {
    s += "\n" + indent + part.name + " " + std::to_string(part.width) + "x" + std::to_string(part.height) +
         " x" + Num(part.x) + " y" + Num(part.y) + " a" + std::to_string(part.alpha) + " r" +
         Num(part.angle) + " s" + Num(part.scaleX) + "," + Num(part.scaleY) + " t'" + part.text + "' m" +
         part.memo + " p" + Num(part.pagePos) + " mouse" + std::to_string(part.anim.mouseModes) + "/" +
         std::to_string(part.anim.dragFlags & 0x3F) + " jump" + std::to_string(part.anim.mouseJumpPage) +
         " anim" + std::to_string(part.anim.dispAnim) + std::to_string(part.anim.autoZeroPage) +
         std::to_string(part.anim.loopAnim) + std::to_string(part.anim.stepAnim) + " effect" +
         std::to_string(part.GetPageEffectWordAt(-1)) + " names";
    for (int32_t page = 0; page < part.PageCount(); ++page) s += "|" + part.GetPageName(page);
    for (const auto& k : part.connectors)
      s += " (" + Num(k->localX) + "," + Num(k->localY) + " r" + std::to_string(k->radius) + ")";
    for (int32_t page = 0; page < part.PageCount(); ++page)
      if (const PlacementList* list = part.PageList(page))
        for (size_t i = 0; i < list->size(); ++i) {
          const Placement& k = *(*list)[i];
          s += " [" + std::to_string(page) + "@" + std::to_string(i) + ":" + k.part->name + " " + Num(k.x) +
               "," + Num(k.y) + " a" + std::to_string(k.alpha) + " r" + Num(k.angle) + " s" + Num(k.scaleX) +
               "," + Num(k.scaleY) + " p" + Num(k.pagePos) + "]";
        }
    for (auto& child : part.children) walk(*child, indent + "  ");
  };
  walk(board, "");
  return s;
}

struct RestoreCase {
  const char* name;
  std::function<void(UndoBoard&)> edit;
  std::function<void(UndoBoard&)> prepare = nullptr;  // what the board holds before the edit
};

class Restores : public UndoBoard, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(Restores, UndoGivesTheStateBeforeAndRedoTheStateAfter) {
  if (GetParam().prepare) GetParam().prepare(*this);
  const std::string before = BoardState(*board);
  GetParam().edit(*this);
  hub.MarkUndoStep();
  const std::string after = BoardState(*board);
  ASSERT_NE(before, after);
  ASSERT_GT(hub.GetUndoCursor(), 0);
  const auto words = static_cast<int32_t>(journal().Entries.size());

  Undo();
  EXPECT_EQ(BoardState(*board), before);
  EXPECT_EQ(hub.GetUndoCursor(), 0);
  EXPECT_EQ(LastButtons(), "undo-buttons:0:1");
  Redo();
  EXPECT_EQ(BoardState(*board), after);
  EXPECT_EQ(hub.GetUndoCursor(), words);
  EXPECT_EQ(LastButtons(), "undo-buttons:1:0");
  // The same entries serve again: they hold the values they exchanged.
  Undo();
  EXPECT_EQ(BoardState(*board), before);
  Redo();
  EXPECT_EQ(BoardState(*board), after);
  EXPECT_EQ(static_cast<int32_t>(journal().Entries.size()), words);
}

INSTANTIATE_TEST_SUITE_P(
    Journal, Restores,
    ::testing::Values(
        RestoreCase{"X", [](UndoBoard& t) { t.MoveX(*t.a, 7.5, 1); }},
        RestoreCase{"Y", [](UndoBoard& t) { t.MoveY(*t.b, -3, 1); }},
        RestoreCase{"Alpha",
                    [](UndoBoard& t) {
                      const int32_t old = t.a->alpha;
                      t.a->alpha = 40;
                      t.a->CommitAlpha(nullptr, &old);
                    }},
        RestoreCase{"Angle",
                    [](UndoBoard& t) {
                      const double old = t.a->angle;
                      t.a->angle = 30;
                      t.a->CommitAngle(nullptr, &old);
                    }},
        RestoreCase{"ScaleX",
                    [](UndoBoard& t) {
                      const double old = t.c->scaleX;
                      t.c->scaleX = 2.5;
                      t.c->CommitScaleX(nullptr, &old);
                    }},
        RestoreCase{"ScaleY",
                    [](UndoBoard& t) {
                      const double old = t.c->scaleY;
                      t.c->scaleY = 0.25;
                      t.c->CommitScaleY(nullptr, &old);
                    }},
        RestoreCase{"Text",
                    [](UndoBoard& t) {
                      const std::string old = t.a->text;
                      t.a->text = "new words";
                      t.a->CommitText(nullptr, &old);
                    }},
        RestoreCase{"PagePosition", [](UndoBoard& t) { t.a->GoToPagePos(nullptr, -1, 2); }},
        RestoreCase{"MouseMode", [](UndoBoard& t) { t.c->SetMouseMode(3, nullptr); }},
        RestoreCase{"DragMode", [](UndoBoard& t) { t.c->SetMouseDragMode(2, nullptr); }},
        RestoreCase{"JumpPage", [](UndoBoard& t) { t.c->SetMouseJumpPage(2, nullptr); }},
        RestoreCase{"AnimationSwitches", [](UndoBoard& t) { t.c->SetAnimFlags(1, 0, 1, 0, nullptr); }},
        RestoreCase{"CurrentPageName",
                    [](UndoBoard& t) {
                      const std::string old = t.board->GetPageName(t.board->pageIndex);
                      t.board->SetPageName(t.board->pageIndex, "renamed");
                      t.hub.NotifyPropertyChanged(*t.board, SysVarCode::RecChangePageName, nullptr,
                                                  std::string_view(old), -1);
                    }},
        RestoreCase{"OtherPageName",
                    [](UndoBoard& t) {
                      t.board->SetPageName(2, "renamed");
                      t.hub.NotifyPropertyChanged(*t.board, SysVarCode::RecChangePageName, nullptr,
                                                  std::string_view("third"), 2);
                    }},
        RestoreCase{"PageNameOfAPart",
                    [](UndoBoard& t) {
                      t.a->SetPageName(1, "renamed");
                      t.hub.NotifyPropertyChanged(*t.a, SysVarCode::RecChangePageName, nullptr,
                                                  std::string_view("One"), 1);
                    }},
        RestoreCase{"EffectWord", [](UndoBoard& t) { t.a->SetPageEffect(0x50001, nullptr, -1); }},
        RestoreCase{"SeveralPropertiesOfOneStep",
                    [](UndoBoard& t) {
                      t.MoveX(*t.a, 4, 1);
                      t.MoveY(*t.a, 5, 1);
                      t.MoveX(*t.c, 6, 1);
                    }},
        RestoreCase{"ZOrder", [](UndoBoard& t) { t.d->MoveInZOrder(0, 0, nullptr); }},
        RestoreCase{"ZOrderOnEveryPage", [](UndoBoard& t) { t.a->MoveInZOrder(0x8000, 1, nullptr); }},
        RestoreCase{"SizeAsText",
                    [](UndoBoard& t) {
                      // The size changes on behalf of someone else; only the notice is the user's.
                      t.c->SetBoundsRect(-4, -3, 4, 3, t.scratch.get());
                      t.hub.NotifyTextChanged(*t.c, SysVarCode::SendResize, "-4,-3,4,3", nullptr, -1,
                                              "-10,-5,10,5");
                    }},
        RestoreCase{"Rename",
                    [](UndoBoard& t) {
                      t.b->RenameObject("Bee", true);
                      t.hub.NotifyPartRenamed("B", *t.b, nullptr);
                    }},
        RestoreCase{"PartInformation",
                    [](UndoBoard& t) {
                      t.hub.UndoRecordPartInfo(*t.b, nullptr);
                      t.b->memo = "changed";
                    }},
        RestoreCase{"PartAdded",
                    [](UndoBoard& t) {
                      TObj* added = TObj::CreateChild(*t.board, "Added", kindControl, 0);
                      added->x = 5;
                      added->StoreX(false, nullptr);
                      t.hub.NotifyPartAddedOrRemoved(nullptr, added, 0, nullptr);
                    }},
        RestoreCase{"PartTakenOff", [](UndoBoard& t) { t.d->RemoveFromPage(-1, nullptr); }},
        // A part put back goes to its place in the stacking order, on every page it stood on.
        RestoreCase{"MiddlePartTakenOff", [](UndoBoard& t) { t.c->RemoveFromPage(-2, nullptr); }},
        RestoreCase{"PartOfTwoPagesTakenOff", [](UndoBoard& t) { t.a->RemoveFromPage(-1, nullptr); }},
        RestoreCase{"PlacementTakenOffOnePage", [](UndoBoard& t) { t.a->RemoveFromPage(1, nullptr); }},
        RestoreCase{"PageDeleted", [](UndoBoard& t) { t.board->DeletePage(1, nullptr); }},
        // As the whiteboard deletes pages: the current one, with the parts only it holds.
        RestoreCase{"CurrentPageDeletedWithItsParts", [](UndoBoard& t) { t.board->DeletePage(1, nullptr); },
                    [](UndoBoard& t) {
                      t.board->SetPagePos(1);
                      TObj* only = TObj::CreateChild(*t.board, "OnlyHere", kindControl, 1);
                      only->x = 3;
                      only->StoreX(false, nullptr);
                    }},
        // A page the board does not show, with parts only it holds: they come back on that page.
        RestoreCase{"OtherPageDeletedWithItsParts", [](UndoBoard& t) { t.board->DeletePage(2, nullptr); },
                    [](UndoBoard& t) { t.PartsOnPage(2); }},
        RestoreCase{"PageMoved",
                    [](UndoBoard& t) {
                      t.board->MovePage(0, 2, nullptr);
                      t.ReorderInk({1, 2, 0});
                    }},
        RestoreCase{"PageInserted",
                    [](UndoBoard& t) {
                      const int32_t id = t.board->NewPageId();
                      t.hub.UndoRecordPageList(*t.board, kNoPageId, id, nullptr);
                      t.board->InsertPage(1, "inserted", id);
                      t.ReorderInk({0, -1, 1, 2});
                      t.hub.NotifyPageListChanged(*t.board, kNoPageId, id, nullptr);
                    }},
        RestoreCase{"ConnectorAdded", [](UndoBoard& t) { t.a->AddConnector(3, 4, nullptr); }},
        RestoreCase{"EditsOfSeveralKindsInOneStep",
                    [](UndoBoard& t) {
                      t.MoveX(*t.a, 9, 1);
                      t.MoveX(*t.a, 11, 2);
                      t.d->MoveInZOrder(0, 0, nullptr);
                      t.hub.UndoRecordPartInfo(*t.b, nullptr);
                      t.b->memo = "changed";
                      t.d->RemoveFromPage(-1, nullptr);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// A view change and its way back: the whiteboard is asked for the view before, then the view after.
TEST_F(UndoBoard, ViewComesBackAndGoesAgain) {
  services.whiteboard.pageSize = {16, 12};
  services.whiteboard.requestedView = {0, 0, 16, 12};
  services.whiteboard.requestedView = {4, 3, 12, 9};
  hub.NotifyViewChanged(TRect{4, 3, 12, 9}, 16, 12, nullptr, TRect{0, 0, 16, 12});
  hub.MarkUndoStep();
  services.log.Clear();
  Undo();
  Redo();
  EXPECT_EQ(services.log.Starting({"request-view"}),
            (std::vector<std::string>{"request-view:0,0,16,12:Undo", "request-view:4,3,12,9:Undo"}));
}

// --- Ink ---

class UndoInk : public UndoBoard {
 public:
  UndoInk() {
    ModeFlags().BoardRunning = true;
    layer.PageContainer = board.get();
    layer.BoardWidth = 16;
    layer.BoardHeight = 12;
    services.whiteboard.ink = &layer;
    cache = layer.GetDrawDataCache(0);
    services.whiteboard.caches[0] = cache;
    layer.InkSnapshot = AllocInkBuffer(*InkPlaneBytes(16, 12) + 4);
    layer.SnapshotWidth = 16;
    layer.SnapshotHeight = 12;
  }
  ~UndoInk() override { ModeFlags().BoardRunning = false; }
  // A user stroke: the engine keeps the pixels before, paints and tells the hub.
  void Stroke(std::initializer_list<std::pair<int32_t, int32_t>> pixels, uint8_t value) {
    std::copy_n(cache->InkPlane(), 16 * 12, layer.InkSnapshot.get());
    for (auto [x, y] : pixels) {
      cache->InkPlane()[y * 16 + x] = value;
      cache->changePlane[y * 16 + x] |= 1;
    }
    hub.NotifyDrawLayerChanged(nullptr, 0, nullptr, 0);
  }
  std::vector<uint8_t> Pixels() const { return {cache->InkPlane(), cache->InkPlane() + 16 * 12}; }

  InkLayer layer;
  TKRDrawDataCache* cache = nullptr;
};

TEST_F(UndoInk, StrokesOfOneStepGoAndComeBackAsOne) {
  ASSERT_NE(cache, nullptr);
  const std::vector<uint8_t> empty = Pixels();
  services.run.stepCounter = 1;
  Stroke({{3, 2}, {4, 2}}, 0xC3);
  services.run.stepCounter = 2;
  Stroke({{4, 2}, {9, 9}}, 0xF0);
  hub.MarkUndoStep();
  const std::vector<uint8_t> drawn = Pixels();
  ASSERT_EQ(journal().EntryCount(), 2);
  Undo();
  EXPECT_EQ(Pixels(), empty);
  EXPECT_EQ(hub.GetUndoCursor(), 0);
  Redo();
  EXPECT_EQ(Pixels(), drawn);
  // Undo's own painting reaches the hub with the Undo part as sender and is not recorded again.
  EXPECT_EQ(journal().EntryCount(), 2);
}

TEST_F(UndoInk, ALayerOfAnotherSizeTakesTheRecordedPixelsResampled) {
  ASSERT_NE(cache, nullptr);
  std::fill_n(cache->InkPlane(), 16 * 12, uint8_t{0xC0});
  services.run.stepCounter = 1;
  Stroke({{6, 4}}, 0xFF);
  hub.MarkUndoStep();
  // The board now keeps its ink at twice the size, black everywhere but where the stroke went.
  TKRDrawDataCache big(layer, board.get(), 0);
  big.buffer = AllocInkBuffer(*InkPlaneBytes(32, 24) * 2 + 4);
  big.changePlane = big.buffer.get() + *InkPlaneBytes(32, 24);
  big.width = 32;
  big.height = 24;
  std::fill_n(big.buffer.get(), 32 * 24, uint8_t{0xC0});
  for (int32_t y = 8; y < 10; ++y)
    for (int32_t x = 12; x < 14; ++x) big.buffer[y * 32 + x] = 0xFF;
  services.whiteboard.caches[0] = &big;
  Undo();
  for (int32_t y = 0; y < 24; ++y)
    for (int32_t x = 0; x < 32; ++x) ASSERT_EQ(big.buffer[y * 32 + x], 0xC0) << x << "," << y;
  Redo();
  EXPECT_EQ(big.buffer[8 * 32 + 12], 0xFF);
  EXPECT_EQ(big.buffer[0], 0xC0);
}

// --- Pictures ---

struct FakePicture final : KindData {
  uint32_t colour = 0;
};

class UndoPicture : public UndoBoard {
 public:
  UndoPicture() {
    KindHandlers h;
    h.create = [](TObj&) -> std::unique_ptr<KindData> { return std::make_unique<FakePicture>(); };
    h.SetPageImage = [](KindData& data, int32_t, const TImg& image, TObj*) {
      static_cast<FakePicture&>(data).colour = image.GetPixel(3, 3);
    };
    previous = RegisterKind(kindPicture, h);
  }
  ~UndoPicture() override {
    board.reset();
    RegisterKind(kindPicture, previous);
  }
  KindHandlers previous;
};

// Channels within 2 of each other, as a quality-100 JPEG keeps a flat colour.
bool Near(uint32_t p, uint32_t q) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)) > 2)
      return false;
  return true;
}

TEST_F(UndoPicture, PictureGoesBackAndTheLookAfterComesAgain) {
  TObj* p = TObj::CreateChild(*board, "P", kindPicture, 0);
  auto& picture = static_cast<FakePicture&>(*p->kindData);
  TImg old(32, 32);
  old.Fill(0xFF2080C0);
  TImg fresh(32, 32);
  fresh.Fill(0xFF336699);
  picture.colour = 0xFF336699;
  services.render.selfColour = 0xFF336699;  // how the part looks now
  hub.NotifyImageChanged(*p, fresh, 0, nullptr, old);
  hub.MarkUndoStep();
  Undo();
  EXPECT_TRUE(Near(picture.colour, 0xFF2080C0)) << std::hex << picture.colour;
  services.render.selfColour = picture.colour;
  Redo();
  EXPECT_TRUE(Near(picture.colour, 0xFF336699)) << std::hex << picture.colour;
}

// --- Groups, steps and requests ---

TEST_F(UndoBoard, NothingToUndoOrRedoChangesNothing) {
  Undo();
  EXPECT_EQ(hub.GetUndoCursor(), 0);
  EXPECT_EQ(LastButtons(), "undo-buttons:0:0");
  MoveX(*a, 5, 1);
  hub.MarkUndoStep();
  services.log.Clear();
  Redo();
  EXPECT_EQ(a->x, 5);
  EXPECT_EQ(hub.GetUndoCursor(), 3);
  EXPECT_EQ(services.log.Starting({"notice", "event", "undo-buttons"}),
            std::vector<std::string>{"undo-buttons:1:0"});
}

// The network send buffer and the recordings empty their journals too; only the undo journal says what
// the undo and redo buttons offer.
TEST_F(UndoBoard, EmptyingAnotherJournalLeavesTheUndoButtonsAsTheUndoJournalShows) {
  MoveX(*a, 5, 1);
  hub.MarkUndoStep();
  ASSERT_EQ(LastButtons(), "undo-buttons:1:0");
  TObj* rec = TObj::CreateChild(*board, "Rec", kindRecording, 0);
  TRecObjData other(*rec);
  FillJournal(other, 4);
  other.RemoveEntries(0, false, 3);
  other.RemoveEntries(0, true, -1);
  EXPECT_EQ(LastButtons(), "undo-buttons:1:0");
}

TEST_F(UndoBoard, AStepOfThreeGroupsUndoesAndRedoesAsOne) {
  MoveX(*a, 1, 1);
  MoveX(*a, 2, 2);
  MoveY(*c, 3, 3);
  hub.MarkUndoStep();
  MoveX(*d, 4, 4);
  hub.MarkUndoStep();
  EXPECT_EQ(journal().CountUndoStep(), -1);
  Undo();
  EXPECT_EQ(Xs(), "2,0,0");
  EXPECT_EQ(journal().CountUndoStep(), -3);
  Undo();
  EXPECT_EQ(Xs(), "0,0,0");
  EXPECT_EQ(c->y, 0);
  EXPECT_EQ(journal().CountRedoStep(), 3);
  Redo();
  EXPECT_EQ(Xs(), "2,0,0");
  EXPECT_EQ(c->y, 3);
  Redo();
  EXPECT_EQ(Xs(), "2,0,4");
}

TEST_F(UndoBoard, ChangesOfOneRunStepAreOneGroupForAJump) {
  MoveX(*a, 1, 1);
  MoveX(*c, 2, 1);
  MoveX(*d, 3, 2);
  // No step mark: each undo takes a group, the second one both changes of step 1.
  Jump(TCommToLXLinkF::kRememberUndoCursor);
  Jump(-1);
  EXPECT_EQ(Xs(), "1,2,0");
  Jump(-2);
  EXPECT_EQ(Xs(), "0,0,0");
  EXPECT_EQ(hub.GetUndoCursor(), 0);
}

TEST_F(UndoBoard, DragJumpCountsFromTheCursorWhereTheDragStarted) {
  for (int32_t i = 1; i <= 5; ++i) {
    MoveX(*a, i, i);
    hub.MarkUndoStep();
  }
  Jump(TCommToLXLinkF::kRememberUndoCursor);
  EXPECT_EQ(hub.RememberedCursor, 15);
  Jump(-2);
  EXPECT_EQ(a->x, 3);
  Jump(-3);  // three from the start of the drag, not from where the last move left the cursor
  EXPECT_EQ(a->x, 2);
  EXPECT_EQ(hub.GetUndoCursor(), 6);
  Jump(-1);
  EXPECT_EQ(a->x, 4);
  Jump(-36);  // beyond the start
  EXPECT_EQ(a->x, 0);
  EXPECT_EQ(journal().CountStepsBetween(15, -36), 0);
  Jump(1);  // forward from the remembered end: nothing beyond it
  EXPECT_EQ(a->x, 5);
  // The drag from the redo button starts at the start.
  Jump(-36);
  Jump(TCommToLXLinkF::kRememberUndoCursor);
  Jump(2);
  EXPECT_EQ(a->x, 2);
}

TEST_F(UndoBoard, RequestsOfOneTickCollapseIntoTheLast) {
  MoveX(*a, 1, 1);
  hub.MarkUndoStep();
  MoveX(*a, 2, 2);
  hub.MarkUndoStep();
  Undo();
  ASSERT_EQ(a->x, 1);
  Tick([&] {
    hub.RequestRedo();
    hub.RequestUndo();
  });
  EXPECT_EQ(a->x, 0);
  Tick([&] {
    hub.RequestUndo();
    hub.RequestUndoJump(TCommToLXLinkF::kRememberUndoCursor);  // remembers only
    hub.RequestRedo();
  });
  EXPECT_EQ(a->x, 1);
  // Any other word is a signed number of groups.
  Tick([&] { hub.UndoRequest = 1; });
  EXPECT_EQ(a->x, 2);
  Tick([&] { hub.UndoRequest = -2; });
  EXPECT_EQ(a->x, 0);
}

TEST_F(UndoBoard, ANewEditEndsTheRedoPart) {
  MoveX(*a, 1, 1);
  hub.MarkUndoStep();
  MoveX(*a, 2, 2);
  hub.MarkUndoStep();
  Undo();
  MoveY(*c, 7, 3);
  EXPECT_EQ(LastButtons(), "undo-buttons:1:0");
  EXPECT_EQ(journal().EntryCount(), 2);
  EXPECT_EQ(journal().DoubleCount, 2);  // the redone value went with its entry
  Redo();
  EXPECT_EQ(a->x, 1);
  Undo();
  EXPECT_EQ(c->y, 0);
  EXPECT_EQ(a->x, 1);
}

// --- Parts, pages and page names away from the current page ---

// The part goes back between its neighbours within one group: a jump of one group never shows it on top.
TEST_F(UndoBoard, ADeletedPartComesBackBetweenItsNeighboursInOneGroup) {
  c->RemoveFromPage(-2, nullptr);
  ASSERT_EQ(ZOrder(0), "A,D");
  Jump(TCommToLXLinkF::kRememberUndoCursor);
  Jump(-1);
  EXPECT_EQ(ZOrder(0), "A,C,D");
  EXPECT_EQ(hub.GetUndoCursor(), 0);
  Jump(0);
  EXPECT_EQ(ZOrder(0), "A,D");
  Jump(-1);
  EXPECT_EQ(ZOrder(0), "A,C,D");
}

// The parts of a deleted page that the board did not show land on that page again, never on the page
// shown, so the run engine shows none of them.
TEST_F(UndoBoard, PartsOfADeletedPageComeBackOnItAndNotOnTheShownOne) {
  PartsOnPage(2);
  board->DeletePage(2, nullptr);
  hub.MarkUndoStep();
  services.log.Clear();
  Undo();
  EXPECT_EQ(ZOrder(2), "P,A,Q");
  EXPECT_EQ(ZOrder(0), "A,C,D");
  EXPECT_EQ(services.log.Starting({"show:", "mark-shown:"}), std::vector<std::string>{});
}

// A page renamed while the board showed it, the board turned by a script since: undo and redo rename that
// page, not the one shown. Peers and recordings name only the page they show, so the peers are not told.
TEST_F(UndoBoard, APageNameGoesBackOnTheRenamedPage) {
  TRecObjData& sent = Share();
  board->SetPagePos(1);
  board->SetPageName(1, "renamed");
  hub.NotifyPropertyChanged(*board, SysVarCode::RecChangePageName, nullptr, std::string_view("second"), -1);
  hub.MarkUndoStep();
  ASSERT_EQ(sent.EntryCount(), 1);
  board->GoToPagePos(scratch.get(), -1, 0);
  Undo();
  EXPECT_EQ(PageNames(), "|second|third");
  EXPECT_EQ(board->pageIndex, 0);
  Redo();
  EXPECT_EQ(PageNames(), "|renamed|third");
  EXPECT_EQ(board->pageIndex, 0);
  EXPECT_EQ(sent.EntryCount(), 1);
  // Shown again, the page's name goes back as before, and the peers hear of it.
  board->GoToPagePos(scratch.get(), -1, 1);
  Undo();
  EXPECT_EQ(PageNames(), "|second|third");
  EXPECT_EQ(sent.EntryCount(), 2);
}

TEST_F(UndoBoard, TheRunsActivePartIsDeselectedFirst) {
  MoveX(*a, 1, 1);
  services.run.active = c;
  services.log.Clear();
  Undo();
  EXPECT_EQ(services.log.Starting({"set-active"}), std::vector<std::string>{"set-active:none"});
}

TEST_F(UndoBoard, EntriesOfADeletedPartArePassedOver) {
  MoveX(*a, 1, 1);
  MoveX(*c, 2, 1);
  hub.MarkUndoStep();
  MoveX(*c, 3, 2);
  hub.MarkUndoStep();
  // A script deletes C: nothing is recorded, and C's entries name a path that no longer resolves.
  c->RemoveFromPage(-1, scratch.get());
  ASSERT_EQ(board->FindChild("C"), nullptr);
  Undo();
  EXPECT_EQ(hub.GetUndoCursor(), 6);
  Undo();
  EXPECT_EQ(hub.GetUndoCursor(), 0);
  EXPECT_EQ(a->x, 0);
  Redo();
  EXPECT_EQ(a->x, 1);
  EXPECT_EQ(hub.GetUndoCursor(), 6);
  // A part that takes the name again is found by its path. The entry was never exchanged, so it still
  // holds the value from before its edit.
  TObj* again = TObj::CreateChild(*board, "C", kindControl, 0);
  Redo();
  EXPECT_EQ(again->x, 2);
}

TEST_F(UndoBoard, PartsDeletedWhileTheBoardRunsLeaveNoCachedPointer) {
  ModeFlags().BoardRunning = true;
  MoveX(*b, 4, 1);
  hub.MarkUndoStep();
  TObj::Destroy(b);
  Undo();
  EXPECT_EQ(hub.GetUndoCursor(), 0);
  board.reset();
  ModeFlags().BoardRunning = false;
}

TEST_F(UndoBoard, ClearingEmptiesTheJournalAndTurnsTheButtonsOff) {
  MoveX(*a, 1, 1);
  hub.ClearUndoJournal();
  EXPECT_EQ(LastButtons(), "undo-buttons:0:0");
  Undo();
  EXPECT_EQ(a->x, 1);
  EXPECT_EQ(journal().UndoNames.size(), 1u);
}

// --- Removing entries ---

// What entry `i` holds, its value read through the journal's lists.
std::string Decoded(const TRecObjData& j, int32_t i) {
  const JournalEntry e = j.EntryAt(i);
  std::string s = std::to_string(e.ref) + "|" + std::to_string(e.code) + "|";
  const auto v = static_cast<JournalValue>(e.value);
  if (e.ref == kWaitRef || v >= kListedValueEnd) return s + "word " + std::to_string(e.value);
  const auto index = static_cast<size_t>(ValueIndex(v));
  switch (ValueKind(v)) {
    case jvInteger:
      return s + "int " + std::to_string(ValueInteger(v));
    case jvString:
      return s + (index < j.Strings.size() ? j.Strings[index] : "?");
    case jvBlock:
      return s + (index < j.Blocks.size() && j.Blocks[index]
                      ? "block " + std::to_string(j.Blocks[index]->Param)
                      : "?");
    default:
      for (int32_t k = 0; k < DoublesOfKind(ValueKind(v)); ++k)
        s += index + k < static_cast<size_t>(j.DoubleCount) ? Num(j.Doubles[index + k]) + " " : "? ";
      return s;
  }
}

struct RemoveCase {
  const char* name;
  int32_t entries;
  int32_t cursor;  // in entries
  std::function<void(TRecObjData&)> remove;
  std::vector<std::pair<int32_t, int32_t>> kept;  // the entries of the copy that remain, [from, to)
  int32_t cursorAfter;                            // in entries
};

class RemovesEntries : public UndoBoard, public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(RemovesEntries, EveryRemainingValueIsTheOneItHad) {
  const RemoveCase& r = GetParam();
  TRecObjData& j = journal();
  FillJournal(j, r.entries);
  j.UndoCursor = r.cursor * 3;
  std::vector<std::string> copy;
  for (int32_t i = 0; i < r.entries; ++i) copy.push_back(Decoded(j, i));
  ASSERT_EQ(copy[3].find('?'), std::string::npos);
  r.remove(j);
  std::vector<int32_t> kept;
  for (auto [from, to] : r.kept)
    for (int32_t i = from; i < to; ++i) kept.push_back(i);
  ASSERT_EQ(j.EntryCount(), static_cast<int32_t>(kept.size()));
  for (int32_t i = 0; i < j.EntryCount(); ++i) ASSERT_EQ(Decoded(j, i), copy[kept[i]]) << i;
  EXPECT_EQ(j.UndoCursor, r.cursorAfter * 3);
  // The lists hold exactly the values of the remaining entries.
  size_t strings = 0, blocks = 0;
  int32_t doubles = 0;
  for (int32_t i : kept) {
    if (i % 10 == 2) ++strings;
    if (i % 10 == 3) ++blocks;
    doubles += std::vector<int32_t>{0, 1, 0, 0, 4, 3, 2, 5, 0, 0}[i % 10];
  }
  EXPECT_EQ(j.Strings.size(), strings);
  EXPECT_EQ(j.Blocks.size(), blocks);
  EXPECT_EQ(j.DoubleCount, doubles);
  EXPECT_EQ(LastButtons(), std::string("undo-buttons:") + (j.UndoCursor > 0 ? "1" : "0") + ":" +
                               (static_cast<size_t>(j.UndoCursor) < j.Entries.size() ? "1" : "0"));
}

INSTANTIATE_TEST_SUITE_P(
    Journal, RemovesEntries,
    ::testing::Values(
        RemoveCase{"TrimBeyondTheLimitKeepsTheNewestHalf",
                   100001,
                   100001,
                   [](TRecObjData& j) { j.TrimUndoJournal(); },
                   {{50001, 100001}},
                   50000},
        RemoveCase{"TrimAtTheLimitKeepsAll",
                   99999,
                   99999,
                   [](TRecObjData& j) { j.TrimUndoJournal(); },
                   {{0, 99999}},
                   99999},
        RemoveCase{
            "TrimDropsTheRedoPart", 40, 13, [](TRecObjData& j) { j.TrimUndoJournal(); }, {{0, 13}}, 13},
        RemoveCase{"TrimOfBothKeepsTheNewestThenDropsTheRedoPart",
                   100001,
                   100000,
                   [](TRecObjData& j) { j.TrimUndoJournal(); },
                   {{50001, 100000}},
                   49999},
        RemoveCase{"ARangeInTheMiddle",
                   40,
                   2,
                   [](TRecObjData& j) { j.RemoveEntries(9, false, 30); },
                   {{0, 3}, {13, 40}},
                   2},
        RemoveCase{"KeepTheNewestWords",
                   40,
                   25,
                   [](TRecObjData& j) { j.RemoveEntries(60, false, -1); },
                   {{20, 40}},
                   5},
        RemoveCase{"KeepingMoreThanThereIsKeepsAll",
                   12,
                   12,
                   [](TRecObjData& j) { j.RemoveEntries(99, false, -1); },
                   {{0, 12}},
                   12},
        RemoveCase{"ToTheEnd", 40, 40, [](TRecObjData& j) { j.RemoveEntries(33, true, -1); }, {{0, 11}}, 11},
        RemoveCase{"Everything", 40, 20, [](TRecObjData& j) { j.RemoveEntries(0, true, -1); }, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillory::undo_test
