/*
 * Builds the settings, tutorial and terms windows on the scene's canvas and joins them to a
 * SettingController that must already be in the scene. Helpers lay out the dimmed window, the text
 * block and the switch row; the builders then add listeners and hand their widgets to the
 * controllers through fields. The windows start hidden. Listeners outlive the build, so they hold
 * handles that are tested before use, and they look up ToolsManager and TutorialController through
 * Instance only when a tap comes.
 */
#include "app/SettingsAssembly.h"

#include "app/Palette.h"
#include "app/ToolBar.h"
#include "app/UiBuilders.h"
#include "frame/SettingController.h"
#include "frame/TutorialController.h"
#include "host/core/Log.h"
#include "host/ui/ScrollView.h"
#include "tools/ToolsManager.h"

namespace tuvo::app {
namespace {

namespace ui = host::ui;
using host::Vector2;

constexpr int kPanelsOrder = 115; // over the side panels, under the confirm dialogs
constexpr float kRow = 112, kGap = 24;

void DrawOver(host::GameObject& go, int order) {
    auto* c = go.AddComponent<ui::Canvas>();
    // A canvas nested in another follows its parent's order unless it overrides sorting, so
    // without this flag the number below would have no effect.
    c->overrideSorting = true;
    c->sortingOrder = order;
}

// A dimmed full-screen window holding a centred panel of the given height.
host::GameObject* Window(host::Scene& scene, host::GameObject* canvas, const std::string& name, float height,
                         host::GameObject*& panel) {
    auto* window = Stretched(scene, canvas, name);
    AddImage(*window, palette::Dim); // takes the taps meant for the editor under it
    panel = Widget(scene, window, "Panel", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0},
                   {palette::DialogWidth, height});
    AddImage(*panel, palette::PanelBackground, true, 24);
    DrawOver(*window, kPanelsOrder);
    window->SetActive(false);
    return window;
}

// Hangs a text block from the top centre of its parent: y is the top edge, negative going down,
// and the width leaves kGap free on both sides.
ui::Text* Paragraph(host::Scene& scene, host::GameObject* parent, const std::string& name, const std::string& text,
                    float y, float height) {
    auto* go = Widget(scene, parent, name, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, y},
                      {palette::DialogWidth - 2 * kGap, height});
    return AddLabel(scene, *go, text, palette::FontSmall, ui::TextAnchor::UpperLeft);
}

void BuildTermsPanel(host::Scene& scene, host::GameObject* canvas, Config::SettingController& settings) {
    host::GameObject* panel = nullptr;
    auto* window = Window(scene, canvas, kUseTermPanel, 900, panel);
    auto* title = Widget(scene, panel, "Title", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -kGap}, {600, kRow});
    AddLabel(scene, *title, Label("用户协议与隐私政策", "Terms of use and privacy"), palette::FontMedium)->bold = true;
    Paragraph(scene, panel, "Text",
              Label("欢迎使用。创作保存在本机；上传、镜像和购买时才会把创作和设备标识发送到服务器。"
                    "请阅读并同意用户协议与隐私政策后开始使用。",
                    "Welcome. Creations are kept on this device; they and the device's id go to the server only "
                    "when you upload, mirror or buy. Please read and agree to the terms of use and the privacy "
                    "policy to start."),
              -kGap - kRow - kGap, 520);
    // Two buttons share the width with three gaps. Their pivots face the centre line and each
    // stands kGap / 2 off it, which gives 24 between them and, as each button is 36 narrower than
    // half the panel, 24 at the outer edges.
    const float w = (palette::DialogWidth - 3 * kGap) / 2;
    auto* exit = AddButton(scene, panel, kExitTermsButton, Label("不同意并退出", "Decline and quit"), {0.5f, 0},
                           {1, 0}, {-kGap / 2, kGap}, {w, kRow});
    auto* agree = AddButton(scene, panel, kAgreeTermsButton, Label("同意", "Agree"), {0.5f, 0}, {0, 0},
                            {kGap / 2, kGap}, {w, kRow});
    host::Handle<Config::SettingController> s(&settings);
    agree->onClick.AddListener([s] {
        if (s) s->NoticeAgree();
    });
    exit->onClick.AddListener([s] {
        if (s) s->Exit();
    });
    settings.useTermPanel = window;
}

