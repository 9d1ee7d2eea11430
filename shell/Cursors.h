// `TCursorDM`, the cursor module: the program's own mouse cursors, registered with the user-interface
// host under the ids 1000 to 1046 and published in the cursor variables below, the 34 share icons that
// part pictures copy, the sizing cursor of a part's handle, and which kind of cursor is showing. One
// instance lives for the process (`CursorDM()`).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/Uihost.h"
#include "shell/Services.h"

namespace quillory {

class TImg;
class TObj;

// The cursor variables, in the order of their ids from 1000; 0 until the module filled them (the player
// fills only the first 36).
struct CursorIds {
  int16_t CURPTOFF = 0, CURPTON = 0, CURDROFF = 0, CURDRON = 0, CURGROFF = 0, CURGRON = 0, CURDEF = 0,
          CURPUTOFF = 0, CURPUTON = 0, CURPN = 0, CURCPN = 0, CURMPN = 0, CURER = 0, CURLINE = 0,
          CURERLIN = 0, CURDPN = 0, CURCONNECT = 0, CURCAPPN = 0, CURSIZEH = 0, CURSIZEV = 0, CURSIZERT = 0,
          CURSIZELT = 0, CURSIZEC = 0, CURPT = 0, CURCPT = 0, CURMPT = 0, CURERPT = 0, CURCAPPT = 0,
          CURSPD = 0, CURZOOM = 0, CURMARKER = 0, CURCUT = 0, CURKRERA = 0, CURLINKDRAG = 0, CURLINKOFF = 0,
          CURLINKON = 0, CURMARKER1 = 0, CURKRERA1 = 0, CURDEFKR = 0, CURKRERAR = 0, CURKRERAS = 0,
          CURDEFDLG = 0, CURKRERAA = 0, CURKRERAC = 0, CURKRERAW = 0, CURPOINT = 0, CURHIDE = 0;
};
CursorIds& Cursors();

class TCursorDM {
 public:
  static constexpr int32_t kFirstCursor = 1000;
  static constexpr int32_t kCursorCount = 47;
  static constexpr int32_t kPlayerCursorCount = 36;
  static constexpr int32_t kIconCount = 34;
  static constexpr int32_t kIconSize = 32;

  // Registers the cursors (the player's first 36) and fills the cursor variables and the sizing table,
  // then draws the share icons.
  TCursorDM();
  ~TCursorDM();
  TCursorDM(const TCursorDM&) = delete;
  TCursorDM& operator=(const TCursorDM&) = delete;

  // Share icon `index` (32 x 32, opaque), or none outside the icons or when it could not be made.
  const TImg* ShareIcon(int32_t index) const;
  // Icon `index` into a 32 x 32 image, opaque; the image is left as it was for an unknown icon.
  void DrawIcon(int32_t index, TImg& image) const;
  // As DrawIcon, then every pixel of the bottom-right pixel's colour becomes transparent white.
  void DrawIconKeyed(int32_t index, TImg& image) const;
  // Icon `index` into a 64 x 64 image at double size, opaque.
  void DrawIcon2x(int32_t index, TImg& image) const;
  // As DrawIcon2x; pixels whose colour (RGB) is `key`'s become 0.
  void DrawIcon2xTransparent(int32_t index, TImg& image, uint32_t key) const;
  // Cursor picture `n` (the cursor of id 1000 + n) into a 32 x 32 image; nothing outside the cursors.
  void DrawCursorPicture(int32_t n, TImg& image) const;
  // The sizing cursor for handle `code` of `part` as seen in `ancestor`, turned with the part in steps of
  // 45 degrees; 0 for no special cursor. `offset` >= 0 is an explicit sector offset, -2 turns by 90
  // degrees, -1 leaves the part's own turn.
  int32_t SizingCursor(const TObj& part, const TObj* ancestor, uint16_t code, int32_t offset) const;
  // 4 while the pointing or the hidden cursor shows on the board window; else by the whiteboard's tool:
  // 1 a pen, 2 the eraser, 3 the scissors, 0 anything else.
  int32_t GetCursorKind() const;

  int32_t FirstCursor = kFirstCursor;
  int32_t CursorEnd = kFirstCursor + kCursorCount;
  // By direction sector modulo 4; the fifth entry is the size-all cursor.
  std::array<int32_t, 5> SizingCursors{1018, 1020, 1019, 1021, platform::crSizeAll};

 private:
  std::array<std::unique_ptr<TImg>, kIconCount> icons_;
};

// The process's cursor module, or none before start-up made it.
TCursorDM* CursorDM();
// Makes `module` the process's cursor module (none: no module); returns the previous one.
TCursorDM* InstallCursorDM(TCursorDM* module);

// Our picture of cursor `index` (0 for id 1000) with its hot spot; empty outside the cursors.
platform::CursorPicture CursorPictureOf(int32_t index);

// The screen cursor that shows the engines' board cursor `cursor`, and the board cursor a screen cursor
// shows (the default one for a cursor that is none of them).
platform::CursorId ScreenCursorOf(ShellServices::BoardCursor cursor);
ShellServices::BoardCursor BoardCursorOf(platform::CursorId cursor);

}  // namespace quillory
