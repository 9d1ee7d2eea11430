#include "platform/qt/Qtuihost.h"

#include "platform/Clipboard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <functional>

namespace quillory::platform {
namespace {

// Clicks `button` of the box that is modal when the event loop next runs, after noting its text.
void ClickWhenShown(QMessageBox::StandardButton button, QString* text) {
  QTimer::singleShot(0, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    *text = box->text();
    box->button(button)->click();
  });
}

TEST(QtUiHost, MessageBoxShowsTheTextAndReturnsTheClickedAnswer) {
  struct Case {
    MsgButtons buttons;
    QMessageBox::StandardButton click;
    int result;
  };
  const Case cases[] = {
      {MsgButtons::Ok, QMessageBox::Ok, mrOk},
      {MsgButtons::YesNo, QMessageBox::No, mrNo},
      {MsgButtons::YesNoCancel, QMessageBox::Cancel, mrCancel},
      {MsgButtons::YesNoYesToAll, QMessageBox::YesToAll, mrYesToAll},
  };
  QtUiHost host;
  for (const auto& c : cases) {
    QString shown;
    ClickWhenShown(c.click, &shown);
    const WindowId box = host.CreateMessageBox(MsgType::Confirmation, c.buttons,
                                               "ファイルが見つかりません。\r確認して下さい。");
    EXPECT_EQ(host.ShowModal(box), c.result);
    EXPECT_EQ(shown, QString::fromUtf8("ファイルが見つかりません。\n確認して下さい。"));
    host.DestroyWindow(box);
    EXPECT_EQ(WidgetOf(box), nullptr);
  }
}

// The question about senders waiting to send pages: its third button takes them all, Alt+A its key.
TEST(QtUiHost, TheAcceptAllBoxNamesItsThirdButtonWithAltAAsItsKey) {
  QtUiHost host;
  QString caption;
  QKeySequence key;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    QAbstractButton* all = box->button(QMessageBox::YesToAll);
    ASSERT_NE(all, nullptr);
    caption = all->text();
    key = all->shortcut();
    all->click();
  });
  const WindowId box = host.CreateMessageBox(MsgType::Confirmation, MsgButtons::YesNoAcceptAll, "?");
  EXPECT_EQ(host.ShowModal(box), mrYesToAll);
  EXPECT_EQ(caption, QString::fromUtf8("すべて受け入れる(&A)"));
  EXPECT_EQ(key, QKeySequence(Qt::ALT | Qt::Key_A));
  host.DestroyWindow(box);
}

// The question about waiting senders names more of them while it is open: the box grows to its new
// text and stays on the screen, even when it stood near the screen's bottom.
TEST(QtUiHost, AnOpenBoxGivenALongerTextGrowsAndStaysOnTheScreen) {
  QtUiHost host;
  const WindowId box = host.CreateMessageBox(MsgType::Confirmation, MsgButtons::YesNoAcceptAll, "first");
  std::string longer = "first\r";
  for (int line = 0; line < 20; ++line) longer += "\r10.0.0." + std::to_string(line) + " (student) 64 KB";
  QString shown;
  int heightBefore = 0, heightAfter = 0;
  QRect area, frame;
  QTimer::singleShot(0, [&] {
    auto* open = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(open, nullptr);
    area = open->screen()->availableGeometry();
    open->move(area.left() + 40, area.bottom() - open->frameGeometry().height() - 10);
    heightBefore = open->height();
    host.SetMessageBoxText(box, longer);
    shown = open->text();
    heightAfter = open->height();
    frame = FrameGeometry(*open);
    open->button(QMessageBox::Yes)->click();
  });
  EXPECT_EQ(host.ShowModal(box), mrYes);
  EXPECT_TRUE(shown.endsWith(QString::fromUtf8("10.0.0.19 (student) 64 KB")));
  EXPECT_GT(heightAfter, heightBefore + 100);
  EXPECT_TRUE(area.contains(frame)) << frame.top() << ".." << frame.bottom() << " on " << area.bottom();
  host.DestroyWindow(box);
}

