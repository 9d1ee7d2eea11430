// SysVarCode: the one code space shared by the script's system variables, the events fired on parts and
// the edit notices sent to the edit event hub. Each code carries the system-variable name the script
// compiler registers for it.
#pragma once

#include <cstdint>

namespace quillory {

enum class SysVarCode : int32_t {
  PagePos = 1,               // "@p"
  X = 2,                     // "@x"
  Y = 3,                     // "@y"
  Alpha = 4,                 // "@r"
  Angle = 5,                 // "@a"
  ScaleX = 6,                // "@mx"
  Width = 7,                 // "@width"
  ScaleY = 8,                // "@my"
  Height = 9,                // "@height"
  Text = 10,                 // "@t"
  PageCount = 11,            // "@pagecount"
  Name = 13,                 // "@n"
  Data = 14,                 // "@d"
  PageName = 15,             // "@pagename"
  Error = 43,                // "@error"
  PosZToNet = 53,            // "@PosZToNet"
  SendApplyMag = 61,         // "@SendApplyMag"
  SendResize = 63,           // "@SendResize"
  RecChangePageNoList = 95,  // "@RecChangePageNoList"
  MouseActionAndDrag = 96,   // "@MouseActionAndDrag"
  AnimEffectData = 97,       // "@AnimEffectData"
  AnimJumpPageNo = 98,       // "@AnimJumpPageNo"
  AnimFlages = 99,           // "@AnimFlages"
  Reset = 100,               // no name: what a connector net feeds goes back to 0 or page 0
  PageUID = 131,             // "@PageUID"
  // --- Run-mode pointer ---
  MouseDown = 16,   // "@mousedown"
  MouseClick = 17,  // "@mouseclick"
  MouseDrag = 19,   // "@mousedrag"
  MouseX = 24,      // "@mousex": the board's pointer-move event
  MouseY = 25,      // "@mousey"
  // --- Applying journal entries ---
  Goto = 38,                // "@goto"
  RecChangePageName = 102,  // "@RecChangePageName"
  // --- Tool-bar button commands ---
  SendPageNoToBoard = 64,  // "@SendPageNoToBoard"
  // --- Run engine: playback ---
  PlayStateChanged = 36,  // "@error" (the name code 43 answers to; this code is only fired)
  RunOrStop = 54,         // "@RunOrStop"
  // --- Run engine: engine ---
  SimSpeed = 150,  // "@simspeed"
  // --- Run engine: events ---
  Shown = 4,         // "@r": also the event of a part shown or hidden on the running board
  MouseSelect = 18,  // "@mouseselect"
  MouseOver = 23,    // "@mouseover"
  SimStart = 26,     // "@simstart": the run starts or stops
  SimTime = 27,      // "@simtime": every run step
  NowTime = 28,      // "@nowtime": the clock's second changed
  NowDate = 29,      // "@nowdate": the date changed
};

constexpr int32_t CodeOf(SysVarCode code) { return static_cast<int32_t>(code); }

}  // namespace quillory
