#include "app/EditorScreen.h"

#include "app/UiBuilders.h"

#include "tools/MeshController.h"

#include <cmath>
#include <memory>
#include <string>

#include "app/Palette.h"
#include "frame/Dialogs.h"
#include "frame/LocalizationController.h"
#include "frame/LocalizedType.h"
#include "frame/OrientationController.h"
#include "frame/TipsController.h"
#include "history/SceneHistoryManager.h"
#include "host/core/Log.h"
#include "host/core/Screen.h"
#include "host/locale/Localization.h"
#include "host/ui/Layout.h"
#include "host/ui/ScrollView.h"
#include "host/ui/Widgets.h"
#include "modes/PavilionManager.h"
#include "scene/ModelUI.h"

namespace tuvo::app {

using host::Vector2;
using host::ui::RectTransform;
namespace ui = host::ui;
using Basic::BasicShapeType;

const std::vector<BasicShapeType>& PaletteKinds() {
    static const std::vector<BasicShapeType> kinds = {
        BasicShapeType::Cube,          BasicShapeType::Sphere,          BasicShapeType::Cylinder,
        BasicShapeType::Capsule,       BasicShapeType::Cone,            BasicShapeType::Pyramid,
        BasicShapeType::CubeBevel0110, BasicShapeType::SphereDetail,    BasicShapeType::Star,
        BasicShapeType::Heart,         BasicShapeType::Tube,            BasicShapeType::Ring,
        BasicShapeType::Hexagonal,     BasicShapeType::Gear,            BasicShapeType::Gem6,
        BasicShapeType::Poly8,         BasicShapeType::Poly12,          BasicShapeType::Poly20,
        BasicShapeType::Pyramid3,      BasicShapeType::Prism3,          BasicShapeType::Prism6,
        BasicShapeType::Tube02,        BasicShapeType::Ring01,          BasicShapeType::Helix01,
        BasicShapeType::Link,          BasicShapeType::Cube_Bend90_Bevel, BasicShapeType::Sphere_Half_Detail,
        BasicShapeType::Cylinder_Quarter_Bevel, BasicShapeType::Letter_A, BasicShapeType::Letter_B,
        BasicShapeType::Number_1,      BasicShapeType::Number_2,        BasicShapeType::Char_Plus,
        BasicShapeType::Char_Minus,    BasicShapeType::Bihua_Heng,      BasicShapeType::Bihua_Shu,
    };
    return kinds;
}

namespace {

// Button faces show whether they can be pressed; the widgets themselves draw no state.
class ButtonLook final : public host::Cloneable<ButtonLook> {
public:
    host::Handle<ui::Button> button;
    host::Handle<ui::Image> face;
    host::Handle<ui::Text> label;
    void LateUpdate() override {
        auto* b = button.Get();
        if (!b) return;
        const bool on = b->IsInteractable();
        if (auto* f = face.Get()) f->color = on ? palette::ButtonFace : palette::ButtonFaceDisabled;
        if (auto* l = label.Get()) l->color = on ? palette::Text : palette::ButtonLabelDisabled;
    }
    void OnCloned(const host::CloneMap& map) override {
        button = map.Remap(button);
        face = map.Remap(face);
        label = map.Remap(label);
    }
};

// Puts the palette along the bottom in portrait and down the right edge in
// landscape, and keeps the tip line in the space the panels leave.
class ScreenLayout final : public host::Cloneable<ScreenLayout> {
public:
    host::Handle<RectTransform> palettePanel, tipArea;
    host::Handle<ui::GridLayoutGroup> grid;
    void LateUpdate() override {
        auto* orientation = Common::OrientationController::Instance;
        const bool portrait =
            orientation ? orientation->ScreenPortrait() : host::Screen::height >= host::Screen::width;
        if (applied_ && portrait == portrait_) return;
        applied_ = true;
        portrait_ = portrait;
        auto* panel = palettePanel.Get();
        auto* tips = tipArea.Get();
        auto* g = grid.Get();
        if (!panel || !tips || !g) return;
        if (portrait) {
            panel->anchorMin = {0, 0};
            panel->anchorMax = {1, 0};
            panel->pivot = {0.5f, 0};
            panel->anchoredPosition = {0, 0};
            panel->sizeDelta = {0, palette::PalettePanelHeight};
            g->constraintCount = 5;
            g->padding = {48, 48, 24, 24};
            tips->SetOffsetMin({0, palette::PalettePanelHeight});
            tips->SetOffsetMax({0, -palette::TopBarHeight});
        } else {
            panel->anchorMin = {1, 0};
            panel->anchorMax = {1, 1};
            panel->pivot = {1, 0};
            panel->anchoredPosition = {0, 0};
            panel->sizeDelta = {palette::PalettePanelWidth, -palette::TopBarHeight};
            g->constraintCount = 3;
            g->padding = {24, 24, 24, 24};
            tips->SetOffsetMin({0, 0});
            tips->SetOffsetMax({-palette::PalettePanelWidth, -palette::TopBarHeight});
        }
    }
    void OnCloned(const host::CloneMap& map) override {
        palettePanel = map.Remap(palettePanel);
        tipArea = map.Remap(tipArea);
        grid = map.Remap(grid);
    }

private:
    bool applied_ = false;
    bool portrait_ = true;
};

const char* Label(const char* zh, const char* en) { return host::Localization::language() == "zh" ? zh : en; }

ui::Image* AddImage(host::GameObject& go, host::Color color, bool takesPointers = true, float cornerRadius = 0) {
    auto* img = go.AddComponent<ui::Image>();
    img->color = color;
    img->raycastTarget = takesPointers;
    img->cornerRadius = cornerRadius;
    return img;
}

ui::Text* AddLabel(host::Scene& scene, host::GameObject& parent, const std::string& text, float size,
                   ui::TextAnchor alignment = ui::TextAnchor::MiddleCenter) {
    auto* go = Stretched(scene, &parent, "Label");
    auto* t = go->AddComponent<ui::Text>();
    t->text = text;
    t->fontSize = size;
    t->alignment = alignment;
    t->color = palette::Text;
    t->raycastTarget = false;
    return t;
}

ui::Button* AddButton(host::Scene& scene, host::GameObject* parent, const std::string& name, const std::string& label,
                      Vector2 anchor, Vector2 pivot, Vector2 position, Vector2 size) {
    auto* go = Widget(scene, parent, name, anchor, anchor, pivot, position, size);
    auto* face = AddImage(*go, palette::ButtonFace, true, 16);
    auto* button = go->AddComponent<ui::Button>();
    button->targetGraphic = face;
    auto* text = AddLabel(scene, *go, label, palette::FontMedium);
    auto* look = go->AddComponent<ButtonLook>();
    look->button = button;
    look->face = face;
    look->label = text;
    return button;
}

// A ring with a gap, for the spinners: turning it shows the work going on.
std::shared_ptr<host::Image> SpinnerPicture(int size, host::Color color) {
    auto img = std::make_shared<host::Image>(size, size);
    const float c = (size - 1) * 0.5f, outer = size * 0.5f, inner = size * 0.32f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = x - c, dy = y - c, r = std::sqrt(dx * dx + dy * dy);
            float a = std::atan2(dy, dx) * host::math::Rad2Deg;
            if (a < 0) a += 360;
            if (r > outer || r < inner || a > 300) continue;
            // Fading towards the gap, soft at both edges.
            const float edge = std::min(1.0f, std::min(outer - r, r - inner));
            const float alpha = color.a * edge * (0.25f + 0.75f * (1 - a / 300));
            auto* p = img->Pixel(x, y);
            p[0] = static_cast<std::uint8_t>(color.r * 255);
            p[1] = static_cast<std::uint8_t>(color.g * 255);
            p[2] = static_cast<std::uint8_t>(color.b * 255);
            p[3] = static_cast<std::uint8_t>(std::clamp(alpha, 0.0f, 1.0f) * 255);
        }
    return img;
}

// A dimmed full-screen window with a centred panel; the window starts hidden.
host::GameObject* Dialog(host::Scene& scene, host::GameObject* parent, const std::string& name, host::GameObject*& panel) {
    auto* window = Stretched(scene, parent, name);
    AddImage(*window, palette::Dim); // takes the taps meant for what lies under it
    panel = Widget(scene, window, "Panel", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0},
                   {palette::DialogWidth, palette::DialogHeight});
    AddImage(*panel, palette::PanelBackground, true, 24);
    window->SetActive(false);
    return window;
}

