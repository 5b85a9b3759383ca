/*
 * Assembles the extra editing tools on top of an editing screen that already exists: cutting
 * shapes along a drawn line, typing position, rotation and size, and importing a model file. One
 * entry function looks up the controllers it needs, builds the panels hidden, hands their widgets
 * to the controllers, and then ties buttons and hooks to them. Callbacks look up controllers
 * through their static Instance at call time, because those are not set yet while the scene is
 * being built. Small per-frame components do the rest: they lay the panels out again when the
 * device turns, and keep the import toggles and the file list in step.
 */
#include "app/ModelToolsAssembly.h"

#include <array>
#include <vector>

#include "app/EditorScreen.h"
#include "app/Palette.h"
#include "app/ToolBar.h"
#include "app/UiBuilders.h"
#include "frame/TipsController.h"
#include "host/core/Log.h"
#include "host/ui/Layout.h"
#include "host/ui/ScrollView.h"
#include "host/ui/Widgets.h"
#include "input/BasicInputController.h"
#include "net/AuthManager.h"
#include "pay/PayController.h"
#include "scene/BasicShapeType.h"
#include "scene/ModelController.h"
#include "tools/MeshController.h"
#include "tools/SearchItem.h"
#include "tools/ToolsManager.h"
#include "tools/split/MeshCutter.h"
#include "tools/split/SplitController.h"
#include "tools/split/SplitMessage.h"
#include "tools/transformer/TransformerController.h"

namespace tuvo::app {

namespace ui = host::ui;
using host::Vector2;
using Manual::Transformer::TransformerType;

namespace {

// The size goes into sizeDelta, so it adds to the span between the anchors. Anchors {0, 0} and {1,
// 0} with size {0, 400} give the full width of the parent and a height of 400.
struct RectSpec {
    Vector2 anchorMin, anchorMax, pivot, position, size;
};

void Apply(ui::RectTransform& rt, const RectSpec& r) {
    rt.anchorMin = r.anchorMin;
    rt.anchorMax = r.anchorMax;
    rt.pivot = r.pivot;
    rt.anchoredPosition = r.position;
    rt.sizeDelta = r.size;
}

// A panel beside the tool bar: above it in portrait, left of it in landscape.
class OrientedPlacement final : public host::Cloneable<OrientedPlacement> {
public:
    RectSpec portrait, landscape;
    void LateUpdate() override {
        const bool p = Manual::ToolsManager::Portrait();
        // Geometry is written on the first pass and then when the orientation changes. Editing a
        // spec after that has no effect until the device turns.
        if (placed_ && p == portrait_) return;
        if (auto* rt = ui::RectOf(gameObject())) Apply(*rt, p ? portrait : landscape);
        placed_ = true;
        portrait_ = p;
    }

private:
    bool placed_ = false, portrait_ = true;
};

// The keypad's keys, in a 4 x 4 grid whose rows are lower in landscape, where
// the keypad shares the height beside the tool bar with the fields.
class KeypadLayout final : public host::Cloneable<KeypadLayout> {
public:
    struct Key {
        host::Handle<ui::RectTransform> rect;
        int col = 0, row = 0;
    };
    std::vector<Key> keys;
    // The panel whose visibility the keypad follows. While the handle is empty, the keypad is left
    // as it is.
    host::Handle<host::GameObject> fields;
    void LateUpdate() override {
        // The keypad goes with the fields, however they were hidden.
        if (auto* f = fields.Get(); f && !f->activeInHierarchy())
            if (auto* t = Manual::Transformer::TransformerController::Instance) t->CloseKeyBoard();
        const bool p = Manual::ToolsManager::Portrait();
        if (placed_ && p == portrait_) return;
        // The grid must fit the keypad's own height. In portrait the last row ends at 40 + 3 * 136
        // + 120 = 568 below the top edge; in landscape at 24 + 3 * 112 + 100 = 460, inside the 500
        // given to the panel by BuildTransformPanel.
        const Vector2 size{230, p ? 120.0f : 100.0f};
        const float gap = p ? 16 : 12, top = p ? 40 : 24;
        for (auto& k : keys)
            if (auto* rt = k.rect.Get()) {
                // Columns are centred on the middle of the panel: with a step of 246, columns 0 to
                // 3 sit at -369, -123, 123 and 369. Y is negative because keys hang from the top
                // edge.
                rt->anchoredPosition = {(k.col - 1.5f) * (size.x + 16), -top - k.row * (size.y + gap)};
                rt->sizeDelta = size;
            }
        placed_ = true;
        portrait_ = p;
    }

private:
    bool placed_ = false, portrait_ = true;
};

// The tool bar's Import toggles: shown exactly while the device holds the
// import right. Switching one on searches the computer for model files; the
// list that opens is the tool's panel, so closing it switches the toggle off
// and switching the toggle off (or another tool on) closes the list.
class ImportToolView final : public host::Cloneable<ImportToolView> {
public:
    std::array<host::Handle<ui::Toggle>, 2> toggles;
    host::Handle<host::GameObject> list;

