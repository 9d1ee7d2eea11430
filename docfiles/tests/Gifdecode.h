// Reading GIF files back with readers that are not ours: giflib's DGifSlurp, and PIL through python3
// when it is installed.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace quillory::testing {

struct DecodedGifFrame {
  int32_t left = 0, top = 0, width = 0, height = 0;
  int32_t delay = 0;  // hundredths
  int32_t disposal = 0;
  int32_t transparentIndex = -1;
  std::vector<uint8_t> indices;
};

struct DecodedGif {
  bool ok = false;
  int32_t width = 0, height = 0;
  int32_t colourResolutionBits = 0;  // size of the global table: 1 << bits entries
  std::vector<uint8_t> palette;      // R, G, B per entry
  int32_t loopRepeats = -1;          // -1: no looping block
  std::vector<DecodedGifFrame> frames;
};

inline DecodedGif DecodeGifWithGiflib(const std::string& path) {
  DecodedGif out;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) return out;
  if (DGifSlurp(gif) == GIF_OK) {
    out.ok = true;
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    if (gif->SColorMap) {
      out.colourResolutionBits = gif->SColorMap->BitsPerPixel;
      for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
        const GifColorType& c = gif->SColorMap->Colors[i];
        out.palette.insert(out.palette.end(), {c.Red, c.Green, c.Blue});
      }
    }
    // giflib keeps the blocks before an image with that image, and those before the trailer apart.
    auto findLoop = [&out](const ExtensionBlock* blocks, int count) {
      for (int i = 0; i + 1 < count; ++i) {
        const ExtensionBlock& b = blocks[i];
        if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
            std::string(reinterpret_cast<const char*>(b.Bytes), 11) == "NETSCAPE2.0" &&
            blocks[i + 1].ByteCount >= 3) {
          const uint8_t* d = blocks[i + 1].Bytes;
          out.loopRepeats = d[1] | (d[2] << 8);
        }
      }
    };
    findLoop(gif->ExtensionBlocks, gif->ExtensionBlockCount);
    if (gif->ImageCount > 0)
      findLoop(gif->SavedImages[0].ExtensionBlocks, gif->SavedImages[0].ExtensionBlockCount);
    for (int i = 0; i < gif->ImageCount; ++i) {
      const SavedImage& image = gif->SavedImages[i];
      DecodedGifFrame f;
      f.left = image.ImageDesc.Left;
      f.top = image.ImageDesc.Top;
      f.width = image.ImageDesc.Width;
      f.height = image.ImageDesc.Height;
      GraphicsControlBlock gcb;
      if (DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK) {
        f.delay = gcb.DelayTime;
        f.disposal = gcb.DisposalMode;
        f.transparentIndex = gcb.TransparentColor;
      }
      f.indices.assign(image.RasterBits, image.RasterBits + static_cast<size_t>(f.width) * f.height);
      out.frames.push_back(std::move(f));
    }
  }
  DGifCloseFile(gif, &error);
  return out;
}

// PIL's frame count and frame durations (ms) as text "<count> <d0> <d1> ..."; empty when python3 or PIL
// is missing.
inline std::string DescribeGifWithPil(const std::string& path) {
  // The system interpreter is the one Debian's python3-pil serves; another python3 earlier on the path
  // may lack it.
  std::string python;
  for (const char* candidate : {"/usr/bin/python3", "python3"})
    if (std::system((std::string(candidate) + " -c 'import PIL' >/dev/null 2>&1").c_str()) == 0) {
      python = candidate;
      break;
    }
  if (python.empty()) return {};
  const std::string script =
      "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nd = []\n"
      "try:\n    while True:\n        im.load()\n        d.append(str(im.info.get('duration', 0)))\n"
      "        im.seek(im.tell() + 1)\nexcept EOFError:\n    pass\nprint(len(d), ' '.join(d))\n";
  const std::string scriptPath = path + ".py";
  if (FILE* f = std::fopen(scriptPath.c_str(), "w")) {
    std::fputs(script.c_str(), f);
    std::fclose(f);
  }
  std::string text;
  if (FILE* p = ::popen((python + " '" + scriptPath + "' '" + path + "' 2>&1").c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) text += buffer;
    ::pclose(p);
  }
  std::remove(scriptPath.c_str());
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text.empty() ? "no output" : text;
}

}  // namespace quillory::testing
