// A board started with the default settings listens from its start. Pages that a peer sends it unasked
// go in only after the user says yes in a box that opens outside the run timer's tick: while the box is
// open the timer's ticks go on, and the board answers its joined boards' keep-alives. Once agreed, the
// pages go in after the current page and the view stays on the page the user is on.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <memory>
#include <optional>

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

class UnaskedPagesTest : public testing::ShownProgramBoardTest<TwoPageBoard> {
 protected:
  // The board serves on a free port, as with the default settings; the port.
  int32_t StartServing(TNetF& net) {
    const int32_t port = testing::FreePort();
    ExeDM()->Settings.NetPorts = {port, port, port, port};
    net.Start(board->document, Path(), false);
    for (int i = 0; i < 100 && !net.IsServing(); ++i) Step(1);
    return port;
  }
};

TEST_F(UnaskedPagesTest, PagesSentUnaskedGoInAfterTheUsersYesAndTheBoardAnswersKeepAlivesMeanwhile) {
  auto& net = dynamic_cast<TNetF&>(NetService());
  const int32_t port = StartServing(net);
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

// A board of the classroom network that sends while the question is open is named in it at once, the box
// staying on the screen, and "すべて受け入れる(A)" takes its pages with the first sender's.
TEST_F(UnaskedPagesTest, ABoardSendingWhileTheQuestionIsOpenIsNamedInItAndAcceptingAllTakesItsPagesToo) {
  NetNetwork network;
  for (const NetNetwork& n : NetAttachedNetworks())
    if ((ntohl(n.address) >> 24) != 127 && (~ntohl(n.mask)) >= 4) network = n;
  if (network.address == 0) GTEST_SKIP() << "this machine is on no network with room for another board";
  // Two boards of that network, neither this machine nor one an earlier test agreed to.
  std::vector<std::string> boards;
  for (uint32_t host = (ntohl(network.address) & ntohl(network.mask)) + 1; boards.size() < 2; ++host)
    if (htonl(host) != network.address) boards.push_back(SockAddressText(htonl(host)));
  const std::string& other = boards[1];

  auto& net = dynamic_cast<TNetF&>(NetService());
  StartServing(net);
  ASSERT_TRUE(net.IsServing());
  TObj& document = *board->document;
  const int32_t pages = document.PageCount();

  testing::FrameListener listener;
  std::optional<testing::FramePeer> latecomer;
  int asked = 0;
  bool named = false, onScreen = false;
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->text().contains("からページが送られてきました") || box->property("read").toBool()) return;
    box->setProperty("read", true);
    ++asked;
    latecomer.emplace(testing::FramePeer::Connect(listener.port));
    net.TakeConnection(listener.Accept().Release(), other);
    latecomer->Send(*WritePageFrame(ThreePages()));
    for (int i = 0; i < 500 && !box->text().contains(QString::fromStdString(other)); ++i) Step(1);
    named = box->text().contains(QString::fromStdString(other));
    onScreen = box->screen()->availableGeometry().contains(box->frameGeometry());
    // The teacher reads the new name before taking everyone.
    clock.Advance(kShownBeforeTakenMs);
    Step(1);
    QTimer::singleShot(0, box->button(QMessageBox::YesToAll), &QAbstractButton::click);
  });
  user.start(10);
  testing::FramePeer sender = testing::FramePeer::Connect(listener.port);
  net.TakeConnection(listener.Accept().Release(), boards[0]);
  sender.Send(*WritePageFrame(ThreePages()));
  const QDeadlineTimer bound(60000);
  while (document.PageCount() < pages + 6 && !bound.hasExpired()) Step(1);
  user.stop();

  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(named) << "the latecomer is named in the open question";
  EXPECT_TRUE(onScreen);
  EXPECT_EQ(document.PageCount(), pages + 6);
  net.StopSession();
}

}  // namespace
}  // namespace quillory::unaskedpages_test
