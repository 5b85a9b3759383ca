/*
 * Puts the editing screen on the canvas: top bar, tool bar, tip line, spinners, progress panel and
 * dialogs, plus the controllers behind them. BuildEditorScreen makes the stretched root first,
 * then the bars, and then has BuildTips create the feedback widgets and store them in the
 * TipsController. ScreenLayout refits the tip area when the orientation changes. BuildPalette
 * stands apart: it makes a scrolling grid of shape buttons, in a portrait or a landscape form,
 * under the parent it is given.
 */
#include "app/EditorScreen.h"

#include "app/UiBuilders.h"

#include "tools/MeshController.h"

#include <cmath>
#include <memory>
#include <string>

#include "app/Palette.h"
#include "app/ToolBar.h"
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
#include "scene/ShapePictures.h"

namespace tuvo::app {

using host::Vector2;
using host::ui::RectTransform;
namespace ui = host::ui;
using Basic::BasicShapeType;

// The order here is the order in which the palette creates its buttons, so moving an entry moves
// its button in both orientations.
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

// Keeps the tip line in the space the top bar and the tool bar leave: the
// tool bar stands along the bottom in portrait and down the right edge in landscape.
class ScreenLayout final : public host::Cloneable<ScreenLayout> {
public:
    host::Handle<RectTransform> tipArea;
    void LateUpdate() override {
        auto* orientation = Common::OrientationController::Instance;
        // The orientation controller decides when there is one; otherwise the longer screen side
        // does, and a square screen counts as portrait.
        const bool portrait =
            orientation ? orientation->ScreenPortrait() : host::Screen::height >= host::Screen::width;
        // Offsets are set only when the orientation changes. applied_ forces the first run, since
        // portrait_ starts as true and would otherwise pass for an orientation already laid out.
        if (applied_ && portrait == portrait_) return;
        applied_ = true;
        portrait_ = portrait;
        auto* tips = tipArea.Get();
        if (!tips) return;
        // The minimum offset counts from the bottom left corner and the maximum from the top right
        // one, so positive minimums and negative maximums both shrink the area.
        if (portrait) {
            tips->SetOffsetMin({0, palette::ToolBarHeight});
            tips->SetOffsetMax({0, -palette::TopBarHeight});
        } else {
            tips->SetOffsetMin({0, 0});
            tips->SetOffsetMax({-palette::ToolBarWidth, -palette::TopBarHeight});
        }
    }
    // A copied layout must move the tip area that was copied with it, so the handle is passed
    // through the clone map.
    void OnCloned(const host::CloneMap& map) override { tipArea = map.Remap(tipArea); }

private:
    bool applied_ = false;
    bool portrait_ = true;
};

// A ring with a gap, for the spinners: turning it shows the work going on.
std::shared_ptr<host::Image> SpinnerPicture(int size, host::Color color) {
    auto img = std::make_shared<host::Image>(size, size);
    // The centre falls between pixels for an even size: at 128 it is 63.5, with an outer radius of
    // 64 and an inner one of about 41.
    const float c = (size - 1) * 0.5f, outer = size * 0.5f, inner = size * 0.32f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = x - c, dy = y - c, r = std::sqrt(dx * dx + dy * dy);
            float a = std::atan2(dy, dx) * host::math::Rad2Deg;
            // atan2 gives -180 to 180 degrees; the shift makes it 0 to 360, so -90 becomes 270 and
            // the gap is simply all angles above 300.
            if (a < 0) a += 360;
            if (r > outer || r < inner || a > 300) continue;
            // Fading towards the gap, soft at both edges.
            const float edge = std::min(1.0f, std::min(outer - r, r - inner));
            // Opacity falls along the ring from full at 0 degrees through 0.625 at 150 to a
            // quarter at 300. The edge factor is the distance in pixels to the nearer rim, at most
            // 1, so only the outermost pixel on either side is softened.
            const float alpha = color.a * edge * (0.25f + 0.75f * (1 - a / 300));
            auto* p = img->Pixel(x, y);
            p[0] = static_cast<std::uint8_t>(color.r * 255);
            p[1] = static_cast<std::uint8_t>(color.g * 255);
            p[2] = static_cast<std::uint8_t>(color.b * 255);
            p[3] = static_cast<std::uint8_t>(std::clamp(alpha, 0.0f, 1.0f) * 255);
        }
    return img;
}

// Tips, spinners and dialogs sort over every panel, including the side
// panels built after the editing screen.
void DrawOverPanels(host::GameObject& go, int order) {
    // A canvas of its own with overridden sorting takes the object out of its parent's drawing
    // order, so its place among the siblings no longer decides what covers it.
    auto* c = go.AddComponent<ui::Canvas>();
    c->overrideSorting = true;
    c->sortingOrder = order;
}
// Higher orders draw later: a dialog covers a spinner, and a spinner covers the tip line.
constexpr int kTipsOrder = 100, kSpinnersOrder = 110, kDialogsOrder = 120;

