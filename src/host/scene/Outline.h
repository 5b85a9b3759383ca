#pragma once
// The outline highlighter of a selected shape: a constant colour, or a pulse
// whose repeat count says how often it runs (-1 without end). The renderer
// draws it while the component is enabled.
#include "host/math/Math.h"
#include "host/scene/Scene.h"

namespace host {

class Outline final : public Cloneable<Outline> {
public:
    enum class Mode { Constant, Tween };
    Mode mode = Mode::Constant;
    Color constantColor{1.0f, 0.6f, 0.1f, 0};
    Color tweenColor{1.0f, 0.6f, 0.1f, 1};
    float tweenDuration = 0.8f;
    int tweenRepeatCount = 0;
    float width = 4;

    Outline() { SetEnabled(false); }
};

} // namespace host
