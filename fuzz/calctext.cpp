// Fuzzes the value-part generator: the input is the text of a text part on a small running board,
// which is calculated, then the text of the code it left inside the value part is calculated again (the
// re-edit), and the board must survive a save and a reopening. Generated scripts that run are ended by
// the 30-second time-out of the script host's clock, which moves at every reading.
#include <cstdint>
#include <string>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "fuzz/Documenthost.h"
#include "fuzz/Scripthost.h"
#include "parts/Textobj.h"
#include "platform/Serviceslot.h"
#include "run/Simmain.h"
#include "run/Valueobj.h"
#include "script/Compiler.h"
#include "tables/Services.h"
#include "tables/Tableobj.h"

namespace {

void SetUpKinds() {
  static const bool done = [] {
    quillory::RegisterTextKind();
    quillory::RegisterTableKind();
    quillory::TablesSlot::Install(&quillory::TableServices());
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillory;
  fuzzing::QuietDocumentHost();
  SetUpKinds();
  fuzz::ScriptHost host;
  TSimMainF engine;
  platform::ScopedService<RunSlot, RunServices> runSlot{&engine};
  InstallSimMain(&engine);
  {
    std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindControl);
    root->width = 800;
    root->height = 600;
    root->scriptData.script = "x = 5; a = 2; b = 3;";
    CompilePart(*root, true);
    TObj* part = TObj::CreateChild(*root, "T", kindText, -1);
    engine.StartRun(root.get());
    SetLabelText(*part, std::string(reinterpret_cast<const char*>(data), size), 20, 0);
    engine.CalcTextPart(*part);
    if (part->kind == kindTable && !part->children.empty()) {
      TObj& code = *part->children[part->children.size() - 1];
      if (code.kind == kindText) engine.CalcTextPart(code);
    }
    engine.StopRun(true, true);
    fuzzing::CheckReopens(*root);
  }
  InstallSimMain(nullptr);
  return 0;
}