TEST(QtUiHost, ClosingABoxWithoutCancelAnswersCancel) {
  QtUiHost host;
  const WindowId box = host.CreateMessageBox(MsgType::Confirmation, MsgButtons::YesNo, "?");
  QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
  EXPECT_EQ(host.ShowModal(box), mrCancel);
  host.DestroyWindow(box);
}

// The program is ending: the open box ends with the answer that loses nothing, and later windows get it
// at once, unshown.
TEST(QtUiHost, RefusingEndsTheOpenBoxAndAnswersLaterWindowsAtOnce) {
  QtUiHost host;
  const WindowId open = host.CreateMessageBox(MsgType::Confirmation, MsgButtons::YesNo, "?");
  bool openMeanwhile = false;
  QTimer::singleShot(0, [&] {
    openMeanwhile = host.ModalWindowOpen();
    host.RefuseModalWindows();
  });
  EXPECT_EQ(host.ShowModal(open), mrNo);
  EXPECT_TRUE(openMeanwhile);
  EXPECT_FALSE(host.ModalWindowOpen());
  host.DestroyWindow(open);

  // Should a later box be shown after all, Yes answers it rather than nobody; the timer goes with the test.
  QTimer answerYes;
  answerYes.setSingleShot(true);
  QObject::connect(&answerYes, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
      box->button(QMessageBox::Yes)->click();
  });
  answerYes.start(0);
  const WindowId later = host.CreateMessageBox(MsgType::Confirmation, MsgButtons::YesNoCancel, "?");
  EXPECT_EQ(host.ShowModal(later), mrCancel);
  host.DestroyWindow(later);
  FileDialogRequest request;
  EXPECT_FALSE(host.RunFileDialog(request));
  QDialog form;
  EXPECT_EQ(host.ShowModal(IdOf(&form)), mrCancel);
  EXPECT_FALSE(form.isVisible());
}

// Forms put themselves on top (or take it back) as they are shown: the window stays in sight, so that
// the user can close it and end its modal loop.
class OnTopWhenShown final : public QDialog {
 public:
  OnTopWhenShown(QtUiHost& host, bool onTop) : host_(host), onTop_(onTop) {
    if (!onTop) setWindowFlag(Qt::WindowStaysOnTopHint);
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QDialog::showEvent(event);
    host_.SetStayOnTop(IdOf(this), onTop_);
  }

 private:
  QtUiHost& host_;
  bool onTop_;
};

TEST(QtUiHost, AModalFormThatSetsItsStayOnTopWhileShownStaysShownAndItsCloseEndsTheLoop) {
  QtUiHost host;
  for (const bool onTop : {true, false}) {
    SCOPED_TRACE(onTop);
    OnTopWhenShown form(host, onTop);
    bool shownInLoop = false;
    bool onTopInLoop = !onTop;
    QTimer::singleShot(0, [&] {
      shownInLoop = form.isVisible();
      onTopInLoop = form.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
      // A hidden form could not be closed by the user; shown again, its close ends the loop all the same.
      if (!form.isVisible()) form.show();
      form.close();
    });
    EXPECT_EQ(host.ShowModal(IdOf(&form)), QDialog::Rejected);
    EXPECT_TRUE(shownInLoop);
    EXPECT_EQ(onTopInLoop, onTop);
    EXPECT_FALSE(form.isVisible());
  }
}