// A dimmed full-screen window with a centred panel; the window starts hidden.
host::GameObject* Dialog(host::Scene& scene, host::GameObject* parent, const std::string& name, host::GameObject*& panel) {
    auto* window = Stretched(scene, parent, name);
    AddImage(*window, palette::Dim); // takes the taps meant for what lies under it
    // The panel goes back through the reference for the caller to fill, while the returned window
    // is the object to show or hide as a whole.
    panel = Widget(scene, window, "Panel", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0},
                   {palette::DialogWidth, palette::DialogHeight});
    AddImage(*panel, palette::PanelBackground, true, 24);
    window->SetActive(false);
    DrawOverPanels(*window, kDialogsOrder);
    return window;
}

ui::Text* DialogText(host::Scene& scene, host::GameObject* panel) {
    // The height is what the buttons leave: 40 above the text, then 40 between text and buttons,
    // the button height, and 40 below them. A change to the buttons' offset of 40 in BuildTips has
    // to be matched here.
    auto* area = Widget(scene, panel, "Tip", {0, 1}, {1, 1}, {0.5f, 1}, {0, -40},
                        {-80, palette::DialogHeight - 40 - palette::TopBarButtonHeight - 80});
    auto* t = area->AddComponent<ui::Text>();
    t->fontSize = palette::FontMedium;
    t->alignment = ui::TextAnchor::MiddleCenter;
    t->color = palette::Text;
    return t;
}

// The history may be null. The undo and redo buttons are made all the same, but are then not
// handed to anyone.
void BuildTopBar(host::Scene& scene, host::GameObject* screen, Basic::SceneHistoryManager* history) {
    auto* bar = Widget(scene, screen, "TopBar", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, palette::TopBarHeight});
    AddImage(*bar, palette::PanelBackground);
    const Vector2 size{palette::TopBarButtonWidth, palette::TopBarButtonHeight};
    const float gap = 12;
    // The creation menu's button on the left; undo, redo, copy and delete on the right.
    AddButton(scene, bar, kCreationMenuButton, Label("菜单", "Menu"), {0, 0.5f}, {0, 0.5f}, {gap, 0},
              {palette::TopBarButtonWidth * 1.3f, palette::TopBarButtonHeight});
    // The right-hand buttons are placed by their right edges, each one width and one gap further
    // in. With a width w, delete sits at 12, copy at 24 + w, redo at 36 + 2w and undo at 48 + 3w,
    // so a new button means shifting those left of it.
    auto* back = AddButton(scene, bar, "BackButton", Label("撤销", "Undo"), {1, 0.5f}, {1, 0.5f},
                           {-(gap * 4 + size.x * 3), 0}, size);
    auto* ahead = AddButton(scene, bar, "AheadButton", Label("重做", "Redo"), {1, 0.5f}, {1, 0.5f},
                            {-(gap * 3 + size.x * 2), 0}, size);
    if (history) {
        // One top bar serves both orientations.
        history->portraitBackButton = back;
        history->portraitAheadButton = ahead;
    }
    // Copies the selection; deletes it (with nothing selected: a new creation, after a question).
    // The copy button's face is tinted by the tool bar's owner, by whether anything is selected.
    auto* copy = Widget(scene, bar, "CopyButton", {1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {-(gap * 2 + size.x), 0}, size);
    auto* copyFace = AddImage(*copy, palette::ButtonFace, true, 16);
    copy->AddComponent<host::ui::Button>()->targetGraphic = copyFace;
    AddLabel(scene, *copy, Label("复制", "Copy"), palette::FontMedium);
    AddButton(scene, bar, "DeleteSelectionButton", Label("删除", "Delete"), {1, 0.5f}, {1, 0.5f}, {-gap, 0}, size);
}

} // namespace

