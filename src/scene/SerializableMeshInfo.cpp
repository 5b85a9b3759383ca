/*
 * Flattens a mesh into plain float and index arrays, stores them as a binary object, and rebuilds
 * a mesh from them. The constructor and ToBytes form the writing path; FromBytes and GetMesh form
 * the reading path. LayoutProblem joins the two reading steps: both call it before they use the
 * arrays, and the slicing in GetMesh relies on what it has checked. The per-vertex arrays are
 * converted by worker jobs that share one read-only record, and the mesh is put together after
 * they finish.
 */
#include "scene/SerializableMeshInfo.h"

#include <array>
#include <cmath>

namespace Common::Mesh {

using host::nrbf::MemberKind;
using host::nrbf::MemberSpec;

namespace {

// The order is a contract: the values in ToBytes and the indexes v[0] to v[7] in FromBytes follow
// it, so change all three together.
constexpr std::array<MemberSpec, 8> Members{{
    {"vertices", MemberKind::SingleArray},
    {"triangles", MemberKind::Int32Array},
    {"uv", MemberKind::SingleArray},
    {"uv2", MemberKind::SingleArray},
    {"normals", MemberKind::SingleArray},
    {"colors", MemberKind::SingleArray},
    {"subMeshCount", MemberKind::Int32},
    {"subTrianglesCount", MemberKind::Int32Array},
}};

template <class V, int N>
std::vector<float> Flatten(const std::vector<V>& in) {
    // Components are interleaved per element. Two Vector3 values give 6 floats, and the y of the
    // second lands at 1 * 3 + 1 = 4.
    std::vector<float> out(in.size() * N);
    for (std::size_t i = 0; i < in.size(); ++i)
        for (int c = 0; c < N; ++c) out[i * N + c] = in[i][c];
    return out;
}

std::vector<float> FlattenColors(const std::vector<host::Color>& in) {
    std::vector<float> out(in.size() * 4);
    for (std::size_t i = 0; i < in.size(); ++i) {
        out[i * 4] = in[i].r;
        out[i * 4 + 1] = in[i].g;
        out[i * 4 + 2] = in[i].b;
        out[i * 4 + 3] = in[i].a;
    }
    return out;
}

template <class T>
std::vector<T> TakeArray(host::nrbf::ReadValue& v) {
    // The array is moved out of the read value, so each value can be taken only once.
    if (auto* a = std::get_if<std::vector<T>>(&v)) return std::move(*a);
    return {}; // null
}

using ArrayMember = std::vector<float> SerializableMeshInfo::*;

// One conversion task: starts its worker job at once and is awaited later.
template <int N, class V>
host::Task<std::vector<V>> Convert(std::shared_ptr<const SerializableMeshInfo> info, ArrayMember member) {
    // The job is a named object moved into the awaiter: g++ 12 destroys a
    // capturing lambda written directly inside a co_await expression twice.
    auto job = [info, member] {
        // The job owns a share of the record, so this reference stays valid even if the caller has
        // dropped its own.
        const std::vector<float>& src = (*info).*member;
        // The division drops an incomplete last element, so 7 floats with N = 3 would give 2
        // vectors. GetMesh checks the layout before it starts these jobs, so no tail is lost that
        // way.
        std::vector<V> out(src.size() / N);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const float* p = src.data() + i * N;
            if constexpr (N == 2) out[i] = V(p[0], p[1]);
            else if constexpr (N == 3) out[i] = V(p[0], p[1], p[2]);
            else out[i] = V(p[0], p[1], p[2], p[3]);
        }
        return out;
    };
    std::vector<V> converted = co_await host::RunOnWorker(std::move(job));
    co_return converted;
}

} // namespace

