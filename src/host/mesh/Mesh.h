#pragma once
// Mesh data, materials as data, and the components that show and hit-test a mesh.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/math/Math.h"
#include "host/scene/Scene.h"

namespace host {

class Bvh;

class Mesh {
public:
    std::string name;

    std::vector<Vector3> vertices;
    std::vector<Vector3> normals;
    std::vector<Vector2> uv;
    // The second texture-coordinate set; empty when the mesh has none.
    std::vector<Vector2> uv2;
    std::vector<Color> colors;

    int subMeshCount() const { return static_cast<int>(subMeshes_.size()); }
    void SetSubMeshCount(int n) { subMeshes_.resize(static_cast<std::size_t>(std::max(n, 0))); }
    // Indices of one sub-mesh, three per triangle.
    const std::vector<int>& GetTriangles(int subMesh) const { return subMeshes_.at(static_cast<std::size_t>(subMesh)); }
    void SetTriangles(std::vector<int> triangles, int subMesh);
    // All sub-meshes' triangles, in sub-mesh order.
    std::vector<int> triangles() const;
    // Replaces everything with one sub-mesh.
    void SetTriangles(std::vector<int> triangles) {
        subMeshes_.assign(1, {});
        SetTriangles(std::move(triangles), 0);
    }

    const Bounds& bounds() const { return bounds_; }
    void RecalculateBounds();
    // Area-weighted vertex normals over shared vertices.
    void RecalculateNormals();
    void Clear();
    // Every index in range and whole triangles; the arrays that are present match the vertex count.
    bool IsValid(std::string* why = nullptr) const;
    std::size_t TriangleCount() const;

    // Bumped on every change that moves geometry, so caches (colliders, GPU
    // buffers) can refresh. After editing the arrays directly, call
    // RecalculateBounds (which bumps it) or MarkChanged.
    std::uint64_t version() const { return version_; }
    void MarkChanged() { ++version_; }

    // The ray-query hierarchy of the current geometry, built on first use.
    const Bvh& Hierarchy() const;

private:
    mutable std::shared_ptr<const Bvh> bvh_;
    mutable std::uint64_t bvhVersion_ = ~0ull;
    std::vector<std::vector<int>> subMeshes_{1};
    Bounds bounds_;
    std::uint64_t version_ = 0;
};

enum class RenderMode { Opaque, Transparent };

struct Material {
    std::string name;
    Color color = Color::White();
    RenderMode renderMode = RenderMode::Opaque;
    float metallic = 0;
    float smoothness = 0.5f;
    // An image file the renderer may map onto the mesh's UVs; empty for none.
    std::string texturePath;
};

class MeshFilter final : public Cloneable<MeshFilter> {
public:
    std::shared_ptr<Mesh> sharedMesh;
};

class MeshRenderer final : public Cloneable<MeshRenderer> {
public:
    MeshRenderer() = default;
    // Copies share the original's materials until they ask for instances.
    MeshRenderer(const MeshRenderer& o) : Cloneable(o), sharedMaterials(o.sharedMaterials) {}

    std::vector<std::shared_ptr<Material>> sharedMaterials;

    // This renderer's own material instances: the first call copies the shared ones.
    const std::vector<std::shared_ptr<Material>>& materials();
    std::shared_ptr<Material> material() {
        auto& m = materials();
        return m.empty() ? nullptr : m.front();
    }
    void SetMaterials(std::vector<std::shared_ptr<Material>> m) {
        sharedMaterials = std::move(m);
        ownsInstances_ = true;
    }

    // The mesh's bounds in world space (from the mesh filter on the same object).
    Bounds bounds() const;

private:
    bool ownsInstances_ = false;
};

// Hit-testing against a mesh. The acceleration structure is built on demand.
class MeshCollider final : public Cloneable<MeshCollider> {
public:
    std::shared_ptr<Mesh> sharedMesh;
    bool convex = false;
};

} // namespace host
