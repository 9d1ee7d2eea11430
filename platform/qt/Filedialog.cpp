// The file dialog of the Qt host. Qt reads a name filter's patterns from the brackets of its text, but the
// system's descriptions list patterns for the eye ("(*.gif,*.bmp)"), so the dialog shows each description
// as written and the file list is filtered by the pattern half instead.
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QStringList>
#include <algorithm>

#include "platform/qt/Qtuihost.h"

namespace quillory::platform {

namespace {

struct FilterEntries {
  QStringList descriptions;
  std::vector<QStringList> patterns;
};

FilterEntries SplitFilter(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  FilterEntries entries;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) continue;
    entries.descriptions << parts[i];
    entries.patterns.push_back(parts[i + 1].split(';', Qt::SkipEmptyParts));
  }
  return entries;
}

void ApplyPatterns(QFileDialog& dialog, const QStringList& patterns) {
  // The dialog has set its model's filters from the description before it reports the choice.
  if (auto* model = dialog.findChild<QFileSystemModel*>()) model->setNameFilters(patterns);
}

QString Suffix(const std::string& defaultExt) {
  return QString::fromStdString(!defaultExt.empty() && defaultExt[0] == '.' ? defaultExt.substr(1)
                                                                            : defaultExt);
}

// The file dialog, which for a save asks before replacing the file that is written for the chosen name
// where its caller writes another one: the question the dialog asks of a chosen name that exists, for
// the name written.
class WrittenNameDialog final : public QFileDialog {
 public:
  explicit WrittenNameDialog(const FileDialogRequest& request)
      : QFileDialog(nullptr, QString::fromStdString(request.title),
                    QString::fromStdString(request.initialFolder)),
        writtenName_(request.writtenName) {
    if (request.save && writtenName_) setOption(QFileDialog::DontConfirmOverwrite);
  }

  void accept() override {
    const QStringList chosen = selectedFiles();
    if (testOption(QFileDialog::DontConfirmOverwrite) && chosen.size() == 1 &&
        !QFileInfo(chosen[0]).isDir()) {
      const QFileInfo written(QString::fromStdString(writtenName_(chosen[0].toStdString())));
      if (written.exists() &&
          QMessageBox::warning(this, windowTitle(),
                               tr("%1 already exists.\nDo you want to replace it?").arg(written.fileName()),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::No)
        return;
    }
    QFileDialog::accept();
  }

 private:
  std::function<std::string(const std::string&)> writtenName_;
};

}  // namespace

bool QtUiHost::RunFileDialog(FileDialogRequest& request) {
  if (refusing_) return false;
  WrittenNameDialog dialog(request);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(request.folder        ? QFileDialog::Directory
                     : request.save        ? QFileDialog::AnyFile
                     : request.multiSelect ? QFileDialog::ExistingFiles
                                           : QFileDialog::ExistingFile);
  if (request.folder) dialog.setOption(QFileDialog::ShowDirsOnly);
  const FilterEntries entries = SplitFilter(request.filter);
  dialog.setNameFilters(entries.descriptions);
  dialog.setDefaultSuffix(Suffix(request.defaultExt));
  const int32_t first =
      std::clamp<int32_t>(request.filterIndex, 1, std::max<int32_t>(1, entries.descriptions.size()));
  if (!entries.descriptions.isEmpty()) {
    dialog.selectNameFilter(entries.descriptions[first - 1]);
    ApplyPatterns(dialog, entries.patterns[first - 1]);
  }
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& chosen) {
    const qsizetype k = entries.descriptions.indexOf(chosen);
    if (k < 0) return;
    ApplyPatterns(dialog, entries.patterns[k]);
    request.filterIndex = static_cast<int32_t>(k + 1);
    if (request.typeChanged) request.typeChanged(request);
    dialog.setDefaultSuffix(Suffix(request.defaultExt));
  });
  if (!request.fileName.empty()) dialog.selectFile(QString::fromStdString(request.fileName));
  if (ExecInFront(dialog) != QDialog::Accepted || refusing_) return false;
  request.files.clear();
  for (const QString& f : dialog.selectedFiles()) request.files.push_back(f.toStdString());
  return !request.files.empty();
}

}  // namespace quillory::platform
