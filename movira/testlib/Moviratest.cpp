/*
 * Plays the library from a fixed profile table and one static state, encoding nothing. A test sets
 * the script fields through MoviraTest_State, and the open, write and close calls record into the
 * same object. Nothing here resets it, so counts carry over until a test assigns a new state.
 */
#include "movira/testlib/Moviratest.h"

#include <cstdio>
#include <cstring>

namespace {

MoviraTestState state;

struct Profile {
  const char* name;
  int32_t videoRate, audioRate;
  int64_t duration;
  int32_t width, height;
};

// Sound only; a small one; a middle one; two of the highest rate (the first is chosen).
const Profile kProfiles[] = {
    {"Sound only", 0, 64000, 0, 0, 0},
    {"Small", 250000, 50000, 666667, 320, 240},
    {"Wide", 1000000, 100000, 333667, 640, 480},
    {"Huge", 8000000, 192000, 333667, 1920, 1080},
    {"Huge again", 8000000, 192000, 333667, 1920, 1080},
};

}  // namespace

extern "C" {

MoviraTestState* MoviraTest_State() { return &state; }

int32_t _Movira_GetProf(WmvParamBlock* p) {
  // Set before the index check, so a refused index still tells the caller how many profiles there
  // are.
  p->profileCount = int32_t(sizeof kProfiles / sizeof kProfiles[0]);
  if (p->describeIndex < 0 || p->describeIndex >= p->profileCount) return -1;
  const Profile& f = kProfiles[p->describeIndex];
  std::snprintf(p->name, sizeof p->name, "%s", f.name);
  std::snprintf(p->description, sizeof p->description, "About %s.", f.name);
  p->hasVideo = f.videoRate != 0;
  p->videoBitRate = f.videoRate;
  p->frameDuration = f.duration;
  p->videoWidth = f.width;
  p->videoHeight = f.height;
  p->audioBitRate = f.audioRate;
  p->totalBitRate = f.videoRate + f.audioRate;
  return 0;
}

int32_t _Movira_FileOpen(WmvParamBlock* p) {
  ++state.opens;
  // The caller's pointers hold only during the call, so the formats are copied by value and the
  // kept block's pointers cleared.
  state.opened = *p;
  state.opened.bitmapInfo = nullptr;
  state.opened.waveFormat = nullptr;
  state.bitmap = *p->bitmapInfo;
  state.wave = *p->waveFormat;
  return 0;
}

int32_t _Movira_WriteData(WmvParamBlock* p) {
  const int32_t kind = p->sampleKind;
  if (kind != 0 && kind != 1) return -1;
  // Counted before the script is checked, so a failed call uses up its number: failAt 2 with
  // failTimes 1 accepts calls 0 and 1, fails 2 and accepts 3.
  const int32_t call = state.calls[kind]++;
  if (kind == state.failKind && call >= state.failAt && state.failTimes > 0) {
    --state.failTimes;
    return state.failResult;
  }
  if (kind == 0 && state.bytes[0] == 0) std::memcpy(&state.firstPixel, p->sampleData, 4);
  if (kind == 1) state.lastSoundLength = p->sampleLength;
  state.bytes[kind] += p->sampleLength;
  return 0;
}

#ifndef MOVIRA_TEST_INCOMPLETE
int32_t _Movira_FileClose(WmvParamBlock*) {
  ++state.closes;
  return 0;
}
#endif

}  // extern "C"