// Whatever opens a modal window, it stands in the stay-on-top band while it waits, above the program's
// tool windows; a form keeps its own band once its loop has ended.
TEST(QtUiHost, AModalWindowStaysOnTopForItsLoopOnly) {
  QtUiHost host;
  QDialog form;
  const std::function<void()> openers[] = {
      [&] { host.ShowModal(IdOf(&form)); },
      [&] {
        const WindowId box = host.CreateMessageBox(MsgType::Confirmation, MsgButtons::YesNo, "?");
        host.ShowModal(box);
        host.DestroyWindow(box);
      },
      [&] {
        FileDialogRequest request;
        host.RunFileDialog(request);
      },
      [&] {
        FontDialogRequest request;
        host.RunFontDialog(request);
      },
  };
  for (size_t i = 0; i < std::size(openers); ++i) {
    SCOPED_TRACE(i);
    bool onTopInLoop = false;
    QTimer::singleShot(0, [&] {
      auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(open, nullptr);
      onTopInLoop = open->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
      open->reject();
    });
    openers[i]();
    EXPECT_TRUE(onTopInLoop);
  }
  EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_FALSE(form.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
}

// A window's hold on the mouse ends once a modal window blocks it, whether the modal window runs its loop
// through the host or by itself: a click reaches the modal window's button.
TEST(QtUiHost, AHoldOnTheMouseEndsWhenAModalWindowBlocksItsWindow) {
  QtUiHost host;
  QWidget busy;
  busy.setGeometry(0, 0, 400, 300);
  busy.show();
  QDialog form;
  form.setGeometry(50, 50, 200, 100);
  auto* ok = new QPushButton("OK", &form);
  ok->setGeometry(10, 10, 80, 25);
  QObject::connect(ok, &QPushButton::clicked, &form, &QDialog::accept);
  const std::function<int()> loops[] = {[&] { return host.ShowModal(IdOf(&form)); }, [&] { return form.exec(); }};
  for (size_t i = 0; i < std::size(loops); ++i) {
    SCOPED_TRACE(i);
    host.CaptureMouse(IdOf(&busy));
    ASSERT_EQ(QWidget::mouseGrabber(), &busy);
    const QWidget* heldInLoop = &busy;
    QTimer::singleShot(0, [&] {
      heldInLoop = QWidget::mouseGrabber();
      QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, ok->geometry().center());
      // A form the click did not reach is closed here, so that the test goes on.
      if (form.isVisible()) form.reject();
    });
    EXPECT_EQ(loops[i](), QDialog::Accepted);
    EXPECT_EQ(heldInLoop, nullptr);
    host.ReleaseMouseCapture();
  }
}

// A save whose caller writes another name than the one chosen asks before replacing the file of the
// name written: "No" keeps the dialog open, "Yes" ends it with the chosen name. The typed name, which
// does not exist, is asked about by nobody.
TEST(QtUiHost, ASaveAsksBeforeReplacingTheFileOfTheNameWritten) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string written = folder.filePath("lesson.jpeg").toStdString();
  QFile existing(QString::fromStdString(written));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.close();
  QtUiHost host;
  FileDialogRequest request;
  request.save = true;
  request.filter = "JPEG部品ﾌｧｲﾙ (*.jpeg)|*.jpeg|";
  request.defaultExt = ".jpeg";
  request.initialFolder = folder.path().toStdString();
  request.fileName = "lesson.bhn";
  request.writtenName = [](const std::string& chosen) {
    return chosen.substr(0, chosen.size() - 4) + ".jpeg";
  };
  std::vector<QString> asked;
  bool openAfterNo = false;
  // Answers the question that the accept below opens, if it opens one.
  const auto answer = [&](QMessageBox::StandardButton button) {
    QTimer::singleShot(0, [&, button] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      asked.push_back(box->text());
      box->button(button)->click();
    });
  };
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    answer(QMessageBox::No);
    static_cast<QDialog*>(dialog)->accept();  // Return in the name field
    openAfterNo = dialog->isVisible();
    if (!openAfterNo) return;
    answer(QMessageBox::Yes);
    static_cast<QDialog*>(dialog)->accept();  // Return in the name field
  });
  ASSERT_TRUE(host.RunFileDialog(request));
  EXPECT_TRUE(openAfterNo);
  ASSERT_EQ(asked.size(), 2u);
  for (const QString& text : asked) {
    EXPECT_TRUE(text.contains("lesson.jpeg")) << text.toStdString();
    EXPECT_FALSE(text.contains("lesson.bhn")) << text.toStdString();
  }
  EXPECT_EQ(request.files, std::vector<std::string>{folder.filePath("lesson.bhn").toStdString()});
}