// Puts the toggle on the row itself, with the box and its mark only as pictures. It sets no state
// and adds no listener; BuildSettingsPanel does the wiring with the returned toggle.
ui::Toggle* SwitchRow(host::Scene& scene, host::GameObject* panel, const std::string& name, const std::string& text,
                      float y) {
    auto* row = Widget(scene, panel, name, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, y},
                       {palette::DialogWidth - 2 * kGap, kRow});
    AddImage(*row, {1, 1, 1, 0.01f}, true, 8); // the whole row takes the tap, not only its box
    auto* box = Widget(scene, row, "Box", {1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {0, 0}, {80, 80});
    AddImage(*box, palette::ButtonFace, true, 8);
    auto* mark = Widget(scene, box, "Checkmark", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {48, 48});
    AddImage(*mark, palette::Accent, false, 6);
    auto* label = Widget(scene, row, "Label", {0, 0}, {1, 1}, {0, 0.5f}, {0, 0}, {-100, 0});
    AddLabel(scene, *label, text, palette::FontMedium, ui::TextAnchor::MiddleLeft);
    auto* toggle = row->AddComponent<ui::Toggle>();
    toggle->graphic = mark;
    return toggle;
}

void BuildSettingsPanel(host::Scene& scene, host::GameObject* canvas, Config::SettingController& settings) {
    host::GameObject* panel = nullptr;
    // Top gap and title, six rows of 136 (four switches, then the tutorial and quit buttons) and a
    // closing gap: 24 + 112 + 816 + 24 = 976. Another row needs the 6 raised too, or the last one
    // runs past the panel.
    const float height = kGap + kRow + 6 * (kRow + kGap) + kGap;
    auto* window = Window(scene, canvas, kSettingsPanel, height, panel);
    auto* title = Widget(scene, panel, "Title", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -kGap}, {600, kRow});
    AddLabel(scene, *title, Label("设置", "Settings"), palette::FontMedium)->bold = true;
    host::Handle<host::GameObject> self(window);
    auto* close = AddButton(scene, panel, "SettingsClose", "×", {1, 1}, {1, 1}, {-12, -12}, {96, 96});
    close->onClick.AddListener([self] {
        if (self) self->SetActive(false);
    });

    using Switch = void (Config::SettingController::*)(bool);
    struct Row {
        const char* zh;
        const char* en;
        host::Handle<ui::Toggle> Config::SettingController::*field;
        Switch change;
    };
    // The order must match kSettingToggles, since the loop takes the object name and the row by
    // the same index; swapping rows here alone would give a toggle another switch's name.
    const Row rows[] = {
        {"双击复制、快速捏合删除", "Double tap copies, fast pinch deletes", &Config::SettingController::copyQuicklySetToggle,
         &Config::SettingController::SwitchToggleCopyQuickly},
        {"拖动移动", "Drag to move", &Config::SettingController::dragToMoveSetToggle,
         &Config::SettingController::SwitchToggleDragToMove},
        {"快速移动", "Move quickly", &Config::SettingController::moveQuicklySetToggle,
         &Config::SettingController::SwitchToggleMoveQuickly},
        {"松手后自动对齐", "Align after a touch", &Config::SettingController::autoCorrectSetToggle,
         &Config::SettingController::SwitchToggleAutoCorrect},
    };
    host::Handle<Config::SettingController> s(&settings);
    // Top of the first row. Each row lowers it by 136, so the switches start at -160, -296, -432
    // and -568, the tutorial button at -704 and the quit button at -840.
    float y = -kGap - kRow - kGap;
    for (int i = 0; i < 4; ++i) {
        auto* toggle = SwitchRow(scene, panel, kSettingToggles[i], Label(rows[i].zh, rows[i].en), y);
        y -= kRow + kGap;
        settings.*(rows[i].field) = toggle;
        // The method pointer is copied into the listener because the rows table is gone once this
        // function returns.
        toggle->onValueChanged.AddListener([s, change = rows[i].change](bool on) {
            if (s) (s.Get()->*change)(on);
        });
    }
    auto* tutorial = AddButton(scene, panel, kTutorialButton, Label("使用教程", "Tutorial"), {0.5f, 1}, {0.5f, 1},
                               {0, y}, {palette::DialogWidth - 2 * kGap, kRow});
    y -= kRow + kGap;
    // The settings go away first because the tutorial window uses the same sorting order. The
    // controller is looked up at the tap, as BuildTutorial has not run yet when this button is
    // made.
    tutorial->onClick.AddListener([self] {
        if (self) self->SetActive(false);
        if (auto* t = Common::TutorialController::Instance) t->Open();
    });
    auto* exit = AddButton(scene, panel, kExitAppButton, Label("退出", "Quit"), {0.5f, 1}, {0.5f, 1}, {0, y},
                           {palette::DialogWidth - 2 * kGap, kRow});
    exit->onClick.AddListener([s] {
        if (s) s->Exit();
    });

    // Settings close the creation menu. The More panel's row is already wider
    // than a portrait screen, so the menu, which always fits, holds the button.
    host::GameObject* menu = nullptr;
    // Goes through the tree of each root by object name; there is no early exit, so with several
    // matches the last one found is taken.
    for (auto& r : scene.roots())
        for (auto* t : r->GetComponentsInChildren<ui::RectTransform>(true))
            if (t->gameObject().name() == kCreationMenu) menu = &t->gameObject();
    if (!menu) {
        // The panel and its switches are already built and joined at this point; only the button
        // that opens them is left out.
        host::Debug::LogError("the settings button needs the creation menu");
        return;
    }
    auto* open = AddButton(scene, menu, kSettingsButton, Label("设置", "Settings"), {0, 1}, {0, 1}, {0, 0},
                           {palette::CreationMenuWidth - 48, palette::TopBarButtonHeight});
    open->onClick.AddListener([self] {
        if (auto* t = Manual::ToolsManager::Instance) t->HideCreationMenuList();
        if (self) self->SetActive(true);
    });
}

