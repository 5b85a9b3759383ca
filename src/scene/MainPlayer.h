#pragma once
// The component of a model root and of every keyframe snapshot.
#include "host/scene/Scene.h"

namespace Basic {

class MainPlayer final : public host::Cloneable<MainPlayer> {
public:
    host::Transform* PlayerTransform() const { return transform_; }
    host::GameObject* PlayerObject() const { return object_; }

    void Awake() override {
        transform_ = &transform();
        object_ = &gameObject();
    }

private:
    host::Transform* transform_ = nullptr;
    host::GameObject* object_ = nullptr;
};

} // namespace Basic