TEST(QtUiHost, WindowsAreMovedAndMeasuredByTheirId) {
  QtUiHost host;
  const WindowId box = host.CreateMessageBox(MsgType::Information, MsgButtons::Ok, "位置");
  const Rect before = host.WindowRect(box);
  EXPECT_GT(before.Width(), 0);
  host.MoveWindow(box, 40, 60);
  const Rect after = host.WindowRect(box);
  EXPECT_EQ(after.left, 40);
  EXPECT_EQ(after.top, 60);
  EXPECT_EQ(after.Width(), before.Width());
  host.DestroyWindow(box);
  EXPECT_EQ(host.WindowRect(box), Rect{});  // a freed window is unknown, not a dangling pointer
}

// A form is placed again once the window manager frames it, for the showing it was placed for: a form
// hidden before its frame came, then shown framed, is not moved by that earlier placement.
TEST(QtUiHost, AFitWaitingForTheFrameServesOneShowing) {
  QtUiHost host;
  QWidget framed;
  framed.resize(200, 100);
  bool fitFramed = false;
  host.RefitWhenFramed(IdOf(&framed), [&] { fitFramed = FrameGeometry(framed) != framed.geometry(); });
  framed.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&framed));
  EXPECT_TRUE(QTest::qWaitFor([&] { return fitFramed; }));

  QWidget hidden;
  hidden.resize(200, 100);
  hidden.setWindowFlag(Qt::FramelessWindowHint);
  int earlier = 0;
  host.RefitWhenFramed(IdOf(&hidden), [&earlier] { ++earlier; });
  hidden.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&hidden));
  ASSERT_EQ(FrameGeometry(hidden), hidden.geometry()) << "no frame";
  hidden.hide();
  hidden.setWindowFlag(Qt::FramelessWindowHint, false);
  hidden.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&hidden));
  ASSERT_NE(FrameGeometry(hidden), hidden.geometry()) << "framed";
  hidden.move(30, 40);  // placed for this showing
  QCoreApplication::processEvents();
  EXPECT_EQ(earlier, 0);
}

// A form shown again reads the frame of its earlier showing while its show handler places it, before
// the window manager has put it on the screen: the window manager's first move of it fits it again, and
// a move after that stays where the user put it.
TEST(QtUiHost, AFormShownAgainIsFittedWhenTheWindowManagerFirstMovesIt) {
  struct PlacedOnShow final : QWidget {
    std::function<void()> onShow;
    void showEvent(QShowEvent*) override { onShow(); }
  } form;
  form.resize(200, 100);
  form.onShow = [] {};
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_NE(FrameGeometry(form), form.geometry()) << "framed in its first showing";
  form.hide();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.windowHandle()->isExposed(); }));

  QtUiHost host;
  int fits = 0;
  form.onShow = [&] {
    ASSERT_NE(FrameGeometry(form), form.geometry()) << "the earlier frame";
    host.RefitWhenFramed(IdOf(&form), [&] { ++fits; });
  };
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.move(10, 20);  // where the window manager puts it
  EXPECT_TRUE(QTest::qWaitFor([&] { return fits == 1; }));
  form.move(40, 50);  // the user's move
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.pos() == QPoint(40, 50); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(fits, 1);
}

TEST(QtUiHost, ProgressWindowHoldsItsControlsAndCancelOnlyDisablesItself) {
  QtUiHost host;
  host.SetProgressCaption("保存");
  host.SetCancelBtn(true, true);
  host.ShowProgress(Rect{0, 0, 800, 600});
  host.SetProgressLabel("ページ 1\r2");
  host.SetProgressBar(140);
  EXPECT_EQ(host.ProgressLabel(), "ページ 1\r2");
  QWidget* window = WidgetOf(host.ProgressWindow());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->findChild<QLabel*>("Label1")->text(), QString::fromUtf8("ページ 1\n2"));
  EXPECT_EQ(window->findChild<QProgressBar*>("ProgressBar1")->value(), 100);
  auto* button = window->findChild<QPushButton*>("CancelBtn");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(IdOf(button), host.ProgressCancelBtn());
  EXPECT_EQ(button->text(), QString::fromUtf8("中断"));
  EXPECT_TRUE(host.CancelBtnEnabled());
  button->click();
  EXPECT_FALSE(host.CancelBtnEnabled());
  EXPECT_TRUE(host.CancelBtnVisible());
  host.HideProgress();
  EXPECT_FALSE(host.ProgressVisible());
}

