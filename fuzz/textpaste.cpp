// Fuzzes a paste into the text editor: the input's first bytes go on the clipboard as "text/rtf", the rest
// as "text/plain", and the editor bound to a text part pastes them, which runs its change path into the
// part. The editor and the part then hold at most 2048 characters, and the editor's content converts to
// a document and back to an equal text model.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTextDocument>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "dialogs/Texteditform.h"
#include "fuzz/Fuzzinput.h"
#include "parts/Textobj.h"
#include "platform/Codepage.h"
#include "platform/Serviceslot.h"
#include "platform/qt/Qtuihost.h"
#include "platform/qt/Richdocument.h"
#include "shell/Services.h"

namespace {

using quillory::TObj;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

class PasteBoard final : public quillory::NullShellServices {
 public:
  TObj* DocumentRoot() override { return board.get(); }
  std::unique_ptr<TObj> board;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  static int argc = 1;
  static char name[] = "fuzz_textpaste";
  static char* argv[] = {name, nullptr};
  static const bool ready = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    quillory::RegisterTextKind();
    if (QCoreApplication::instance() == nullptr) new QApplication(argc, argv);
    return true;
  }();
  (void)ready;
  static auto* const host = new quillory::platform::QtUiHost;
  static auto* const shell = new PasteBoard;
  quillory::platform::ScopedService<quillory::platform::UiHostSlot, quillory::platform::UiHost> hostSlot(host);
  quillory::platform::ScopedService<quillory::ShellSlot, quillory::ShellServices> shellSlot(shell);

  quillory::fuzz::Input in{data, size};
  const std::string rtf = in.Text(in.Word16());
  const std::string plain = in.Text(in.size);
  auto* offer = new QMimeData;
  if (!rtf.empty()) offer->setData("text/rtf", QByteArray(rtf.data(), static_cast<qsizetype>(rtf.size())));
  offer->setText(QString::fromUtf8(plain.data(), static_cast<qsizetype>(plain.size())));
  QApplication::clipboard()->setMimeData(offer);

  shell->board = TObj::CreateRoot("Board", quillory::kindControl);
  TObj* part = TObj::CreateChild(*shell->board, "T", quillory::kindText, 0);
  part->SetObjText("ab");
  {
    quillory::TTextEditF editor(nullptr);
    editor.SetPart(part);
    editor.RichEdit->SetSelection(1, 0);
    editor.PasteMItemClick();
    const quillory::platform::RichText content = editor.RichEdit->Content();
    Check(content.Length() <= 2048);
    // The part holds what the editor shows.
    const auto& stored = static_cast<const quillory::TTextObjData&>(*part->kindData);
    Check(stored.Text == content.PlainText());
    Check(part->text == quillory::platform::Utf16ToUtf8(content.PlainText()));
    QTextDocument document;
    quillory::platform::RichTextToDocument(content, document);
    Check(quillory::platform::RichTextFromDocument(document) == content);
  }
  shell->board.reset();
  QApplication::clipboard()->clear();
  return 0;
}
