// Table properties by name: every field of the settings and of the layers, and the two counts, set by
// the keyword that bears the field's name. Scripts, dialogs, generators and the network all come here.
#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "board/Obj.h"
#include "core/Numbers.h"
#include "core/Textutil.h"
#include "script/Values.h"
#include "tables/Tableobj.h"

namespace quillory {
namespace {

// How a keyword's value becomes its field.
enum class Conv : uint8_t {
  Plain,          // int32 v, the low 8 bits of v for a byte, v as a float
  Bool,           // 1 when v is not 0
  NonNegative,    // v, negative values give 0
  EndIndex,       // v + 1, a negative result gives 0: -1 means "to the last"
  OptionalIndex,  // v + 1 unlimited: -1 means "none"
  Text,           // the value text cut to the field
  DispType,       // v limited to 0..8, then the display type's own fields
  ColCount,       // the grid resized
  RowCount,
  Nothing,  // the disabled keyword
};

using S = TableSettings;
using L = TableLayer;
using Field = std::variant<std::monostate, int32_t S::*, uint8_t S::*, float S::*, std::string S::*,
                           int32_t L::*, uint8_t L::*, std::string L::*>;

struct Keyword {
  std::string_view name;
  Conv conv;
  Field field;
  size_t width = 0;  // text fields: bytes including the terminator
};

// Every keyword of the keyword table, in its byte order.
const Keyword kKeywords[] = {
    {"axislinecolor", Conv::Plain, &S::axislinecolor},
    {"axislinetype", Conv::Plain, &S::axislinetype},
    {"axislinewidth", Conv::Plain, &S::axislinewidth},
    {"backcolor1", Conv::Plain, &S::backcolor1},
    {"backcolor2", Conv::Plain, &S::backcolor2},
    {"backname", Conv::Text, &S::backname, kNameField},
    {"backtype", Conv::Plain, &S::backtype},
    {"bold", Conv::Bool, &S::bold},
    {"bottomoff", Conv::Plain, &S::bottomoff},
    {"changecolor1", Conv::Bool, &L::changecolor1},
    {"changecolor2", Conv::Bool, &L::changecolor2},
    {"colcount", Conv::ColCount, {}},
    {"cole", Conv::EndIndex, &L::cole},
    {"colname", Conv::OptionalIndex, &L::colname},
    {"cols", Conv::NonNegative, &L::cols},
    {"disptype", Conv::DispType, &L::disptype},
    {"fontcolor", Conv::Plain, &S::fontcolor},
    {"fontsize", Conv::Plain, &S::fontsize},
    {"framelinecolor", Conv::Plain, &S::framelinecolor},
    {"framelinetype", Conv::Plain, &S::framelinetype},
    {"framelinewidth", Conv::Plain, &S::framelinewidth},
    {"hlinecolor", Conv::Plain, &S::hlinecolor},
    {"hlinetype", Conv::Plain, &S::hlinetype},
    {"hlinewidth", Conv::Plain, &S::hlinewidth},
    {"horzdisp", Conv::Bool, &L::horzdisp},
    {"hsublinecount", Conv::Plain, &S::hsublinecount},
    {"imgcolore", Conv::Plain, &L::imgcolore},
    {"imgcolors", Conv::Plain, &L::imgcolors},
    {"imgname", Conv::Text, &L::imgname, kNameField},
    {"imgsize", Conv::Plain, &L::imgsize},
    {"imgtype", Conv::Plain, &L::imgtype},
    {"inputenablemode", Conv::Plain, &L::inputenablemode},
    {"italic", Conv::Bool, &S::italic},
    {"leftoff", Conv::Plain, &S::leftoff},
    {"linecolore", Conv::Plain, &L::linecolore},
    {"linecolors", Conv::Plain, &L::linecolors},
    {"linetype", Conv::Plain, &L::linetype},
    {"linewidth", Conv::Plain, &L::linewidth},
    {"loadfilename\t", Conv::Nothing, {}},
    {"rightoff", Conv::Plain, &S::rightoff},
    {"rowcount", Conv::RowCount, {}},
    {"rowe", Conv::EndIndex, &L::rowe},
    {"rows", Conv::NonNegative, &L::rows},
    {"selectcol", Conv::OptionalIndex, &L::selectcol},
    {"stack", Conv::Bool, &L::stack},
    {"sublinecolor", Conv::Plain, &S::sublinecolor},
    {"sublinetype", Conv::Plain, &S::sublinetype},
    {"sublinewidth", Conv::Plain, &S::sublinewidth},
    {"topoff", Conv::Plain, &S::topoff},
    {"vlinecolor", Conv::Plain, &S::vlinecolor},
    {"vlinetype", Conv::Plain, &S::vlinetype},
    {"vlinewidth", Conv::Plain, &S::vlinewidth},
    {"vsublinecount", Conv::Plain, &S::vsublinecount},
    {"wallcolor1", Conv::Plain, &L::wallcolor1},
    {"wallcolor2", Conv::Plain, &L::wallcolor2},
    {"wallname", Conv::Text, &L::wallname, kNameField},
    {"walltype", Conv::Plain, &L::walltype},
    {"xdispaxispos", Conv::Plain, &L::xdispaxispos},
    {"xdispepos", Conv::Plain, &L::xdispepos},
    {"xdispspos", Conv::Plain, &L::xdispspos},
    {"xhidelattice", Conv::Bool, &L::xhidelattice},
    {"xhidescale", Conv::Bool, &L::xhidescale},
    {"xinc", Conv::Text, &L::xinc, kNumberField},
    {"xinnerscale", Conv::Bool, &L::xinnerscale},
    {"xmax", Conv::Text, &L::xmax, kNumberField},
    {"xmin", Conv::Text, &L::xmin, kNumberField},
    {"xscalealign", Conv::Plain, &L::xscalealign},
    {"xscalefmt", Conv::Text, &L::xscalefmt, kNameField},
    {"xtitle", Conv::Text, &L::xtitle, kNameField},
    {"xtitlesize", Conv::Plain, &L::xtitlesize},
    {"ydispaxispos", Conv::Plain, &L::ydispaxispos},
    {"ydispepos", Conv::Plain, &L::ydispepos},
    {"ydispspos", Conv::Plain, &L::ydispspos},
    {"yhidelattice", Conv::Bool, &L::yhidelattice},
    {"yhidescale", Conv::Bool, &L::yhidescale},
    {"yinc", Conv::Text, &L::yinc, kNumberField},
    {"yinnerscale", Conv::Bool, &L::yinnerscale},
    {"ymax", Conv::Text, &L::ymax, kNumberField},
    {"ymin", Conv::Text, &L::ymin, kNumberField},
    {"yscalealign", Conv::Plain, &L::yscalealign},
    {"yscalefmt", Conv::Text, &L::yscalefmt, kNameField},
    {"ytitle", Conv::Text, &L::ytitle, kNameField},
    {"ytitlesize", Conv::Plain, &L::ytitlesize},
};

const Keyword* FindKeyword(const std::string& name) {
  const int32_t index = FindTablePropertyKeyword(name);
  if (index < 0) return nullptr;
  const std::string& keyword = PropertyKeywordTable()[static_cast<size_t>(index)];
  for (const Keyword& k : kKeywords)
    if (k.name == keyword) return &k;
  return nullptr;
}

bool IsLayerKeyword(const Keyword& k) {
  return std::holds_alternative<int32_t L::*>(k.field) || std::holds_alternative<uint8_t L::*>(k.field) ||
         std::holds_alternative<std::string L::*>(k.field);
}

// The text as its field keeps it: cut at a UTF-8 character so that the terminator fits.
std::string FitField(const std::string& text, size_t width) {
  if (text.size() < width) return text;
  size_t n = width - 1;
  while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

// v + 1 as the 32-bit addition of the original wraps.
int32_t PlusOne(int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) + 1); }

int32_t ConvertedInt(Conv conv, int32_t v) {
  switch (conv) {
    case Conv::NonNegative:
      return v < 0 ? 0 : v;
    case Conv::EndIndex:
      return PlusOne(v) < 0 ? 0 : PlusOne(v);
    case Conv::OptionalIndex:
      return PlusOne(v);
    default:
      return v;
  }
}

// Stores the converted value into a field of `record` (settings or one layer).
template <class Record>
void Store(Record& record, const Keyword& k, int32_t v, const std::string& text) {
  std::visit(
      [&](auto member) {
        using M = decltype(member);
        if constexpr (std::is_same_v<M, int32_t Record::*>)
          record.*member = ConvertedInt(k.conv, v);
        else if constexpr (std::is_same_v<M, uint8_t Record::*>)
          record.*member = k.conv == Conv::Bool ? uint8_t{v != 0} : static_cast<uint8_t>(v);
        else if constexpr (std::is_same_v<M, float Record::*>)
          record.*member = static_cast<float>(v);
        else if constexpr (std::is_same_v<M, std::string Record::*>)
          record.*member = FitField(text, k.width);
      },
      k.field);
}

}  // namespace

