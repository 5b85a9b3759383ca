#pragma once
// Alignment: turns the selected object, or the whole model, to the nearest
// pose in which one of its axes points straight into the screen and another
// lies along the screen's horizontal or vertical. The turn takes half a
// second about the centre of its renderers and is one undoable step.
#include <memory>
#include <vector>

#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/math/Math.h"
#include "host/scene/Scene.h"
#include "tools/ExtensionHelper.h"

namespace Basic {

class AlignController final : public host::Component {
public:
    static inline AlignController* Instance = nullptr;

    float duration = 0.5f;

    bool Correcting() const { return _correcting; }
    void SetCorrecting(bool on) { _correcting = on; }

    // Aligns the selection (one object), everything selected (the model root)
    // or, with nothing selected, the model root. Ignored while a turn runs.
    void Correct();
    // The aligned world rotation for t.
    static host::Quaternion Correct(const host::Transform& t);
    // Two rotations are the same turn when |dot| is close to 1 (q and -q are one rotation).
    static bool SameRotation(host::Quaternion a, host::Quaternion b);

    void RegisterInstance() override { Instance = this; }
    void OnDestroy() override {
        if (Instance == this) Instance = nullptr;
    }

private:
    host::Routine RotateAround(host::Handle<host::Transform> trans, host::Quaternion end, float seconds, bool all,
                               std::shared_ptr<Common::CorrectData> oldPivot,
                               std::shared_ptr<Common::CorrectData> oldModel);

    bool _correcting = false;
    std::vector<host::Handle<host::Transform>> _children;
};

} // namespace Basic
