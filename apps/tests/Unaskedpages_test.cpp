// A board started with the default settings listens from its start. Pages that a peer sends it unasked
// go in only after the user says yes in a box that opens outside the run timer's tick: while the box is
// open the timer's ticks go on, and the board answers its joined boards' keep-alives. Once agreed, the
// pages go in after the current page and the view stays on the page the user is on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "net/Netf.h"
#include "net/tests/Loopback.h"
#include "net/tests/Netpeer.h"
#include "shell/tests/Programservices.h"
#include "whiteboard/Krexe.h"

namespace quillory::unaskedpages_test {
namespace {

struct TwoPageBoard {
  static constexpr const char* kName = "unasked.krb";
  static std::unique_ptr<TObj> Make() {
    auto root = TObj::CreateRoot("Board", kindControl);
    root->width = 640;
    root->height = 480;
    root->InsertPage(1, "second", -1);
    return root;
  }
};

// A board of three pages as another board sends it.
NetBytes ThreePages() {
  std::unique_ptr<TObj> sent = TObj::CreateRoot("Sent", kindControl);
  sent->width = 640;
  sent->height = 480;
  sent->InsertPage(1, "b", -1);
  sent->InsertPage(2, "c", -1);
  NetBytes bytes;
  sent->SaveToMemoryStream(bytes, 100);
  return bytes;
}

using UnaskedPagesTest = testing::ShownProgramBoardTest<TwoPageBoard>;

TEST_F(UnaskedPagesTest, PagesSentUnaskedGoInAfterTheUsersYesAndTheBoardAnswersKeepAlivesMeanwhile) {
  auto& net = dynamic_cast<TNetF&>(NetService());
  const int32_t port = testing::FreePort();
  ExeDM()->Settings.NetPorts = {port, port, port, port};
  net.Start(board->document, Path(), false);
  for (int i = 0; i < 100 && !net.IsServing(); ++i) Step(1);
  ASSERT_TRUE(net.IsServing());
  TObj& document = *board->document;
  const int32_t pages = document.PageCount();
  const int32_t page = document.pageIndex;

  testing::FramePeer joined = testing::FramePeer::Connect(port);
  joined.Send(*WriteTextFrame("?HostName.peer"));
  Step(3);
  bool asked = false, keptAlive = false;
  int32_t pagesWhileAsked = -1;
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (asked || box == nullptr || !box->text().contains("からページが送られてきました")) return;
    asked = true;
    pagesWhileAsked = document.PageCount();
    // The run timer ticks on while the user reads the question.
    joined.Send(WriteLetterFrame('O'));
    Step(3);
    const std::optional<NetBytes> answer = joined.Frame();
    keptAlive = answer && *answer == WriteLetterFrame('K');
    QTimer::singleShot(0, box->button(QMessageBox::Yes), &QAbstractButton::click);
  });
  user.start(10);
  testing::FramePeer sender = testing::FramePeer::Connect(port);
  sender.Send(*WritePageFrame(ThreePages()));
  const QDeadlineTimer bound(60000);
  while (document.PageCount() == pages && !bound.hasExpired()) Step(1);
  user.stop();

  EXPECT_TRUE(asked);
  EXPECT_EQ(pagesWhileAsked, pages) << "nothing goes in before the user's yes";
  EXPECT_TRUE(keptAlive);
  EXPECT_EQ(document.PageCount(), pages + 3);
  EXPECT_EQ(document.pageIndex, page) << "the view stays on the user's page";
  net.StopSession();
}

}  // namespace
}  // namespace quillory::unaskedpages_test
