// Another program's window for the user's road that takes files dropped on it the way file managers do:
// it asks the drag for its file list, prints each local file on a line of its own and ends. Arguments:
// the window's x, y, width and height on the screen. It prints "ready" once it is shown, and "over X Y"
// for each place of a drag of files it answers that it would take them there.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace {

class DropTarget : public QWidget {
 protected:
  void dragEnterEvent(QDragEnterEvent* event) override { Answer(event); }
  void dragMoveEvent(QDragMoveEvent* event) override { Answer(event); }
  void dropEvent(QDropEvent* event) override {
    event->acceptProposedAction();
    for (const QUrl& url : event->mimeData()->urls()) std::printf("%s\n", qPrintable(url.toLocalFile()));
    std::fflush(stdout);
    QApplication::exit(0);
  }

 private:
  static void Answer(QDragMoveEvent* event) {
    if (!event->mimeData()->hasUrls()) return;
    event->acceptProposedAction();
    std::printf("over %d %d\n", event->position().toPoint().x(), event->position().toPoint().y());
    std::fflush(stdout);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 5) return 2;
  DropTarget window;
  window.setWindowTitle("drop target");
  window.setAcceptDrops(true);
  window.setGeometry(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
  window.show();
  std::printf("ready\n");
  std::fflush(stdout);
  return QApplication::exec();
}
