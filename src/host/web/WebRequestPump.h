#pragma once
// Advances the process-wide web requests once per frame. One object of the
// scene carries it; requests made elsewhere finish in the frame the pump sees them done.
#include "host/scene/Scene.h"

namespace host {

class WebRequestPump final : public Cloneable<WebRequestPump> {
public:
    void Update() override;
};

} // namespace host
