#pragma once
// The 3D model-file importer: reads OBJ, STL, glTF, FBX, PLY, 3DS and the
// other formats Assimp knows into plain data on any thread, checked whole
// (indices in range, finite numbers, bounded sizes) so that a corrupt or
// hostile file is refused with a short reason and nothing else; then builds
// the scene objects on the main thread.
//
// The file read may sit under another name than its companions (a copy in a
// temporary folder): companions (.mtl, .bin, textures) are looked up in
// companionDirectory, and never outside it.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/math/Math.h"
#include "host/mesh/Mesh.h"
#include "host/scene/Scene.h"

namespace host {

struct ImportedMesh {
    std::string name;
    std::vector<Vector3> vertices, normals;
    std::vector<Vector2> uv;
    std::vector<int> triangles;
    int materialIndex = 0;
};

struct ImportedNode {
    std::string name;
    Vector3 position{0};
    Quaternion rotation{1, 0, 0, 0};
    Vector3 scale{1};
    std::vector<int> meshes;
    std::vector<ImportedNode> children;
};

struct ImportedModel {
    ImportedNode root;
    std::vector<ImportedMesh> meshes;
    std::vector<Color> materialColors; // diffuse colours, one per material of the file
};

struct ModelImportLimits {
    std::size_t maxVertices = 5'000'000; // over all meshes
    std::size_t maxTriangles = 5'000'000;
    std::size_t maxNodes = 100'000;
    int maxDepth = 64;
};

class ModelImporter {
public:
    using Progress = std::function<void(float)>; // 0 to 1, called on the reading thread

    // Null with why set when the file cannot be read or is refused.
    static std::shared_ptr<ImportedModel> Read(const std::filesystem::path& file,
                                               const std::filesystem::path& companionDirectory,
                                               const Progress& progress, std::string& why,
                                               const ModelImportLimits& limits = {});

    // Main thread: one object per node under a new root object (named rootName,
    // inactive until the caller shows it), a mesh filter and renderer on each
    // object of a mesh (a node of several meshes gets one child per mesh).
    static GameObject* Build(Scene& scene, const ImportedModel& model, const std::string& rootName);

    // The file endings the importer reads, lower case with the dot.
    static bool CanRead(const std::filesystem::path& file);
};

} // namespace host
