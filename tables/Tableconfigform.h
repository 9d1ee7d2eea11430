// `TTableConfigF`, the display settings dialog of a table part: Qt widgets over the model `TTableConfig`
// (Tableconfig.h). Every control carries its name as `objectName`; the form shows the model's control
// states and hands each user change back to the model's handlers.
#pragma once

#include <QDialog>
#include <map>
#include <string>

#include "tables/Tableconfig.h"

class QTabWidget;
class QWidget;

namespace quillory {

class TObj;

class TTableConfigF final : public QDialog {
 public:
  explicit TTableConfigF(QWidget* parent = nullptr);

  // The part data the dialog edits; set before it is shown.
  void SetTableData(TTableObjData* data) { tableData_ = data; }
  TTableConfig& Model() { return model_; }
  // The model's control states into the widgets.
  void ShowControls();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void BuildBasePages(QWidget* parent);
  void BuildLayerPanel(QWidget* parent);
  QWidget* BuildScalePage(const char* axis, bool y);
  void Connect();
  void ShowLayerTabs();
  void UserChange(const std::string& name);

  TTableConfig model_;
  TTableObjData* tableData_ = nullptr;
  QTabWidget* PageControl = nullptr;
  QTabWidget* BasePageControl = nullptr;
  QTabWidget* ScalePageControl = nullptr;
  QWidget* PreViewImage = nullptr;
  bool showing_ = false;
};

// Opens the display settings dialog for a table part as the data editor and the part panel do: shown
// modally, then the part redrawn, saved with notice and the board updated at once.
void ShowTableConfigDialog(TObj& part);

}  // namespace quillory
