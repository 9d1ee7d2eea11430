// Another program's window for the user's road that hands files to a drag started on it, the way file
// managers do: a press in it starts a drag of the local files named after its geometry. Arguments: the
// window's x, y, width and height on the screen, then the files. It prints "ready" once it is shown and
// "dropped" or "refused" as the drag ended, and stays to hand over the files until it is ended: the taker
// reads them after the drop.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

class DragSource : public QWidget {
 public:
  explicit DragSource(QList<QUrl> files) : files_(std::move(files)) {}

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setUrls(files_);
    drag->setMimeData(data);
    const Qt::DropAction done = drag->exec(Qt::CopyAction);
    std::printf("%s\n", done == Qt::IgnoreAction ? "refused" : "dropped");
    std::fflush(stdout);
  }

 private:
  QList<QUrl> files_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 6) return 2;
  QList<QUrl> files;
  for (int i = 5; i < argc; ++i) files.push_back(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i])));
  DragSource window(files);
  window.setWindowTitle("drag source");
  window.setGeometry(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
  window.show();
  std::printf("ready\n");
  std::fflush(stdout);
  return QApplication::exec();
}
