#pragma once
// The model tools' scene controller. Holds the in-memory cache of custom
// meshes by mesh name, so that saving does not write a side file twice and a
// rebuild does not read one twice, and the base material of painted and
// imported shapes. Model-file import, subtraction and STL export belong here too.
#include <memory>
#include <string>
#include <unordered_map>

#include "host/math/Math.h"
#include "host/mesh/Mesh.h"
#include "host/scene/Scene.h"

namespace Manual {

class MeshController : public host::Component {
public:
    static inline MeshController* Instance = nullptr;

    // Base material of every per-colour material of a rebuilt shape and of every
    // imported mesh's material; the scene sets its own.
    std::shared_ptr<host::Material> colorMaterial = DefaultColorMaterial();

    // False, with mesh left empty, for an empty name or one not in the cache.
    bool TryGetMesh(const std::string& meshName, std::shared_ptr<host::Mesh>& mesh) const;
    // Adds the mesh under its name, unless the name is empty, already cached
    // (the first mesh stays) or the mesh is missing.
    void SaveMesh(const std::string& meshName, std::shared_ptr<host::Mesh> mesh);
    void ClearMesh();
    std::size_t CachedMeshCount() const { return _meshDict.size(); }

    // A new material: a copy of colorMaterial in the given colour.
    std::shared_ptr<host::Material> MakeColorMaterial(host::Color color) const;

    void RegisterInstance() override { Instance = this; }
    void OnDestroy() override {
        if (Instance == this) Instance = nullptr;
    }

    static std::shared_ptr<host::Material> DefaultColorMaterial();

private:
    std::unordered_map<std::string, std::shared_ptr<host::Mesh>> _meshDict;
};

} // namespace Manual
