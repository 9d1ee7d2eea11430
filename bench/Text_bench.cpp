// Speed of text parts, on a 320 x 90 part holding 100 characters (four lines of 25, Japanese and
// Latin, 12 points with one word at 16).
//
// BM_RenderText100: the part rendered at scale 1 into its picture (goal: under 15 ms). Each iteration
// pays for loading the RTF into the hidden rich edit, the layout and every glyph's mask; the glyphs come
// from the text engine's cache after the first iteration (as they do after a board's first render).
// Storing the look ("!1" encode, "!2" write) is left out.
//
// BM_SharpFrame20: one run-mode frame of 20 such parts drawn with sharp text at zoom 2, tiling a
// 2560 x 900 board picture (goal: at least 25 frames per second, 40 ms a frame). The parts' sharp
// renders are kept between frames, as they are while their text does not change; BM_SharpFrame20Fresh
// renders every part again in every frame (the case of every text changing every frame). Frames,
// backgrounds and the rest of the board are left out. The layout runs on one thread; the affine draw
// may share large areas among its workers.
//
// BM_LargestSizeRecord: the kept fuzz input fuzz/corpus/textrecord/size_16843009_autosized (a text record
// of automatic size whose size, 16843009 points, is held at the largest, 999) put through the steps of the
// text record fuzz target: read, the setters that fit the part to its text, a save, a turned draw and a
// sharp draw. A character's cell is four times its advance wide and as high as its line; only the part of
// each cell its glyph can ink is rasterised and reduced (TImg::DrawMask4x), so that the time follows the
// glyphs' area and the picture the part is sized to, not four times the cells'.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "board/Geometry.h"
#include "board/Obj.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "core/Vfile.h"
#include "parts/Textdraw.h"
#include "parts/Textobj.h"
#include "platform/Richtext.h"
#include "render/Render.h"

namespace quillory {
namespace {

const std::u16string kText =
    u"今日は晴れています。The quick fox!!\r\n明日の天気は雨でしょう。Jumps over it\r\n"
    u"白板に文字を書きます。Lazy dog naps.\r\n縦横どちらも使えます。Text is fast..";
constexpr int32_t kWidth = 320, kHeight = 90;

struct Board {
  TFileM cache{64 << 20};
  std::unique_ptr<TObj> root;
  std::vector<TObj*> parts;

  explicit Board(int32_t count) {
    InstallFileM(&cache);
    RegisterTextKind();
    root = TObj::CreateRoot("Board", kindControl);
    for (int32_t i = 0; i < count; ++i) {
      std::string name = "T";
      name += std::to_string(i);
      TObj* part = TObj::CreateChild(*root, name, kindText, 0);
      part->SetSize(kWidth, kHeight, nullptr);
      auto& data = static_cast<TTextObjData&>(*part->kindData);
      platform::RichText& rich = HiddenRichEdit();
      platform::CharFormat f;
      f.SetPoints(12);
      rich.SetDefaultFormat(f);
      rich.SetPlainText(kText);
      rich.ChangeFormat(14, 5, [](platform::CharFormat& c) { c.SetPoints(16); });
      data.SetFromRichEdit(&rich, false, nullptr);
      parts.push_back(part);
    }
  }
  ~Board() {
    root.reset();
    InstallFileM(nullptr);
  }
  TTextObjData& Data(size_t i) { return static_cast<TTextObjData&>(*parts[i]->kindData); }
};

void BM_RenderText100(benchmark::State& state) {
  Board board(1);
  TImg image(kWidth, kHeight);
  for (auto _ : state) {
    image.Fill(0);
    board.Data(0).Render(&image);
    benchmark::DoNotOptimize(image.pixels());
  }
}
BENCHMARK(BM_RenderText100)->Unit(benchmark::kMillisecond);

// The 20 parts in a 4 x 5 grid tiling the zoomed board.
void DrawFrame(Board& board, TImg& target, bool fresh) {
  target.Fill(0xFFFFFFFF);
  for (size_t i = 0; i < board.parts.size(); ++i) {
    TTextObjData& data = board.Data(i);
    if (fresh) data.sharpRender.reset();
    const double cx = -960 + 640.0 * static_cast<double>(i % 4),
                 cy = -360 + 180.0 * static_cast<double>(i / 4);
    DrawTransform t;
    t.toLocal = {0.5, 0, -cx * 0.5, 0, 0.5, -cy * 0.5};
    t.toTarget = {2, 0, cx, 0, 2, cy};
    data.Draw(target, target.placeRect(), t, 255);
  }
}

void SharpFrames(benchmark::State& state, bool fresh) {
  Board board(20);
  MagnifiedTextFlag() = true;
  TImg target(4 * 2 * kWidth, 5 * 2 * kHeight);
  DrawFrame(board, target, false);
  for (auto _ : state) {
    DrawFrame(board, target, fresh);
    benchmark::DoNotOptimize(target.pixels());
  }
  MagnifiedTextFlag() = false;
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SharpFrame20(benchmark::State& state) { SharpFrames(state, false); }
BENCHMARK(BM_SharpFrame20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SharpFrame20Fresh(benchmark::State& state) { SharpFrames(state, true); }
BENCHMARK(BM_SharpFrame20Fresh)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<uint8_t> KeptInput(const char* name) {
  std::ifstream in(std::string(QUILLORY_FUZZ_CORPUS) + "/textrecord/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text record fuzz target's steps on a 64 x 32 part holding `record`.
void RunRecord(const std::vector<uint8_t>& record) {
  auto root = TObj::CreateRoot("Board", kindControl);
  TObj* part = TObj::CreateChild(*root, "T", kindText, 0);
  part->InsertPage(1, "", -1);
  part->width = 64;
  part->height = 32;
  TVFile(root->container.get(), part->GetFullPath() + "!0")
      .Write(record.data(), static_cast<int64_t>(record.size()));
  auto& data = static_cast<TTextObjData&>(*part->kindData);
  data.Reload();
  data.GetFontName();
  data.SetText(u"3.14159265358979", 0, nullptr);
  data.SetText(u"a long\ttext that wraps\r\nover lines", 8, nullptr);
  data.SetLineSpace(data.LineSpace + 1, nullptr);
  data.SetCharSpace(-3, nullptr);
  data.SetBkColor(1, 0xFF123456);
  data.DeleteRange(2, 5);
  data.SetColor(0x00FF00, nullptr);
  data.UsesBkObj("x");
  data.OnPageDeleted(0);
  data.Save(nullptr);
  TImg target(96, 48);
  DrawTransform t;
  t.toLocal = {0.8, 0.6, 0.5, -0.6, 0.8, 0.5};
  t.toTarget = {0.8, -0.6, -0.1, 0.6, 0.8, -0.7};
  data.Draw(target, target.placeRect(), t, 255);
  MagnifiedTextFlag() = true;
  t.toLocal = {0.5, 0, 0, 0, 0.5, 0};
  t.toTarget = {2, 0, 0, 0, 2, 0};
  data.Draw(target, target.placeRect(), t, 255);
  MagnifiedTextFlag() = false;
  benchmark::DoNotOptimize(target.pixels());
}

void BM_LargestSizeRecord(benchmark::State& state) {
  TFileM cache{64 << 20};
  InstallFileM(&cache);
  RegisterTextKind();
  const std::vector<uint8_t> record = KeptInput("size_16843009_autosized");
  if (record.empty()) state.SkipWithError("the kept input is missing");
  for (auto _ : state) RunRecord(record);
  InstallFileM(nullptr);
}
BENCHMARK(BM_LargestSizeRecord)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
