/*
 * Builds the editing screen's tool bars, tool panels and creation menu as widgets, one set per
 * orientation, and joins them to the controllers. BuildToolBar has to come first, because it
 * creates the ToolsManager that the other builders look up in the scene and fills in its
 * per-orientation handles. ConnectTools comes after the widgets and controllers exist, since it
 * finds them by type or by object name and passes over what it doesn't find. Click handlers and
 * hooks fetch their controller through its Instance pointer when they run, so they hold no pointer
 * to it and tolerate its absence.
 */
#include "app/ToolBar.h"

#include <algorithm>
#include <memory>

#include "app/Palette.h"
#include "app/StoreAssembly.h"
#include "animation/VideoController.h"
#include "app/UiBuilders.h"
#include "frame/OrientationController.h"
#include "frame/SettingController.h"
#include "frame/TipsController.h"
#include "host/core/Log.h"
#include "host/core/Screen.h"
#include "host/ui/Layout.h"
#include "input/AlignController.h"
#include "input/BasicInputController.h"
#include "input/GroupTreeController.h"
#include "input/MultiSelectionController.h"
#include "net/NetEvent.h"
#include "net/NetManager.h"
#include "scene/ModelUI.h"
#include "store/CreationInfoShowArea.h"
#include "store/GalleryController.h"
#include "host/services/Share.h"
#include "tools/MeshController.h"
#include "tools/PaintController.h"
#include "tools/ToolsManager.h"