int32_t TTableObjData::SetProperty(const std::string& name, int32_t layer, const std::string& value,
                                   bool notify) {
  const int32_t v = WrappedInt(ParseNumber(value));
  const Keyword* k = FindKeyword(name);
  if (k == nullptr) return 0;
  int32_t result = 1;
  if (IsLayerKeyword(*k)) {
    // A script may pass any index: one naming no layer changes nothing.
    if (layer < -1 || layer >= static_cast<int32_t>(layers.size())) return kNoSuchLayer;
    const size_t first = layer == -1 ? 0 : static_cast<size_t>(layer);
    const size_t end = layer == -1 ? layers.size() : first + 1;
    for (size_t i = first; i < end; ++i) {
      if (k->conv == Conv::DispType)
        SetDispType(layers[i],
                    std::clamp(v, static_cast<int32_t>(dtTable), static_cast<int32_t>(dtPushButton)));
      else
        Store(layers[i], *k, v, value);
    }
    result = static_cast<int32_t>(end - first);
  } else if (k->conv == Conv::ColCount) {
    Resize(v, rowcount, false);
  } else if (k->conv == Conv::RowCount) {
    Resize(colcount, v, false);
  } else {
    Store(settings, *k, v, value);
  }
  Save(notify);
  Changed(&owner_, false);
  owner_.SetChangeFlags(owner_.changeFlags | 0x73);
  ApplyMargins();
  return result;
}

}  // namespace quillory
