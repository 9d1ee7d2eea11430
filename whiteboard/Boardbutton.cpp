// A tool-bar button, or a dialog control that stands for one, dropped on the board becomes a push-button
// part: a one-cell table showing the button's face, whose script runs the button's command by name when
// it is clicked in run mode.
#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "board/Connector.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "journal/Services.h"
#include "script/Services.h"
#include "shell/Services.h"
#include "tables/Services.h"
#include "whiteboard/Krbtnconfig.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

constexpr int32_t kButtonEdgeMargin = 24;
constexpr int32_t kBoardButtonSide = 64;
constexpr int32_t kBoardButtonFaceSide = 50;
constexpr uint8_t kPushButtonMouseMode = 1;
constexpr uint8_t kFixedDragMode = 4;
constexpr double kBoardButtonConnectorRadius = 10;
constexpr uint8_t kReceiveConnector = 2;

// The script's type number of a pen kind: the inverse of the type table the "Tool" property reads.
int32_t PenTypeNumber(int32_t kind) {
  static constexpr std::array<int32_t, 11> kTypes = {0, 0, 1, 4, 3, 5, 7, 8, 9, 2, 6};
  return kind >= 0 && kind < static_cast<int32_t>(kTypes.size()) ? kTypes[static_cast<size_t>(kind)] : 0;
}

// The script's colour code of 0x00RRGGBB: four levels of red, green and blue.
int32_t PenColourCode(int32_t colour) {
  const int32_t r = (colour >> 16 & 0xFF) * 3 / 255;
  const int32_t g = (colour >> 8 & 0xFF) * 3 / 255;
  const int32_t b = (colour & 0xFF) * 3 / 255;
  return b < 2 ? g + 8 * r + 4 * b : g + 8 * r + 4 * (b - 2) + 32;
}

void AddCentreConnector(TObj& part) {
  auto connector = std::make_unique<TConnector>();
  connector->localX = 0;
  connector->localY = 0;
  connector->radius = kBoardButtonConnectorRadius;
  connector->kind = kReceiveConnector;
  connector->owner = &part;
  TConnector& added = *connector;
  part.connectors.push_back(std::move(connector));
  added.UpdateWorldPos();
}

// The centre keeps a half extent of `half` inside -limit .. limit: the lower bound first, the upper wins.
double KeepCentreInside(double centre, double half, int32_t limit) {
  centre = std::max(centre, -limit + half);
  return std::min(centre, limit - half);
}

}  // namespace

std::string BoardButtonScript(uint8_t id, std::string_view key, const BoardSettings& settings) {
  const std::string k(key);
  std::string text = "Btn#=@d;\r\nif(Btn){\r\n  Btn=0,@d=0,@Set(\"Tool\",\"" + k + "\");\r\n";
  if (id >= 6 && id <= 10) {
    const auto value = [&](const auto& table) { return std::to_string(table[id]); };
    text += "  @Set(\"Tool\",\"" + k + " type " + std::to_string(PenTypeNumber(settings.PenKind[id])) + " " +
            value(settings.PenFlags) + "\"),\r\n";
    text += "  @Set(\"Tool\",\"" + k + " size " + value(settings.PenWidthIndex) + "\"),\r\n";
    text += "  @Set(\"Tool\",\"" + k + " color " + std::to_string(PenColourCode(settings.PenColor[id])) +
            "\")\r\n";
  } else if (id == 5) {
    text += "  @Set(\"Tool\",\"" + k + " size " + std::to_string(settings.PenWidthIndex[5]) + "\")\r\n";
  }
  return text + "}\r\n";
}

TObj* TKRBtnConfigF::CreateBoardButton(uint8_t id, int32_t x, int32_t y, const TImg* face) {
  TObj* const container = engine_.Container;
  if (container == nullptr || id > kLastButtonId) return nullptr;
  const auto [clientWidth, clientHeight] = ShellService().ClientSize();
  x = std::min(std::max(x, kButtonEdgeMargin), clientWidth - kButtonEdgeMargin);
  y = std::min(std::max(y, kButtonEdgeMargin), clientHeight - kButtonEdgeMargin);
  std::tie(x, y) = engine_.ViewPoint(x, y);

  TObj& button = *TObj::CreateChild(*container, "Btn", kindTable, -1);
  button.anim.mouseModes = kPushButtonMouseMode;
  button.SetSizeCentered(kBoardButtonSide, kBoardButtonSide, nullptr);
  // As large as a tool-bar button; a bar without height leaves the button at its own size.
  const int32_t barHeight = engine_.GetButtonHeightInPage();
  button.scaleX = button.scaleY = barHeight > 0 ? barHeight / static_cast<double>(kBoardButtonSide) : 1.0;
  button.StoreScaleX(false, nullptr);
  button.StoreScaleY(false, nullptr);

  TObj& picture = *TObj::CreateChild(button, "BtnImg", kindPicture, -1);
  picture.SetSizeCentered(kBoardButtonFaceSide, kBoardButtonFaceSide, nullptr);
  if (face == nullptr) {
    BuildButtonFace(id);
    face = Face();
  }
  if (const auto set = picture.kindData ? KindTable(picture.kind).SetPageImage : nullptr; set && face)
    set(*picture.kindData, 0, *face, nullptr);

  button.scriptData.script = BoardButtonScript(id, KeyName(id), engine_.Settings);
  if (button.kindData) {
    TablesServices& tables = TablesService();
    tables.SetProperty(*button.kindData, "DispType", -1, "8");
    tables.SetProperty(*button.kindData, "LineWidth", 0, "2");
    tables.Resize(*button.kindData, 1, 1);
  }

  const auto [pageX, pageY] = TKRExeDM::PagePoint(x, y);
  const double halfWidth = button.EffectiveScaleX() * button.width * 0.5;
  const double halfHeight = button.EffectiveScaleY() * button.height * 0.5;
  button.SetX(KeepCentreInside(pageX, halfWidth, container->width / 2));
  button.SetY(-KeepCentreInside(-pageY, halfHeight, container->height / 2));

  button.anim.dragFlags = kFixedDragMode;
  AddCentreConnector(button);
  ScriptService().CompilePart(button, true);
  JournalService().NotifyPartAddedOrRemoved(nullptr, &button, -1, nullptr);
  return &button;
}

void TKRExeDM::CreateBoardButton(uint8_t id, int32_t x, int32_t y) {
  TKRBtnConfigF* config = BtnConfig();
  if (config == nullptr) return;
  const int32_t slot = FindButtonSlot(id);
  const TImg* face = slot >= 0 ? ButtonFaces[static_cast<size_t>(slot)][0].get() : nullptr;
  config->CreateBoardButton(id, x, y, face);
}

}  // namespace quillory
