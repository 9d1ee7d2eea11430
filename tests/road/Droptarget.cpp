// Another program's window for the user's road that takes files dropped on it the way file managers do:
// it asks the drag for its file list, prints each local file on a line of its own and ends. Arguments:
// the window's x, y, width and height on the screen. It prints "ready" once it is shown.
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
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
  }
  void dropEvent(QDropEvent* event) override {
    event->acceptProposedAction();
    for (const QUrl& url : event->mimeData()->urls()) std::printf("%s\n", qPrintable(url.toLocalFile()));
    std::fflush(stdout);
    QApplication::exit(0);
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
