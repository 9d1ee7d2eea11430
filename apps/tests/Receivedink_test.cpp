// Ink that another board of a share sends shows in this board's window: the received stroke is painted
// into the shown page's ink and the window's update pass repaints where it lies, without any other
// repaint. The stroke comes as a share's journal packet and is applied through the receive journal, a
// root part of its own as the sharing layer keeps it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Rect.h"
#include "core/Binio.h"
#include "journal/Recarray.h"
#include "journal/Recobj.h"
#include "net/Netframe.h"
#include "net/Sharedata.h"
#include "render/Ink.h"
#include "shell/Mainforrun.h"
#include "shell/tests/Programservices.h"
#include "whiteboard/Krexe.h"

namespace quillory::receivedink_test {
namespace {

struct WhiteBoard {
  static constexpr const char* kName = "received.krb";
  static std::unique_ptr<TObj> Make() {
    auto root = TObj::CreateRoot("Board", kindPicture);
    root->width = 640;
    root->height = 480;
    return root;
  }
};

// A share without peers: nothing received here is sent on.
class QuietLinks : public NetShareLinks {
 public:
  int32_t SharingState() override { return 8; }
  bool HasBoards() override { return false; }
  void QueueToAllBoards(NetBytes) override {}
  void QueueToServer(NetBytes) override {}
};

// The "+kr=" packet a sending board makes for an opaque black line over ink-map rows y .. y + 2 from
// column x0 to x1 of a w x h layer of the page with ID `pageId`.
NetBytes InkLinePacket(int32_t w, int32_t h, int32_t x0, int32_t x1, int32_t y, uint32_t pageId) {
  const size_t plane = static_cast<size_t>(w) * static_cast<size_t>(h);
  std::vector<uint8_t> ink(plane, 0), changed(plane, 0);
  for (int32_t row = y; row < y + 3; ++row)
    for (int32_t x = x0; x < x1; ++x) {
      ink[static_cast<size_t>(row) * w + x] = 0xC0;
      changed[static_cast<size_t>(row) * w + x] = 1;
    }
  TRecArrayData block;
  EXPECT_GT(block.SetInkChange(nullptr, w, h, x0, y, x1, y + 3, ink.data(), changed.data(), false), 0);
  NetBytes memory;
  VectorSink sink(memory);
  ByteWriter out(sink);
  EXPECT_GT(block.WriteToMemory(out), 0);
  const NetBytes blockBytes(memory.begin() + 4, memory.end());
  NetJournal packet;
  packet.pageId = pageId;
  packet.station = 1;
  packet.block = NetSpan(blockBytes);
  packet.text = "+kr=0;";
  return *WriteJournalFrame(packet);
}

bool DarkNear(const QImage& shown, int32_t x, int32_t y) {
  for (int32_t dy = -2; dy <= 2; ++dy)
    for (int32_t dx = -2; dx <= 2; ++dx)
      if (qGray(shown.pixel(x + dx, y + dy)) < 80) return true;
  return false;
}

using ReceivedInkTest = testing::ProgramBoardTest<WhiteBoard>;

TEST_F(ReceivedInkTest, AReceivedStrokeShowsInTheWindowWhereverTheWindowPutsTheBoard) {
  struct Case {
    const char* what;
    int32_t windowWidth, windowHeight;  // 0: the page size
  };
  const Case cases[] = {
      {"the window at the page's size", 0, 0},
      {"the window larger than the page", 800, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<testing::ShownBoard> board = testing::OpenShownBoard(Path());
    ASSERT_TRUE(board);
    TMainForRunF& window = *board->window;
    if (c.windowWidth != 0) window.resize(c.windowWidth, c.windowHeight);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Step(3);
    QCoreApplication::processEvents();
    TKRExeDM& engine = *ExeDM();
    TObj& document = *board->document;
    const TKRDrawDataCache* cache = engine.ink.GetDrawDataCache(document.pageIndex);
    ASSERT_NE(cache, nullptr);
    const int32_t w = cache->width, h = cache->height;
    const auto pageSize = engine.PageSize();
    const int32_t boardWidth = pageSize.first, boardHeight = pageSize.second;
    ASSERT_GT(boardWidth, 0);

    // Well away from the board's corner, where a rectangle in the wrong units would still reach.
    const int32_t x0 = w * 3 / 8, x1 = w * 5 / 8, y = h / 2;
    auto receivePart = TObj::CreateRoot("RecForRecive", kindRecording);
    receivePart->kindData = std::make_unique<TRecObjData>(*receivePart);
    QuietLinks links;
    NetShareData shared(links);
    const auto pageId = static_cast<uint32_t>(document.GetPageId(document.pageIndex));
    ASSERT_TRUE(shared.QueueJournalPacket(InkLinePacket(w, h, x0, x1, y, pageId)));
    shared.ApplyJournalLines(*receivePart);

    const auto toWindowX = [&](int32_t x) { return x * boardWidth / w; };
    const auto toWindowY = [&](int32_t v) { return v * boardHeight / h; };
    const TRect stroke{toWindowX(x0), toWindowY(y), toWindowX(x1), toWindowY(y + 3)};
    ASSERT_TRUE(engine.DirtyPending);
    EXPECT_EQ(Intersect(engine.DirtyRect, stroke), stroke) << "the repaint misses the stroke";

    // Only the update pass paints: nothing repaints the whole window.
    Step(2);
    QCoreApplication::processEvents();
    const QImage shown = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int32_t missing = 0;
    for (int32_t x = stroke.left + 4; x < stroke.right - 4; x += 8)
      if (!DarkNear(shown, x, stroke.top + 1)) ++missing;
    EXPECT_EQ(missing, 0) << "stroke from (" << stroke.left << "," << stroke.top << ") to (" << stroke.right
                          << "," << stroke.top << ") not shown";
    board.reset();
  }
}

}  // namespace
}  // namespace quillory::receivedink_test