ui::Text* DialogText(host::Scene& scene, host::GameObject* panel) {
    auto* area = Widget(scene, panel, "Tip", {0, 1}, {1, 1}, {0.5f, 1}, {0, -40},
                        {-80, palette::DialogHeight - 40 - palette::TopBarButtonHeight - 80});
    auto* t = area->AddComponent<ui::Text>();
    t->fontSize = palette::FontMedium;
    t->alignment = ui::TextAnchor::MiddleCenter;
    t->color = palette::Text;
    return t;
}

void BuildTopBar(host::Scene& scene, host::GameObject* screen, Basic::SceneHistoryManager* history) {
    auto* bar = Widget(scene, screen, "TopBar", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, palette::TopBarHeight});
    AddImage(*bar, palette::PanelBackground);
    const Vector2 size{palette::TopBarButtonWidth, palette::TopBarButtonHeight};
    const float gap = 12;
    auto* back = AddButton(scene, bar, "BackButton", Label("撤销", "Undo"), {1, 0.5f}, {1, 0.5f},
                           {-(gap * 2 + size.x), 0}, size);
    auto* ahead = AddButton(scene, bar, "AheadButton", Label("重做", "Redo"), {1, 0.5f}, {1, 0.5f}, {-gap, 0}, size);
    if (history) {
        // One top bar serves both orientations until the landscape layout has a bar of its own.
        history->portraitBackButton = back;
        history->portraitAheadButton = ahead;
    }
    // The model tools: subtract the selection from the model, export the model for printing.
    auto* subtract = AddButton(scene, bar, "SubtractButton", Label("减去", "Subtract"), {1, 0.5f}, {1, 0.5f},
                               {-(gap * 3 + size.x * 2), 0}, size);
    auto* exportStl = AddButton(scene, bar, "ExportStlButton", Label("导出", "Export"), {1, 0.5f}, {1, 0.5f},
                                {-(gap * 4 + size.x * 3), 0}, size);
    // Group or ungroup the selection; draw a rectangle to select several shapes.
    AddButton(scene, bar, "GroupButton", Label("组合", "Group"), {0, 0.5f}, {0, 0.5f}, {gap, 0}, size);
    AddButton(scene, bar, "MultiSelectButton", Label("框选", "Select"), {0, 0.5f}, {0, 0.5f}, {gap * 2 + size.x, 0}, size);
    // Copies the selection; deletes it (with nothing selected: a new creation, after a question).
    AddButton(scene, bar, "CopyButton", Label("复制", "Copy"), {0, 0.5f}, {0, 0.5f}, {gap * 3 + size.x * 2, 0}, size);
    AddButton(scene, bar, "DeleteSelectionButton", Label("删除", "Delete"), {0, 0.5f}, {0, 0.5f},
              {gap * 4 + size.x * 3, 0}, size);
    if (auto* meshes = scene.FindObjectOfType<Manual::MeshController>(true)) {
        meshes->portraitSubtractBtn = subtract;
        subtract->onClick.AddListener([] {
            if (auto* m = Manual::MeshController::Instance) m->Combine();
        });
        exportStl->onClick.AddListener([] {
            auto* m = Manual::MeshController::Instance;
            const bool ok = m && m->Export3DPrintFile();
            if (auto* tips = Common::TipsController::Instance)
                ok ? tips->TipOk(Common::LocalizedType::ExportStlSuccessfully)
                   : tips->TipError(Common::LocalizedType::ExportStlFailed);
        });
    }
}