namespace tuvo::app {

namespace ui = host::ui;
using host::Vector2;
using Manual::ToolOperationType;
using Manual::ToolsManager;

namespace {

// These strings become object names and ConnectAnimationTool searches by them, so a change here
// reaches further than display. Types without a case share "Tool" and can't be told apart by name
// within one bar.
const char* ToolName(ToolOperationType type) {
    switch (type) {
    case ToolOperationType::Paint: return "PaintTool";
    case ToolOperationType::Model: return "ModelTool";
    case ToolOperationType::Animation: return "AnimationTool";
    case ToolOperationType::More: return "MoreTool";
    case ToolOperationType::Transformer: return "TransformerTool";
    case ToolOperationType::Import: return "ImportTool";
    default: return "Tool";
    }
}

// The orientation controller's answer wins over the window's shape. Without a controller a square
// window counts as portrait: 1000 by 1000 gives true.
bool ScreenPortrait() {
    auto* o = Common::OrientationController::Instance;
    return o ? o->ScreenPortrait() : host::Screen::height >= host::Screen::width;
}

// Shows the button that lets the tool bar out while the bar is tucked away.
class LetDoItView final : public host::Component {
public:
    // The view is added to the tools panel, not to this button, so switching the button off leaves
    // the view's own object active and able to switch it on again.
    host::Handle<host::GameObject> button;
    void LateUpdate() override {
        auto* tools = ToolsManager::Instance;
        auto* b = button.Get();
        if (!tools || !b) return;
        const bool show = !tools->LetDoIt();
        // This runs on every late update, so SetActive is called only when the state really
        // changes.
        if (b->activeSelf() != show) b->SetActive(show);
        // The rectangle is rewritten each time, so a turn of the screen takes effect at the next
        // update without an event. Pivot and anchor are equal, which makes the 16 units the gap
        // between the button's edge and the parent's edge.
        auto* rt = ui::RectOf(*b);
        if (ScreenPortrait()) {
            rt->anchorMin = rt->anchorMax = {0.5f, 0};
            rt->pivot = {0.5f, 0};
            rt->anchoredPosition = {0, 16};
        } else {
            rt->anchorMin = rt->anchorMax = {1, 0.5f};
            rt->pivot = {1, 0.5f};
            rt->anchoredPosition = {-16, 0};
        }
    }
};

// Keeps one panel shared by both tool bars under the current orientation's
// bar: above the bar in portrait (where it follows the palette), along the
// bottom beside the bar in landscape.
class SharedPanelPlacer final : public host::Component {
public:
    host::Handle<host::GameObject> panel;
    void LateUpdate() override { Place(); }
    // Besides LateUpdate, ConnectAnimationTool calls this once right after setting the panel, so
    // that the parent is right before the first update.
    void Place() {
        auto* tools = ToolsManager::Instance;
        auto* p = panel.Get();
        if (!tools || !p) return;
        const bool portrait = ScreenPortrait();
        host::GameObject* fixed = portrait ? tools->portraitFixedToolsPanel.Get() : tools->landscapeFixedToolsPanel.Get();
        // The parent doubles as the record of the last placement. While it already matches the
        // orientation nothing is touched, so the landscape rectangle below is written once per
        // move and not on each update.
        if (!fixed || p->transform().parent() == &fixed->transform()) return;
        p->transform().SetParent(&fixed->transform(), false);
        if (portrait) return;
        auto* rt = ui::RectOf(*p);
        rt->anchorMin = {0, 0};
        rt->anchorMax = {1, 0};
        rt->pivot = {0.5f, 0};
        // The anchors span the parent's width, the negative size takes the bar's width off, and
        // the shift by half of it puts the whole gap on the right, where the bar stands. With a
        // parent 2000 wide and a bar of 200, the panel is 1800 wide, centred at 900, and covers 0
        // to 1800.
        rt->anchoredPosition = {-palette::ToolBarWidth * 0.5f, 0};
        rt->sizeDelta = {-palette::ToolBarWidth, palette::PalettePanelHeight};
    }
};

// Builds the visible part of a tool's toggle; AddToolToggle then adds the ToolToggleItem to the
// same object. The position stays zero because the bar's layout group arranges its children.
ui::Toggle* MakeToolToggle(host::Scene& scene, host::GameObject& bar, const std::string& name, const std::string& label,
                           ui::ToggleGroup* group) {
    auto* go = Widget(scene, &bar, name, {0, 0}, {0, 0}, {0.5f, 0.5f}, {0, 0},
                      {palette::ToolToggleWidth, palette::ToolToggleHeight});
    auto* face = AddImage(*go, palette::ButtonFace, true, 16);
    auto* toggle = go->AddComponent<ui::Toggle>();
    toggle->targetGraphic = face;
    // A mark along the bottom shows the open tool.
    auto* mark = Widget(scene, go, "On", {0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 12});
    AddImage(*mark, palette::ToolOn, false, 6);
    // The mark starts hidden and is handed over as the toggle's graphic, so from then on the
    // toggle's state decides whether it shows.
    mark->SetActive(false);
    toggle->graphic = mark;
    AddLabel(scene, *go, label, palette::FontMedium);
    toggle->SetGroup(group);
    return toggle;
}

// Builds one swatch per palette colour and a last one for the hollow fill, all in one toggle
// group. The panel is returned active; AddToolToggle hides it.
host::GameObject* BuildPaintPanel(host::Scene& scene, host::GameObject& parent, bool portrait) {
    const float gap = 12;
    // The extra one is the hollow swatch. In portrait the cells shrink to keep one row: with 9
    // colours n is 10, the nine gaps take 108 of the 1016 units inside the padding, and a cell is
    // at most 90.8 wide. A smaller SwatchSize is kept as it is.
    const int n = static_cast<int>(std::size(palette::Swatches)) + 1;
    // One row across the portrait screen (1080 reference units, 32 padding a side).
    const float cell = portrait ? std::min(palette::SwatchSize, (1080.0f - 64 - gap * static_cast<float>(n - 1)) / static_cast<float>(n))
                                : palette::SwatchSize;
    // Portrait spans the parent's width and stands on top of the tool bar. Landscape stands left
    // of its bar, wide enough for two cells, one gap and 32 of padding a side; its pivot is at the
    // bottom, so the height given up for the top bar comes off the upper end.
    auto* panel = portrait ? Widget(scene, &parent, "PaintPanel", {0, 0}, {1, 0}, {0.5f, 0}, {0, palette::ToolBarHeight},
                                    {0, palette::ToolPanelHeight})
                           : Widget(scene, &parent, "LandscapePaintPanel", {1, 0}, {1, 1}, {1, 0},
                                    {-palette::ToolBarWidth, 0}, {cell * 2 + gap + 64, -palette::TopBarHeight});
    AddImage(*panel, palette::PanelBackground);
    auto* grid = panel->AddComponent<ui::GridLayoutGroup>();
    grid->cellSize = {cell, cell};
    grid->spacing = {gap, gap};
    grid->padding = {32, 32, 40, 40};
    grid->constraint = ui::GridLayoutGroup::Constraint::FixedColumnCount;
    // As many columns as swatches makes a single row in portrait; landscape fills two columns
    // downwards.
    grid->constraintCount = portrait ? n : 2;
    grid->childAlignment = ui::TextAnchor::MiddleCenter;
    auto* group = panel->AddComponent<ui::ToggleGroup>();
    // Lets the user put down the chosen swatch, leaving none selected.
    group->allowSwitchOff = true;
    const std::string prefix = portrait ? "" : "Landscape ";
    for (int i = 0; i < n; ++i) {
        // The last index has no entry in Swatches, so this flag also keeps the colour lookup below
        // within the array.
        const bool hollow = i == n - 1;
        auto* go = ui::CreateWidget(scene, prefix + "Swatch " + std::to_string(i), panel);
        auto* img = AddImage(*go, hollow ? palette::HollowSwatch : palette::Swatches[i], true, cell * 0.5f);
        auto* toggle = go->AddComponent<ui::Toggle>();
        toggle->targetGraphic = img;
        toggle->SetGroup(group);
        if (hollow) AddLabel(scene, *go, Label("空心", "Hollow"), palette::FontSmall);
        auto* swatch = go->AddComponent<Manual::ImgColor>();
        // The fill type is what marks the hollow swatch, not its colour. The image is handed over
        // along with the toggle, so the swatch's colour is the one it is drawn in.
        swatch->fillType = hollow ? Basic::MaterialFillType::Hollow : Basic::MaterialFillType::Solid;
        swatch->colorImg = img;
        swatch->toggle = toggle;
    }
    return panel;
}

// Returns an empty row. AddMoreToolButton fills it later, through the handles that BuildToolBar
// stores in ToolsManager.
host::GameObject* BuildMorePanel(host::Scene& scene, host::GameObject& parent, bool portrait) {
    // Centred on its anchor: the More tool places it 180 above the bottom once laid out.
    auto* panel = portrait ? Widget(scene, &parent, "MoreToolsPanel", {0.5f, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 0}, {0, 0})
                           : Widget(scene, &parent, "LandscapeMoreToolsPanel", {1, 0}, {1, 0}, {1, 0.5f},
                                    {-palette::ToolBarWidth - 16, 0}, {0, 0});
    AddImage(*panel, palette::PanelBackground, true, 24);
    auto* row = panel->AddComponent<ui::HorizontalLayoutGroup>();
    row->spacing = 16;
    row->padding = {24, 24, 24, 24};
    row->childAlignment = ui::TextAnchor::MiddleCenter;
    // The panel was created with zero size and gets its real one from its contents. Three buttons
    // of width w make it 3w + 80 wide: two gaps of 16 and two paddings of 24.
    auto* fit = panel->AddComponent<ui::ContentSizeFitter>();
    fit->horizontalFit = ui::ContentSizeFitter::FitMode::PreferredSize;
    fit->verticalFit = ui::ContentSizeFitter::FitMode::PreferredSize;
    return panel;
}

// The toggle group sits on the bar object itself, so the stored group also leads to the bar. The
// result is null until BuildToolBar has stored the group.
host::GameObject* Bar(ToolsManager& tools, bool portrait) {
    auto* g = portrait ? tools.portraitToolsGroup.Get() : tools.landscapeToolsGroup.Get();
    return g ? &g->gameObject() : nullptr;
}

// The holder contains one orientation's bar and its tool panels side by side, so switching it off
// hides them together.
host::GameObject* Fixed(ToolsManager& tools, bool portrait) {
    return portrait ? tools.portraitFixedToolsPanel.Get() : tools.landscapeFixedToolsPanel.Get();
}

// The timeline's panel becomes the Animation tool's panel (its own top-bar
// button goes), and playback joins the tool bar and the idle timer.
void ConnectAnimationTool(host::Scene& scene, ToolsManager& tools) {
    // The search includes inactive objects, since the panel may be hidden at this point. It
    // doesn't stop at a match, so among objects of the same name the last one found is used.
    host::GameObject* panel = nullptr;
    host::GameObject* button = nullptr;
    for (auto& r : scene.roots())
        for (auto* rt : r->GetComponentsInChildren<ui::RectTransform>(true)) {
            if (rt->gameObject().name() == "AnimationPanel") panel = &rt->gameObject();
            if (rt->gameObject().name() == "AnimationButton") button = &rt->gameObject();
        }
    // Without the timeline's panel nothing below happens: no toggle is added, no playback hook is
    // set, and the top-bar button stays as it was.
    if (!panel) return;
    if (button) button->SetActive(false);
    // Both bars' Animation tools open the one panel; it moves with the orientation.
    AddToolToggle(scene, ToolOperationType::Animation, Label("动画", "Animate"),
                  [panel](host::GameObject& parent, bool portrait) -> host::GameObject* {
                      // AddToolToggle asks for portrait first, so the panel is moved under the
                      // portrait holder once and the landscape call merely returns it. Both toggle
                      // items end up with the same operation area.
                      if (portrait) panel->transform().SetParent(&parent.transform(), false);
                      return panel;
                  });
    // The placer sits on the tools panel above both orientation holders, so it doesn't go inactive
    // with either of them. If this handle is empty, the panel stays under the portrait holder.
    if (auto* holder = tools.toolsPanel.Get()) {
        auto* placer = holder->AddComponent<SharedPanelPlacer>();
        placer->panel = panel;
        placer->Place();
    }
    // The toggles stand in tool order: Paint, Shapes, Animation, More.
    if (auto* bar = Bar(tools, true))
        for (auto* rt : bar->GetComponentsInChildren<ui::RectTransform>(true))
            if (rt->gameObject().name() == ToolToggleName(ToolOperationType::Animation, true)) rt->transform().SetSiblingIndex(2);
    // AddToolToggle appends, so behind the bar's first three toggles the new one stands at index
    // 3. Moving it to 2 pushes More from 2 to 3.
    if (auto* bar = Bar(tools, false))
        for (auto* rt : bar->GetComponentsInChildren<ui::RectTransform>(true))
            if (rt->gameObject().name() == ToolToggleName(ToolOperationType::Animation, false)) rt->transform().SetSiblingIndex(2);
    tools.animationPanel = panel;
    tools.hooks.stopPlay = [](bool reset) {
        if (auto* v = Animation::VideoController::Instance) v->StopPlay(reset);
    };
    tools.hooks.onAnimationPanelShow = [] {
        if (auto* v = Animation::VideoController::Instance) v->OnAnimationPanelShow();
    };
    // Without a video controller the answer is false, so playback isn't offered.
    tools.hooks.canPlay = [] { return Animation::VideoController::Instance && Animation::VideoController::Instance->CanPlay(); };
    // This hook belongs to the input controller but is set here and not with the others in
    // ConnectTools, so it is set only if the timeline's panel was found.
    if (auto* input = scene.FindObjectOfType<Basic::BasicInputController>(true))
        input->hooks.startPlay = [](bool record) {
            if (auto* v = Animation::VideoController::Instance) v->StartPlay(record);
        };
}

} // namespace

// Used both to name a toggle and to find it again. Paint gives "PaintTool" in portrait and
// "LandscapePaintTool" in landscape, without the space that the landscape swatch names have.
std::string ToolToggleName(ToolOperationType type, bool portrait) {
    return (portrait ? "" : "Landscape") + std::string(ToolName(type));
}

// Makes the toggle, its item and its panel for each orientation in turn. An orientation whose bar
// or holder is missing is skipped and its slot stays null, so callers have to check both entries.
std::array<Manual::ToolToggleItem*, 2> AddToolToggle(
    host::Scene& scene, ToolOperationType type, const std::string& label,
    const std::function<host::GameObject*(host::GameObject& parent, bool portrait)>& makeArea) {
    std::array<Manual::ToolToggleItem*, 2> items{nullptr, nullptr};
    auto* tools = scene.FindObjectOfType<ToolsManager>(true);
    if (!tools) return items;
    // Portrait comes first, and ConnectAnimationTool relies on this when it hands out one panel
    // for both.
    for (bool portrait : {true, false}) {
        host::GameObject* bar = Bar(*tools, portrait);
        host::GameObject* fixed = Fixed(*tools, portrait);
        if (!bar || !fixed) continue;
        auto* toggle = MakeToolToggle(scene, *bar, ToolToggleName(type, portrait), label, bar->GetComponent<ui::ToggleGroup>());
        auto* item = toggle->gameObject().AddComponent<Manual::ToolToggleItem>();
        item->type = type;
        item->toolToggle = toggle;
        // The operation area stays unset when there is no builder or the builder returns null. The
        // panel is created under the holder, not under the bar, where the layout group would line
        // it up with the toggles.
        if (makeArea) {
            if (host::GameObject* area = makeArea(*fixed, portrait)) {
                item->operationArea = ui::RectOf(*area);
                // Panels start closed whatever their builder did, so a builder needn't hide its
                // own.
                area->SetActive(false);
            }
        }
        items[portrait ? 0 : 1] = item;
    }
    return items;
}

// Depends on the More panel handles that BuildToolBar sets after creating the More tool. Each
// button is a separate object, so the caller has to add its click handler to both.
std::array<host::ui::Button*, 2> AddMoreToolButton(host::Scene& scene, const std::string& name, const std::string& label) {
    std::array<host::ui::Button*, 2> buttons{nullptr, nullptr};
    auto* tools = scene.FindObjectOfType<ToolsManager>(true);
    if (!tools) return buttons;
    for (bool portrait : {true, false}) {
        auto* panel = portrait ? tools->portraitMoreToolsPanel.Get() : tools->landscapeMoreToolsPanel.Get();
        if (!panel) continue;
        // "GroupButton" becomes "LandscapeGroupButton", the name ConnectTools searches for. Anchor
        // and position are only starting values, as the panel's row layout places the button.
        buttons[portrait ? 0 : 1] = AddButton(scene, panel, (portrait ? "" : "Landscape") + name, label, {0, 1}, {0, 1},
                                              {0, 0}, {palette::MoreButtonWidth, palette::TopBarButtonHeight});
    }
    return buttons;
}

// The order matters throughout: the manager, then the holders and bars, then the toggles that go
// into the bars, and last the buttons that go into the More panel.
void BuildToolBar(Application& app, host::GameObject& screen) {
    host::Scene& scene = app.scene();
    // AddToolToggle and AddMoreToolButton look the manager up in the scene, so it has to exist
    // before either is called.
    auto* tools = scene.CreateGameObject("ToolsManager")->AddComponent<ToolsManager>();
    tools->normalColor = palette::ButtonFace;
    tools->disableColor = palette::ButtonFaceDisabled;
    auto* paint = scene.CreateGameObject("PaintController")->AddComponent<Manual::PaintController>();
    // The material for hollow shapes is drawn transparent and takes its colour from HollowShape, a
    // different palette entry from the HollowSwatch that colours the button.
    auto hollow = std::make_shared<host::Material>();
    hollow->name = "Hollow";
    hollow->color = palette::HollowShape;
    hollow->renderMode = host::RenderMode::Transparent;
    paint->transparentMaterial = hollow;
    scene.CreateGameObject("AlignController")->AddComponent<Basic::AlignController>();

    auto* panel = Stretched(scene, &screen, kToolsPanel);
    tools->toolsPanel = panel;
    // Looks only at direct children of the screen, so the top bar must already have been added
    // there. Otherwise the handle stays unset.
    for (int i = 0; i < screen.transform().childCount(); ++i)
        if (auto& child = screen.transform().GetChild(i)->gameObject(); child.name() == "TopBar") tools->topBar = &child;
    for (bool portrait : {true, false}) {
        auto* fixed = Stretched(scene, panel, portrait ? "PortraitFixedToolsPanel" : "LandscapeFixedToolsPanel");
        // The landscape bar runs along the right edge. Its pivot is at the bottom, so the height
        // it gives up leaves the top bar uncovered.
        auto* bar = portrait ? Widget(scene, fixed, "ToolBar", {0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, palette::ToolBarHeight})
                             : Widget(scene, fixed, "LandscapeToolBar", {1, 0}, {1, 1}, {1, 0}, {0, 0},
                                      {palette::ToolBarWidth, -palette::TopBarHeight});
        AddImage(*bar, palette::PanelBackground);
        // The two layout classes are siblings, and a conditional expression needs one common type.
        // The cast of the first branch to the base lets the second convert to it.
        ui::LinearLayoutGroup* line = portrait ? static_cast<ui::LinearLayoutGroup*>(bar->AddComponent<ui::HorizontalLayoutGroup>())
                                               : bar->AddComponent<ui::VerticalLayoutGroup>();
        line->spacing = 24;
        line->childAlignment = ui::TextAnchor::MiddleCenter;
        // AddToolToggle fetches this group from the bar to join each new toggle to it, so at most
        // one tool is open at a time. Switching off is allowed, so all of them can be closed.
        auto* group = bar->AddComponent<ui::ToggleGroup>();
        group->allowSwitchOff = true;
        (portrait ? tools->portraitToolsGroup : tools->landscapeToolsGroup) = group;
        (portrait ? tools->portraitFixedToolsPanel : tools->landscapeFixedToolsPanel) = fixed;
        // Tucked away until the user lets the tool bar out.
        fixed->SetActive(false);
    }

    // The builders run inside AddToolToggle and aren't stored there, so capturing the scene by
    // reference is enough. The order of these calls is the order of the toggles in the bar.
    auto paintItems = AddToolToggle(scene, ToolOperationType::Paint, Label("涂色", "Paint"),
                                    [&scene](host::GameObject& p, bool portrait) { return BuildPaintPanel(scene, p, portrait); });
    auto modelItems = AddToolToggle(scene, ToolOperationType::Model, Label("形状", "Shapes"),
                                    [&scene](host::GameObject& p, bool portrait) { return BuildPalette(scene, &p, portrait); });
    auto moreItems = AddToolToggle(scene, ToolOperationType::More, Label("更多", "More"),
                                   [&scene](host::GameObject& p, bool portrait) { return BuildMorePanel(scene, p, portrait); });
    // ToolsManager gets the toggle items here, while the panels themselves are reached through
    // each item's operationArea.
    tools->portraitColorPanel = paintItems[0];
    tools->landscapeColorPanel = paintItems[1];
    tools->portraitModelPanel = modelItems[0];
    tools->landscapeModelPanel = modelItems[1];
    // Has to come before the AddMoreToolButton calls below, which read these two handles and
    // return nulls without them.
    if (moreItems[0] && moreItems[0]->operationArea) tools->portraitMoreToolsPanel = &moreItems[0]->operationArea->gameObject();
    if (moreItems[1] && moreItems[1]->operationArea) tools->landscapeMoreToolsPanel = &moreItems[1]->operationArea->gameObject();

    // Rectangle selection, grouping and subtraction live in the More panel.
    for (auto* b : AddMoreToolButton(scene, "MultiSelectButton", Label("框选", "Select")))
        if (b) b->onClick.AddListener([] {
            if (auto* m = Basic::MultiSelectionController::Instance) m->EnableMultiSelection();
        });
    for (auto* b : AddMoreToolButton(scene, "GroupButton", Label("组合", "Group")))
        if (b) b->onClick.AddListener([] {
            if (auto* g = Basic::GroupTreeController::Instance) g->Execute();
        });
    auto subtract = AddMoreToolButton(scene, "SubtractButton", Label("减去", "Subtract"));
    // The mesh controller gets both subtract buttons if it is in the scene by now. The click
    // handlers below don't depend on that, since they look for the controller at each click.
    if (auto* meshes = scene.FindObjectOfType<Manual::MeshController>(true)) {
        meshes->portraitSubtractBtn = subtract[0];
        meshes->landscapeSubtractBtn = subtract[1];
    }
    for (auto* b : subtract)
        if (b) b->onClick.AddListener([] {
            if (auto* m = Manual::MeshController::Instance) m->Combine();
        });

    // The button that lets the tool bar out.
    auto* letDoIt = AddButton(scene, panel, kLetDoItButton, Label("开始创作", "Start building"), {0.5f, 0}, {0.5f, 0},
                              {0, 16}, {palette::LetDoItWidth, palette::ToolToggleHeight});
    // The button's parent is the tools panel and not one of the orientation holders. Those start
    // inactive, and the button would be hidden with them just when it is needed.
    letDoIt->onClick.AddListener([] {
        if (auto* t = ToolsManager::Instance) t->LetDotIt(true);
    });
    panel->AddComponent<LetDoItView>()->button = &letDoIt->gameObject();
}

// The export runs even when there is no tips controller; only the message is dropped then. Without
// a mesh controller a default result goes through the same checks.
void ExportModelAndTell() {
    auto* m = Manual::MeshController::Instance;
    const host::ShareResult r = m ? m->Export3DPrintFileWithResult() : host::ShareResult{};
    auto* tips = Common::TipsController::Instance;
    if (!tips) return;
    // Success is tested first, so the kind matters only for an export that worked. A copied file
    // is reported with its path, other successes with the general message.
    if (!r.ok())
        tips->TipError(Common::LocalizedType::ExportStlFailed);
    else if (r.kind == host::ShareResult::Kind::Copied)
        tips->TipOkText(Label("已保存到 ", "Saved to ") + r.copy.string(), Common::Align::Top, 3);
    else
        tips->TipOk(Common::LocalizedType::ExportStlSuccessfully);
}

void BuildCreationMenu(Application& app) {
    host::Scene& scene = app.scene();
    auto* tools = scene.FindObjectOfType<ToolsManager>(true);
    host::GameObject* canvas = scene.FindRoot("Canvas");
    // Checked before anything is created, so a failure leaves no half-built menu behind.
    if (!tools || !canvas) {
        host::Debug::LogError("the creation menu needs the tool bar and the canvas");
        return;
    }
    // The height of zero is replaced by the size fitter below. With the pivot in the top left
    // corner, the menu grows downwards from the top bar.
    auto* menu = Widget(scene, canvas, kCreationMenu, {0, 1}, {0, 1}, {0, 1}, {0, -palette::TopBarHeight},
                        {palette::CreationMenuWidth, 0});
    AddImage(*menu, palette::PanelBackground, true, 24);
    auto* column = menu->AddComponent<ui::VerticalLayoutGroup>();
    column->spacing = 24;
    column->padding = {24, 24, 24, 24};
    column->childAlignment = ui::TextAnchor::UpperCenter;
    menu->AddComponent<ui::ContentSizeFitter>()->verticalFit = ui::ContentSizeFitter::FitMode::PreferredSize;
    auto* panel = menu->AddComponent<Manual::CreationMenuPanel>();
    // The 48 is the column's padding of 24 on both sides, so the buttons fill the inner width
    // exactly.
    const Vector2 size{palette::CreationMenuWidth - 48, palette::TopBarButtonHeight};

    // Returns the first button of that name, inactive ones included, or null. It serves the
    // store's buttons and the menu button in the top bar alike.
    auto find = [&scene](const std::string& name) -> host::GameObject* {
        for (auto& r : scene.roots())
            for (auto* t : r->GetComponentsInChildren<ui::Button>(true))
                if (t->gameObject().name() == name) return &t->gameObject();
        return nullptr;
    };
    // The store's own save and delete buttons move into the menu.
    auto take = [&](const char* name) -> host::GameObject* {
        // The button is moved, not copied, so it keeps the click listeners the store gave it. A
        // button that isn't found gives null and the menu does without it.
        host::GameObject* go = find(name);
        if (!go) return nullptr;
        go->transform().SetParent(&menu->transform(), false);
        ui::RectOf(*go)->sizeDelta = size;
        return go;
    };
    // Each step adds to the end of the column, so taking save, creating export and then taking
    // delete sets their order from top to bottom.
    host::GameObject* save = take(kStoreSaveButton);
    auto* exportStl = AddButton(scene, menu, "ExportStlButton", Label("导出打印文件", "Export for printing"), {0, 1},
                                {0, 1}, {0, 0}, size);
    exportStl->onClick.AddListener([] { ExportModelAndTell(); });
    // The desktop's save dialog answers later: say where the copy went.
    host::ShareSheet::onSaved.RemoveAllListeners();
    // The event is shared by the whole program and was emptied just before, so building the menu
    // again doesn't announce one save twice.
    host::ShareSheet::onSaved.AddListener([](const std::filesystem::path& saved) {
        auto* tips = Common::TipsController::Instance;
        if (!tips) return;
        // An empty path stands for a save that produced no file and is reported as a failed
        // export.
        if (saved.empty())
            tips->TipError(Common::LocalizedType::ExportStlFailed);
        else
            tips->TipOkText(Label("已保存到 ", "Saved to ") + saved.string(), Common::Align::Top, 3);
    });
    host::GameObject* del = take(kStoreDeleteButton);
    // Save and delete may be null here if the store's buttons weren't found; the export button
    // always exists.
    panel->saveCreationButton = save;
    panel->exportStlButton = &exportStl->gameObject();
    panel->deleteCreationButton = del;
    // Whatever the menu did, it closes.
    for (host::GameObject* go : {save, &exportStl->gameObject(), del})
        if (go)
            go->GetComponent<ui::Button>()->onClick.AddListener([] {
                // This listener is added beside the button's own, so the action and the closing
                // both happen on one click.
                if (auto* t = ToolsManager::Instance) t->HideCreationMenuList();
            });
    menu->SetActive(false);
    tools->creationMenuPanel = panel;

    // Opening and closing runs as a coroutine on ToolsManager, so it can go on after the click
    // handler has returned.
    if (auto* button = find(kCreationMenuButton))
        button->GetComponent<ui::Button>()->onClick.AddListener([] {
            if (auto* t = ToolsManager::Instance) t->StartCoroutine(t->ShowOrHideCreationMenuList());
        });
}

// Each block stands alone: a controller that isn't in the scene is skipped and the rest are still
// joined. The named buttons have to exist already, as they are searched for at the end.
void ConnectTools(host::Scene& scene) {
    auto* tools = scene.FindObjectOfType<ToolsManager>(true);
    if (!tools) return;
    // Turns a ToolsManager method into a callback without arguments that does nothing while there
    // is no manager. The method pointer is captured by value, so the callback outlives this
    // function.
    auto call = [](void (ToolsManager::*f)()) {
        return [f] {
            if (auto* t = ToolsManager::Instance) (t->*f)();
        };
    };
    if (auto* settings = scene.FindObjectOfType<Config::SettingController>(true)) {
        // Taps paint the tapped part, one undoable step each: the swatch is a
        // brush here rather than a bucket for the whole selection.
        settings->selectedAndPaint = false;
        settings->creationListBack.resetToolsSetting = call(&ToolsManager::ResetToolsSetting);
    }
    if (auto* input = scene.FindObjectOfType<Basic::BasicInputController>(true)) {
        auto& h = input->hooks;
        // The yes-or-no hooks of this block answer false without a manager, so painting is refused
        // and no panel counts as open.
        h.allowPainting = [] { return ToolsManager::Instance && ToolsManager::Instance->AllowPainting(); };
        h.toolPanelOpen = [] { return ToolsManager::Instance && ToolsManager::Instance->ToolPanelOpen(); };
        h.animationPanelActive = [] { return ToolsManager::Instance && ToolsManager::Instance->AnimationPanelActive(); };
        h.resetToolsSetting = call(&ToolsManager::ResetToolsSetting);
        h.creationMenuPanelIsShow = [] { return ToolsManager::Instance && ToolsManager::Instance->CreationMenuPanelIsShow(); };
        h.hideCreationMenuList = call(&ToolsManager::HideCreationMenuList);
        h.alignCorrect = [] {
            if (auto* a = Basic::AlignController::Instance) a->Correct();
        };
        h.paintSetColor = [](const host::RaycastHit& hit) {
            if (auto* p = Manual::PaintController::Instance) p->SetColor(hit);
        };
    }
    if (auto* gallery = scene.FindObjectOfType<Gallery::GalleryController>(true)) {
        auto& h = gallery->hooks;
        // The gallery sets this flag, and the creation info area reads it through its own hook
        // further down.
        h.setOnlyViewCreation = [](bool on) {
            if (auto* t = ToolsManager::Instance) t->OnlyViewCreation = on;
        };
        h.resetToolsSetting = call(&ToolsManager::ResetToolsSetting);
        h.hideCreationMenuList = call(&ToolsManager::HideCreationMenuList);
        h.viewCreation = [](Gallery::GalleryItem& tile) {
            if (auto* t = ToolsManager::Instance) t->ViewCreation(tile);
        };
        h.portraitMoreToolsPanelActive = [] {
            auto* t = ToolsManager::Instance;
            // Checks the whole hierarchy, because a panel can be switched on itself while its
            // orientation's holder is off and nothing of it shows.
            return t && t->portraitMoreToolsPanel && t->portraitMoreToolsPanel->activeInHierarchy();
        };
        h.landscapeMoreToolsPanelActive = [] {
            auto* t = ToolsManager::Instance;
            return t && t->landscapeMoreToolsPanel && t->landscapeMoreToolsPanel->activeInHierarchy();
        };
    }
    if (auto* info = scene.FindObjectOfType<Gallery::CreationInfoShowArea>(true)) {
        tools->creationInfoShowArea = info;
        // Unlike the other questions this one answers true without a manager, so the info area
        // then falls back to view only.
        info->onlyViewCreation = [] { return !ToolsManager::Instance || ToolsManager::Instance->OnlyViewCreation; };
    }
    if (auto* net = scene.FindObjectOfType<Network::NetManager>(true)) {
        net->hooks.setToolsPanelActive = [](bool on) {
            if (auto* t = ToolsManager::Instance) t->SetToolsPanelActive(on);
        };
        // A hook that is already set is kept, whereas setToolsPanelActive above is replaced in any
        // case.
        if (!net->hooks.updateUsername) net->hooks.updateUsername = call(&ToolsManager::UpdateUsername);
    }
    if (auto* netEvent = scene.FindObjectOfType<Network::NetEvent>(true))
        netEvent->hooks.resetMainScene = call(&ToolsManager::ResetMainScene);
    if (auto* orientation = scene.FindObjectOfType<Common::OrientationController>(true))
        orientation->updateToolsLayout = [](host::ScreenOrientation o) {
            if (auto* t = ToolsManager::Instance) t->UpdateLayout(o);
        };
    // A shape added from the palette closes the tool panels.
    Gallery::BasicModel::ModelUI::ToolsReset.RemoveAllListeners();
    // The event is static and was cleared just before, so connecting again leaves one reset per
    // added shape.
    Gallery::BasicModel::ModelUI::ToolsReset.AddListener(call(&ToolsManager::ResetToolsSetting));

    ConnectAnimationTool(scene, *tools);

    // The copy button's tint, and the group and subtract buttons of both orientations.
    auto findButton = [&scene](const std::string& name) -> ui::Button* {
        for (auto& r : scene.roots())
            for (auto* b : r->GetComponentsInChildren<ui::Button>(true))
                if (b->gameObject().name() == name) return b;
        return nullptr;
    };
    // The image is stored, not the button, because the tint is applied to the image's colour.
    if (auto* copy = findButton("CopyButton")) tools->portraitCopyButton = copy->gameObject().GetComponent<ui::Image>();
    if (auto* group = scene.FindObjectOfType<Basic::GroupTreeController>(true)) {
        // These names come from AddMoreToolButton. A button that isn't found is stored as null.
        group->portraitGroupButton = findButton("GroupButton");
        group->landscapeGroupButton = findButton("LandscapeGroupButton");
    }
}

} // namespace tuvo::app
