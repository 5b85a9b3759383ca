#pragma once
// An editing scene with the keyframe strip and playback: small templates of
// a slot (its label on a GridSeq child), a gap and the add button, the strip
// panel with its layout group, and gestures made by hand over a widget.
#include <string>
#include <vector>

#include "animation/Duration.h"
#include "animation/KeyframeController.h"
#include "animation/KeyframeItem.h"
#include "animation/VideoController.h"
#include "frame/SettingController.h"
#include "host/input/Gestures.h"
#include "scene/SaveModel.h"
#include "support/EditorScene.h"

namespace tuvo::test {

class TimelineScene : public EditorScene {
protected:
    static constexpr float kSlotWidth = 100;
    static constexpr float kGapWidth = 80;
    static constexpr float kSpacing = 10;
    static constexpr float kCell = kSlotWidth + kSpacing;
    static constexpr float kGapHeight = 100;

    TimelineScene();
    ~TimelineScene() override;

    Animation::KeyframeController& timeline() { return *timeline_; }
    Animation::VideoController& video() { return *video_; }
    host::ui::RectTransform& panel() { return *panel_; }
    Config::SettingController& settings() { return *settings_; }

    Animation::KeyframeItem& SlotItem(int i) { return *timeline_->Slot(i); }
    Animation::Duration& Gap(int i) { return *timeline_->DurationList.at(i); }
    // The panel's children as "slot", "gap" or "add", in order (pending destruction left out).
    std::vector<std::string> Kinds() const;
    // Sets gap i's text.
    void SetGap(int i, const std::string& text) { Gap(i).SetText(text); }
    // A tap on slot i as the recogniser reports it (a simple tap over the slot).
    void TapSlot(int i);
    // A snapshot of the model as it is now, stored for slot i (first tap on an empty slot).
    void Store(int i) { TapSlot(i); }
    // A gesture over a widget (or over nothing) with a movement.
    static host::Gesture Over(host::GameObject* element, host::Vector2 delta = {0, 0});
    // The poses of the model root's direct children by name.
    std::vector<std::pair<std::string, host::Vector3>> ChildPositions(const host::Transform& root) const;
    // Runs fixed steps (one per frame at the fixed step) until the state holds or n frames passed.
    bool FramesUntil(const std::function<bool()>& done, int n = 600);

    host::Prefab slotTemplate_, gapTemplate_, addTemplate_;

private:
    Animation::KeyframeController* timeline_ = nullptr;
    Animation::VideoController* video_ = nullptr;
    Config::SettingController* settings_ = nullptr;
    host::ui::RectTransform* panel_ = nullptr;
};

} // namespace tuvo::test
