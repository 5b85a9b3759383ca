#include "frame/Dialogs.h"

namespace Common {

void AlertWindow::ShowAlert(const std::string& tips) {
    gameObject().SetActive(true);
    if (auto* t = tipText.Get()) t->text = tips;
}

void ConfirmWindow::Show(const std::string& tip, std::function<void()> onSubmit, std::function<void()> onCancel) {
    if (auto* t = tipText.Get()) t->text = tip;
    _onSubmit = std::move(onSubmit);
    _onCancel = std::move(onCancel);
    gameObject().SetActive(true);
}

void ConfirmWindow::Finish(const std::function<void()>& action) {
    // The action may show the window again with new actions; run a copy so
    // that replacing the stored one does not pull it out from under us.
    if (auto run = action) run();
    gameObject().SetActive(false);
}

void ConfirmWindow::Submit() { Finish(_onSubmit); }
void ConfirmWindow::Cancel() { Finish(_onCancel); }

} // namespace Common
