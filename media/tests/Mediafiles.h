// Video and sound files the ffmpeg program makes at test time, in a folder of their own that goes with
// the object.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

#include "core/Filem.h"
#include "parts/Imageobj.h"
#include "parts/Soundobj.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::testing {

// Files the ffmpeg program makes once for all tests. The clip's frame n is grey n * 10, ten frames a
// second, with a sine tone beside it.
class MediaFiles {
 public:
  MediaFiles() {
    Make("clip.mkv",
         "-f lavfi -i \"color=black:s=32x24:r=10:d=2,format=bgra,geq=r='N*10':g='N*10':b='N*10':a=255\" "
         "-f lavfi -i sine=frequency=440:duration=2:sample_rate=22050 -c:v ffv1 -pix_fmt bgra -c:a pcm_s16le "
         "-shortest");
    Make("silent.mkv",
         "-f lavfi -i \"color=black:s=32x24:r=10:d=2,format=bgra,geq=r='N*10':g='N*10':b='N*10':a=255\" "
         "-c:v ffv1 -pix_fmt bgra");
    Make("wide.mkv", "-f lavfi -i color=blue:s=1280x720:r=2:d=1 -c:v ffv1");
    // Two columns past the largest side a frame may have (the colour source keeps sizes even), and a
    // sound beside it.
    Make("toowide.mkv",
         "-f lavfi -i color=red:s=10002x8:r=1:d=1 -f lavfi -i sine=duration=1:sample_rate=8000 -c:v ffv1 "
         "-c:a pcm_s16le");
    Make("widest.mkv", "-f lavfi -i color=red:s=10000x8:r=1:d=1 -c:v ffv1");
    Make("still.tiff", "-f lavfi -i color=red:s=40x600 -frames:v 1");
    Make("tone.flac", "-f lavfi -i sine=frequency=440:duration=1:sample_rate=16000 -c:a flac");
    Make("surround.mka",
         "-f lavfi -i \"aevalsrc=0.5*sin(2*PI*440*t)|0.5*sin(2*PI*440*t)|0.5*sin(2*PI*440*t)|"
         "0.5*sin(2*PI*440*t)|0.5*sin(2*PI*440*t)|0.5*sin(2*PI*440*t):c=5.1:s=48000:d=1\" -c:a pcm_f32le");
    for (const auto& [name, seconds] : {std::pair{"s50.mkv", 50}, {"s200.mkv", 200}, {"s2000.mkv", 2000}})
      Make(name, "-f lavfi -i color=gray:s=16x16:r=1:d=" + std::to_string(seconds) + " -c:v ffv1");
    // A stream list naming the clip, and a concatenation list naming it.
    std::ofstream(Path("list.m3u8")) << "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\nclip.mkv\n#EXT-X-ENDLIST\n";
    std::ofstream(Path("list.ffconcat")) << "ffconcat version 1.0\nfile clip.mkv\n";
    std::ofstream(Path("notes.mp4")) << "no media in here";
    std::ofstream(Path("slides.PPTX")) << "whatever";
  }
  std::string Path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }

 private:
  void Make(const std::string& name, const std::string& args) {
    const std::string command = "ffmpeg -v error -nostdin -y " + args + " '" + Path(name) + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  QTemporaryDir dir_;
};

// The files, made once for a test program, a file cache of its own and a user-interface host that
// records message boxes.
class MediaTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterImageKinds();
    RegisterSoundKind();
    Files();
  }
  MediaTest() : previousCache_(InstallFileM(&cache_)) {}
  ~MediaTest() override { InstallFileM(previousCache_); }

  static std::string File(const std::string& name) { return Files().Path(name); }
  // Removed with their folder when the program ends.
  static MediaFiles& Files() {
    static MediaFiles files;
    return files;
  }

  TFileM cache_{64 << 20};
  TFileM* previousCache_;
  RecordingUiHost ui;
};

}  // namespace quillory::testing