// A box over a phase only hides the window; the end of the phase frees it, and the next phase gets a new
// one with nothing of the last.
TEST(QtUiHost, TheProgressWindowGoesWithItsPhase) {
  QtUiHost host;
  const auto titled = [](const char* title) {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::count_if(windows.begin(), windows.end(),
                         [&](const QWidget* w) { return w->windowTitle() == QString::fromUtf8(title); });
  };
  host.SetProgressCaption("保存中 - Board");
  host.SetProgressLabel("しばらくお待ち下さい。");
  host.ShowProgress(Rect{0, 0, 800, 600});
  host.HideProgress();
  EXPECT_EQ(titled("保存中 - Board"), 1);
  host.ShowProgress(Rect{0, 0, 800, 600});
  EXPECT_EQ(host.ProgressLabel(), "しばらくお待ち下さい。");
  const WindowId ended = host.ProgressWindow();
  host.CloseProgress();
  EXPECT_FALSE(host.ProgressVisible());
  EXPECT_EQ(WidgetOf(ended), nullptr);
  EXPECT_EQ(titled("保存中 - Board"), 0);
  EXPECT_EQ(host.ProgressLabel(), "");
  EXPECT_EQ(WidgetOf(host.ProgressWindow())->findChild<QLabel*>("Label1")->text(), QString());
}

TEST(QtUiHost, CursorsMapBothWays) {
  QtUiHost host;
  QWidget widget;
  const WindowId id = IdOf(&widget);
  EXPECT_EQ(host.WindowCursor(id), crDefault);
  host.SetWindowCursor(id, crHourGlass);
  EXPECT_EQ(host.WindowCursor(id), crHourGlass);
  host.SetWindowCursor(id, crDefault);
  EXPECT_EQ(host.WindowCursor(id), crDefault);
}

// A registered cursor id shows its picture with its hot spot, on a window and on the screen.
TEST(QtUiHost, RegisteredCursorsShowTheirPictures) {
  QtUiHost host;
  QWidget widget;
  CursorPicture picture{32, 32, 7, 9, std::vector<uint32_t>(32 * 32, 0xFF00FF00)};
  picture.argb[0] = 0xFFFF0000;
  host.RegisterCursor(1029, picture);
  host.SetWindowCursor(IdOf(&widget), 1029);
  EXPECT_EQ(host.WindowCursor(IdOf(&widget)), 1029);
  ASSERT_EQ(widget.cursor().shape(), Qt::BitmapCursor);
  EXPECT_EQ(widget.cursor().hotSpot(), QPoint(7, 9));
  const QImage shown = widget.cursor().pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(shown.pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(shown.pixel(31, 31), 0xFF00FF00u);
  host.SetScreenCursor(1029);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->hotSpot(), QPoint(7, 9));
  host.SetScreenCursor(crDefault);
  // A picture whose size does not match its pixels is refused; the id keeps its old picture.
  host.RegisterCursor(1029, CursorPicture{64, 64, 0, 0, std::vector<uint32_t>(16)});
  host.SetWindowCursor(IdOf(&widget), 1029);
  EXPECT_EQ(widget.cursor().hotSpot(), QPoint(7, 9));
  // Unregistered ids keep the standard shapes.
  host.SetWindowCursor(IdOf(&widget), crHourGlass);
  EXPECT_EQ(widget.cursor().shape(), Qt::WaitCursor);
}

