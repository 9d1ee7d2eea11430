// Every form of the dialogs can be read as it first shows: no control out of its parent or over another,
// no caption cut.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/Animeditform.h"
#include "dialogs/Changeobjf.h"
#include "dialogs/Coloreditdialog.h"
#include "dialogs/Colorpickers.h"
#include "dialogs/Connectoreditf.h"
#include "dialogs/Findf.h"
#include "dialogs/Findobjf.h"
#include "dialogs/Inputdlg.h"
#include "dialogs/Krdialogform.h"
#include "dialogs/Krnewform.h"
#include "dialogs/Openmenu.h"
#include "platform/Serviceslot.h"
#include "platform/qt/Qtuihost.h"
#include "tests/Formlayout.h"

namespace quillory::formlayout_test {
namespace {

template <class Form>
std::function<std::unique_ptr<QWidget>()> Owned() {
  return [] { return std::make_unique<Form>(nullptr); };
}
template <class Form>
std::function<std::unique_ptr<QWidget>()> Plain() {
  return [] { return std::make_unique<Form>(); };
}

// The input dialog laid out for the prompt `mode`, as its callers show it.
std::function<std::unique_ptr<QWidget>()> InputDialog(InputDlgMode mode) {
  return [mode] {
    auto form = std::make_unique<TInputDlgF>(nullptr);
    form->Data.Mode = mode;
    form->FormShow();
    return std::unique_ptr<QWidget>(std::move(form));
  };
}

// The colour dialog editing one colour, opening on picker page `page` (the page it was left on).
std::function<std::unique_ptr<QWidget>()> ColourDialog(int32_t page) {
  return [page] {
    static uint32_t colour = 0x336699;
    auto form = std::make_unique<TColorEditDialogF>(nullptr);
    form->EditColor(&colour, "");
    ColorDialogLastPage() = page;
    return std::unique_ptr<QWidget>(std::move(form));
  };
}

TEST(FormLayoutTest, EveryDialogsFormCanBeReadAsItShows) {
  platform::QtUiHost host;
  platform::ScopedService<platform::UiHostSlot, platform::UiHost> installed(&host);
  const std::vector<testing::NamedForm> forms = {
      {"TAnimEditF", Plain<TAnimEditF>()},
      {"TChangeObjF", Owned<TChangeObjF>()},
      {"TColorEditDialogF samples", ColourDialog(kSamplePage)},
      {"TColorEditDialogF RGB", ColourDialog(kRgbPage)},
      {"TColorEditDialogF HSB", ColourDialog(kHsbPage)},
      {"TConnectorEditF", Plain<TConnectorEditF>()},
      {"TFindF", Owned<TFindF>()},
      {"TFindObjF", Plain<TFindObjF>()},
      {"TInputDlgF value", InputDialog(kInputValueMode)},
      {"TInputDlgF password", InputDialog(kInputPasswordMode)},
      {"TInputDlgF password not kept", InputDialog(kInputPasswordNoSaveMode)},
      {"TInputDlgF image size", InputDialog(kInputImageSizeMode)},
      {"TInputDlgF page ranges", InputDialog(kInputPageRangesMode)},
      {"TInputDlgF slide show", InputDialog(kInputSlideShowMode)},
      {"TKRDialogF", Owned<TKRDialogF>()},
      {"TKRNewF", Owned<TKRNewF>()},
      {"TOpenMenuF", Owned<TOpenMenuF>()},
  };
  testing::ExpectFormsReadable(forms);
}

}  // namespace
}  // namespace quillory::formlayout_test
