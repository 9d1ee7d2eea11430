// `TAddTableObjF`, the create-table dialog's form: the range grid, the type buttons and the two check
// boxes over the model `TAddTableObj` (Addtable.h). Controls carry their names as `objectName`.
#pragma once

#include <QDialog>

#include "tables/Addtable.h"

class QCheckBox;
class QTableWidget;

namespace quillory {

class TAddTableObjF final : public QDialog {
 public:
  TAddTableObjF(TObj& parent, QWidget* owner = nullptr);

  TAddTableObj& Model() { return model_; }
  // Takes the check boxes, builds the part of `button` and closes.
  void TableObjBtnClick(TAddTableObj::Button button);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SelectionChanged();
  void SelectModelRange();
  void ShowModel();

  TAddTableObj model_;
  QTableWidget* TableStrGrid = nullptr;
  QCheckBox* InputEnableCBox = nullptr;
  QCheckBox* MinLabelCBox = nullptr;
};

}  // namespace quillory