TEST(QtUiHost, FormInfoOfTheProgramsWindowsOnly) {
  QtUiHost host;
  QWidget owner;
  QWidget tool(&owner, Qt::Tool | Qt::WindowStaysOnTopHint);
  tool.setObjectName("PaletteF");
  tool.setMinimumSize(120, 80);
  const auto info = host.GetFormInfo(IdOf(&tool));
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->minWidth, 120);
  EXPECT_EQ(info->minHeight, 80);
  EXPECT_TRUE(info->stayOnTop);
  EXPECT_EQ(info->name, "PaletteF");
  EXPECT_EQ(info->owner, IdOf(&owner));
  EXPECT_EQ(host.WindowOwner(IdOf(&tool)), IdOf(&owner));
  EXPECT_FALSE(host.GetFormInfo(0x1234).has_value());
  QWidget child(&owner);
  EXPECT_FALSE(host.GetFormInfo(IdOf(&child)).has_value());  // a control is no form
}

TEST(QtUiHost, ClipboardWithTextOrNothing) {
  QtUiHost host;
  QApplication::clipboard()->clear();
  EXPECT_FALSE(host.ClipboardHasData());
  QApplication::clipboard()->setText("board");
  EXPECT_TRUE(host.ClipboardHasData());
  QApplication::clipboard()->clear();
}

TEST(QtUiHost, ClipboardCarriesRichTextAndItsPlainText) {
  QtUiHost host;
  QApplication::clipboard()->clear();
  EXPECT_EQ(host.ClipboardRtf(), "");
  EXPECT_EQ(host.ClipboardPlainText(), "");
  const std::string rtf = "{\\rtf1 \\'82\\'a0\\par}";
  host.SetClipboardRichText(rtf, "あ");
  EXPECT_EQ(host.ClipboardRtf(), rtf);
  EXPECT_EQ(host.ClipboardPlainText(), "あ");
  EXPECT_TRUE(host.ClipboardHasData());
  QApplication::clipboard()->setText("plain only");
  EXPECT_EQ(host.ClipboardRtf(), "");
  EXPECT_EQ(host.ClipboardPlainText(), "plain only");
  QApplication::clipboard()->clear();
}

// A copy of board parts goes round through the application's clipboard, and counts as something to
// paste even without a text.
TEST(QtUiHost, ClipboardCarriesACopyOfBoardParts) {
  QtUiHost host;
  QApplication::clipboard()->clear();
  ClipboardCopy copy;
  copy.picture = QImage(3, 1, QImage::Format_ARGB32);
  copy.picture.setPixel(0, 0, 0x00112233u);  // no alpha: the colour stays all the same
  copy.picture.setPixel(1, 0, 0x7F445566u);
  copy.picture.setPixel(2, 0, 0xFF778899u);
  copy.signature = "LXQZ5";
  host.SetClipboardCopy(copy);
  EXPECT_TRUE(host.ClipboardHasData());
  ClipboardOffer offer = host.ClipboardContent();
  ASSERT_TRUE(offer.offersPicture);
  ASSERT_EQ(offer.picture.size(), QSize(3, 1));
  EXPECT_EQ(offer.picture.pixel(0, 0), 0x00112233u);
  EXPECT_EQ(offer.picture.pixel(1, 0), 0x7F445566u);
  EXPECT_EQ(offer.picture.pixel(2, 0), 0xFF778899u);
  EXPECT_EQ(offer.signature, "LXQZ5");
  EXPECT_FALSE(offer.offersText);

  copy.text = "あa";
  host.SetClipboardCopy(copy);
  EXPECT_TRUE(host.ClipboardContent().offersText);
  EXPECT_EQ(host.ClipboardPlainText(), "あa");
  QApplication::clipboard()->clear();
  EXPECT_FALSE(host.ClipboardHasData());
  EXPECT_FALSE(host.ClipboardContent().offersPicture);
}

// Without a real screen (the tests' offscreen platform) nothing is sampled rather than a made-up colour.
TEST(QtUiHost, OffscreenThereIsNoScreenPixelToRead) {
  QtUiHost host;
  EXPECT_FALSE(host.ScreenPixel(0, 0).has_value());
  EXPECT_FALSE(host.ScreenPixel(-100000, -100000).has_value());
}

TEST(DisplayText, CarriageReturnsBreakLines) { EXPECT_EQ(ToDisplayText("a\rb\r\nc"), "a\nb\nc"); }

}  // namespace
}  // namespace quillory::platform
