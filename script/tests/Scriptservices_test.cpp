// The script language's installed answers derive from the interfaces themselves: the compiler names
// every answer they leave out.
#include <type_traits>

#include "script/Scriptservices.h"

namespace quillory::scriptservices_test {

static_assert(!std::is_base_of_v<NullScriptServices, ScriptLanguageServices>);
static_assert(!std::is_base_of_v<NullScriptReports, CompilerReports>);

}  // namespace quillory::scriptservices_test
