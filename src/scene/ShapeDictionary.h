#pragma once
// The shape templates, one per kind: template i is the template of kind i + 1.
#include <vector>

#include "host/scene/Scene.h"
#include "scene/BasicShape.h"
#include "scene/BasicShapeType.h"
#include "scene/ShapeTemplates.h"

namespace Basic {

class ShapeDictionary {
public:
    int count = BasicShapeTypeCount;

    // Takes ownership of the template objects, in kind order.
    void SetTemplates(std::vector<host::Prefab> templates) { _shape3Ds = std::move(templates); }
    // Where a template made without a mesh gets it, when it is first copied.
    void SetMeshSource(ShapeMeshProvider source) { meshSource_ = std::move(source); }
    std::size_t TemplateCount() const { return _shape3Ds.size(); }

    // The template's shape component, or null for a kind without a template.
    BasicShape* GetValue(BasicShapeType type) const;
    // The whole template object, for copying, with its mesh in place; null for
    // a kind without a template or whose mesh cannot be made (logged).
    host::GameObject* GetTemplate(BasicShapeType type) const;
    // Raises std::invalid_argument("数量不匹配，初始化失败") when the list has the wrong length.
    void Check() const;

private:
    std::vector<host::Prefab> _shape3Ds;
    ShapeMeshProvider meshSource_;
};

} // namespace Basic