    void LateUpdate() override {
        auto* auth = Network::AuthManager::Instance;
        // With no AuthManager yet, the right counts as missing and the toggles stay hidden.
        const bool allowed = auth && auth->AllowToImportObjModelFile();
        bool anyOn = false;
        for (auto& h : toggles)
            if (auto* t = h.Get()) {
                if (t->gameObject().activeSelf() != allowed) t->gameObject().SetActive(allowed);
                anyOn = anyOn || t->isOn();
            }
        auto* panel = list.Get();
        // Taken before the list is hidden below, so the later test for a closed list looks at the
        // state this frame began with.
        const bool shown = panel && panel->activeSelf();
        if (shown && (!anyOn || !allowed)) panel->SetActive(false);
        // The list was closed (Cancel or Import): the tool is done.
        if (wasShown_ && !shown && anyOn)
            for (auto& h : toggles)
                if (auto* t = h.Get(); t && t->isOn()) t->SetIsOn(false);
        // Read again after the possible SetActive(false), so a list closed by this method is not
        // taken next frame for one closed by its buttons. While a search has not opened the list
        // yet this stays false, which keeps the toggle on.
        wasShown_ = panel && panel->activeSelf();
    }

private:
    // Whether the list was open at the end of the previous pass; a change from true to closed is
    // what switches the toggles off.
    bool wasShown_ = false;
};

// The cutter on every shape template, so every shape of the palette can be cut.
void AddCutters(host::Scene& scene) {
    // The scene is not loaded yet: its controllers' Instance is not set.
    auto* models = scene.FindObjectOfType<Gallery::BasicModel::ModelController>(true);
    if (!models) return;
    // Shape types count from 1 up to and including BasicShapeTypeCount. Types without a template
    // are passed over, and a template that already has a cutter gets neither component again.
    for (int k = 1; k <= Basic::BasicShapeTypeCount; ++k) {
        host::GameObject* t = models->modelDict.GetTemplate(static_cast<Basic::BasicShapeType>(k));
        if (!t || t->GetComponent<Manual::MeshCutter>()) continue;
        t->AddComponent<Manual::MeshCutter>();
        t->AddComponent<Manual::SplitMessage>();
    }
}

// Fills the split controller's panel and line, both left inactive. The panel must be the last
// child added to the canvas, since that puts it above the others.
void BuildCutPanel(host::Scene& scene, host::GameObject* canvas, Manual::SplitController& split) {
    // Over everything else, so the drawing touches land on it.
    auto* panel = Stretched(scene, canvas, "CutLinePanel");
    AddScreenImage(*panel, palette::SelectionCatcher);
    // Anchored to the lower left corner with a centred pivot, so its position is the midpoint of
    // the line measured from that corner. The height of 8 is the line's thickness.
    auto* line = Widget(scene, panel, "CutLine", {0, 0}, {0, 0}, {0.5f, 0.5f}, {0, 0}, {1, 8});
    // The line takes no pointers, so a touch that lands on it still reaches the panel underneath.
    AddScreenImage(*line, palette::SelectionFrame, false);
    line->SetActive(false);
    panel->SetActive(false);
    split.cutLinePanel = panel;
    split.lineRenderer = ui::RectOf(*line);
}

// Builds one value box: a button whose click goes to its TextClickFeedback, which knows the label
// to show the value in and the TransformerType it stands for. The axis letter sits in the upper
// left corner.
ui::Text* AddField(host::Scene& scene, host::GameObject* row, const char* axis, TransformerType type, float x) {
    auto* field = Widget(scene, row, std::string("Field") + axis, {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {x, 0}, {240, 104});
    auto* face = AddScreenImage(*field, palette::ButtonFace, true, 16);
    auto* button = field->AddComponent<ui::Button>();
    button->targetGraphic = face;
    auto* text = AddScreenLabel(scene, *field, "0", palette::FontMedium);
    auto* feedback = field->AddComponent<Manual::Transformer::TextClickFeedback>();
    feedback->text = text;
    feedback->type = type;
    // The listener keeps a handle instead of the raw pointer, so a click after the component is
    // gone does nothing.
    host::Handle<Manual::Transformer::TextClickFeedback> h(feedback);
    button->onClick.AddListener([h] {
        if (auto* f = h.Get()) f->OnClick();
    });
    auto* tag = Widget(scene, field, "Axis", {0, 1}, {0, 1}, {0, 1}, {8, -4}, {40, 40});
    AddScreenLabel(scene, *tag, axis, palette::FontSmall);
    return text;
}

// Creates the value fields and the keypad, both inactive at the end. The fields panel is returned
// through modifier for ToolsManager, while the controller receives its three page transforms and
// the keyboard.
void BuildTransformPanel(host::Scene& scene, host::GameObject* screen, Manual::Transformer::TransformerController& c,
                         host::GameObject*& modifier) {
    // Beside the tool bar, one row per page; the page in use comes first.
    const float fieldsHeight = 3 * 120 + 40, fieldsWidth = 1040;
    // These starting values equal the portrait spec below; OrientedPlacement takes over from its
    // first LateUpdate. The three rows need 3 * 112 + 2 * 8 + 32 = 384 of the 400 units of height.
    modifier = Widget(scene, screen, "TransformModifier", {0, 0}, {1, 0}, {0.5f, 0}, {0, palette::ToolBarHeight},
                      {0, fieldsHeight});
    auto* placed = modifier->AddComponent<OrientedPlacement>();
    placed->portrait = {{0, 0}, {1, 0}, {0.5f, 0}, {0, palette::ToolBarHeight}, {0, fieldsHeight}};
    // A fixed box in the upper right corner, below the top bar and left of the tool bar. Its width
    // of 1040 less 48 of padding leaves 992 for a row, and the last field ends at 748 + 240 = 988.
    placed->landscape = {{1, 1}, {1, 1}, {1, 1}, {-palette::ToolBarWidth, -palette::TopBarHeight}, {fieldsWidth, fieldsHeight}};
    AddScreenImage(*modifier, palette::PanelBackground, true, 0);
    auto* pages = modifier->AddComponent<ui::VerticalLayoutGroup>();
    pages->spacing = 8;
    pages->padding = {24, 24, 16, 16};
    pages->childForceExpandWidth = true;
    pages->childControlWidth = true;
    struct Page {
        const char* name;
        const char* zh;
        const char* en;
        TransformerType first;
        host::Handle<host::Transform>* slot;
    } rows[] = {
        {"PositionPage", "位置", "Move", TransformerType::PositionX, &c.positionPanel},
        {"RotationPage", "旋转", "Turn", TransformerType::RotationX, &c.rotationPanel},
        {"ScalePage", "尺寸", "Size", TransformerType::ScaleX, &c.scalePanel},
    };
    for (auto& r : rows) {
        auto* row = ui::CreateWidget(scene, r.name, modifier);
        ui::RectOf(*row)->sizeDelta = {0, 112};
        auto* label = Widget(scene, row, "Title", {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {0, 0}, {200, 104});
        AddScreenLabel(scene, *label, ScreenLabel(r.zh, r.en), palette::FontMedium);
        const char* axes[] = {"X", "Y", "Z"};
        // The X, Y and Z values of a TransformerType group must be consecutive: RotationX plus 2
        // has to be the Z rotation. The fields start at 220, 484 and 748, clear of the 200 wide
        // title.
        for (int i = 0; i < 3; ++i)
            AddField(scene, row, axes[i], static_cast<TransformerType>(static_cast<int>(r.first) + i), 220 + i * 264.0f);
        *r.slot = &row->transform();
    }
    modifier->SetActive(false);

    // The keypad opens over the fields in portrait and below them in landscape.
    const float keysHeight = palette::PalettePanelHeight, landscapeKeysHeight = 500;
    auto* keys = Widget(scene, screen, "Keypad", {0, 0}, {1, 0}, {0.5f, 0}, {0, palette::ToolBarHeight + fieldsHeight},
                        {0, keysHeight});
    AddScreenImage(*keys, palette::PanelBackground);
    auto* keysPlaced = keys->AddComponent<OrientedPlacement>();
    keysPlaced->portrait = {{0, 0}, {1, 0}, {0.5f, 0}, {0, palette::ToolBarHeight + fieldsHeight}, {0, keysHeight}};
    // Stands on the bottom edge, with the same width as the fields. Four keys and three gaps take
    // 4 * 230 + 3 * 16 = 968 of the 1040.
    keysPlaced->landscape = {{1, 0}, {1, 0}, {1, 0}, {-palette::ToolBarWidth, 0}, {fieldsWidth, landscapeKeysHeight}};
    auto* layout = keys->AddComponent<KeypadLayout>();
    layout->fields = modifier;
    const Vector2 size{230, 120};
    // Keys must be made through this helper, because it also registers them with KeypadLayout; one
    // made elsewhere would keep its place when the device turns. The size and offsets here repeat
    // that class's portrait numbers, so change both together.
    auto key = [&](const std::string& name, const std::string& label, int col, int row) {
        auto* b = AddScreenButton(scene, keys, name, label, {0.5f, 1}, {0.5f, 1},
                                  {(col - 1.5f) * (size.x + 16), -40 - row * (size.y + 16.0f)}, size);
        layout->keys.push_back({ui::RectOf(b->gameObject()), col, row});
        return b;
    };
    const char* digits = "123456789";
    for (int i = 0; i < 9; ++i) {
        // Digits run from the top left: 1 is at column 0, row 0, and 9 (i = 8) at column 2, row 2.
        // Column 3 is left for the command keys.
        auto* b = key(std::string("Key") + digits[i], std::string(1, digits[i]), i % 3, i / 3);
        auto* k = b->gameObject().AddComponent<Manual::Transformer::KeyboardInput>();
        k->input = std::string(1, digits[i]);
        host::Handle<Manual::Transformer::KeyboardInput> h(k);
        b->onClick.AddListener([h] {
            if (auto* x = h.Get()) x->OnClick();
        });
    }
    // Zero sits under the 8, with the minus key to its left. The last two cells of the bottom row
    // stay empty.
    auto* zero = key("Key0", "0", 1, 3);
    auto* z = zero->gameObject().AddComponent<Manual::Transformer::KeyboardInput>();
    z->input = "0";
    host::Handle<Manual::Transformer::KeyboardInput> zh(z);
    zero->onClick.AddListener([zh] {
        if (auto* x = zh.Get()) x->OnClick();
    });
    using TC = Manual::Transformer::TransformerController;
    key("KeyNegate", "-", 0, 3)->onClick.AddListener([] {
        if (auto* t = TC::Instance) t->Negate();
    });
    key("KeyBackspace", ScreenLabel("删除", "Del"), 3, 0)->onClick.AddListener([] {
        if (auto* t = TC::Instance) t->Backspace();
    });
    key("KeyConfirm", ScreenLabel("确定", "OK"), 3, 1)->onClick.AddListener([] {
        if (auto* t = TC::Instance) t->OnKeyboardInputCompleted();
    });
    key("KeyClose", ScreenLabel("取消", "Cancel"), 3, 2)->onClick.AddListener([] {
        if (auto* t = TC::Instance) t->CloseKeyBoard();
    });
    keys->SetActive(false);
    c.keyboard = keys;
}

// Builds the file list window and hands the mesh controller what it needs to fill it: the window,
// an entry template and the parent for entries. The window starts closed, and ImportToolView
// watches it from then on.
void BuildSearchPanel(host::Scene& scene, host::GameObject* screen, Manual::MeshController& meshes) {
    // The Import tool's panel, beside the tool bar like the other tools' panels.
    const float listHeight = 1100, listWidth = 900;
    auto* window = Widget(scene, screen, "SearchModelPanel", {0, 0}, {1, 0}, {0.5f, 0}, {0, palette::ToolBarHeight},
                          {0, listHeight});
    auto* placed = window->AddComponent<OrientedPlacement>();
    placed->portrait = {{0, 0}, {1, 0}, {0.5f, 0}, {0, palette::ToolBarHeight}, {0, listHeight}};
    // Anchored over the full height with a negative size, so the window reaches from the bottom
    // edge up to the top bar.
    placed->landscape = {{1, 0}, {1, 1}, {1, 0}, {-palette::ToolBarWidth, 0}, {listWidth, -palette::TopBarHeight}};
    auto* panel = window;
    AddScreenImage(*panel, palette::PanelBackground, true, 24);
    auto* title = Widget(scene, panel, "Title", {0, 1}, {1, 1}, {0.5f, 1}, {0, -24}, {0, 80});
    AddScreenLabel(scene, *title, ScreenLabel("选择模型文件", "Choose a model file"), palette::FontMedium);
    // Leaves 24 free on either side. Of the 320 taken from the height, the shift of 20 upwards
    // leaves 140 at the top for the title and 180 at the bottom for the buttons.
    auto* viewport = Widget(scene, panel, "Viewport", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 20}, {-48, -320});
    AddScreenImage(*viewport, palette::Clear);
    viewport->AddComponent<ui::RectMask2D>();
    // Anchors and pivot are at the top, so the list grows downwards as the fitter adapts its
    // height to the entries.
    auto* content = Widget(scene, viewport, "Content", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0});
    auto* list = content->AddComponent<ui::VerticalLayoutGroup>();
    list->spacing = 12;
    list->childForceExpandWidth = true;
    list->childControlWidth = true;
    content->AddComponent<ui::ContentSizeFitter>()->verticalFit = ui::ContentSizeFitter::FitMode::PreferredSize;
    auto* scroll = viewport->AddComponent<ui::ScrollRect>();
    scroll->content = ui::RectOf(*content);
    scroll->viewport = ui::RectOf(*viewport);
    scroll->horizontal = false;

    // The entry template, kept inactive outside the list.
    auto* entry = ui::CreateWidget(scene, "SearchItem", panel);
    ui::RectOf(*entry)->sizeDelta = {0, 104};
    auto* outline = AddScreenImage(*entry, palette::ButtonFace, true, 12);
    entry->AddComponent<ui::Button>()->targetGraphic = outline;
    auto* name = AddScreenLabel(scene, *entry, "", palette::FontSmall + 6);
    auto* item = entry->AddComponent<Manual::SearchItem>();
    item->outline = outline;
    item->filename = name;
    item->normalColor = palette::Text;
    item->selectedColor = palette::Accent;
    entry->SetActive(false);

    const Vector2 size{palette::TopBarButtonWidth * 2, palette::TopBarButtonHeight};
    host::Handle<host::GameObject> windowHandle(window);
    // The two buttons meet around the middle: this one ends 24 left of the centre, Import starts
    // 24 right of it. Hiding the window is enough to end the tool, as ImportToolView then switches
    // the toggle off.
    AddScreenButton(scene, panel, "CloseSearchButton", ScreenLabel("取消", "Cancel"), {0.5f, 0}, {1, 0}, {-24, 40}, size)
        ->onClick.AddListener([windowHandle] {
            if (auto* w = windowHandle.Get()) w->SetActive(false);
        });
    AddScreenButton(scene, panel, "ImportModelButton", ScreenLabel("导入", "Import"), {0.5f, 0}, {0, 0}, {24, 40}, size)
        ->onClick.AddListener([windowHandle] {
            if (auto* w = windowHandle.Get()) w->SetActive(false);
            if (auto* m = Manual::MeshController::Instance) m->ImportModel();
        });
    window->SetActive(false);
    meshes.searchModelPanel = window;
    meshes.searchItemTemplate = item;
    meshes.searchItemParent = &content->transform();
    meshes.highlighterColor = palette::SelectionFrame;
}

} // namespace

// Needs the "Canvas" root with its "EditorScreen" child, the mesh controller and the touch editor
// to exist already. The check comes before anything is created, so a failed call logs an error and
// leaves the scene unchanged.
void BuildModelTools(Application& app) {
    host::Scene& scene = app.scene();
    host::GameObject* canvas = scene.FindRoot("Canvas");
    auto* screen = canvas ? canvas->transform().Find("EditorScreen") : nullptr;
    auto* meshes = scene.FindObjectOfType<Manual::MeshController>(true);
    auto* input = scene.FindObjectOfType<Basic::BasicInputController>(true);
    if (!screen || !meshes || !input) {
        host::Debug::LogError("the model tools need the editing screen, the mesh controller and the touch editor");
        return;
    }
    AddCutters(scene);
    auto* split = scene.CreateGameObject("SplitController")->AddComponent<Manual::SplitController>();
    auto* transformer =
        scene.CreateGameObject("TransformerController")->AddComponent<Manual::Transformer::TransformerController>();
    // An existing PayController, even an inactive one, is kept; a second is not added.
    if (!scene.FindObjectOfType<Network::PayController>(true))
        scene.CreateGameObject("PayController")->AddComponent<Network::PayController>();

    host::GameObject* modifier = nullptr;
    BuildTransformPanel(scene, &screen->gameObject(), *transformer, modifier);
    BuildSearchPanel(scene, &screen->gameObject(), *meshes);

    // Line cut and keypad in the More panel, Import on the tool bar.
    for (auto* b : AddMoreToolButton(scene, "LineCutButton", ScreenLabel("切割", "Cut")))
        if (b) b->onClick.AddListener([] {
            if (auto* s = Manual::SplitController::Instance) s->EnableLineCut();
        });
    for (auto* b : AddMoreToolButton(scene, "TransformerButton", ScreenLabel("数值", "Keypad")))
        if (b) b->onClick.AddListener([] {
            if (auto* t = Manual::Transformer::TransformerController::Instance) t->EnableOrDisableTransformer();
        });
    // Lives on an object of its own, so hiding the toggles or the list does not switch off the
    // component that has to show them again.
    auto* view = scene.CreateGameObject("ImportToolView")->AddComponent<ImportToolView>();
    view->list = meshes->searchModelPanel;
    auto imports = AddToolToggle(scene, Manual::ToolOperationType::Import, ScreenLabel("导入", "Import"), nullptr);
    for (int i = 0; i < 2; ++i) {
        auto* item = imports[i];
        // A missing toggle leaves its handle empty, which ImportToolView passes over.
        if (!item || !item->toolToggle) continue;
        view->toggles[i] = item->toolToggle;
        // Also called when the toggle goes off, including when ImportToolView resets it; only
        // switching on starts a search.
        item->toolToggle->onValueChanged.AddListener([](bool on) {
            if (auto* m = Manual::MeshController::Instance; on && m) m->SelectFileAndImport();
        });
        // Hidden until ImportToolView finds the import right granted.
        item->gameObject().SetActive(false);
    }
    auto* tools = scene.FindObjectOfType<Manual::ToolsManager>(true);
    if (tools && imports[0]) tools->importObjModelButton = &imports[0]->gameObject();
    // The show and hide hooks below reach the panel through this field and do nothing while it is
    // empty.
    if (tools) tools->transformModifier = modifier;

    // Last on the canvas, over every other panel.
    BuildCutPanel(scene, canvas, *split);

    // The calls between the tools and touch editing.
    using TC = Manual::Transformer::TransformerController;
    // Touch editing calls these to have the transformer show the matching values.
    input->hooks.showPosition = [] {
        if (auto* t = TC::Instance) t->ShowPosition();
    };
    input->hooks.showRotation = [] {
        if (auto* t = TC::Instance) t->ShowRotation();
    };
    input->hooks.showScale = [] {
        if (auto* t = TC::Instance) t->ShowScale();
    };
    // The activeSelf tests here and in the hide hook mean ToolsManager is called only when the
    // panel's state really has to change, so the transformer may call either hook repeatedly.
    transformer->hooks.showTransformModifier = [] {
        auto* tools = Manual::ToolsManager::Instance;
        if (tools && tools->transformModifier && !tools->transformModifier->activeSelf()) tools->ShowTransformModifier();
    };
    transformer->hooks.hideTransformModifier = [] {
        auto* tools = Manual::ToolsManager::Instance;
        if (tools && tools->transformModifier && tools->transformModifier->activeSelf()) tools->HideTransformModifier();
    };
    // The event is static and outlives a scene. Without clearing it, building the tools a second
    // time would show each refusal twice. Listeners added elsewhere before this call are dropped
    // too.
    Manual::MeshController::ImportRefused.RemoveAllListeners();
    Manual::MeshController::ImportRefused.AddListener([](const std::string& why) {
        if (auto* tips = Common::TipsController::Instance)
            tips->ShowAlertWindow(std::string(ScreenLabel("无法导入这个模型：", "This model cannot be imported: ")) + why);
    });
}

} // namespace tuvo::app