void BuildPalette(host::Scene& scene, host::GameObject* screen, ScreenLayout& layout) {
    auto* panel = Widget(scene, screen, "PalettePanel", {0, 0}, {1, 0}, {0.5f, 0}, {0, 0},
                         {0, palette::PalettePanelHeight});
    AddImage(*panel, palette::PanelBackground);
    auto* viewport = Stretched(scene, panel, "Viewport");
    AddImage(*viewport, palette::Clear);
    viewport->AddComponent<ui::RectMask2D>();
    auto* content = Widget(scene, viewport, "Content", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0});
    auto* grid = content->AddComponent<ui::GridLayoutGroup>();
    grid->cellSize = {palette::PaletteCell, palette::PaletteCell};
    grid->spacing = {palette::PaletteSpacing, palette::PaletteSpacing};
    grid->padding = {48, 48, 24, 24};
    grid->constraint = ui::GridLayoutGroup::Constraint::FixedColumnCount;
    grid->constraintCount = 5;
    grid->childAlignment = ui::TextAnchor::UpperCenter;
    content->AddComponent<ui::ContentSizeFitter>()->verticalFit = ui::ContentSizeFitter::FitMode::PreferredSize;
    layout.palettePanel = ui::RectOf(*panel);
    layout.grid = grid;
    auto* scroll = viewport->AddComponent<ui::ScrollRect>();
    scroll->content = ui::RectOf(*content);
    scroll->viewport = ui::RectOf(*viewport);
    scroll->horizontal = false;

    for (BasicShapeType kind : PaletteKinds()) {
        const std::string name(Basic::BasicShapeTypeName(kind));
        auto* button = ui::CreateWidget(scene, "Palette " + name, content);
        // The button's own object takes the pointer, so a tap reports it as the element under it.
        AddImage(*button, palette::PaletteButton, true, 20);
        button->AddComponent<Gallery::BasicModel::ModelUI>()->type = kind;
        auto* label = AddLabel(scene, *button, name, palette::FontSmall);
        label->wrap = true;
    }
}

