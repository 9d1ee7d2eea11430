#include "platform/qt/Qtuihost.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillory::platform {
namespace {

QMessageBox::Icon IconOf(MsgType type) {
  switch (type) {
    case MsgType::Error:
      return QMessageBox::Critical;
    case MsgType::Information:
      return QMessageBox::Information;
    case MsgType::Warning:
      return QMessageBox::Warning;
    case MsgType::Confirmation:
      return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ButtonsOf(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::Ok:
      return QMessageBox::Ok;
    case MsgButtons::YesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case MsgButtons::OkCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case MsgButtons::YesCancel:
      return QMessageBox::Yes | QMessageBox::Cancel;
    case MsgButtons::YesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MsgButtons::YesNoYesToAll:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll;
  }
  return QMessageBox::Ok;
}

int ModalResultOf(int standardButton) {
  switch (standardButton) {
    case QMessageBox::Ok:
      return mrOk;
    case QMessageBox::Yes:
      return mrYes;
    case QMessageBox::No:
      return mrNo;
    case QMessageBox::YesToAll:
      return mrYesToAll;
    default:
      return mrCancel;
  }
}

}  // namespace

std::string ToDisplayText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

QtUiHost::QtUiHost() = default;
QtUiHost::~QtUiHost() = default;

int QtUiHost::MessageBox(MsgType type, MsgButtons buttons, const std::string& text) {
  QMessageBox box(IconOf(type), QApplication::applicationDisplayName(),
                  QString::fromStdString(ToDisplayText(text)), ButtonsOf(buttons));
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  // Without a Cancel button, closing the box still answers Cancel.
  if (!(ButtonsOf(buttons) & QMessageBox::Cancel)) box.setEscapeButton(QMessageBox::NoButton);
  const int chosen = box.exec();
  return box.clickedButton() ? ModalResultOf(chosen) : mrCancel;
}

void QtUiHost::CreateProgressWindow() {
  progress_ = std::make_unique<QDialog>();
  progress_->setObjectName("ProgressF");
  progress_->setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* layout = new QVBoxLayout(progress_.get());  // owned by the window
  label_ = new QLabel(progress_.get());
  label_->setObjectName("Label1");
  bar_ = new QProgressBar(progress_.get());
  bar_->setObjectName("ProgressBar1");
  bar_->setRange(0, 100);
  cancelBtn_ = new QPushButton(QString::fromUtf8("中断"), progress_.get());
  cancelBtn_->setObjectName("CancelBtn");
  QObject::connect(cancelBtn_, &QPushButton::clicked, [this] { cancelBtn_->setEnabled(false); });
  layout->addWidget(label_);
  layout->addWidget(bar_);
  layout->addWidget(cancelBtn_);
}

void QtUiHost::ProgressShow(const std::string& title, bool cancellable) {
  if (!progress_) CreateProgressWindow();
  progress_->setWindowTitle(QString::fromStdString(title));
  cancelBtn_->setVisible(cancellable);
  cancelBtn_->setEnabled(true);
  progress_->show();
}

void QtUiHost::ProgressUpdate(const std::string& label, int percent) {
  if (!progress_) return;
  label_->setText(QString::fromStdString(ToDisplayText(label)));
  bar_->setValue(std::clamp(percent, 0, 100));
}

bool QtUiHost::ProgressCancelRequested() {
  return progress_ && progress_->isVisible() && cancelBtn_->isVisible() && !cancelBtn_->isEnabled();
}

void QtUiHost::ProgressHide() {
  if (progress_) progress_->hide();
}

void QtUiHost::ProcessMessages() { QApplication::processEvents(); }

}  // namespace quillory::platform