struct Page {
    const char* zh;
    const char* en;
    Vector2 hint;       // where the hint points, from the screen's centre
    float turn;         // the arrow's turn, degrees
};

void BuildTutorial(host::Scene& scene, host::GameObject* canvas, Config::SettingController& settings) {
    // The controller sits on an object of its own, not in the window, because the window is
    // inactive until the tutorial opens and would take the controller with it.
    auto* tutorial = scene.CreateGameObject("TutorialController")->AddComponent<Common::TutorialController>();
    auto* window = Stretched(scene, canvas, kTutorialPanel);
    AddImage(*window, palette::Dim);
    DrawOver(*window, kPanelsOrder);
    auto* card = Widget(scene, window, "Card", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0},
                        {palette::DialogWidth, 520});
    AddImage(*card, palette::PanelBackground, true, 24);
    // Fills the card but for 120 units at the bottom: a height of 520 - 120 = 400, moved up by 60
    // so that the whole cut falls below, where the buttons take 24 + 96 = 120.
    auto* view = Widget(scene, card, "Pages", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 60}, {0, -120});
    // Only the current page shows; the others wait beside it, clipped.
    view->AddComponent<ui::RectMask2D>();
    auto* scroll = view->AddComponent<ui::ScrollRect>();
    scroll->vertical = false;
    auto* content = Widget(scene, view, "Content", {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {0, 0});
    scroll->content = ui::RectOf(*content);
    const Page pages[] = {
        {"点选下方的形状，把它放进场景。", "Tap a shape below to put it in the scene.", {0, -560}, 180},
        {"拖动形状移动它，双指旋转、捏合缩放。", "Drag a shape to move it; two fingers turn and pinch it.", {0, 0}, 90},
        {"顶部的按钮撤销、重做和保存创作。", "The buttons at the top undo, redo and save.", {0, 760}, 0},
    };
    int i = 0;
    for (const auto& p : pages) {
        auto* page = Widget(scene, content, "Page" + std::to_string(i), {0, 0}, {0, 1}, {0, 0.5f}, {0, 0},
                            {palette::DialogWidth, 0});
        auto* text = Widget(scene, page, "Text", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-2 * kGap, 0});
        AddLabel(scene, *text, Label(p.zh, p.en), palette::FontMedium);
        // Hints hang from the window rather than from their page, since the mask on the view would
        // clip whatever lies outside it. The page's TutorialItem keeps the link to its hint.
        auto* hint = Widget(scene, window, "Hint" + std::to_string(i), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f},
                            {0, 0}, {120, 120});
        AddImage(*hint, palette::Accent, false, 24);
        AddLabel(scene, *hint, "↓", palette::FontLarge);
        hint->SetActive(false);
        auto* item = page->AddComponent<Common::TutorialItem>();
        item->animator = hint;
        item->anchoredPosition = p.hint;
        item->localRotation = {0, 0, p.turn};
        ++i;
    }
    auto* pv = view->AddComponent<ui::PageView>();
    host::Handle<Common::TutorialController> t(tutorial);
    pv->onSelectionPageChangedEvent.AddListener([t](int) {
        if (t) t->ShowAnimator();
    });
    const float w = (palette::DialogWidth - 3 * kGap) / 2;
    auto* close = AddButton(scene, card, kTutorialCloseButton, Label("知道了", "Got it"), {0.5f, 0}, {1, 0},
                            {-kGap / 2, kGap}, {w, 96});
    auto* next = AddButton(scene, card, kTutorialNextButton, Label("下一条", "Next"), {0.5f, 0}, {0, 0},
                           {kGap / 2, kGap}, {w, 96});
    close->onClick.AddListener([t] {
        if (t) t->Close();
    });
    host::Handle<ui::PageView> hv(pv);
    next->onClick.AddListener([hv] {
        if (hv) hv->NextScreen();
    });
    window->SetActive(false);
    tutorial->tutorialPanel = window;
    tutorial->horizontalScrollSnap = pv;
    // On a first start the terms come first; the tutorial waits for them.
    host::Handle<Config::SettingController> s(&settings);
    // Read at call time: BuildTermsPanel runs after this function, so the panel field may still be
    // null here. With no controller or no panel the answer is false and the tutorial isn't held
    // back.
    tutorial->blockedBy = [s] {
        auto* panel = s ? s->useTermPanel.Get() : nullptr;
        return panel && panel->activeSelf();
    };
    // Gives the settings controller a way to ask whether the tutorial is open and to close it;
    // once the tutorial controller is gone, the answer is false and closing does nothing.
    settings.tutorialBack.isShown = [t] { return t && t->IsShown(); };
    settings.tutorialBack.close = [t] {
        if (t) t->Close();
    };
}

} // namespace

void BuildSettingsPanels(Application& app) {
    host::Scene& scene = app.scene();
    auto* settings = scene.FindObjectOfType<Config::SettingController>(true);
    host::GameObject* canvas = scene.FindRoot("Canvas");
    // Without the controller or the canvas no panel is built, and nothing is logged.
    if (!settings || !canvas) return;
    BuildSettingsPanel(scene, canvas, *settings);
    BuildTutorial(scene, canvas, *settings);
    BuildTermsPanel(scene, canvas, *settings);
}

} // namespace tuvo::app