SerializableMeshInfo::SerializableMeshInfo(const host::Mesh& m)
    : vertices(Flatten<host::Vector3, 3>(m.vertices)),
      uv(Flatten<host::Vector2, 2>(m.uv)),
      uv2(Flatten<host::Vector2, 2>(m.uv2)),
      normals(Flatten<host::Vector3, 3>(m.normals)),
      colors(FlattenColors(m.colors)),
      subMeshCount(m.subMeshCount()) {
    // A first pass adds up the sizes so that triangles is allocated once. Sub-meshes of 6 and 3
    // indices give 9 entries in triangles and {6, 3} in subTrianglesCount, which is what GetMesh
    // needs to cut them apart again.
    std::size_t total = 0;
    for (int i = 0; i < m.subMeshCount(); ++i) total += m.GetTriangles(i).size();
    triangles.reserve(total);
    subTrianglesCount.reserve(static_cast<std::size_t>(m.subMeshCount()));
    for (int i = 0; i < m.subMeshCount(); ++i) {
        const auto& t = m.GetTriangles(i);
        triangles.insert(triangles.end(), t.begin(), t.end());
        subTrianglesCount.push_back(static_cast<std::int32_t>(t.size()));
    }
}

const host::nrbf::ClassSpec& SerializableMeshInfo::Spec() {
    // Built on the first call, which the language makes thread-safe, and kept for the rest of the
    // program, so callers may hold the reference.
    static const host::nrbf::ClassSpec spec{ClassName, Members};
    return spec;
}

std::string SerializableMeshInfo::ToBytes() const {
    // The spans view this record's own arrays without copying them, so the record must stay
    // unchanged until WriteObject returns.
    const std::array<host::nrbf::WriteValue, 8> values{
        std::span<const float>(vertices), std::span<const std::int32_t>(triangles),
        std::span<const float>(uv),       std::span<const float>(uv2),
        std::span<const float>(normals),  std::span<const float>(colors),
        subMeshCount,                     std::span<const std::int32_t>(subTrianglesCount),
    };
    return host::nrbf::WriteObject(Spec(), values);
}

host::serial::Result<SerializableMeshInfo> SerializableMeshInfo::FromBytes(std::string_view bytes) {
    auto read = host::nrbf::ReadObject(bytes, Spec());
    if (!read) return host::serial::Fail(read.error());
    auto& v = read.value();
    SerializableMeshInfo info;
    info.vertices = TakeArray<float>(v[0]);
    info.triangles = TakeArray<std::int32_t>(v[1]);
    info.uv = TakeArray<float>(v[2]);
    info.uv2 = TakeArray<float>(v[3]);
    info.normals = TakeArray<float>(v[4]);
    info.colors = TakeArray<float>(v[5]);
    // The count has no empty form to fall back on: std::get throws std::bad_variant_access if the
    // value holds anything but an int32.
    info.subMeshCount = std::get<std::int32_t>(v[6]);
    info.subTrianglesCount = TakeArray<std::int32_t>(v[7]);
    // A successful Result therefore has counts that fit its arrays. Whether the indices point at
    // existing vertices is left to the mesh check in GetMesh.
    if (auto problem = info.LayoutProblem()) return host::serial::Fail(*problem);
    return info;
}

std::optional<std::string> SerializableMeshInfo::LayoutProblem() const {
    // Every array is whole: a reader that dropped a ragged tail would build a
    // mesh other than the one written.
    if (vertices.size() % 3 != 0)
        return std::to_string(vertices.size()) + " vertex floats are not whole vertices";
    // All other per-vertex arrays are measured against this count. 24 vertex floats make 8
    // vertices, so uv must hold 0 or 16 floats, normals 0 or 24 and colours 0 or 32.
    const std::size_t count = vertices.size() / 3;
    const std::pair<const std::vector<float>*, std::pair<const char*, std::size_t>> perVertex[] = {
        {&uv, {"uv", 2}}, {&uv2, {"uv2", 2}}, {&normals, {"normal", 3}}, {&colors, {"colour", 4}}};
    for (auto& [array, what] : perVertex) {
        const auto& [name, width] = what;
        if (!array->empty() && array->size() != count * width)
            return std::to_string(array->size()) + " " + name + " floats for " + std::to_string(count) +
                   " vertices (" + std::to_string(width) + " each)";
    }
    // A NaN or infinity here would otherwise reach the bounds that GetMesh computes.
    for (const float f : vertices)
        if (!std::isfinite(f)) return "a vertex is not a finite number";
    if (subMeshCount < 0) return "negative sub-mesh count " + std::to_string(subMeshCount);
    // Count 0 means the indices are not divided into sub-meshes. The triangles array may still be
    // filled, and with no counts to add up the total check below is skipped.
    if (subMeshCount == 0) {
        if (!subTrianglesCount.empty())
            return "sub-mesh count 0 with " + std::to_string(subTrianglesCount.size()) + " index counts";
        return std::nullopt;
    }
    // This match keeps the lookup of subTrianglesCount[i] in GetMesh within bounds.
    if (subTrianglesCount.size() != static_cast<std::size_t>(subMeshCount))
        return "sub-mesh count " + std::to_string(subMeshCount) + " does not match " +
               std::to_string(subTrianglesCount.size()) + " index counts";
    std::size_t total = 0;
    for (const std::int32_t n : subTrianglesCount) {
        // Cast to size_t, a negative count would wrap to a huge value and spoil the total.
        if (n < 0) return "negative index count " + std::to_string(n);
        total += static_cast<std::size_t>(n);
    }
    // Counts {6, 3} need exactly 9 indices. Because the sum matches, no slice taken in GetMesh can
    // run past the end of triangles.
    if (total != triangles.size())
        return "sub-meshes claim " + std::to_string(total) + " indices of " + std::to_string(triangles.size());
    return std::nullopt;
}