host::GameObject* BuildPalette(host::Scene& scene, host::GameObject* parent, bool portrait) {
    // The prefix keeps the two forms apart when both are in the scene: "Palette Cube" in portrait,
    // "Landscape Palette Cube" in landscape.
    const std::string prefix = portrait ? "" : "Landscape ";
    // Portrait spans the width and sits on top of the tool bar. Landscape stands left of the tool
    // bar and spans the height, so its negative height is the part left free for the top bar.
    auto* panel = portrait ? Widget(scene, parent, "PalettePanel", {0, 0}, {1, 0}, {0.5f, 0},
                                    {0, palette::ToolBarHeight}, {0, palette::PalettePanelHeight})
                           : Widget(scene, parent, "LandscapePalettePanel", {1, 0}, {1, 1}, {1, 0},
                                    {-palette::ToolBarWidth, 0}, {palette::PalettePanelWidth, -palette::TopBarHeight});
    AddImage(*panel, palette::PanelBackground);
    auto* viewport = Stretched(scene, panel, "Viewport");
    // The image is invisible but takes pointers, so a drag that starts between two buttons still
    // lands on the viewport and can scroll it.
    AddImage(*viewport, palette::Clear);
    viewport->AddComponent<ui::RectMask2D>();
    auto* content = Widget(scene, viewport, "Content", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0});
    auto* grid = content->AddComponent<ui::GridLayoutGroup>();
    grid->cellSize = {palette::PaletteCell, palette::PaletteCell};
    grid->spacing = {palette::PaletteSpacing, palette::PaletteSpacing};
    grid->padding = portrait ? ui::Padding{48, 48, 24, 24} : ui::Padding{24, 24, 24, 24};
    grid->constraint = ui::GridLayoutGroup::Constraint::FixedColumnCount;
    grid->constraintCount = portrait ? 5 : 3;
    grid->childAlignment = ui::TextAnchor::UpperCenter;
    // Makes the content as high as its rows, which the scrolling needs, since it is created with
    // no height. The 36 kinds fill 8 rows in five columns, the last with one button, or 12 rows in
    // three columns.
    content->AddComponent<ui::ContentSizeFitter>()->verticalFit = ui::ContentSizeFitter::FitMode::PreferredSize;
    auto* scroll = viewport->AddComponent<ui::ScrollRect>();
    scroll->content = ui::RectOf(*content);
    scroll->viewport = ui::RectOf(*viewport);
    scroll->horizontal = false;

    for (BasicShapeType kind : PaletteKinds()) {
        const std::string name(Basic::BasicShapeTypeName(kind));
        auto* button = ui::CreateWidget(scene, prefix + "Palette " + name, content);
        // The button's own object takes the pointer, so a tap reports it as the element under it.
        AddImage(*button, palette::PaletteButton, true, 20);
        auto* model = button->AddComponent<Gallery::BasicModel::ModelUI>();
        model->type = kind;
        model->accessibleLabel = name;
        // The face is a picture of the shape; clear until the picture cache fills it.
        auto* face = Widget(scene, button, "Picture", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0},
                            {-palette::PalettePicturePadding * 2, -palette::PalettePicturePadding * 2});
        // Takes no pointers, so it does not stand between a tap and the button object beneath it.
        auto* picture = AddImage(*face, palette::Clear, false);
        picture->preserveAspect = true;
        model->picture = picture;
    }
    return panel;
}

namespace {

// Makes every widget the tips controller shows and stores each in the controller's fields.
// Spinners, progress panel and dialogs start hidden; the tip line stays active.
void BuildTips(host::Scene& scene, host::GameObject* screen, Common::TipsController& tips, ScreenLayout& layout) {
    // The tip line moves within the area between the top bar and the tool bar.
    auto* area = Stretched(scene, screen, "TipArea");
    DrawOverPanels(*area, kTipsOrder);
    auto* art = ui::RectOf(*area);
    // These are the portrait offsets. ScreenLayout sets them again on its first LateUpdate, which
    // is when a screen that starts in landscape gets its own.
    art->SetOffsetMin({0, palette::ToolBarHeight});
    art->SetOffsetMax({0, -palette::TopBarHeight});
    layout.tipArea = art;
    // The pivot is at the line's middle, so this position places it from half a line to one and a
    // half lines below the top of the area.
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
    // The image stays white because its colour tints the texture; the spinner's real colour is
    // drawn into the pixels by SpinnerPicture.
    auto* spin = AddImage(*spinner, host::Color::White(), false);
    spin->texture = SpinnerPicture(128, palette::Accent);
    spinner->SetActive(false);
    DrawOverPanels(*spinner, kSpinnersOrder);
    tips.loading = spin;

    auto* search = Widget(scene, screen, "SearchLoading", {0.5f, 1}, {0.5f, 1}, {0.5f, 1},
                          {0, -palette::TopBarHeight - 24}, {palette::SpinnerSize * 0.6f, palette::SpinnerSize * 0.6f});
    AddImage(*search, host::Color::White(), false)->texture = SpinnerPicture(96, palette::ShapeDefault);
    search->SetActive(false);
    DrawOverPanels(*search, kSpinnersOrder);
    tips.searchLoading = &search->transform();

    auto* progress = Widget(scene, screen, "ProgressPanel", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -200},
                            {720, 132});
    AddImage(*progress, palette::PanelBackground, true, 20);
    auto* track = Widget(scene, progress, "Track", {0, 0}, {1, 0}, {0.5f, 0}, {0, 24}, {-64, 28});
    AddImage(*track, palette::ProgressTrack, false, 14);
    auto* barObject = Stretched(scene, track, "Bar");
    auto* bar = AddImage(*barObject, palette::Accent, false);
    // The bar always spans the whole track and is revealed by fillAmount, from 0 for none to 1 for
    // all of it, so progress changes no sizes. It starts at 0 to agree with the text "0%".
    bar->fillMethod = ui::Image::FillMethod::Horizontal;
    bar->fillAmount = 0;
    auto* percent = Widget(scene, progress, "Percent", {0, 1}, {1, 1}, {0.5f, 1}, {0, -12}, {0, 64});
    auto* ptext = percent->AddComponent<ui::Text>();
    ptext->text = "0%";
    ptext->fontSize = palette::FontMedium;
    ptext->alignment = ui::TextAnchor::MiddleCenter;
    ptext->color = palette::Text;
    progress->SetActive(false);
    DrawOverPanels(*progress, kSpinnersOrder);
    tips.fakeProgressPanel = ui::RectOf(*progress);
    tips.fakeProgressBar = bar;
    tips.fakeProgressText = ptext;

