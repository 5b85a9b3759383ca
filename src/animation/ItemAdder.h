#pragma once
// The add button at the end of the keyframe strip: appends one gap and one slot.
#include "host/scene/Scene.h"

namespace Animation {

class ItemAdder final : public host::Cloneable<ItemAdder> {
public:
    // Bound to the button's click.
    void AddOneItem();
    void Awake() override;
};

} // namespace Animation
