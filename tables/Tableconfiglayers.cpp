#include <algorithm>
#include <new>
#include <string>
#include <utility>

#include "board/Obj.h"
#include "core/Colors.h"
#include "dialogs/Services.h"
#include "tables/Tableconfig.h"
#include "tables/Tableedit.h"
#include "tables/Tablerender.h"

namespace quillory {
namespace {

// The class library's system colour of button faces, which the preview shows around the part.
constexpr uint32_t kButtonFaceColor = 0xFF00000F;

}  // namespace

void TTableConfig::FormShow(TTableObjData* data) {
  opening_ = true;
  tableData_ = data;
  if (data == nullptr) return;
  ownerPart_ = &data->Owner();
  settingsBackup_ = data->settings;
  layerBackups_ = data->layers;
  layerTabs_.clear();
  activeTab_ = data->layers.empty() ? -1 : 0;
  FillChoiceLists();
  loading_ = false;
  opening_ = false;
  LoadControls();
}

void TTableConfig::FormHide() {
  if (layerBackups_) RestoreBackup();
}

void TTableConfig::RestoreBackup() {
  tableData_->settings = settingsBackup_;
  tableData_->layers = std::move(*layerBackups_);
  layerBackups_.reset();
  tableData_->ApplyMargins();
  tableData_->Changed(nullptr, false);
  ownerPart_->MarkChanged();
}

void TTableConfig::OKBtnClick() {
  layerBackups_.reset();
  if (ownerPart_ != nullptr) ownerPart_->MarkChanged();
}

void TTableConfig::DispTypeChange() {
  if (loading_) return;
  TableLayer* layer = GetCurrentLayer();
  if (layer == nullptr) return;
  int32_t type = 0;
  for (int32_t i = 1; i <= 9; ++i) {
    if (Control("ChartTypeBtn" + std::to_string(i)).checked) {
      type = i - 1;
      break;
    }
  }
  if (type == layer->disptype) return;
  tableData_->SetDispType(*layer, type);
  LoadControls();
}

void TTableConfig::DefaultBtnClick() {
  if (tableData_ == nullptr) return;
  tableData_->SetDefaults();
  LoadControls();
}

void TTableConfig::AddButtonClick() {
  TableLayer* layer = GetCurrentLayer();
  if (layer == nullptr) return;
  const TableLayer copy = *layer;
  const int32_t index = activeTab_ + 1;
  tableData_->layers.insert(tableData_->layers.begin() + index, copy);
  LoadControls();
  activeTab_ = index;
  LoadControls();
}

void TTableConfig::DeleteButtonClick() {
  if (tableData_ == nullptr || tableData_->layers.size() < 2 || GetCurrentLayer() == nullptr) return;
  const int32_t index = activeTab_;
  tableData_->layers.erase(tableData_->layers.begin() + index);
  LoadControls();
  activeTab_ = std::min(index, static_cast<int32_t>(tableData_->layers.size()) - 1);
  LoadControls();
}

void TTableConfig::LeftBtnClick() { MoveCurrentLayer(-1); }
void TTableConfig::RightBtnClick() { MoveCurrentLayer(1); }

void TTableConfig::MoveCurrentLayer(int32_t step) {
  if (GetCurrentLayer() == nullptr) return;
  const int32_t to = activeTab_ + step;
  if (to < 0 || to >= static_cast<int32_t>(tableData_->layers.size())) return;
  std::swap(tableData_->layers[static_cast<size_t>(activeTab_)], tableData_->layers[static_cast<size_t>(to)]);
  activeTab_ = to;
  LoadControls();
}

void TTableConfig::PageControlChange(int32_t tab) {
  if (tab >= 0 && tab < static_cast<int32_t>(layerTabs_.size())) activeTab_ = tab;
  loading_ = false;
  LoadControls();
}

void TTableConfig::ColorComboBoxChange(const std::string& name, int32_t item) {
  ConfigControl& combo = Control(name);
  if (item >= 0 && item < kCustomColorItem) {
    combo.tag = static_cast<int32_t>(BasicComboColor(item));
  } else if (item == kCustomColorItem) {
    // The colour dialog works in the class library's colour order.
    uint32_t colour = SwapRedBlue(static_cast<uint32_t>(combo.tag));
    if (DialogsService().EditColor("表ｸﾞﾗﾌｶﾗｰ", colour)) combo.tag = static_cast<int32_t>(SwapRedBlue(colour));
  } else {
    return;
  }
  combo.index = item;
  DataChange();
}

void FinishTableConfig(TTableObjData& data) {
  data.Changed(nullptr, false);
  data.ApplyMargins();
  // Every table change ends in a save, so that recordings, peers and undo see the new look.
  data.Save(true);
  UpdateBoardNow();
}

void TTableConfig::UpdatePreview() {
  preview_->Fill(0xFF000000 | ColorToRgb(kButtonFaceColor));
  // No message pump here: a pending click would run this dialog's handlers in the middle of a reload (the
  // modal loop keeps the run engine ticking anyway).
  if (ownerPart_ == nullptr || tableData_ == nullptr) return;
  const int32_t w = ownerPart_->width, h = ownerPart_->height;
  TImg part(w, h);
  if (!part.HasPixels()) return;
  // A fault of the part's data leaves the preview empty; the board shows the fault when it draws the part.
  try {
    tableData_->RenderLayers(part);
  } catch (const TableRenderError&) {
    return;
  } catch (const std::bad_alloc&) {
    return;
  }
  const double scale = std::max(static_cast<double>(w) / kPreviewWidth, static_cast<double>(h) / kPreviewHeight);
  bool& fast = FastDrawFlag();
  const bool wasFast = fast;
  fast = scale <= 1.0;
  const double matrix[6] = {scale, 0, 0, 0, scale, 0};
  part.DrawAffine(*preview_, preview_->placeRect(), matrix, 255, 0, 0);
  fast = wasFast;
}

}  // namespace quillory
