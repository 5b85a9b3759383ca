/*
 * Looks after one shape's component pointers, fill, measured size and selection outline. Awake
 * finds the components, or OnCloned redirects them in a copy, and the other methods test these
 * pointers since a shape may lack some. Start launches Measure, which finishes a frame later;
 * until then the size reads 1 and the centre offset 0.
 */
#include "scene/BasicShape.h"

#include "host/core/Task.h"

namespace Basic {

void BasicShape::Awake() {
    shapeTransform_ = &transform();
    outline_ = gameObject().GetComponent<host::Outline>();
    renderer_ = gameObject().GetComponent<host::MeshRenderer>();
    filter_ = gameObject().GetComponent<host::MeshFilter>();
    collider_ = gameObject().GetComponent<host::MeshCollider>();
    if (renderer_) renderer_->materials();
}

// Without the remapping a copy would recolour, measure and outline its source.
void BasicShape::OnCloned(const host::CloneMap& map) {
    shapeTransform_ = map.Remap(shapeTransform_);
    renderer_ = map.Remap(renderer_);
    filter_ = map.Remap(filter_);
    collider_ = map.Remap(collider_);
    outline_ = map.Remap(outline_);
}

const std::vector<std::shared_ptr<host::Material>>& BasicShape::ShapeMaterials() const {
    // Static because the method returns a reference, which must stay valid when there is no
    // renderer.
    static const std::vector<std::shared_ptr<host::Material>> none;
    if (fillType == MaterialFillType::Hollow) return keptMaterials_;
    return renderer_ ? renderer_->materials() : none;
}

void BasicShape::MakeHollow(std::shared_ptr<host::Material> transparent) {
    if (fillType == MaterialFillType::Hollow || !renderer_) return;
    // Taken before SetMaterials replaces them; the early return for a hollow shape keeps the
    // transparent material from being stored as the shape's own.
    keptMaterials_ = renderer_->materials();
    fillType = MaterialFillType::Hollow;
    renderer_->SetMaterials({std::move(transparent)});
}

void BasicShape::MakeSolid() {
    if (fillType == MaterialFillType::Solid) return;
    fillType = MaterialFillType::Solid;
    // Fresh instances: a copy made while hollow kept the same materials as its source.
    for (auto& m : keptMaterials_)
        if (m) m = std::make_shared<host::Material>(*m);
    if (renderer_) renderer_->SetMaterials(std::move(keptMaterials_));
    // A moved-from vector has unspecified contents, and without a renderer nothing was moved at
    // all; clearing covers both.
    keptMaterials_.clear();
}

void BasicShape::Start() { StartCoroutine(Measure()); }

host::Routine BasicShape::Measure() {
    // Measured at identity rotation, so the size does not depend on how the shape is turned.
    const host::Quaternion remembered = transform().rotation();
    transform().SetRotation(host::math::Identity());
    co_await host::EndOfFrame();
    if (renderer_) {
        const host::Bounds b = renderer_->bounds();
        const host::Vector3 lossy = transform().lossyScale();
        // Extents are half sizes, so they are doubled, then the world scale is divided out:
        // extents 1.5 at scale 3 give 3 / 3 = 1. The centre offset below stays in world units.
        sizeScale_ = (b.extents * 2.0f) / lossy;
        diffCenter_ = b.center - transform().position();
    }
    transform().SetRotation(remembered);
}

void BasicShape::OnSelected() {
    if (!outline_) return;
    if (outline_->mode == host::Outline::Mode::Tween) outline_->tweenRepeatCount = -1;
    if (outline_->mode == host::Outline::Mode::Constant) outline_->constantColor.a = 1;
    outline_->SetEnabled(true);
}

// Resets the fields of both modes without asking for the current one, so it undoes OnSelected even
// if the mode changed in between.
void BasicShape::OnCancelSelected() {
    if (!outline_) return;
    outline_->tweenRepeatCount = 0;
    outline_->constantColor.a = 0;
    outline_->SetEnabled(false);
}

void BasicShape::OnDestroy() { Destroyed.Invoke(this); }

} // namespace Basic
