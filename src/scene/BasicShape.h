#pragma once
// The component of one shape: its kind, its own mesh's name, fill, materials,
// its measured size and the selection outline.
#include <memory>
#include <string>
#include <vector>

#include "host/core/Event.h"
#include "host/mesh/Mesh.h"
#include "host/scene/Outline.h"
#include "host/scene/Scene.h"
#include "scene/BasicShapeType.h"

namespace Basic {

enum class MaterialFillType : int { Solid = 0, Hollow = 1 };

class BasicShape final : public host::Cloneable<BasicShape> {
public:
    BasicShapeType type = BasicShapeType::Cube;
    std::string meshName;
    MaterialFillType fillType = MaterialFillType::Solid;

    const std::string& MeshName() const { return meshName; }
    void SetMeshName(std::string n) { meshName = std::move(n); }
    MaterialFillType FillType() const { return fillType; }
    void SetFillType(MaterialFillType f) { fillType = f; }
    // The shape's own material instances: while the shape is hollow, the ones
    // kept from before; otherwise the renderer's as they are now (a rebuild or
    // a paint may give the renderer new ones after the shape was made).
    const std::vector<std::shared_ptr<host::Material>>& ShapeMaterials() const;
    // Hollow: the renderer shows only the transparent material and the shape
    // keeps its own materials; solid again gives them back. Each does nothing
    // when the shape already has that fill.
    void MakeHollow(std::shared_ptr<host::Material> transparent);
    void MakeSolid();
    host::Vector3 SizeScale() const { return sizeScale_; }
    host::Vector3 DiffCenter() const { return diffCenter_; }

    host::Transform* ShapeTransform() const { return shapeTransform_; }
    host::MeshRenderer* Shape3DMeshRenderer() const { return renderer_; }
    host::MeshFilter* Shape3DMeshFilter() const { return filter_; }
    host::MeshCollider* Shape3DMeshCollider() const { return collider_; }
    host::Outline* OutlineScript() const { return outline_; }

    // Outline on: an endless pulse in tween mode, full alpha in constant mode.
    void OnSelected();
    void OnCancelSelected();

    // Told when a shape goes away, so the touch editor can forget it.
    static inline host::Event<BasicShape*> Destroyed;

    void Awake() override;
    // A copy made from an inactive source points at its own components before it is first woken.
    void OnCloned(const host::CloneMap& map) override;
    void Start() override;
    void OnDestroy() override;

private:
    host::Routine Measure();

    std::vector<std::shared_ptr<host::Material>> keptMaterials_;
    host::Vector3 sizeScale_{1};
    host::Vector3 diffCenter_{0};
    host::Transform* shapeTransform_ = nullptr;
    host::MeshRenderer* renderer_ = nullptr;
    host::MeshFilter* filter_ = nullptr;
    host::MeshCollider* collider_ = nullptr;
    host::Outline* outline_ = nullptr;
};

} // namespace Basic
