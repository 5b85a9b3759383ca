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
    // A copy (a keyframe snapshot is one) points at its own object from the
    // start, even when it is made from an inactive source and not woken yet.
    void OnCloned(const host::CloneMap& map) override {
        transform_ = map.Remap(transform_);
        object_ = map.Remap(object_);
    }

private:
    host::Transform* transform_ = nullptr;
    host::GameObject* object_ = nullptr;
};

} // namespace Basic
