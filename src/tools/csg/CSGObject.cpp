/*
 * Turns the triangles of game objects into world-space faces, combines them through BSP trees and
 * writes the outcome back as a new mesh in local space. PerformCSG drives the whole path: import,
 * overlap test, tree building, one operation per overlapping object, then TransferFacesToMesh. The
 * objects taking part share one FaceStore, since faces and nodes point into its memory, and each
 * keeps it alive through its own pointer. The import calls can also be used alone, adding faces
 * that Optimize or TransferFacesToMesh later turn into a mesh.
 */
#include "tools/csg/CSGObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/core/Log.h"
#include "tools/MeshNormals.h"
#include "tools/csg/Parallel.h"
#include "tools/csg/SeamRepair.h"
#include "tools/csg/TextureMapper.h"

namespace Manual::CSG {
namespace {

// The pointer is borrowed from the filter's shared mesh; null covers both a missing filter and a
// filter without a mesh.
host::Mesh* MeshOf(const host::GameObject& go) {
    auto* filter = go.GetComponent<host::MeshFilter>();
    return filter ? filter->sharedMesh.get() : nullptr;
}

// The renderer is required at import already because TransferFacesToMesh writes nothing without
// one.
bool Readable(const host::GameObject& go) {
    return MeshOf(go) != nullptr && go.GetComponent<host::MeshRenderer>() != nullptr;
}

bool Finite(const host::Matrix4x4& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r])) return false;
    return true;
}

// A mesh the engine can read: whole triangles, indices in range, finite positions.
bool CheckMesh(const host::Mesh& mesh, const std::string& object) {
    std::string why;
    // This has to pass before any import: ImportSubMesh uses the triangle indices on the position
    // array without a range check.
    if (!mesh.IsValid(&why)) {
        host::Debug::LogError("CSG: mesh of " + object + " is not valid: " + why);
        return false;
    }
    for (const Vector3& v : mesh.vertices)
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
            host::Debug::LogError("CSG: mesh of " + object + " has a position that is not a number");
            return false;
        }
    return true;
}

// The box is measured from the vertices, not read from bounds stored on the mesh. An empty mesh
// keeps the default box.
host::Bounds WorldBounds(const host::GameObject& go, const host::Mesh& mesh) {
    host::Bounds local;
    if (!mesh.vertices.empty()) {
        Vector3 mn = mesh.vertices.front(), mx = mn;
        for (const Vector3& v : mesh.vertices) {
            mn = glm::min(mn, v);
            mx = glm::max(mx, v);
        }
        local = host::Bounds::FromMinMax(mn, mx);
    }
    return local.Transformed(go.transform().localToWorldMatrix());
}

} // namespace

bool CSGObject::CreateFromMesh() { return CreateFromMesh(std::make_shared<FaceStore>(Parallel::ThreadCount())); }

// Every check comes before the first member is changed, so a false return leaves the previous
// faces, tree and store in place.
bool CSGObject::CreateFromMesh(const std::shared_ptr<FaceStore>& store) {
    const host::GameObject& go = gameObject();
    if (!Readable(go)) return false;
    const host::Mesh& mesh = *MeshOf(go);
    if (!CheckMesh(mesh, go.name())) return false;
    const host::Matrix4x4 m = go.transform().localToWorldMatrix();
    if (!Finite(m)) {
        host::Debug::LogError("CSG: transform of " + go.name() + " is not finite");
        return false;
    }
    // The old tree and faces point into the old store, which this assignment may release, so both
    // are dropped straight after it.
    store_ = store;
    rootNode = nullptr;
    faces = std::vector<Face>();
    faces.reserve(mesh.TriangleCount());
    std::vector<Vector3> world(mesh.vertices.size());
    // Each vertex is transformed once here and shared by all sub-meshes; the sub-mesh index then
    // serves as the material id.
    for (std::size_t i = 0; i < world.size(); ++i) world[i] = host::math::MultiplyPoint(m, mesh.vertices[i]);
    for (int s = 0; s < mesh.subMeshCount(); ++s) ImportSubMesh(mesh, world, s, s);
    return true;
}

// Appends to the faces already held, using this object's transform. An existing store is kept
// because those earlier faces live in it.
void CSGObject::ImportSubMesh(const host::Mesh& mesh, int subMesh, int materialId) {
    if (!store_) store_ = std::make_shared<FaceStore>(Parallel::ThreadCount());
    const host::Matrix4x4 m = transform().localToWorldMatrix();
    std::vector<Vector3> world(mesh.vertices.size());
    for (std::size_t i = 0; i < world.size(); ++i) world[i] = host::math::MultiplyPoint(m, mesh.vertices[i]);
    ImportSubMesh(mesh, world, subMesh, materialId);
}

