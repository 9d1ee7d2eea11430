// The pop-up panels' forms are made on first use and kept for the next showing.
#pragma once

#include <QApplication>
#include <memory>
#include <utility>

#include "platform/qt/Qtuihost.h"
#include "core/Msgbox.h"

namespace quillory {

// The one kept `Form` of a panel, made for its model (`Form(Model&)`, `Form::Model()`), filled by
// `FormShow` and emptied by `FormHide` around each modal showing.
template <class Form>
struct KeptPanel {
  static inline bool Showing = false;

  // The form goes while the application can still free its windows; at the program's static teardown
  // that would crash.
  static std::unique_ptr<Form>& Instance() {
    static std::unique_ptr<Form> form;
    static const bool freedWithTheApplication = (qAddPostRoutine([] { Instance().reset(); }), true);
    (void)freedWithTheApplication;
    return form;
  }

  // Shows the form of `model` modally, handing `showArgs` to its `FormShow`. False without widgets or
  // while the form shows already.
  template <class Model, class... Args>
  static bool ShowModal(Model& model, Args&&... showArgs) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr || Showing) return false;
    std::unique_ptr<Form>& form = Instance();
    if (!form || &form->Model() != &model) form = std::make_unique<Form>(model);
    Showing = true;
    form->FormShow(std::forward<Args>(showArgs)...);
    ShowModalTracked(platform::IdOf(form.get()));
    form->FormHide();
    Showing = false;
    return true;
  }
};

}  // namespace quillory
