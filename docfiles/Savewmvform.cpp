// The form of the WMV export: Qt widgets named as the form's controls over the model `TSaveWMVF`. Its
// creators call the model's OK directly; shown, it lists the profiles that fit and describes the chosen
// one.
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>
#include <functional>
#include <string>

#include "board/Obj.h"
#include "core/Msgbox.h"
#include "docfiles/Formwidgets.h"
#include "docfiles/Wmvexport.h"
#include "platform/qt/Qtuihost.h"

namespace quillory {

namespace {

class SaveWmvDialog : public QDialog {
 public:
  explicit SaveWmvDialog(TSaveWMVF& model) : model_(model) {
    setObjectName("TSaveWMVF");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* column = new QVBoxLayout(this);
    ProfNameListBox_ = new QListWidget;
    ProfNameListBox_->setObjectName("ProfNameListBox");
    QObject::connect(ProfNameListBox_, &QListWidget::currentRowChanged, this, [this](int row) {
      if (pulling_) return;
      model_.selected = row;
      Run([this] { model_.ProfNameListBoxClick(); });
    });
    ProfDescMemo_ = new QPlainTextEdit;
    ProfDescMemo_->setObjectName("ProfDescMemo");
    ProfDescMemo_->setReadOnly(true);
    ChangeSizeCheckBox_ = Make<QCheckBox>("ChangeSizeCheckBox", "現在のサイズで保存する");
    QObject::connect(ChangeSizeCheckBox_, &QCheckBox::clicked, this,
                     [this] { Run([this] { model_.ProfNameListBoxClick(); }); });
    OpenFolderCBox_ = Make<QCheckBox>("OpenFolderCBox", "保存後にフォルダを開く");
    column->addWidget(ProfNameListBox_);
    column->addWidget(ProfDescMemo_);
    column->addWidget(ChangeSizeCheckBox_);
    column->addWidget(OpenFolderCBox_);
    auto* buttons = new QHBoxLayout;
    auto* ok = Make<QPushButton>("OkBtn", "OK");
    auto* cancel = Make<QPushButton>("CancelBtn", "ｷｬﾝｾﾙ");
    QObject::connect(ok, &QPushButton::clicked, this, [this] {
      Push();
      model_.OkBtnClick();
      accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
  }

  // The model's state into the controls.
  void Pull() {
    pulling_ = true;
    setWindowTitle(Q("動画ﾌｧｲﾙ保存 - " + (model_.part ? model_.part->name : std::string())));
    // The list is refilled only when the model's differs: a click on it must not rebuild it under the click.
    QStringList names;
    for (const TSaveWMVF::ProfileItem& item : model_.ProfNameListBox) names << Q(item.name);
    QStringList shown;
    for (int i = 0; i < ProfNameListBox_->count(); ++i) shown << ProfNameListBox_->item(i)->text();
    if (shown != names) {
      ProfNameListBox_->clear();
      ProfNameListBox_->addItems(names);
    }
    ProfNameListBox_->setCurrentRow(model_.selected);
    ProfDescMemo_->setPlainText(Q(model_.ProfDescMemo));
    ChangeSizeCheckBox_->setChecked(model_.ChangeSizeCheckBox);
    OpenFolderCBox_->setChecked(model_.OpenFolderCBox);
    pulling_ = false;
  }

 private:

  // The controls into the model.
  void Push() {
    model_.selected = ProfNameListBox_->currentRow();
    model_.ChangeSizeCheckBox = ChangeSizeCheckBox_->isChecked();
    model_.OpenFolderCBox = OpenFolderCBox_->isChecked();
  }

  void Run(const std::function<void()>& handler) {
    Push();
    handler();
    Pull();
  }

  TSaveWMVF& model_;
  bool pulling_ = false;
  QListWidget* ProfNameListBox_ = nullptr;
  QPlainTextEdit* ProfDescMemo_ = nullptr;
  QCheckBox *ChangeSizeCheckBox_ = nullptr, *OpenFolderCBox_ = nullptr;
};

}  // namespace

int ShowSaveWmvForm(TSaveWMVF& form) {
  SaveWmvDialog dialog(form);
  form.FormShow();
  dialog.Pull();
  dialog.adjustSize();
  const platform::WindowId id = platform::IdOf(&dialog);
  PlaceFormNearCursor(id, 0, 0);
  platform::Ui().SetStayOnTop(id, true);
  return ShowModalTracked(id);
}

}  // namespace quillory
