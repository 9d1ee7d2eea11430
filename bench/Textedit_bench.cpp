// A character typed into the text editor until it is on the board, on one core: the change path into a
// 20-point text part (the rich edit read into the text model, the part's text, RTF and notices), the
// queued fit (board command 16: measuring, resizing, rendering the part's picture and storing its
// record) and the part drawn into a 1024 x 768 board picture as a repaint draws it. Goals: within 16 ms
// for a part of 500 characters, within 50 ms for 2048. Each iteration types a character at the end or,
// the next time, takes it away again, so the text keeps its length. Presenting the picture on the screen
// is left out.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextCursor>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/Onecpu.h"
#include "board/Geometry.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "dialogs/Formservices.h"
#include "dialogs/Texteditform.h"
#include "parts/Textdraw.h"
#include "parts/Textobj.h"
#include "platform/Codepage.h"
#include "platform/Serviceslot.h"
#include "shell/Services.h"

namespace quillory {
namespace {

// The board window: its shown board and the queue the editor posts its fits to.
class TypingBoard final : public NullShellServices {
 public:
  TObj* DocumentRoot() override { return root.get(); }
  void PostEditorCommand(int32_t code, const void* editor, TObj* part) override {
    if (code == 16) fits.push_back({const_cast<void*>(editor), part});
  }
  int32_t CountEditorCommands(int32_t code, const void* editor, TObj* part) override {
    int32_t n = 0;
    for (const auto& [e, p] : fits) n += code == 16 && e == editor && p == part;
    return n;
  }
  void RunFits() {
    std::vector<std::pair<void*, TObj*>> now;
    now.swap(fits);
    for (const auto& [editor, part] : now) DialogsService().FitPartToText(editor, *part);
  }
  std::unique_ptr<TObj> root;
  std::vector<std::pair<void*, TObj*>> fits;
};

void TypeAndShow(benchmark::State& state) {
  const OneCpu oneCpu(true);
  TFileM cache{64 << 20};
  InstallFileM(&cache);
  RegisterTextKind();
  TypingBoard board;
  platform::ScopedService<ShellSlot, ShellServices> shellSlot(&board);
  FormDialogsServices dialogs;
  platform::ScopedService<DialogsSlot, DialogsServices> dialogsSlot(&dialogs);
  board.root = TObj::CreateRoot("Board", kindControl);
  board.root->width = 1024;
  board.root->height = 768;
  TObj* part = TObj::CreateChild(*board.root, "T", kindText, 0);
  std::u16string text;
  for (int64_t i = 0; i < state.range(0); ++i)
    text += (i % 50 == 49) ? u'\n' : static_cast<char16_t>(u'あ' + i % 40);
  part->SetObjText(platform::Utf16ToUtf8(text));
  TImg picture(1024, 768);
  {
    TTextEditF editor(nullptr);
    editor.SetPart(part);
    board.RunFits();
    bool typed = false;
    for (auto _ : state) {
      QTextCursor cursor(editor.RichEdit->document());
      cursor.movePosition(QTextCursor::End);
      if (typed)
        cursor.deletePreviousChar();
      else
        cursor.insertText("x");
      typed = !typed;
      board.RunFits();
      DrawTransform t;
      const TRect clip = part->GetBoundsRect(board.root.get(), 1, 1, &t);
      static_cast<TTextObjData&>(*part->kindData).Draw(picture, clip, t, 255);
      benchmark::DoNotOptimize(picture.pixels());
    }
  }
  board.root.reset();
  InstallFileM(nullptr);
}

void BM_TypeAndShow(benchmark::State& state) { TypeAndShow(state); }
BENCHMARK(BM_TypeAndShow)->Arg(500)->Arg(2048)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
