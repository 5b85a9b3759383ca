/*
 * Adds the touch-editing objects to a scene that already has the touch editor and a canvas, and
 * logs an error and adds nothing when either is missing. BuildEditing makes three controllers,
 * each on an object of its own, and hands two of them the widgets and wire frames they work with.
 * Those parts start inactive, so none of them shows until it is switched on. The widgets hang
 * under the canvas, while the wire frames are top-level scene objects.
 */
#include "app/EditingAssembly.h"

#include "app/Palette.h"
#include "frame/SettingController.h"
#include "frame/TipsController.h"
#include "host/core/Log.h"
#include "host/render/Components.h"
#include "host/ui/Widgets.h"
#include "input/BasicInputController.h"
#include "input/CustomBoxSelection.h"
#include "input/GroupTreeController.h"
#include "input/MultiSelectionController.h"

namespace tuvo::app {

namespace {

host::GameObject* Widget(host::Scene& scene, const char* name, host::GameObject* parent, host::Vector2 size) {
    auto* go = host::ui::CreateWidget(scene, name, parent);
    host::ui::RectOf(*go)->sizeDelta = size;
    return go;
}

host::ui::Text* Label(host::Scene& scene, const char* name, host::GameObject* canvas) {
    auto* go = Widget(scene, name, canvas, {160, 56});
    auto* text = go->AddComponent<host::ui::Text>();
    text->fontSize = palette::SizeLabelFontSize;
    text->color = palette::SizeLabel;
    text->alignment = host::ui::TextAnchor::MiddleCenter;
    // Without wrapping, a text wider than the 160 units stays on one line instead of breaking into
    // a second.
    text->wrap = false;
    go->SetActive(false);
    return text;
}

host::WireFrame* Frame(host::Scene& scene, const char* name, host::WireFrameStyle style) {
    auto* go = scene.CreateGameObject(name);
    auto* w = go->AddComponent<host::WireFrame>();
    w->style = style;
    w->color = palette::SelectionFrame;
    go->SetActive(false);
    return w;
}

} // namespace

void BuildEditing(Application& app) {
    host::Scene& scene = app.scene();
    auto* settings = scene.FindObjectOfType<Config::SettingController>(true);
    host::GameObject* canvas = scene.FindRoot("Canvas");
    // The settings are not part of this test: they may be missing, and then just the drag toggle
    // below is skipped.
    if (!scene.FindObjectOfType<Basic::BasicInputController>(true) || !canvas) {
        host::Debug::LogError("touch editing needs the touch editor and the canvas");
        return;
    }
    // Dragging a shape moves it: with a mouse there is no other way to move
    // one (the saved toggle, once the settings panel offers it, wins).
    if (settings) settings->enableDragToMoveOperation = true;

    auto* group = scene.CreateGameObject("GroupTreeController")->AddComponent<Basic::GroupTreeController>();
    group->normalColor = palette::ButtonNormal;
    group->disableColor = palette::ButtonDisabled;
    // The controller hands over plain integers, which become the tips' own enum types here. The
    // tips controller is looked up at each call, so it may be made after this function has run;
    // while there is none, the error is dropped.
    group->tipError = [](int type, int align, float seconds) {
        if (auto* tips = Common::TipsController::Instance)
            tips->TipError(static_cast<Common::LocalizedType>(type), static_cast<Common::Align>(align), seconds);
    };

    // Rectangle selection: a panel over the whole screen catches the drag while the mode is on.
    auto* panel = host::ui::CreateWidget(scene, "MultiSelectionPanel", canvas);
    host::ui::RectOf(*panel)->Stretch();
    panel->AddComponent<host::ui::Image>()->color = palette::SelectionCatcher;
    auto* area = Widget(scene, "MultiSelectionArea", panel, {0, 0});
    auto* areaImage = area->AddComponent<host::ui::Image>();
    areaImage->color = palette::SelectionRectangle;
    // The rectangle lies over the panel that catches the drag. If it took pointers, it would get
    // between the finger and that panel.
    areaImage->raycastTarget = false;
    area->SetActive(false);
    panel->SetActive(false);
    auto* multi = scene.CreateGameObject("MultiSelectionController")->AddComponent<Basic::MultiSelectionController>();
    multi->multiSelectionPanel = host::ui::RectOf(*panel);
    multi->targetArea = host::ui::RectOf(*area);

    // The selection frame, its stretch handle and its two size labels.
    auto* box = scene.CreateGameObject("CustomBoxSelection")->AddComponent<Basic::info::CustomBoxSelection>();
    box->boxFrame = Frame(scene, "SelectionBox", host::WireFrameStyle::Box);
    box->cornerBoxFrame = Frame(scene, "SelectionCornerBox", host::WireFrameStyle::CornerBox);
    box->dashedBoxFrame = Frame(scene, "SelectionDashedBox", host::WireFrameStyle::DashedBox);
    box->circleFrame = Frame(scene, "SelectionCircle", host::WireFrameStyle::Circle);
    // Sets the style in use at the start; all four frames are made and handed over, so another
    // style can be chosen later.
    box->frameStyle = host::WireFrameStyle::CornerBox;
    auto* handle = Widget(scene, "StretchHandle", canvas, {palette::StretchHandleSize, palette::StretchHandleSize});
    auto* handleImage = handle->AddComponent<host::ui::Image>();
    handleImage->color = palette::SelectionFrame;
    // A corner radius of half the side turns the square image into a disc.
    handleImage->cornerRadius = palette::StretchHandleSize * 0.5f;
    handle->SetActive(false);
    box->scaleButton = handleImage;
    box->scaleText1 = Label(scene, "SizeLabel1", canvas);
    box->scaleText2 = Label(scene, "SizeLabel2", canvas);
    box->scaleOneDirectionParent = &scene.CreateGameObject("ScaleOneDirectionParent")->transform();
}

} // namespace tuvo::app
