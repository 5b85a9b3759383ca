/*
 * Joins the device and rights managers to the request layer and gives the canvas two nickname
 * dialogs. BuildDevice needs a NetEvent in the scene already; it makes the managers, lets
 * ConnectDeviceState fill the NetEvent's hooks, and then stores the dialogs' parts in the
 * NetManager. Hooks and button listeners reach the managers through handles, so once a manager is
 * gone they do nothing or give a fallback answer.
 */
#include "app/DeviceAssembly.h"

#include "app/Palette.h"
#include "host/core/Log.h"
#include "host/net/Reachability.h"
#include "host/services/Services.h"
#include "host/core/Application.h"
#include "host/ui/Widgets.h"
#include "net/AuthManager.h"
#include "net/NetEvent.h"
#include "net/NetManager.h"

namespace tuvo::app {
namespace {

// Carries one dialog's parts from its builder to the manager. The scene owns the objects; these
// pointers are borrowed.
struct NicknamePanel {
    host::ui::RectTransform* panel = nullptr;
    host::ui::InputField* input = nullptr;
    host::ui::Button* button = nullptr;
};

// Puts a RectTransform on every object it makes, which is why the callers fetch that component and
// use it without a test.
host::GameObject* Child(host::Scene& scene, const char* name, host::Transform* parent) {
    auto* go = scene.CreateGameObject(name, parent);
    go->layer = host::LayerMask::NameToLayer("UI");
    go->AddComponent<host::ui::RectTransform>();
    return go;
}

// A centred dialog with a text input and a confirm button, hidden until a feature shows it.
NicknamePanel MakeNicknamePanel(host::Scene& scene, host::Transform* canvas, const char* name) {
    NicknamePanel p;
    auto* root = Child(scene, name, canvas);
    p.panel = root->GetComponent<host::ui::RectTransform>();
    p.panel->sizeDelta = {840, 420};
    root->AddComponent<host::ui::Image>()->color = palette::PanelBackground;

    auto* field = Child(scene, "NicknameInput", &root->transform());
    auto* fieldRect = field->GetComponent<host::ui::RectTransform>();
    // Offsets count from the panel's centre: the field covers 0 to 120 above it and the button 60
    // to 180 below it, both inside the panel's half height of 210.
    fieldRect->anchoredPosition = {0, 60};
    fieldRect->sizeDelta = {720, 120};
    field->AddComponent<host::ui::Image>()->color = palette::Background;
    auto* fieldText = Child(scene, "Text", &field->transform());
    fieldText->GetComponent<host::ui::RectTransform>()->Stretch();
    auto* text = fieldText->AddComponent<host::ui::Text>();
    text->color = palette::Text;
    text->fontSize = 48;
    text->alignment = host::ui::TextAnchor::MiddleLeft;
    p.input = field->AddComponent<host::ui::InputField>();
    p.input->textComponent = text;
    p.input->characterLimit = 32;

    auto* confirm = Child(scene, "Confirm", &root->transform());
    auto* confirmRect = confirm->GetComponent<host::ui::RectTransform>();
    confirmRect->anchoredPosition = {0, -120};
    confirmRect->sizeDelta = {360, 120};
    confirm->AddComponent<host::ui::Image>()->color = palette::Accent;
    p.button = confirm->AddComponent<host::ui::Button>();

    // Hiding the root is enough, since children of an inactive object are inactive with it.
    root->SetActive(false);
    return p;
}

} // namespace

void ConnectDeviceState(Network::NetEvent& net, Network::NetManager& manager, Network::AuthManager& auth) {
    host::Handle<Network::NetManager> m(&manager);
    host::Handle<Network::AuthManager> a(&auth);
    // A reachability check that was set earlier is kept. The hooks below are replaced on every
    // call.
    if (!net.hooks.internetReachable)
        net.hooks.internetReachable = [] {
            return host::Services::reachability().InternetReachability() != host::Reachability::NotReachable;
        };
    // Reads the manager's token at the moment of the call, so a token that changes later is picked
    // up. An empty optional means no token or no manager.
    net.hooks.loginToken = [m]() -> std::optional<std::string> { return m ? m->LoginToken : std::nullopt; };
    net.hooks.loginTokenRead = [m]() -> host::Task<void> {
        if (m) return m->LoginTokenRead();
        // The caller awaits a task in either case, so a missing manager is answered with a
        // coroutine that ends at once. The hook itself is a plain function that hands the task on,
        // and the inner coroutine captures nothing that could go away while it waits.
        return []() -> host::Task<void> { co_return; }();
    };
    net.hooks.deviceId = [m]() -> std::string { return m ? m->DeviceId() : std::string(); };
    net.hooks.ip = [m]() -> host::Task<std::string> {
        if (m) return m->Ip();
        // The fallback here is the text "unknown", unlike the device id, which falls back to an
        // empty string.
        return []() -> host::Task<std::string> { co_return std::string("unknown"); }();
    };
    net.hooks.clearLoginToken = [m] {
        if (m) m->ClearLoginToken();
    };
    net.hooks.fetchDeviceInfo = [m]() -> host::Task<void> {
        if (m) return m->FetchDeviceInfo();
        return []() -> host::Task<void> { co_return; }();
    };
    net.hooks.refreshAuth = [a]() -> host::Task<void> {
        if (a) return a->RefreshAuth();
        return []() -> host::Task<void> { co_return; }();
    };
}

void BuildDevice(Application& app) {
    host::Scene& scene = app.scene();
    auto* net = scene.FindObjectOfType<Network::NetEvent>(true);
    if (!net) {
        host::Debug::LogError("the device state needs the request layer; it is left out");
        return;
    }
    auto* manager = scene.CreateGameObject("NetManager")->AddComponent<Network::NetManager>();
    auto* auth = scene.CreateGameObject("AuthManager")->AddComponent<Network::AuthManager>();

    // Done before the canvas is looked up, so the request layer gets its device state even in a
    // scene without a canvas; just the two dialogs are then left out.
    ConnectDeviceState(*net, *manager, *auth);
    host::Handle<Network::NetManager> m(manager);

    auto* canvasObject = scene.FindRoot("Canvas");
    if (!canvasObject) return;
    auto first = MakeNicknamePanel(scene, &canvasObject->transform(), "NicknameSettingPanel");
    auto fixed = MakeNicknamePanel(scene, &canvasObject->transform(), "NicknameSettingFixedPanel");
    manager->nicknameSettingPanel = first.panel;
    manager->nicknameInput = first.input;
    manager->updateNicknameButton = first.button;
    manager->nicknameSettingFixedPanel = fixed.panel;
    manager->nicknameFixedInput = fixed.input;
    manager->updateNicknameFixedButton = fixed.button;
    // The dialogs are built alike and differ in the call behind their button: UpdateDeviceUsername
    // for this one, ModifyDeviceUsername for the fixed one.
    first.button->onClick.AddListener([m] {
        if (m) m->UpdateDeviceUsername();
    });
    fixed.button->onClick.AddListener([m] {
        if (m) m->ModifyDeviceUsername();
    });
}

} // namespace tuvo::app