void CSGObject::ImportSubMesh(const host::Mesh& mesh, const std::vector<Vector3>& world, int subMesh, int materialId) {
    const std::vector<int>& T = mesh.GetTriangles(subMesh);
    // UVs count only when there is exactly one per vertex; otherwise the faces carry none and
    // TransferFacesToMesh projects them.
    const bool hasUV = !mesh.uv.empty() && mesh.uv.size() == mesh.vertices.size();
    // Taking the calling worker's own arena keeps threads off a shared allocator, so the store
    // needs a pool for that worker's number.
    FaceArena& arena = store_->Arena(Parallel::CurrentWorker());
    // Adding to j rather than subtracting from the unsigned size keeps an empty list from wrapping
    // around. With 7 indices, j takes 0 and 3, and the last index is ignored.
    for (std::size_t j = 0; j + 2 < T.size(); j += 3) {
        const Vector3 v[3] = {world[T[j]], world[T[j + 1]], world[T[j + 2]]};
        Vector2 uv[3];
        if (hasUV) uv[0] = mesh.uv[T[j]], uv[1] = mesh.uv[T[j + 1]], uv[2] = mesh.uv[T[j + 2]];
        faces.push_back(Face::Make(arena, v, hasUV ? uv : nullptr, 3, materialId, 0));
    }
}

void CSGObject::ImportMesh(const host::Mesh& mesh, int materialId) {
    if (!store_) store_ = std::make_shared<FaceStore>(Parallel::ThreadCount());
    const host::Matrix4x4 m = transform().localToWorldMatrix();
    std::vector<Vector3> world(mesh.vertices.size());
    for (std::size_t i = 0; i < world.size(); ++i) world[i] = host::math::MultiplyPoint(m, mesh.vertices[i]);
    for (int s = 0; s < mesh.subMeshCount(); ++s) ImportSubMesh(mesh, world, s, materialId);
}

// Compares boxes only, so it can be true for shapes that do not touch. A missing mesh on either
// side gives false.
bool CSGObject::intersect(const host::GameObject& other) const {
    const host::Mesh* a = MeshOf(gameObject());
    const host::Mesh* b = MeshOf(other);
    if (!a || !b) return false;
    return WorldBounds(gameObject(), *a).Intersects(WorldBounds(other, *b));
}

bool CSGObject::PerformCSG(CsgOperation::ECsgOperation op, const std::vector<host::GameObject*>& slaves) {
    host::GameObject& self = gameObject();
    const host::Matrix4x4 l2w = self.transform().localToWorldMatrix();
    // The result goes back through the inverse matrix, which does not exist when, for example, one
    // axis is scaled to zero.
    if (!Finite(l2w) || glm::determinant(l2w) == 0.0f) {
        host::Debug::LogError("CSG: " + self.name() + " has a transform that cannot be inverted");
        return false;
    }
    auto store = std::make_shared<FaceStore>(Parallel::ThreadCount());
    if (!CreateFromMesh(store)) return false;

    // The slaves that take part, each once. Neither their meshes nor this object's change
    // before the end, so which slaves overlap can be known first, and every tree (this
    // object's and each slave's) can be built side by side: they are independent.
    std::vector<CSGObject*> order;
    // Decides what is imported and built, while order decides which operations run. For slaves A,
    // B, A that overlap, distinct holds A, B and order holds A, B, A.
    std::vector<CSGObject*> distinct;
    for (host::GameObject* slave : slaves) {
        if (!slave || slave == &self) continue;
        auto* other = slave->GetComponent<CSGObject>();
        if (!other || !intersect(*slave)) continue;
        if (std::find(distinct.begin(), distinct.end(), other) == distinct.end()) {
            // A slave that cannot be imported is skipped and the others still take part. Importing
            // replaces the slave's own faces and store as well.
            if (!other->CreateFromMesh(store)) continue;
            distinct.push_back(other);
        }
        order.push_back(other);
    }
    std::vector<CSGObject*> builds{this};
    builds.insert(builds.end(), distinct.begin(), distinct.end());
    // Side by side only when a second tree is big enough to be worth waking the helpers.
    std::size_t largest = 0, total = 0;
    for (CSGObject* o : builds) largest = std::max(largest, o->faces.size()), total += o->faces.size();
    // Only the work outside the largest tree can gain from a second worker. With 1000, 300 and 200
    // faces, 500 * 12 = 6000 is compared with the threshold.
    const unsigned buildWorkers = (total - largest) * 12 >= Parallel::MinParallelWork() ? store->Workers() : 1;
    // Each task writes the tree and faces of its own object only, which holds because builds
    // contains no object twice.
    Parallel::For(builds.size(), buildWorkers, [&](std::size_t i, unsigned) {
        CSGObject* o = builds[i];
        o->rootNode = BspGen(GlobalSettings::BspOptimization, *store).GenerateBspTree(&o->faces);
    });

    std::vector<Face> result;
    for (CSGObject* other : order) {
        CsgOperation operation(VisitorFor(op));
        // Every operation gets the same root, so a later slave meets the tree as the earlier ones
        // left it.
        operation.Perform(op, rootNode, faces, other->rootNode, other->faces, *store);
        result.insert(result.end(), faces.begin(), faces.end());
    }
    // For these two the tree holds the accumulated outcome, so its remaining faces are read back
    // and result is unused. Otherwise the outcomes per slave are joined; with no overlapping slave
    // that list is empty, and so is the mesh.
    if (op == CsgOperation::CsgOper_Additive || op == CsgOperation::CsgOper_Subtractive) {
        faces.clear();
        BspHelper::FacesFromNodes(rootNode, faces);
    } else {
        faces = std::move(result);
    }
    TransferFacesToMesh();
    return true;
}

