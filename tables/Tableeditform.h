// `TTableEditF`, the table data editor's form: a tool bar of buttons and count edits over a `QTableView`
// of the model `TTableEdit` (Tableedit.h). Controls carry their names as `objectName`.
#pragma once

#include <QDialog>

#include "tables/Tableedit.h"

class QLineEdit;
class QSpinBox;
class QTableView;
class QToolButton;

namespace quillory {

class TableEditGridModel;

class TTableEditF final : public QDialog {
 public:
  explicit TTableEditF(QWidget* parent = nullptr);
  ~TTableEditF() override;

  TTableEdit& Model() { return model_; }
  QTableView* Grid() const { return StringGrid; }
  // The model's state into the widgets.
  void ShowModel();

  // --- Handlers ---
  void ConfigBtnClick();
  void ReadBtnClick();
  void WriteBtnClick();
  void CountEditExit(QLineEdit* edit);
  // A user's edit of data cell (column, row) of the grid.
  void CellEdited(int32_t column, int32_t row, const std::string& text);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildPopupMenu();
  void Commit();

  TTableEdit model_;
  TableEditGridModel* gridModel_ = nullptr;
  QTableView* StringGrid = nullptr;
  QLineEdit* ColCountEdit = nullptr;
  QLineEdit* RowCountEdit = nullptr;
  QSpinBox* ColCountUpDown = nullptr;
  QSpinBox* RowCountUpDown = nullptr;
};

}  // namespace quillory
