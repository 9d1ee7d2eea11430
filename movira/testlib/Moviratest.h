// The test stand-in of the WMV library: the same four entry points with a scripted profile table,
// recording what it is given and failing on demand. Tests reach its state through MoviraTest_State.
#pragma once

#include <cstdint>

#include "movira/Movira.h"

struct MoviraTestState {
  // Script: WriteData calls of `failKind` from call `failAt` on (counted per kind from 0) answer
  // `failResult`, `failTimes` times.
  int32_t failKind = -1;
  int32_t failAt = 0;
  int32_t failResult = 0;
  int32_t failTimes = 0;
  // Record.
  int32_t opens = 0, closes = 0;
  WmvParamBlock opened{};     // the block as FileOpen saw it (pointers cleared)
  MoviraBitmapInfo bitmap{};  // the formats FileOpen was given
  MoviraWaveFormat wave{};
  int32_t calls[2] = {0, 0};  // WriteData calls per kind
  int64_t bytes[2] = {0, 0};  // bytes accepted per kind
  int32_t lastSoundLength = 0;
  uint32_t firstPixel = 0;  // of the first frame: its first stored pixel (bottom-left)
};

extern "C" MoviraTestState* MoviraTest_State();
