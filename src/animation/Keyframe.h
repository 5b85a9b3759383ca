#pragma once
// One slot of the keyframe strip, in strip order.
#include "host/core/Handle.h"
#include "host/ui/Widgets.h"

namespace Animation {

struct Keyframe {
    host::Handle<host::ui::RectTransform> RectTransformObject;
    int CountId = 0; // the slot's 0-based index
};

} // namespace Animation