void BuildTips(host::Scene& scene, host::GameObject* screen, Common::TipsController& tips, ScreenLayout& layout) {
    // The tip line moves within the area between the top bar and the palette.
    auto* area = Stretched(scene, screen, "TipArea");
    auto* art = ui::RectOf(*area);
    art->SetOffsetMin({0, palette::PalettePanelHeight});
    art->SetOffsetMax({0, -palette::TopBarHeight});
    layout.tipArea = art;
    auto* line = Widget(scene, area, "TipLine", {0, 1}, {1, 1}, {0.5f, 0.5f}, {0, -palette::TipLineHeight},
                        {0, palette::TipLineHeight});
    auto* text = line->AddComponent<ui::Text>();
    text->fontSize = palette::FontMedium;
    text->alignment = ui::TextAnchor::MiddleCenter;
    text->color = palette::TipOk;
    text->raycastTarget = false;
    line->AddComponent<host::LocalizedText>();
    tips.tipTxt = text;
    tips.okColor = palette::TipOk;
    tips.errorColor = palette::TipError;

    auto* spinner = Widget(scene, screen, "Loading", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0},
                           {palette::SpinnerSize, palette::SpinnerSize});
    auto* spin = AddImage(*spinner, host::Color::White(), false);
    spin->texture = SpinnerPicture(128, palette::Accent);
    spinner->SetActive(false);
    tips.loading = spin;

    auto* search = Widget(scene, screen, "SearchLoading", {0.5f, 1}, {0.5f, 1}, {0.5f, 1},
                          {0, -palette::TopBarHeight - 24}, {palette::SpinnerSize * 0.6f, palette::SpinnerSize * 0.6f});
    AddImage(*search, host::Color::White(), false)->texture = SpinnerPicture(96, palette::ShapeDefault);
    search->SetActive(false);
    tips.searchLoading = &search->transform();

    auto* progress = Widget(scene, screen, "ProgressPanel", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -200},
                            {720, 132});
    AddImage(*progress, palette::PanelBackground, true, 20);
    auto* track = Widget(scene, progress, "Track", {0, 0}, {1, 0}, {0.5f, 0}, {0, 24}, {-64, 28});
    AddImage(*track, palette::ProgressTrack, false, 14);
    auto* barObject = Stretched(scene, track, "Bar");
    auto* bar = AddImage(*barObject, palette::Accent, false);
    bar->fillMethod = ui::Image::FillMethod::Horizontal;
    bar->fillAmount = 0;
    auto* percent = Widget(scene, progress, "Percent", {0, 1}, {1, 1}, {0.5f, 1}, {0, -12}, {0, 64});
    auto* ptext = percent->AddComponent<ui::Text>();
    ptext->text = "0%";
    ptext->fontSize = palette::FontMedium;
    ptext->alignment = ui::TextAnchor::MiddleCenter;
    ptext->color = palette::Text;
    progress->SetActive(false);
    tips.fakeProgressPanel = ui::RectOf(*progress);
    tips.fakeProgressBar = bar;
    tips.fakeProgressText = ptext;

    host::GameObject* panel = nullptr;
    auto* confirm = Dialog(scene, screen, "ConfirmWindow", panel);
    auto* cw = confirm->AddComponent<Common::ConfirmWindow>();
    cw->tipText = DialogText(scene, panel);
    const Vector2 size{palette::TopBarButtonWidth * 1.5f, palette::TopBarButtonHeight};
    host::Handle<Common::ConfirmWindow> cwh(cw);
    AddButton(scene, panel, "CancelButton", Label("取消", "Cancel"), {0.5f, 0}, {1, 0}, {-24, 40}, size)
        ->onClick.AddListener([cwh] {
            if (auto* w = cwh.Get()) w->Cancel();
        });
    AddButton(scene, panel, "SubmitButton", Label("确定", "OK"), {0.5f, 0}, {0, 0}, {24, 40}, size)
        ->onClick.AddListener([cwh] {
            if (auto* w = cwh.Get()) w->Submit();
        });
    tips.confirmWindow = cw;

    auto* alert = Dialog(scene, screen, "AlertWindow", panel);
    auto* aw = alert->AddComponent<Common::AlertWindow>();
    aw->tipText = DialogText(scene, panel);
    host::Handle<Common::AlertWindow> awh(aw);
    AddButton(scene, panel, "CloseButton", Label("知道了", "OK"), {0.5f, 0}, {0.5f, 0}, {0, 40}, size)
        ->onClick.AddListener([awh] {
            if (auto* w = awh.Get()) w->Hide();
        });
    tips.alertWindow = aw;
}

} // namespace

