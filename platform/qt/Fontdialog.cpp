// The font dialog of the Qt host: Qt's own dialog, never the desktop's, which a test could not answer.
#include <QFont>
#include <QFontDialog>

#include "platform/qt/Qtuihost.h"

namespace quillory::platform {

bool QtUiHost::RunFontDialog(FontDialogRequest& request) {
  if (refusing_) return false;
  QFont font(QString::fromStdString(request.name));
  if (request.points > 0) font.setPointSize(request.points);
  font.setBold(request.bold);
  font.setItalic(request.italic);
  font.setUnderline(request.underline);
  font.setStrikeOut(request.strikeOut);
  QFontDialog dialog(font);
  dialog.setObjectName("FontDialog1");
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  if (ExecInFront(dialog) != QDialog::Accepted || refusing_) return false;
  const QFont chosen = dialog.selectedFont();
  request.name = chosen.family().toStdString();
  request.points = chosen.pointSize();
  request.bold = chosen.bold();
  request.italic = chosen.italic();
  request.underline = chosen.underline();
  request.strikeOut = chosen.strikeOut();
  return true;
}

}  // namespace quillory::platform
