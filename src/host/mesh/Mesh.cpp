/*
 * Keeps a mesh's triangle lists per sub-mesh and derives bounds, normals and a ray-query hierarchy
 * from them and the vertex arrays. The version counter ties these together: the changing methods
 * here bump it, and Hierarchy rebuilds when its stored version differs. Bounds are not refreshed
 * by SetTriangles or by vertex edits, only by RecalculateBounds and Clear. The renderer methods
 * give a renderer its own material copies and place the mesh's bounds in the world.
 */
#include "host/mesh/Mesh.h"

#include <stdexcept>

#include "host/physics/Bvh.h"

namespace host {

void Mesh::SetTriangles(std::vector<int> triangles, int subMesh) {
    if (subMesh < 0) throw std::out_of_range("negative sub-mesh index");
    // Skipped indices become empty sub-meshes: setting 3 on a mesh with one leaves 1 and 2 empty.
    if (static_cast<std::size_t>(subMesh) >= subMeshes_.size()) subMeshes_.resize(static_cast<std::size_t>(subMesh) + 1);
    subMeshes_[static_cast<std::size_t>(subMesh)] = std::move(triangles);
    MarkChanged();
}

std::vector<int> Mesh::triangles() const {
    std::vector<int> all;
    for (auto& s : subMeshes_) all.insert(all.end(), s.begin(), s.end());
    return all;
}

std::size_t Mesh::TriangleCount() const {
    std::size_t n = 0;
    // Divided per sub-mesh, so leftovers never combine: sizes 4 and 5 count as 2 triangles, not 3.
    for (auto& s : subMeshes_) n += s.size() / 3;
    return n;
}

const Bvh& Mesh::Hierarchy() const {
    // The returned reference stays good until a call after a change replaces the hierarchy, so
    // callers should not keep it across edits.
    if (!bvh_ || bvhVersion_ != version_) {
        bvh_ = std::make_shared<const Bvh>(*this);
        bvhVersion_ = version_;
    }
    return *bvh_;
}

void Mesh::RecalculateBounds() {
    MarkChanged();
    if (vertices.empty()) {
        bounds_ = Bounds();
        return;
    }
    // Starting from a real vertex rather than zero keeps the origin out of the box.
    Vector3 mn = vertices.front(), mx = vertices.front();
    for (auto& v : vertices) {
        mn = glm::min(mn, v);
        mx = glm::max(mx, v);
    }
    bounds_ = Bounds::FromMinMax(mn, mx);
}

void Mesh::RecalculateNormals() {
    normals.assign(vertices.size(), Vector3(0));
    for (auto& s : subMeshes_) {
        for (std::size_t i = 0; i + 2 < s.size(); i += 3) {
            const int a = s[i], b = s[i + 1], c = s[i + 2];
            // Left unnormalised on purpose: its length is twice the triangle's area, which gives
            // the weighting. Indices must already be in range.
            const Vector3 n = glm::cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
            normals[a] += n;
            normals[b] += n;
            normals[c] += n;
        }
    }
    for (auto& n : normals) {
        const float l = glm::length(n);
        // Vertices used by no triangle, or only by flat ones, get an upward normal instead of NaN.
        n = l > 0 ? n / l : Vector3(0, 1, 0);
    }
    MarkChanged();
}

void Mesh::Clear() {
    vertices.clear();
    normals.clear();
    uv.clear();
    uv2.clear();
    colors.clear();
    subMeshes_.assign(1, {});
    bounds_ = Bounds();
    MarkChanged();
}

bool Mesh::IsValid(std::string* why) const {
    auto fail = [&](const char* m) {
        if (why) *why = m;
        return false;
    };
    const std::size_t n = vertices.size();
    if (!normals.empty() && normals.size() != n) return fail("normal count differs from vertex count");
    if (!uv.empty() && uv.size() != n) return fail("uv count differs from vertex count");
    if (!uv2.empty() && uv2.size() != n) return fail("uv2 count differs from vertex count");
    if (!colors.empty() && colors.size() != n) return fail("colour count differs from vertex count");
    for (auto& s : subMeshes_) {
        if (s.size() % 3 != 0) return fail("a sub-mesh holds a partial triangle");
        for (int i : s)
            if (i < 0 || static_cast<std::size_t>(i) >= n) return fail("a triangle index is out of range");
    }
    return true;
}

const std::vector<std::shared_ptr<Material>>& MeshRenderer::materials() {
    if (!ownsInstances_) {
        // Copies replace the entries in place, and null slots stay null so positions hold. A
        // material used in two slots becomes two separate copies.
        for (auto& m : sharedMaterials)
            if (m) m = std::make_shared<Material>(*m);
        ownsInstances_ = true;
    }
    return sharedMaterials;
}

Bounds MeshRenderer::bounds() const {
    auto* filter = gameObject().GetComponent<MeshFilter>();
    // Without a mesh the result is a zero-size box at the object's position.
    if (!filter || !filter->sharedMesh) return Bounds(transform().position(), Vector3(0));
    return filter->sharedMesh->bounds().Transformed(transform().localToWorldMatrix());
}

} // namespace host