void CSGObject::TransferFacesToMesh() {
    host::GameObject& go = gameObject();
    auto* filter = go.GetComponent<host::MeshFilter>();
    auto* renderer = go.GetComponent<host::MeshRenderer>();
    if (!filter || !renderer) return;
    const host::Matrix4x4 w2l = go.transform().worldToLocalMatrix();

    // Closed seams: a closed input gives a closed output (see SeamRepair.h).
    SeamOutput closed;
    CloseSeams(faces, GlobalSettings::Epsilonf, closed);
    std::vector<Vector3> positions(closed.positions.size());
    std::vector<Vector2> uvs(closed.positions.size());
    for (std::size_t i = 0; i < closed.positions.size(); ++i) {
        // closed.face gives the face each output vertex came from, which supplies its UV choice
        // and plane.
        const Face& f = faces[closed.face[i]];
        positions[i] = host::math::MultiplyPoint(w2l, closed.positions[i]);
        // A face's own UVs survive unless planar mode is set. Projection uses the world position,
        // not the local one, so the texture scale does not follow the object's scale.
        if (texMode != TexMode_Planar && f.HasUV())
            uvs[i] = closed.uv[i];
        else
            uvs[i] = TextureMapper(f.GetPlane(), globalTexScaleU, globalTexScaleV, globalTexOffsetU, globalTexOffsetV, 0)
                         .Project(closed.positions[i]);
    }
    std::vector<int> triangles = std::move(closed.triangles);

    // The result is a mesh of this object's own: whoever else showed the old mesh (a
    // backup copy, the mesh cache) keeps it unchanged.
    auto mesh = std::make_shared<host::Mesh>();
    if (filter->sharedMesh) mesh->name = filter->sharedMesh->name;
    mesh->vertices = std::move(positions);
    mesh->uv = std::move(uvs);
    mesh->SetTriangles(std::move(triangles));
    // Bounds and normals derive from the vertices and triangles, so they follow both, and the
    // filter receives the mesh only once it is complete.
    mesh->RecalculateBounds();
    RecalculateNormals(*mesh, SmoothAngle());
    filter->sharedMesh = mesh;

    // One sub-mesh, so one material: the renderer's first.
    if (!renderer->sharedMaterials.empty()) renderer->SetMaterials({renderer->sharedMaterials.front()});
    // Without this the collider would keep the shape from before the operation.
    if (auto* collider = go.GetComponent<host::MeshCollider>()) collider->sharedMesh = mesh;
}

// Works on the faces held now and does not read the mesh again. They are world positions, so they
// are written back through the transform as it stands at this call.
void CSGObject::Optimize() {
    if (!store_) store_ = std::make_shared<FaceStore>(Parallel::ThreadCount());
    Face::MergeCoplanars(faces, store_->Arena(0));
    TransferFacesToMesh();
}

// Mixes in positions, UVs, normals and indices byte by byte, so order matters. Array lengths and
// sub-mesh borders are not mixed in: two sub-meshes of three indices hash like one holding the
// same six.
std::uint64_t MeshHash(const host::Mesh& mesh) {
    std::uint64_t h = 1469598103934665603ull;
    auto bytes = [&](const void* p, std::size_t n) {
        const auto* c = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            h ^= c[i];
            h *= 1099511628211ull;
        }
    };
    auto floats = [&](const float* f, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            std::uint32_t u;
            // The bit pattern is hashed, not the value, so 0.0 and -0.0 give different results.
            std::memcpy(&u, &f[i], 4);
            bytes(&u, 4);
        }
    };
    for (const Vector3& v : mesh.vertices) floats(&v.x, 3);
    for (const Vector2& v : mesh.uv) floats(&v.x, 2);
    for (const Vector3& v : mesh.normals) floats(&v.x, 3);
    for (int s = 0; s < mesh.subMeshCount(); ++s) {
        const auto& t = mesh.GetTriangles(s);
        bytes(t.data(), t.size() * sizeof(int));
    }
    return h;
}

} // namespace Manual::CSG
