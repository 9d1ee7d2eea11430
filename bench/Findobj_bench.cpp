// The part search window's speed on a document of 10,000 parts, each with a 1 KB memo and a 1 KB script.
// Searching (a keyword no part holds, so every text is read) must cost at most twice a case-folded
// substring search of Qt over the same texts, side by side on one thread; filling the grid with 10,000
// result rows sorted by a column must take under 300 ms, measured through the real window (offscreen).
// Left out: painting the grid (the offscreen platform draws into memory only when asked).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QString>
#include <cstdlib>
#include <memory>
#include <string>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Casefold.h"
#include "dialogs/Findobjf.h"
#include "parts/Shapeobj.h"

namespace quillory {
namespace {

constexpr int kParts = 10000;
constexpr size_t kTextBytes = 1024;
const char kKeyword[] = "Zebra Quux";

// About `bytes` of mixed text: ASCII words in both cases and full-width words, different for each seed.
std::string MixedText(int seed, size_t bytes) {
  static const char* const kWords[] = {"Alpha",  "beta",       "GAMMA", "delta",   "部品",
                                       "ＡＢＣ", "x = y + 1;", "ﾃｷｽﾄ",  "Epsilon", "zeta",
                                       "@Page",  "ｂｏａｒｄ", "\r\n",  "Omega"};
  std::string s;
  uint32_t state = static_cast<uint32_t>(seed) * 2654435761u + 1;
  while (s.size() < bytes) {
    state = state * 1664525u + 1013904223u;
    s += kWords[(state >> 16) % std::size(kWords)];
    s += ' ';
  }
  return s;
}

// 100 groups of 100 parts below the root.
std::unique_ptr<TObj> MakeDocument() {
  RegisterShapeKind();
  auto root = TObj::CreateRoot("Board", kindPicture);
  for (int g = 0; g < kParts / 100; ++g) {
    TObj* group = TObj::CreateChild(*root, "Group" + std::to_string(g), kindShape, 0);
    for (int i = 0; i < 100; ++i) {
      TObj* part = TObj::CreateChild(*group, "Part" + std::to_string(i), kindShape, 0);
      const int seed = g * 100 + i;
      part->text = "Text " + std::to_string(seed);
      part->memo = MixedText(seed, kTextBytes);
      part->scriptData.script = MixedText(seed + kParts, kTextBytes);
    }
  }
  return root;
}

const TObj& Document() {
  static const std::unique_ptr<TObj> root = MakeDocument();
  return *root;
}

QString Utf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The window's search.
void BM_FindObjSearch(benchmark::State& state) {
  TObj& root = const_cast<TObj&>(Document());
  const std::u16string keyword = FoldCase(kKeyword);
  for (auto _ : state) benchmark::DoNotOptimize(FindObjSearchTree(root, keyword));
  state.SetItemsProcessed(state.iterations() * kParts);
}
BENCHMARK(BM_FindObjSearch)->Unit(benchmark::kMillisecond);

// The baseline: each of the same texts of each part in the same order, folded by Qt and searched.
void SearchFoldedTexts(const TObj& part, const QString& keyword, std::vector<const TObj*>& found) {
  const std::string kind = part.GetKindName();
  const std::string parent = part.parent != nullptr ? part.parent->name : "/";
  for (const std::string* text :
       {&part.text, &part.name, &kind, &part.memo, &part.scriptData.script, &parent}) {
    if (Utf8(*text).toCaseFolded().contains(keyword)) {
      found.push_back(&part);
      break;
    }
  }
  for (const auto& child : part.children) SearchFoldedTexts(*child, keyword, found);
}

void BM_FoldedSubstringBaseline(benchmark::State& state) {
  const TObj& root = Document();
  const QString keyword = QString::fromUtf8(kKeyword).toCaseFolded();
  for (auto _ : state) {
    std::vector<const TObj*> found;
    SearchFoldedTexts(root, keyword, found);
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kParts);
}
BENCHMARK(BM_FoldedSubstringBaseline)->Unit(benchmark::kMillisecond);

// Every part found, then a header click that orders the 10,000 rows by the memo or the name column and
// fills the grid with them.
void BM_FillSortedGrid(benchmark::State& state) {
  TObj& root = const_cast<TObj&>(Document());
  TFindObjF form;
  form.show();
  form.FollowActivePart(&root);
  form.SetKeywordText("");
  form.FindExecBtnClick();
  if (form.ShownList().size() != static_cast<size_t>(kParts + kParts / 100 + 1)) {
    state.SkipWithError("the search did not list every part");
    return;
  }
  int column = 5;
  for (auto _ : state) {
    form.ObjStringGridHeaderClick(column);
    column = column == 5 ? 3 : 5;
  }
}
BENCHMARK(BM_FillSortedGrid)->Unit(benchmark::kMillisecond)->Iterations(10);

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
