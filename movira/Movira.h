/* The WMV library's one shared header: the parameter block that each of the four entry points takes as
 * its only argument, and the two frame and sound format records it points to. The program loads the
 * library by full path and looks the entry points up by name.
 *
 * Calls: GetProf (describes the profile at `describeIndex`, leaves the count in `profileCount`),
 * FileOpen (creates `path` from the size, profile and formats), WriteData (one video frame or one
 * block of sound), FileClose (finishes the file). WriteData answers 0, kMoviraOutOfMemory when memory is
 * short, anything else on an error; FileOpen and FileClose answer 0 or an error. The pointers are
 * read during the call only. */
#ifndef QUILLORY_MOVIRA_H
#define QUILLORY_MOVIRA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { kMoviraOutOfMemory = -2, kMoviraFailed = -1 };
enum { kMoviraVideoSample = 0, kMoviraSoundSample = 1 };

/* BITMAPINFOHEADER of the frames: 32 bits per pixel, blue, green, red, alpha; rows bottom-up. */
typedef struct MoviraBitmapInfo {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
} MoviraBitmapInfo;

/* WAVEFORMATEX of the sound: PCM 16-bit. */
typedef struct MoviraWaveFormat {
  uint16_t wFormatTag;
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
  uint16_t cbSize;
} MoviraWaveFormat;

/* Fields in the stored block's order; pointers are full width. */
typedef struct WmvParamBlock {
  char path[260];                     /* to FileOpen: target path, UTF-8, zero-terminated */
  int32_t profile;                    /* to FileOpen: profile index to encode with */
  int32_t width;                      /* to FileOpen: output width, or -1 for the profile's */
  int32_t height;                     /* to FileOpen: output height, or -1 for the profile's */
  int32_t reserved;                   /* to FileOpen: -1 */
  int32_t profileCount;               /* from GetProf */
  int32_t describeIndex;              /* to GetProf: profile index to describe */
  char name[300];                     /* from GetProf: profile name */
  char description[1024];             /* from GetProf: profile description */
  int32_t hasVideo;                   /* from GetProf: not 0 when the profile has video */
  int32_t videoBitRate;               /* from GetProf: bit/s */
  int64_t frameDuration;              /* from GetProf: 100 ns units */
  int32_t videoWidth;                 /* from GetProf */
  int32_t videoHeight;                /* from GetProf */
  int32_t audioBitRate;               /* from GetProf: bit/s */
  int32_t totalBitRate;               /* from GetProf: bit/s */
  const MoviraBitmapInfo* bitmapInfo; /* to FileOpen */
  int64_t openFrameDuration;          /* to FileOpen: copy of frameDuration */
  const MoviraWaveFormat* waveFormat; /* to FileOpen */
  int32_t sampleKind;                 /* to WriteData: kMoviraVideoSample or kMoviraSoundSample */
  const void* sampleData;             /* to WriteData */
  int32_t sampleLength;               /* to WriteData: bytes */
} WmvParamBlock;

typedef int32_t (*MoviraEntry)(WmvParamBlock* params);

int32_t _Movira_GetProf(WmvParamBlock* params);
int32_t _Movira_FileOpen(WmvParamBlock* params);
int32_t _Movira_WriteData(WmvParamBlock* params);
int32_t _Movira_FileClose(WmvParamBlock* params);

#ifdef __cplusplus
}
#endif

#endif
