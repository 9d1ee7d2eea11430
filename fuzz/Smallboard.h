// What the fuzz targets that paste or drop into a small board share: the Qt application with the part
// kinds, the board window's and the document files' services and the whiteboard engine, made once for the
// run; and a fresh board each input, the last input's drop state cleared.
#pragma once

#include <QApplication>
#include <QMimeData>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "docfiles/Docfiles.h"
#include "fuzz/Documenthost.h"
#include "fuzz/Fuzzinput.h"
#include "parts/Exeobj.h"
#include "parts/Imageobj.h"
#include "parts/Metafileobj.h"
#include "parts/Textobj.h"
#include "platform/Serviceslot.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory::fuzzing {

// The engine, with `window` installed as the board window on the first call.
inline TKRExeDM& SmallBoardEngine(ShellServices& window) {
  static TKRExeDM* const engine = [&window] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    RegisterImageKinds();
    RegisterTextKind();
    RegisterExeKind();
    RegisterMetafileKind();
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    ShellSlot::Install(&window);
    DocfilesSlot::Install(new BoardDocfilesServices());
    auto* e = new TKRExeDM();
    WhiteboardSlot::Install(e);
    InstallExeDM(e);
    return e;
  }();
  QuietDocumentHost();
  return *engine;
}

// A board of `pages` empty pages of `width` x `height` into `board`, started and shown by the engine;
// the last input's board goes once the engine holds this one, its drop state first.
inline TObj& StartSmallBoard(TKRExeDM& engine, std::unique_ptr<TObj>& board, int32_t width, int32_t height,
                             int32_t pages) {
  DropState& drops = Drops();
  drops.PendingDropList.clear();
  drops.DropBitmap.reset();
  drops.DropSourcePart = drops.DropTarget = drops.EditedPart = drops.NewPartToPlace = nullptr;
  drops.PendingInsertMode = 0;
  engine.ink.FreeDrawDataCaches(false);
  auto fresh = TObj::CreateRoot("Board", kindShell);
  fresh->width = width;
  fresh->height = height;
  for (int32_t page = 1; page < pages; ++page) fresh->InsertPage(page, "", -1);
  engine.StartBoard(fresh.get());
  board = std::move(fresh);
  engine.ResizeView(nullptr, {0, 0, 1, 1}, width, height);
  engine.LoadPageInk();
  return *board;
}

// The data a paste or a drop offers, from the input: a count below `types`, then for each type a pick
// byte (below `repeats` times the table's size a type of `formats`, else a name of up to 23 bytes from the
// input) and its bytes (a 16-bit length and as many).
inline QMimeData* ReadOffer(fuzz::Input& in, std::span<const char* const> formats, int32_t types,
                            size_t repeats) {
  auto* data = new QMimeData;
  const int32_t count = in.Byte() % types;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t pick = in.Byte();
    const std::string format =
        pick < formats.size() * repeats ? formats[pick % formats.size()] : in.Text(in.Byte() % 24);
    const std::vector<uint8_t> bytes = in.Bytes(in.Word16());
    data->setData(QString::fromStdString(format),
                  QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
  }
  return data;
}

}  // namespace quillory::fuzzing