    // One variable serves both dialogs. The second call to Dialog overwrites it, so everything on
    // the confirm panel has to be added before the alert is made.
    host::GameObject* panel = nullptr;
    auto* confirm = Dialog(scene, screen, "ConfirmWindow", panel);
    auto* cw = confirm->AddComponent<Common::ConfirmWindow>();
    cw->tipText = DialogText(scene, panel);
    const Vector2 size{palette::TopBarButtonWidth * 1.5f, palette::TopBarButtonHeight};
    // The listeners are stored in the buttons, so they hold a handle and do nothing once the
    // window is gone.
    host::Handle<Common::ConfirmWindow> cwh(cw);
    // Cancel ends 24 left of the panel's middle and OK begins 24 right of it, a gap of 48, with
    // both standing 40 above the bottom edge.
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

// This and the three functions after it pass their arguments straight on to the shared builders,
// so a change of look belongs there and reaches both kinds of caller.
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
    // Comes before the first widget, so the language data is in place when labels and tip phrases
    // are set up.
    host::Localization::EnsureLoaded();
    host::GameObject* canvas = scene.FindRoot("Canvas");
    // The canvas needs a RectTransform as well, because the screen is stretched inside it. Nothing
    // has been added to the scene yet when this test fails.
    if (!canvas || !ui::RectOf(*canvas)) {
        host::Debug::LogError("the editing screen needs the scene's canvas");
        return;
    }
    auto* screen = Stretched(scene, canvas, "EditorScreen");
    screen->AddComponent<ui::SafeArea>();
    auto* layout = screen->AddComponent<ScreenLayout>();

    // The history manager is looked up once, here. It has to be in the scene before this screen is
    // built to receive the undo and redo buttons.
    BuildTopBar(scene, screen, scene.FindObjectOfType<Basic::SceneHistoryManager>(true));
    BuildToolBar(app, *screen);
    scene.CreateGameObject("ShapePictureCache")->AddComponent<Gallery::BasicModel::ShapePictureCache>();
    auto* tips = scene.CreateGameObject("TipsController")->AddComponent<Common::TipsController>();
    BuildTips(scene, screen, *tips, *layout);

    scene.CreateGameObject("LocalizationController")->AddComponent<Common::LocalizationController>();
    auto* entries = scene.CreateGameObject("LocalizedTips");
    // Adds one entry for each tip type, all on the same object. The cast relies on the enum
    // running from 0 to the count less one without gaps. The phrase path is "Tips/" followed by
    // the type's name, so renaming a type means renaming its phrase too.
    for (int i = 0; i < Common::kLocalizedTypeCount; ++i) {
        auto type = static_cast<Common::LocalizedType>(i);
        auto* tip = entries->AddComponent<Common::LocalizedTip>();
        tip->type = type;
        tip->phrasePath = "Tips/" + std::string(Common::LocalizedTypeName(type));
    }

    auto* container = scene.CreateGameObject("UIContainer")->AddComponent<Common::UIContainer>();
    auto* orientation = scene.CreateGameObject("OrientationController")->AddComponent<Common::OrientationController>();
    // The container is handed over before detection is switched on, so the controller has it from
    // the first orientation it detects.
    orientation->uiContainer = container;
    orientation->enableOrientationDetection = true;
    scene.CreateGameObject("PavilionManager")->AddComponent<Modes::PavilionManager>();
}

} // namespace tuvo::app
