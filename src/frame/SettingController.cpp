/*
 * Loads the editing toggles and the terms-of-use state from the preference store, writes changes
 * back at once, and routes the back key to whichever panel is open. Awake resolves the canvas
 * rectangle and camera that other controllers fetch through the getters, so those are valid only
 * after it has run. Start then restores the stored choices, and Update passes key presses to
 * HandleBackKey.
 */
#include "frame/SettingController.h"

#include "host/core/Application.h"
#include "host/core/Keyboard.h"
#include "host/prefs/Preferences.h"
#include "host/services/Services.h"

namespace Config {

using host::Preferences;

void SettingController::Awake() {
    defaultLayerMask = host::LayerMask::NameToLayer("Default");
    if (auto* canvas = defaultCanvas.Get()) canvasRect_ = canvas->gameObject().GetComponent<host::ui::RectTransform>();
    mainCamera_ = host::Camera::main();
}

void SettingController::Start() {
    auto& prefs = Preferences::Instance();
    // Only the key's presence counts as agreement, not its value; the panel is shown on every
    // build platform until then.
    if (!prefs.HasKey(kUseTermAgreeKey))
        if (auto* panel = useTermPanel.Get()) panel->SetActive(true);

    struct Row {
        const char* key;
        bool& field;
        host::Handle<host::ui::Toggle>& toggle;
    };
    // Each row refers to the members themselves, so writing r.field changes the controller. The
    // keys must be the ones the SwitchToggle methods save under, or a choice would be lost at the
    // next start.
    Row rows[] = {{kEnableCopyKey, enableCopyQuicklyOperation, copyQuicklySetToggle},
                  {kEnableMoveKey, enableDragToMoveOperation, dragToMoveSetToggle},
                  {kEnableMoveQuickKey, enableMoveQuicklyOperation, moveQuicklySetToggle},
                  {kEnableAutoCorrectKey, enableAutoCorrectOperation, autoCorrectSetToggle}};
    for (auto& r : rows) {
        // A stored 1 means on and any other number off; without a stored value the field keeps its
        // preset.
        if (prefs.HasKey(r.key)) r.field = prefs.GetInt(r.key) == 1;
        if (auto* t = r.toggle.Get()) {
            // Set silently, so that restoring a value does not count as a change by the user.
            t->SetIsOnWithoutNotify(r.field);
            // A toggle already in that state leaves its mark as it was built:
            // an off switch would look on, and its first tap would seem to do nothing.
            if (auto* mark = t->graphic.Get()) mark->SetActive(t->isOn());
        }
    }
}

void SettingController::SwitchToggle(bool& field, const char* key, bool on) {
    field = on;
    auto& prefs = Preferences::Instance();
    prefs.SetInt(key, on ? 1 : 0);
    prefs.Save();
}

void SettingController::SwitchToggleCopyQuickly(bool on) { SwitchToggle(enableCopyQuicklyOperation, kEnableCopyKey, on); }
void SettingController::SwitchToggleDragToMove(bool on) { SwitchToggle(enableDragToMoveOperation, kEnableMoveKey, on); }
void SettingController::SwitchToggleMoveQuickly(bool on) {
    SwitchToggle(enableMoveQuicklyOperation, kEnableMoveQuickKey, on);
}
void SettingController::SwitchToggleAutoCorrect(bool on) {
    SwitchToggle(enableAutoCorrectOperation, kEnableAutoCorrectKey, on);
}

// Agreement holds back only the ChineseAndroidAppStore build; the others may run while the panel
// is still open.
bool SettingController::AllowUseApplication() const {
    if (buildPlatform != BuildPlatform::ChineseAndroidAppStore) return true;
    return Preferences::Instance().HasKey(kUseTermAgreeKey);
}

void SettingController::NoticeAgree() {
    if (auto* panel = useTermPanel.Get()) panel->SetActive(false);
    auto& prefs = Preferences::Instance();
    prefs.SetInt(kUseTermAgreeKey, 1);
    // Saved before the permissions are requested, so the agreement is kept whatever becomes of the
    // requests.
    prefs.Save();
    RequestPermission();
}

void SettingController::RequestPermission() {
    auto& permissions = host::Services::permissions();
    for (const char* p : {"android.permission.READ_EXTERNAL_STORAGE", "android.permission.WRITE_EXTERNAL_STORAGE",
                          "android.permission.CHANGE_WIFI_STATE", "android.permission.ACCESS_WIFI_STATE"})
        permissions.Request(p);
}

void SettingController::Exit() { host::Application::Quit(); }

void SettingController::Update() {
    // One condition for both keys, so a frame that reports both closes one panel, not two.
    if (host::Keyboard::WasPressedThisFrame(host::Key::Escape) || host::Keyboard::WasPressedThisFrame(host::Key::Back))
        HandleBackKey();
}

// The first panel shown takes the key press, in the order creation list, tutorial, print service.
// A target with no isShown function counts as closed.
void SettingController::HandleBackKey() {
    auto& list = creationListBack;
    if (list.isShown && list.isShown()) {
        // With no clickEvent the value is -1, which matches neither case: the press is used up and
        // the panels below stay open.
        const int click = list.clickEvent ? list.clickEvent() : -1;
        if (click == 0 && list.hideCreationList)
            list.hideCreationList();
        else if (click == 1 && list.resetToolsSetting)
            list.resetToolsSetting();
        return;
    }
    if (tutorialBack.isShown && tutorialBack.isShown()) {
        if (tutorialBack.close) tutorialBack.close();
        return;
    }
    if (printServiceBack.isShown && printServiceBack.isShown()) {
        if (printServiceBack.close) printServiceBack.close();
    }
}

} // namespace Config
