/*
 * Builds by hand the small scene the animation tests run in: templates for slot, gap and add
 * button, a canvas with the strip, and the controllers that fill and play it. The constructor
 * wires the templates and the strip into the timeline before it steps the first frame, so a test
 * starts with a ready strip. The helpers then send gestures straight to the handlers, step frames
 * and read back what the strip or the model holds.
 */
#include "TimelineScene.h"

#include "animation/ItemAdder.h"
#include "host/ui/Layout.h"
#include "host/ui/Widgets.h"

namespace tuvo::test {

namespace ui = host::ui;

TimelineScene::TimelineScene() {
    auto& s = scene();
    // Playback steps at 0.02 s; frames are stepped at the same length, one fixed step each.
    s.time().fixedDeltaTime = 0.02f;
    settings_ = s.CreateGameObject("SettingController")->AddComponent<Config::SettingController>();

    slotTemplate_ = host::Scene::CreatePrefab("Keyframe");
    slotTemplate_->AddComponent<ui::RectTransform>()->sizeDelta = {kSlotWidth, kSlotWidth};
    slotTemplate_->AddComponent<ui::Image>();
    slotTemplate_->AddComponent<Animation::KeyframeItem>();
    auto* seq = host::Scene::CreatePrefabChild(*slotTemplate_, "Seq");
    seq->AddComponent<ui::RectTransform>()->Stretch();
    seq->AddComponent<ui::Text>();
    seq->AddComponent<Animation::GridSeq>();

    gapTemplate_ = host::Scene::CreatePrefab("Duration");
    gapTemplate_->AddComponent<ui::RectTransform>()->sizeDelta = {kGapWidth, kGapHeight};
    gapTemplate_->AddComponent<ui::Image>();
    auto* gap = gapTemplate_->AddComponent<Animation::Duration>();
    auto* value = host::Scene::CreatePrefabChild(*gapTemplate_, "Value");
    value->AddComponent<ui::RectTransform>()->Stretch();
    gap->showText = value->AddComponent<ui::Text>();
    // The text goes through showText, so that is set first. Untouched gaps keep this value: 25
    // steps of 0.02 s.
    gap->SetText("0.50s");

    addTemplate_ = host::Scene::CreatePrefab("AddButton");
    addTemplate_->AddComponent<ui::RectTransform>()->sizeDelta = {kSlotWidth, kSlotWidth};
    addTemplate_->AddComponent<ui::Image>();
    addTemplate_->AddComponent<ui::Button>();
    addTemplate_->AddComponent<Animation::ItemAdder>();

    auto* canvas = s.CreateGameObject("Canvas");
    canvas->AddComponent<ui::Canvas>();
    canvas->AddComponent<ui::RectTransform>()->sizeDelta = {1080, 1920};
    auto* strip = ui::CreateWidget(s, "Strip", canvas);
    panel_ = ui::RectOf(*strip);
    // Held at the left edge with no width of its own; the layout group places the children.
    panel_->anchorMin = panel_->anchorMax = {0, 0.5f};
    panel_->sizeDelta = {0, 120};
    strip->AddComponent<ui::HorizontalLayoutGroup>()->spacing = kSpacing;

    timeline_ = s.CreateGameObject("KeyframeController")->AddComponent<Animation::KeyframeController>();
    timeline_->model = slotTemplate_->GetComponent<Animation::KeyframeItem>();
    timeline_->durationModel = gapTemplate_->GetComponent<Animation::Duration>();
    timeline_->addButton = ui::RectOf(*addTemplate_);
    timeline_->parent = panel_;
    video_ = s.CreateGameObject("VideoController")->AddComponent<Animation::VideoController>();
    // Two clearly different colours, so a test can tell a filled slot from an empty one by its
    // label.
    player->dataColor = host::Color(0, 1, 0, 1);
    player->emptyColor = host::Color(0.5f, 0.5f, 0.5f, 1);
    Step();
}

TimelineScene::~TimelineScene() = default;

std::vector<std::string> TimelineScene::Kinds() const {
    std::vector<std::string> out;
    for (auto* c : panel_->transform().Children()) {
        // An object waiting to be destroyed still hangs under the strip; counting it would list an
        // item that is already removed.
        if (c->gameObject().IsDestroyPending()) continue;
        if (c->gameObject().GetComponent<Animation::KeyframeItem>())
            out.push_back("slot");
        else if (c->gameObject().GetComponent<Animation::Duration>())
            out.push_back("gap");
        else
            out.push_back("add");
    }
    return out;
}

host::Gesture TimelineScene::Over(host::GameObject* element, host::Vector2 delta) {
    host::Gesture g;
    g.touchCount = 1;
    g.deltaPosition = delta;
    // Without an element the gesture counts as one beside the interface.
    g.isOverGui = element != nullptr;
    g.pickedUIElement = element;
    return g;
}

// Calls the slot's handler directly, then steps a frame so that what the tap set off can take
// effect. Slot i must exist.
void TimelineScene::TapSlot(int i) {
    SlotItem(i).On_SimpleTap(Over(&SlotItem(i).gameObject()));
    Step();
}

// Direct children only, in their order under the root.
std::vector<std::pair<std::string, host::Vector3>> TimelineScene::ChildPositions(const host::Transform& root) const {
    std::vector<std::pair<std::string, host::Vector3>> out;
    for (auto* c : root.Children()) out.emplace_back(c->name(), c->localPosition());
    return out;
}

// The condition is tested before each step, so one that already holds costs no frame, and once
// more after the last step. False means it did not hold within n frames.
bool TimelineScene::FramesUntil(const std::function<bool()>& done, int n) {
    for (int i = 0; i < n; ++i) {
        if (done()) return true;
        Step(0.02);
    }
    return done();
}

} // namespace tuvo::test
