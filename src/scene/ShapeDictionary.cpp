#include "scene/ShapeDictionary.h"

#include <stdexcept>

namespace Basic {

host::GameObject* ShapeDictionary::GetTemplate(BasicShapeType type) const {
    const int index = static_cast<int>(type) - 1;
    if (index < 0 || static_cast<std::size_t>(index) >= _shape3Ds.size()) return nullptr;
    return _shape3Ds[static_cast<std::size_t>(index)].get();
}

BasicShape* ShapeDictionary::GetValue(BasicShapeType type) const {
    auto* t = GetTemplate(type);
    return t ? t->GetComponent<BasicShape>() : nullptr;
}

void ShapeDictionary::Check() const {
    if (count != static_cast<int>(_shape3Ds.size())) throw std::invalid_argument("数量不匹配，初始化失败");
}

} // namespace Basic
