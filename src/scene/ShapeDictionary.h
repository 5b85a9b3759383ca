#pragma once
// The shape templates, one per kind: template i is the template of kind i + 1.
#include <vector>

#include "host/scene/Scene.h"
#include "scene/BasicShape.h"
#include "scene/BasicShapeType.h"

namespace Basic {

class ShapeDictionary {
public:
    int count = BasicShapeTypeCount;

    // Takes ownership of the template objects, in kind order.
    void SetTemplates(std::vector<host::Prefab> templates) { _shape3Ds = std::move(templates); }
    std::size_t TemplateCount() const { return _shape3Ds.size(); }

    // The template's shape component, or null for a kind without a template.
    BasicShape* GetValue(BasicShapeType type) const;
    // The whole template object, for copying.
    host::GameObject* GetTemplate(BasicShapeType type) const;
    // Raises std::invalid_argument("数量不匹配，初始化失败") when the list has the wrong length.
    void Check() const;

private:
    std::vector<host::Prefab> _shape3Ds;
};

} // namespace Basic