host::Task<std::shared_ptr<host::Mesh>> SerializableMeshInfo::GetMesh() const {
    // The workers share a copy, so this record may go away while they run.
    return GetMesh(std::make_shared<const SerializableMeshInfo>(*this));
}

host::Task<std::shared_ptr<host::Mesh>> SerializableMeshInfo::GetMesh(std::shared_ptr<const SerializableMeshInfo> info) {
    if (auto problem = info->LayoutProblem()) throw MeshFileError("mesh side file: " + *problem);

    // All five tasks are created before the first co_await, so their jobs can overlap. Awaiting
    // each one as it is created would run them one after another.
    auto vertexTask = Convert<3, host::Vector3>(info, &SerializableMeshInfo::vertices);
    auto uvTask = Convert<2, host::Vector2>(info, &SerializableMeshInfo::uv);
    auto uv2Task = Convert<2, host::Vector2>(info, &SerializableMeshInfo::uv2);
    auto normalTask = Convert<3, host::Vector3>(info, &SerializableMeshInfo::normals);
    auto colorTask = Convert<4, host::Vector4>(info, &SerializableMeshInfo::colors);

    auto mesh = std::make_shared<host::Mesh>();
    mesh->vertices = co_await vertexTask;
    mesh->uv = co_await uvTask;
    mesh->uv2 = co_await uv2Task;
    mesh->normals = co_await normalTask;
    const std::vector<host::Vector4> colors = co_await colorTask;
    mesh->colors.reserve(colors.size());
    for (auto& c : colors) mesh->colors.emplace_back(c.x, c.y, c.z, c.w);

    if (info->subMeshCount != 0) {
        // The sub-mesh count is set before any indices are assigned by sub-mesh number.
        mesh->SetSubMeshCount(info->subMeshCount);
        // Start of the current slice. With counts {6, 3}, sub-mesh 0 takes indices 0 to 5 and
        // sub-mesh 1 takes 6 to 8.
        std::size_t at = 0;
        for (int i = 0; i < info->subMeshCount; ++i) {
            const auto n = static_cast<std::size_t>(info->subTrianglesCount[static_cast<std::size_t>(i)]);
            mesh->SetTriangles(std::vector<int>(info->triangles.begin() + static_cast<std::ptrdiff_t>(at),
                                                info->triangles.begin() + static_cast<std::ptrdiff_t>(at + n)),
                               i);
            at += n;
        }
    } else {
        mesh->SetTriangles(std::vector<int>(info->triangles.begin(), info->triangles.end()));
    }
    std::string why;
    // The check runs once all arrays and indices are in place, and the bounds are computed only
    // for a mesh that passes.
    if (!mesh->IsValid(&why)) throw MeshFileError("mesh side file: " + why);
    mesh->RecalculateBounds();
    co_return mesh;
}

} // namespace Common::Mesh
