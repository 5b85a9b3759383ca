#pragma once
// The keyframe strip of the animation panel: numbered slots alternating with
// gaps, and an add button at the end, inside the split-drag scroll view. The
// strip's state goes into the creation record (panel position and width, one
// entry per slot and per gap) and comes back from it.
//
// Lifetime: one object of the scene; Instance is set when the scene is
// created, InitStart builds the fresh strip when the scene starts.
#include <functional>
#include <string>
#include <vector>

#include "animation/Duration.h"
#include "animation/Keyframe.h"
#include "animation/KeyframeItem.h"
#include "host/core/Handle.h"
#include "host/scene/Scene.h"
#include "host/ui/Layout.h"
#include "host/ui/Widgets.h"

namespace Creation::Model {
class SaveModel;
}

namespace Animation {

class KeyframeController final : public host::Component {
public:
    static inline KeyframeController* Instance = nullptr;

    // Scene values: the templates (kept outside the scene) and the strip panel.
    Duration* durationModel = nullptr;         // template of a gap
    host::ui::RectTransform* addButton = nullptr; // template of the add button
    int pageCount = 4;                         // slots of a fresh strip
    KeyframeItem* model = nullptr;             // template of a slot
    host::Handle<host::ui::RectTransform> parent; // the strip panel (content of the scroll view)

    std::vector<Keyframe> ScrollList;
    std::vector<host::Handle<Duration>> DurationList;
    bool HorizontalDrag = false;
    bool VerticalDrag = false;
    bool CanClickItem = true;

    // The voice track's files, left to the voice track; an unset hook does nothing.
    struct Hooks {
        // Copies the working voice file over the creation's (stem: id + ".es") when it exists.
        std::function<void(const std::string& stem)> saveVoiceTrack;
        // Deletes the working voice file and detaches the clip, then copies the
        // creation's voice file to the working file when it exists.
        std::function<void(const std::string& stem)> loadVoiceTrack;
    } hooks;

    void InitStart();
    void AddOneItem();
    std::vector<int> GetAnimationBreakers() const;
    void ZoomIn(int nowItemId, int lastItemId, float scaleTimes);
    void ZoomOut(int nowItemId);
    void ZoomOut();
    void Serialize(Creation::Model::SaveModel& saveModel) const;
    void Deserialize(const Creation::Model::SaveModel* saveModel);

    int PageCount() const { return _pageCount; }
    KeyframeItem* Slot(int index) const;
    // One cell of the width rule: a slot's width and the layout spacing.
    float Cell() const;

    void RegisterInstance() override { Instance = this; }
    void Awake() override;
    void Start() override { InitStart(); }
    void OnDestroy() override {
        if (Instance == this) Instance = nullptr;
    }

private:
    KeyframeItem* CreateSlot(int itemId, const std::string& name, const std::string& label);
    Duration* CreateGap(const std::string& name);
    void CreateAddButton();
    void ClearPanel();
    // Width = cell x 2 x (slots + 1); with moveToHalf the panel's x becomes half of that.
    void ApplyWidthRule(int slots, bool moveToHalf);
    std::string SlotName(int number) const;
    std::string GapName(int left, int right) const;

    host::Handle<host::ui::HorizontalLayoutGroup> _horizontalLayoutGroup;
    host::Handle<host::ui::RectTransform> _tempAddButton;
    int _pageCount = 0;
};

} // namespace Animation
