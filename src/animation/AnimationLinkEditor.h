#pragma once
// The fields of a link editor panel: a shape's name and the first and last
// keyframe slot of its interval. The panel has no behaviour of its own yet;
// links reach a scene only from a loaded record (the snapshot store keeps them).
#include <string>

#include "host/core/Handle.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"

namespace Animation {

class AnimationLinkEditor final : public host::Cloneable<AnimationLinkEditor> {
public:
    host::Handle<host::ui::Text> minFrameIndexInput, maxFrameIndexInput;
    host::Handle<host::ui::Button> preview;

    int Min = 0;
    int Max = 0;
    std::string ModelName;

    void OnCloned(const host::CloneMap& map) override {
        minFrameIndexInput = map.Remap(minFrameIndexInput);
        maxFrameIndexInput = map.Remap(maxFrameIndexInput);
        preview = map.Remap(preview);
    }
};

} // namespace Animation
