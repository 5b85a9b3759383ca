/*
 * Keeps meshes by name and makes coloured materials; the cache hands out shared pointers, so a
 * lookup yields the stored mesh itself and not a copy.
 */
#include "tools/MeshController.h"

namespace Manual {

bool MeshController::TryGetMesh(const std::string& meshName, std::shared_ptr<host::Mesh>& mesh) const {
    mesh.reset();
    if (meshName.empty()) return false;
    auto it = _meshDict.find(meshName);
    if (it == _meshDict.end()) return false;
    mesh = it->second;
    return true;
}

void MeshController::SaveMesh(const std::string& meshName, std::shared_ptr<host::Mesh> mesh) {
    if (meshName.empty() || !mesh) return;
    _meshDict.try_emplace(meshName, std::move(mesh));
}

void MeshController::ClearMesh() { _meshDict.clear(); }

std::shared_ptr<host::Material> MeshController::MakeColorMaterial(host::Color color) const {
    // The base is copied before the colour is set, so tinting one material leaves colorMaterial
    // and earlier results as they were.
    auto m = colorMaterial ? std::make_shared<host::Material>(*colorMaterial) : DefaultColorMaterial();
    m->color = color;
    return m;
}

std::shared_ptr<host::Material> MeshController::DefaultColorMaterial() {
    auto m = std::make_shared<host::Material>();
    m->name = "colorMaterial";
    return m;
}

} // namespace Manual