host::ui::Button* AddScreenButton(host::Scene& scene, host::GameObject* parent, const std::string& name,
                                  const std::string& label, Vector2 anchor, Vector2 pivot, Vector2 position,
                                  Vector2 size) {
    return AddButton(scene, parent, name, label, anchor, pivot, position, size);
}
ui::Image* AddScreenImage(host::GameObject& go, host::Color color, bool takesPointers, float cornerRadius) {
    return AddImage(go, color, takesPointers, cornerRadius);
}
ui::Text* AddScreenLabel(host::Scene& scene, host::GameObject& parent, const std::string& text, float size) {
    return AddLabel(scene, parent, text, size);
}
const char* ScreenLabel(const char* zh, const char* en) { return Label(zh, en); }

void BuildEditorScreen(Application& app) {
    host::Scene& scene = app.scene();
    host::Localization::EnsureLoaded();
    host::GameObject* canvas = scene.FindRoot("Canvas");
    if (!canvas || !ui::RectOf(*canvas)) {
        host::Debug::LogError("the editing screen needs the scene's canvas");
        return;
    }
    auto* screen = Stretched(scene, canvas, "EditorScreen");
    screen->AddComponent<ui::SafeArea>();
    auto* layout = screen->AddComponent<ScreenLayout>();

    BuildTopBar(scene, screen, scene.FindObjectOfType<Basic::SceneHistoryManager>(true));
    BuildPalette(scene, screen, *layout);
    auto* tips = scene.CreateGameObject("TipsController")->AddComponent<Common::TipsController>();
    BuildTips(scene, screen, *tips, *layout);

    scene.CreateGameObject("LocalizationController")->AddComponent<Common::LocalizationController>();
    auto* entries = scene.CreateGameObject("LocalizedTips");
    for (int i = 0; i < Common::kLocalizedTypeCount; ++i) {
        auto type = static_cast<Common::LocalizedType>(i);
        auto* tip = entries->AddComponent<Common::LocalizedTip>();
        tip->type = type;
        tip->phrasePath = "Tips/" + std::string(Common::LocalizedTypeName(type));
    }

    auto* container = scene.CreateGameObject("UIContainer")->AddComponent<Common::UIContainer>();
    auto* orientation = scene.CreateGameObject("OrientationController")->AddComponent<Common::OrientationController>();
    orientation->uiContainer = container;
    orientation->enableOrientationDetection = true;
    scene.CreateGameObject("PavilionManager")->AddComponent<Modes::PavilionManager>();
}

} // namespace tuvo::app
