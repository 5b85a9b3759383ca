/*
 * Builds the keyframe strip and its playback controls, then ties them to the rest of the program.
 * BuildAnimation creates the two controllers first, since BuildPanel fills their fields with the
 * strip, the play button and three prefab templates. The panel starts hidden; the top bar button
 * toggles it through ShowAnimationPanel, which gives the palette the opposite state. The hooks set
 * last look up a controller's Instance at each call, so they do nothing, or report 0, while there
 * is none. The editing screen, top bar, gallery, autosave and touch input must exist beforehand,
 * since they are looked up once, during the build.
 */
#include "app/AnimationAssembly.h"

#include "animation/Duration.h"
#include "animation/ItemAdder.h"
#include "animation/KeyframeController.h"
#include "animation/KeyframeItem.h"
#include "animation/ScrollRectOptimize.h"
#include "animation/VideoController.h"
#include "app/Palette.h"
#include "app/UiBuilders.h"
#include "host/core/Log.h"
#include "host/locale/Localization.h"
#include "host/ui/Layout.h"
#include "host/ui/Widgets.h"
#include "input/BasicInputController.h"
#include "scene/PlayerController.h"
#include "store/AutoSaveController.h"
#include "store/GalleryController.h"

namespace tuvo::app {

namespace ui = host::ui;
using Animation::KeyframeController;
using Animation::VideoController;
using host::Vector2;

namespace {

// Scene values of the strip (reference pixels).
constexpr float kSlotSize = 120;
// Side by side in the strip, a slot, a gap and a slot take 120 + 112 + 120 plus two spacings of
// 12, that is 376.
constexpr float kGapWidth = 112;
constexpr float kStripSpacing = 12;
// Taller than the slots it holds: the strip is centred in the view, which leaves (168 - 120) / 2 =
// 24 free above and below.
constexpr float kStripHeight = 168;
constexpr float kPlayButtonSize = 144;
constexpr const char* kGapInitialText = "0.50s";
constexpr host::Color kSlotFace{0.94f, 0.96f, 1.0f, 1};
constexpr host::Color kGapFace{0.88f, 0.91f, 0.95f, 0};
constexpr host::Color kSlotWithSnapshot{0.09f, 0.50f, 0.27f, 1};
constexpr host::Color kSlotEmpty{0.55f, 0.57f, 0.62f, 1};

// The language is read at the moment of the call, so a text built with it keeps its wording after
// a later language change. Whatever is not zh gets the English text.
const char* Label(const char* zh, const char* en) { return host::Localization::language() == "zh" ? zh : en; }

// Adds the text to a prefab and not to the scene, stretched over the whole parent. The text is
// returned so that the caller can change its colour or put more components on the same object.
ui::Text* PrefabText(host::GameObject& parent, const std::string& name, const std::string& text, float size) {
    host::GameObject* go = host::Scene::CreatePrefabChild(parent, name);
    go->AddComponent<ui::RectTransform>()->Stretch();
    auto* t = go->AddComponent<ui::Text>();
    t->text = text;
    t->fontSize = size;
    t->alignment = ui::TextAnchor::MiddleCenter;
    t->color = palette::Text;
    t->wrap = false;
    return t;
}

// The number starts in kSlotEmpty, the same colour BuildAnimation gives the player as emptyColor,
// so a fresh slot already looks like one without a snapshot. Change the two together.
host::Prefab MakeSlotTemplate() {
    host::Prefab slot = host::Scene::CreatePrefab("Keyframe");
    slot->AddComponent<ui::RectTransform>()->sizeDelta = {kSlotSize, kSlotSize};
    auto* face = slot->AddComponent<ui::Image>();
    face->color = kSlotFace;
    face->cornerRadius = 20;
    slot->AddComponent<Animation::KeyframeItem>();
    auto* label = PrefabText(*slot, "Seq", "1", palette::FontMedium);
    label->color = kSlotEmpty;
    // GridSeq goes on the label's object, next to the Text, and not on the root where KeyframeItem
    // sits.
    label->gameObject().AddComponent<Animation::GridSeq>();
    return slot;
}

host::Prefab MakeGapTemplate() {
    host::Prefab gap = host::Scene::CreatePrefab("Duration");
    gap->AddComponent<ui::RectTransform>()->sizeDelta = {kGapWidth, kSlotSize};
    // Clear but taking pointers, so a finger on the gap reports the gap.
    gap->AddComponent<ui::Image>()->color = kGapFace;
    auto* d = gap->AddComponent<Animation::Duration>();
    d->showText = PrefabText(*gap, "Value", kGapInitialText, palette::FontSmall);
    // The label was built with this text already; SetText gives the Duration the same value once
    // showText is joined, so both start out agreeing.
    d->SetText(kGapInitialText);
    return gap;
}

host::Prefab MakeAddButtonTemplate() {
    host::Prefab add = host::Scene::CreatePrefab("AddButton");
    auto* rt = add->AddComponent<ui::RectTransform>();
    rt->sizeDelta = {kSlotSize, kSlotSize};
    auto* face = add->AddComponent<ui::Image>();
    face->color = palette::ButtonFace;
    face->cornerRadius = 20;
    // Button and ItemAdder share the root object, and no click listener is added here.
    add->AddComponent<ui::Button>()->targetGraphic = face;
    add->AddComponent<Animation::ItemAdder>();
    PrefabText(*add, "Label", "+", palette::FontLarge);
    return add;
}

// Keeps the animation panel exactly where the palette is, in both orientations.
class FollowPalette final : public host::Cloneable<FollowPalette> {
public:
    // Held as a handle, so a destroyed palette reads as null in LateUpdate and the panel stays
    // where it was last put.
    host::Handle<ui::RectTransform> palettePanel;
    void LateUpdate() override {
        auto* from = palettePanel.Get();
        auto* to = ui::RectOf(gameObject());
        // Laid out by whoever moved it away from the palette (another orientation).
        if (!from || !to || from->transform().parent() != to->transform().parent()) return;
        // These five values are relative to the parent, so they describe the same place just
        // because both panels share one.
        to->anchorMin = from->anchorMin;
        to->anchorMax = from->anchorMax;
        to->pivot = from->pivot;
        to->anchoredPosition = from->anchoredPosition;
        to->sizeDelta = from->sizeDelta;
    }
    // The handle goes through the clone map, so a copied panel can follow the palette of its own
    // copy instead of the original.
    void OnCloned(const host::CloneMap& map) override { palettePanel = map.Remap(palettePanel); }
};

// Inactive objects are searched too, because the animation panel and the palette are switched off
// in turn and must still be found. The first match by name wins, so names looked up here have to
// be unique under the canvas. Null means no canvas or no match.
host::GameObject* FindInCanvas(host::Scene& scene, const std::string& name) {
    host::GameObject* canvas = scene.FindRoot("Canvas");
    if (!canvas) return nullptr;
    for (auto* rt : canvas->GetComponentsInChildren<ui::RectTransform>(true))
        if (rt->gameObject().name() == name) return &rt->gameObject();
    return nullptr;
}

void BuildPanel(Application& app, KeyframeController& timeline, VideoController& video) {
    host::Scene& scene = app.scene();
    host::GameObject* screen = FindInCanvas(scene, "EditorScreen");
    host::GameObject* paletteObject = FindInCanvas(scene, "PalettePanel");
    if (!screen) {
        host::Debug::LogError("the animation panel needs the editing screen");
        return;
    }
    // Stretched along the screen's bottom edge at the palette's height; without a palette to
    // follow, this is where the panel stays.
    auto* panel = Widget(scene, screen, "AnimationPanel", {0, 0}, {1, 0}, {0.5f, 0}, {0, 0},
                         {0, palette::PalettePanelHeight});
    auto* bg = panel->AddComponent<ui::Image>();
    bg->color = palette::PanelBackground;
    if (paletteObject) panel->AddComponent<FollowPalette>()->palettePanel = ui::RectOf(*paletteObject);

    // The strip's scroll view along the top of the panel, the play button below it.
    auto* view = Widget(scene, panel, "KeyframeScrollView", {0, 1}, {1, 1}, {0.5f, 1}, {0, -32},
                        {-48, kStripHeight});
    auto* viewImage = view->AddComponent<ui::Image>();
    viewImage->color = palette::Clear;
    view->AddComponent<ui::RectMask2D>();
    auto* strip = Widget(scene, view, "KeyframeStrip", {0, 0.5f}, {0, 0.5f}, {0.5f, 0.5f}, {0, 0},
                         {0, kSlotSize});
    auto* layout = strip->AddComponent<ui::HorizontalLayoutGroup>();
    layout->spacing = kStripSpacing;
    layout->childAlignment = ui::TextAnchor::MiddleLeft;
    // The view is its own viewport, clipped by the mask added above, and the strip is the content
    // that moves. Vertical scrolling is off, so a drag moves it sideways.
    auto* scroll = view->AddComponent<Animation::ScrollRectOptimize>();
    scroll->content = ui::RectOf(*strip);
    scroll->viewport = ui::RectOf(*view);
    scroll->vertical = false;
    scroll->scrollFactor = 2;

    // Hung from the panel's top: 32 of margin, 168 of scroll view and 40 of space put the button's
    // top at -240, and its height of 144 puts the bottom at -384.
    auto* play = Widget(scene, panel, "PlayButton", {0.5f, 1}, {0.5f, 1}, {0.5f, 1},
                        {0, -(32 + kStripHeight + 40)}, {kPlayButtonSize * 2, kPlayButtonSize});
    auto* track = play->AddComponent<ui::Image>();
    track->color = palette::ButtonFace;
    track->cornerRadius = 24;
    auto* button = play->AddComponent<ui::Button>();
    button->targetGraphic = track;
    auto* fillObject = Stretched(scene, play, "Fill");
    auto* fill = fillObject->AddComponent<ui::Image>();
    fill->color = palette::Accent;
    fill->raycastTarget = false;
    fill->cornerRadius = 24;
    fill->fillMethod = ui::Image::FillMethod::Horizontal;
    // Starts fully coloured. The fill is measured along the width, so an amount of 0.25 would
    // cover 72 of the 288.
    fill->fillAmount = 1;
    auto* labelObject = Stretched(scene, play, "Label");
    auto* label = labelObject->AddComponent<ui::Text>();
    label->text = Label("播放", "Play");
    label->fontSize = palette::FontMedium;
    label->alignment = ui::TextAnchor::MiddleCenter;
    label->color = palette::Text;
    button->onClick.AddListener([] {
        if (auto* v = VideoController::Instance) v->StartPlay(false);
    });
    play->SetActive(false);

    // The application's list keeps the prefabs, and the timeline points into them, so they must
    // stay there while the timeline is in use. Each back() has to be read before the next
    // push_back makes it another template.
    app.prefabs().push_back(MakeSlotTemplate());
    timeline.model = app.prefabs().back()->GetComponent<Animation::KeyframeItem>();
    app.prefabs().push_back(MakeGapTemplate());
    timeline.durationModel = app.prefabs().back()->GetComponent<Animation::Duration>();
    app.prefabs().push_back(MakeAddButtonTemplate());
    timeline.addButton = ui::RectOf(*app.prefabs().back());
    timeline.parent = ui::RectOf(*strip);

    video.playButton = play;
    video.playButtonImage = fill;
    // The voice button waits for the voice track: it stays hidden until then.
    panel->SetActive(false);
}

void BuildAnimationButton(host::Scene& scene) {
    host::GameObject* bar = FindInCanvas(scene, "TopBar");
    if (!bar) return;
    const Vector2 size{palette::TopBarButtonWidth, palette::TopBarButtonHeight};
    const float gap = 12;
    // The fifth place from the left: four button widths and five gaps, one before each of those
    // four and one before this button.
    auto* go = Widget(scene, bar, "AnimationButton", {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {gap * 5 + size.x * 4, 0}, size);
    auto* face = go->AddComponent<ui::Image>();
    face->color = palette::Accent;
    face->cornerRadius = 16;
    auto* button = go->AddComponent<ui::Button>();
    button->targetGraphic = face;
    auto* text = Stretched(scene, go, "Label")->AddComponent<ui::Text>();
    text->text = Label("动画", "Animate");
    text->fontSize = palette::FontSmall;
    text->alignment = ui::TextAnchor::MiddleCenter;
    text->color = palette::Text;
    // A plain pointer goes into the listener, so the scene must outlive the button.
    host::Scene* s = &scene;
    button->onClick.AddListener([s] {
        host::GameObject* panel = FindInCanvas(*s, "AnimationPanel");
        // A missing panel counts as hidden; ShowAnimationPanel then returns before it touches the
        // palette.
        ShowAnimationPanel(*s, !(panel && panel->activeSelf()));
    });
}

// Joins whichever of the three objects it finds and skips the others. The lambdas capture nothing,
// so they do not depend on the lifetime of the controllers present now.
void ConnectAnimation(host::Scene& scene) {
    auto stopPlay = [](bool reset) {
        if (auto* v = VideoController::Instance) v->StopPlay(reset);
    };
    auto serialize = [](Creation::Model::SaveModel& record) {
        if (auto* k = KeyframeController::Instance) k->Serialize(record);
    };
    auto deserialize = [](const Creation::Model::SaveModel* record) {
        if (auto* k = KeyframeController::Instance) k->Deserialize(record);
    };
    if (auto* gallery = scene.FindObjectOfType<Gallery::GalleryController>(true)) {
        gallery->hooks.stopPlay = stopPlay;
        gallery->hooks.startPlay = [] {
            if (auto* v = VideoController::Instance) v->StartPlay(false);
        };
        gallery->hooks.onAnimationPanelShow = [] {
            if (auto* v = VideoController::Instance) v->OnAnimationPanelShow();
        };
        gallery->hooks.keyframeSerialize = serialize;
        gallery->hooks.keyframeDeserialize = deserialize;
        gallery->hooks.keyframeZoomOut = [] {
            if (auto* k = KeyframeController::Instance) k->ZoomOut();
        };
    }
    if (auto* autosave = scene.FindObjectOfType<Common::AutoSaveController>(true)) {
        autosave->hooks.stopPlay = stopPlay;
        autosave->hooks.keyframeSerialize = serialize;
        autosave->hooks.keyframeDeserialize = deserialize;
    }
    if (auto* input = scene.FindObjectOfType<Basic::BasicInputController>(true)) {
        input->hooks.videoStatus = [] {
            auto* v = VideoController::Instance;
            // Without a controller the answer is 0, which the caller cannot tell from a Status
            // whose value is 0.
            return v ? static_cast<int>(v->Status) : 0;
        };
        input->hooks.stopPlay = stopPlay;
    }
}

} // namespace

void ShowAnimationPanel(host::Scene& scene, bool show) {
    host::GameObject* panel = FindInCanvas(scene, "AnimationPanel");
    host::GameObject* paletteObject = FindInCanvas(scene, "PalettePanel");
    if (!panel) return;
    // The objects are switched before the controller is told, so OnAnimationPanelShow finds the
    // panel active, and on the way back playback is stopped with the palette already showing.
    panel->SetActive(show);
    if (paletteObject) paletteObject->SetActive(!show);
    if (auto* v = VideoController::Instance) {
        if (show)
            v->OnAnimationPanelShow();
        else
            v->StopPlay(false);
    }
}

void BuildAnimation(Application& app) {
    host::Scene& scene = app.scene();
    auto* timeline = scene.CreateGameObject("KeyframeController")->AddComponent<KeyframeController>();
    auto* video = scene.CreateGameObject("VideoController")->AddComponent<VideoController>();
    if (auto* player = scene.FindObjectOfType<Basic::PlayerController>(true)) {
        player->dataColor = kSlotWithSnapshot;
        player->emptyColor = kSlotEmpty;
    }
    BuildPanel(app, *timeline, *video);
    BuildAnimationButton(scene);
    ConnectAnimation(scene);
}

} // namespace tuvo::app
