#pragma once
// A slot of the keyframe strip. Its child marked with GridSeq carries the
// label (the slot's 1-based number). A tap on the slot, while the strip is
// neither moving nor being dragged sideways, goes to the snapshot store.
#include <utility>
#include <vector>

#include "host/core/Event.h"
#include "host/input/Gestures.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"

namespace Animation {

// Marks the child of a slot whose text is the slot's label.
class GridSeq final : public host::Cloneable<GridSeq> {};

class KeyframeItem final : public host::Cloneable<KeyframeItem> {
public:
    KeyframeItem() = default;
    KeyframeItem(const KeyframeItem& o) : Cloneable(o), ItemId(o.ItemId) {}

    int ItemId = 0;

    void OnScrollInit(int itemId) { ItemId = itemId; }
    // The label's text widget (on the GridSeq child), or none.
    host::ui::Text* Label() const;
    void SetLabel(const std::string& text);
    void SetLabelColor(host::Color c);

    void On_SimpleTap(const host::Gesture& g);
    void On_DoubleTap(const host::Gesture& g) { On_SimpleTap(g); }

    void OnEnable() override;
    void OnDisable() override;

private:
    std::vector<std::pair<host::Event<const host::Gesture&>*, host::Event<const host::Gesture&>::Id>> subscriptions_;
};

} // namespace Animation
