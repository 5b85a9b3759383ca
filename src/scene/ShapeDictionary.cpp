/*
 * Finds a shape template by kind and fills in its missing mesh on first request. GetValue goes
 * through GetTemplate, so it can also trigger that mesh build.
 */
#include "scene/ShapeDictionary.h"

#include <stdexcept>

#include "host/core/Log.h"
#include "host/mesh/Mesh.h"

namespace Basic {

host::GameObject* ShapeDictionary::GetTemplate(BasicShapeType type) const {
    // Kind 1 is index 0. Kind 0 gives -1, which must be rejected before the cast to an unsigned
    // type.
    const int index = static_cast<int>(type) - 1;
    if (index < 0 || static_cast<std::size_t>(index) >= _shape3Ds.size()) return nullptr;
    host::GameObject* t = _shape3Ds[static_cast<std::size_t>(index)].get();
    auto* filter = t ? t->GetComponent<host::MeshFilter>() : nullptr;
    if (filter && !filter->sharedMesh && meshSource_) {
        try {
            // If this throws, sharedMesh stays null, so the next request tries again.
            filter->sharedMesh = meshSource_(type);
        } catch (const std::exception& e) {
            host::Debug::LogError(std::string("the template of ") + std::string(BasicShapeTypeName(type)) +
                                  " has no mesh: " + e.what());
            return nullptr;
        }
        if (auto* collider = t->GetComponent<host::MeshCollider>()) collider->sharedMesh = filter->sharedMesh;
    }
    return t;
}

BasicShape* ShapeDictionary::GetValue(BasicShapeType type) const {
    auto* t = GetTemplate(type);
    return t ? t->GetComponent<BasicShape>() : nullptr;
}

void ShapeDictionary::Check() const {
    if (count != static_cast<int>(_shape3Ds.size())) throw std::invalid_argument("数量不匹配，初始化失败");
}

} // namespace Basic
