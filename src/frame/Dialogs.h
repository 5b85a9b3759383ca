#pragma once
// The confirm window (a question with submit and cancel) and the alert
// window (a free text), each a component on its window object.
#include <functional>
#include <string>

#include "host/core/Handle.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"

namespace Common {

class AlertWindow final : public host::Cloneable<AlertWindow> {
public:
    host::Handle<host::ui::Text> tipText;

    // Shows the window with the text.
    void ShowAlert(const std::string& tips);
    // Bound to the scene's close button: the window has no close step of its own.
    void Hide() { gameObject().SetActive(false); }
    void OnCloned(const host::CloneMap& map) override { tipText = map.Remap(tipText); }
};

class ConfirmWindow final : public host::Cloneable<ConfirmWindow> {
public:
    host::Handle<host::ui::Text> tipText;

    // Stores both actions (either may be empty), replacing earlier ones, and shows the window.
    void Show(const std::string& tip, std::function<void()> onSubmit, std::function<void()> onCancel);
    // Bound to the two buttons: the stored action first, then the window closes.
    void Submit();
    void Cancel();
    void OnCloned(const host::CloneMap& map) override { tipText = map.Remap(tipText); }

private:
    void Finish(const std::function<void()>& action);
    std::function<void()> _onSubmit, _onCancel;
};

} // namespace Common
