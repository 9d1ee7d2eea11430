// The part-information window's periodic refresh on a part with 1000 script variables (every tenth an
// array) that stands among 5000 siblings, through the real window (offscreen). A refresh that finds
// nothing changed must take under 5 ms on one core and write no control; one changed variable rewrites
// one line. The "writes" counter counts every item, text and title the refresh wrote.
#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <cstdlib>
#include <memory>
#include <string>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Valdata.h"
#include "dialogs/Hinteditform.h"
#include "parts/Shapeobj.h"
#include "platform/Serviceslot.h"
#include "script/Compiler.h"
#include "script/Exec.h"
#include "script/Reports.h"
#include "script/Scriptservices.h"
#include "shell/Services.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory {
namespace {

constexpr int kVariables = 1000;
constexpr int kSiblings = 5000;

// Hands out whatever root it was last given: null until the board's constructor sets it, and never
// owned here.
class HintBenchShell final : public NullShellServices {
 public:
  TObj* DocumentRoot() override { return root; }
  TObj* root = nullptr;
};

// The members are built before the constructor body runs, so the service slots are filled before
// any part is created or compiled. Each slot is declared after the object it points to, so it is
// torn down first.
struct HintBenchBoard {
  HintBenchBoard() {
    RegisterShapeKind();
    InstallExecDM(&interp);
    ModeFlags().BoardRunning = true;
    root = TObj::CreateRoot("Board", kindPicture);
    TObj& group = *TObj::CreateChild(*root, "Group", kindShape, 0);
    for (int i = 0; i < kSiblings; ++i) TObj::CreateChild(group, "S" + std::to_string(i), kindShape, 0);
    // Target is created after the 5000 siblings, S0 to S4999, in the same group.
    part = TObj::CreateChild(group, "Target", kindShape, 0);
    std::string script;
    for (int i = 0; i < kVariables; ++i) {
      const std::string name = "v" + std::to_string(i);
      // Every tenth variable is an array, the others plain numbers: i = 10 gives "double v10[8];
      // v10 = 10;", i = 5 gives "v5 = 5;". That makes 100 arrays and 900 single values.
      script += i % 10 == 0 ? "double " + name + "[8]; " + name + " = " + std::to_string(i) + ";\r\n"
                            : name + " = " + std::to_string(i) + ";\r\n";
    }
    part->scriptData.script = script;
    CompilePart(*part, true);
    services.run.SetRunningRoot(root.get());
    shell.root = root.get();
  }
  // The running root is cleared before the tree it points to is freed, and the tree goes while the
  // interpreter is still installed. The interpreter is uninstalled last, before the member itself
  // is destroyed.
  ~HintBenchBoard() {
    services.run.SetRunningRoot(nullptr);
    root.reset();
    InstallExecDM(nullptr);
  }

  testing::RecordingServices services;
  ScriptLanguageServices script;
  CompilerReports reports;
  platform::ScopedService<ScriptSlot, ScriptServices> scriptSlot{&script};
  platform::ScopedService<ScriptReportSlot, ScriptReports> reportSlot{&reports};
  HintBenchShell shell;
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  TExecDM interp;
  std::unique_ptr<TObj> root;
  // Owned by the tree under root, so it dangles once root is reset.
  TObj* part = nullptr;
};

// Counts what the window writes into its controls.
struct HintBenchWrites {
  // Counts signals, not rows: a range of rows inserted in one go adds one. The lambdas hold this
  // object's address, so it must not be copied or moved.
  explicit HintBenchWrites(THintEditF& form) {
    for (QAbstractItemModel* model :
         {form.MsgListBox->model(), form.ObjNameCBox->model(), form.PageCBox->model()}) {
      QObject::connect(model, &QAbstractItemModel::dataChanged, [this] { ++count; });
      QObject::connect(model, &QAbstractItemModel::rowsInserted, [this] { ++count; });
      QObject::connect(model, &QAbstractItemModel::rowsRemoved, [this] { ++count; });
    }
    for (QLineEdit* edit : form.Edits) QObject::connect(edit, &QLineEdit::textChanged, [this] { ++count; });
    QObject::connect(&form, &QWidget::windowTitleChanged, [this] { ++count; });
  }
  int64_t count = 0;
};

void BM_RefreshUnchanged(benchmark::State& state) {
  HintBenchBoard board;
  THintEditF form;
  form.SetPart(board.part);
  form.show();
  form.UpdateDisplay();
  // Attached after the first full UpdateDisplay, so filling the empty window is not counted.
  HintBenchWrites writes(form);
  // Calls the timer's handler directly, so no event loop has to run.
  for (auto _ : state) form.UpdateDispTimerTimer();
  state.counters["writes"] = static_cast<double>(writes.count);
  state.counters["lines"] = form.MsgListBox->count();
}
BENCHMARK(BM_RefreshUnchanged)->Unit(benchmark::kMillisecond);

void BM_RefreshOneChange(benchmark::State& state) {
  HintBenchBoard board;
  THintEditF form;
  form.SetPart(board.part);
  form.show();
  form.UpdateDisplay();
  HintBenchWrites writes(form);
  TValData* value = nullptr;
  // Looked up once, outside the timing. v5 is one of the plain numbers, so its value is
  // doubles[0].
  for (const VariableEntry& e : board.part->scriptData.variables)
    if (e.name == "v5") value = e.Value();
  double n = 0;
  for (auto _ : state) {
    // The script leaves 5 in v5 and the loop writes 1, 2, 3 and so on, so each refresh meets a
    // value different from the last.
    if (value != nullptr && !value->doubles.empty()) value->doubles[0] = ++n;
    form.UpdateDispTimerTimer();
  }
  // The count runs over all iterations, so 300 writes in 300 refreshes give 1; the lower bound of
  // 1 avoids dividing by zero.
  state.counters["writes_per_refresh"] =
      static_cast<double>(writes.count) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_RefreshOneChange)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

int main(int argc, char** argv) {
  // Must precede QApplication, which picks its platform when constructed; the final 0 keeps a
  // value already set in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
