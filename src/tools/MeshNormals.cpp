/*
 * Computes a unit normal for each triangle, then blends them at the vertices that share a
 * position. Every triangle corner becomes an entry; a hash table groups the entries by rounded
 * position, and a counting pass lays the groups out one after another. The entry order must
 * survive that grouping, because a vertex's last entry decides which triangle its neighbours are
 * measured against. The mesh's normals are replaced in one move at the end.
 */
#include "tools/MeshNormals.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/core/Log.h"

namespace Manual {
namespace {

using host::Vector3;

Vector3 Normalise(Vector3 v) {
    const float m = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Vectors too short to have a reliable direction become zero, so a triangle without area adds
    // nothing to a sum.
    if (m > 1e-05f) return Vector3(v.x / m, v.y / m, v.z / m);
    return Vector3(0, 0, 0);
}

// The position key: each coordinate times 100000 in single precision, rounded to the
// nearest integer with halves to even.
struct VertexKey {
    std::int64_t x, y, z;
    // Rounding sorts points into cells and does not measure distance: 1.000004 gives 100000 while
    // 1.000006 gives 100001, so two very close points can still get different keys.
    static VertexKey Of(Vector3 p) {
        return {std::llrint(p.x * 100000.0f), std::llrint(p.y * 100000.0f), std::llrint(p.z * 100000.0f)};
    }
    bool operator==(const VertexKey&) const = default;
    std::uint32_t Hash() const {
        std::uint64_t h = 2166136261u;
        for (std::int64_t f : {x, y, z}) {
            h ^= static_cast<std::uint64_t>(f);
            h *= 16777619u;
        }
        // The upper half is folded into the lower because the table takes its slot from the low
        // bits.
        return static_cast<std::uint32_t>(h) ^ static_cast<std::uint32_t>(h >> 32);
    }
};

struct VertexEntry {
    int triangle; // index into the flat list of triangle normals
    int vertexIndex;
};

} // namespace

void RecalculateNormals(host::Mesh& mesh, float angle) {
    std::string why;
    // The loops below use the indices without checking them, so validity has to be settled first.
    if (!mesh.IsValid(&why)) {
        host::Debug::LogWarning("normals not recalculated: " + why);
        return;
    }
    // The cosine falls as the angle grows, so "within the angle" becomes "dot product at least
    // threshold". At 60 degrees the threshold is about 0.5, and at 90 about 0.
    const float threshold = static_cast<float>(std::cos(static_cast<double>(angle * 0.017453292f)));
    const std::vector<Vector3>& vertices = mesh.vertices;
    std::vector<Vector3> normals(vertices.size(), Vector3(0, 0, 0));

    // Triangle normals and one entry per triangle corner, in sub-mesh and index order.
    std::vector<Vector3> triNormals;
    std::vector<VertexEntry> entries;
    const std::size_t corners = mesh.TriangleCount() * 3;
    triNormals.reserve(corners / 3);
    entries.reserve(corners);
    for (int s = 0; s < mesh.subMeshCount(); ++s) {
        const std::vector<int>& T = mesh.GetTriangles(s);
        // Written as j + 2 < size so that an empty list does not wrap around in unsigned
        // arithmetic; an incomplete last triangle is ignored.
        for (std::size_t j = 0; j + 2 < T.size(); j += 3) {
            const int i1 = T[j], i2 = T[j + 1], i3 = T[j + 2];
            const Vector3 a = vertices[i1], b = vertices[i2], c = vertices[i3];
            const Vector3 e1(b.x - a.x, b.y - a.y, b.z - a.z), e2(c.x - a.x, c.y - a.y, c.z - a.z);
            const Vector3 cr(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
            const int t = static_cast<int>(triNormals.size());
            // The cross product's length grows with the triangle's area; normalising it here gives
            // large and small triangles equal weight.
            triNormals.push_back(Normalise(cr));
            entries.push_back({t, i1});
            entries.push_back({t, i2});
            entries.push_back({t, i3});
        }
    }

    // Group the entries by position key, keeping their order within each group.
    const std::size_t n = entries.size();
    // A power of two lets a mask replace the modulo, and at least twice as many slots as entries
    // ensures that probing meets a free one. Ten entries need 20 and get 32.
    std::size_t cap = 16;
    while (cap < n * 2) cap <<= 1;
    std::vector<VertexKey> slotKey(cap);
    std::vector<int> slotGroup(cap, -1);
    std::vector<int> groupOf(n);
    std::vector<int> groupSize;
    for (std::size_t e = 0; e < n; ++e) {
        const VertexKey k = VertexKey::Of(vertices[static_cast<std::size_t>(entries[e].vertexIndex)]);
        // Different keys may share a slot, so the probe moves on until it finds the same key or a
        // free slot.
        std::size_t slot = k.Hash() & (cap - 1);
        while (slotGroup[slot] >= 0 && !(slotKey[slot] == k)) slot = (slot + 1) & (cap - 1);
        if (slotGroup[slot] < 0) {
            slotKey[slot] = k;
            slotGroup[slot] = static_cast<int>(groupSize.size());
            groupSize.push_back(0);
        }
        groupOf[e] = slotGroup[slot];
        ++groupSize[static_cast<std::size_t>(slotGroup[slot])];
    }
    // Running totals turn sizes into ranges: sizes 3, 1, 2 give starts 0, 3, 4, 6, and group g
    // spans groupStart[g] up to groupStart[g + 1].
    std::vector<std::size_t> groupStart(groupSize.size() + 1, 0);
    for (std::size_t g = 0; g < groupSize.size(); ++g) groupStart[g + 1] = groupStart[g] + static_cast<std::size_t>(groupSize[g]);
    std::vector<VertexEntry> grouped(n);
    {
        std::vector<std::size_t> fill(groupStart.begin(), groupStart.end() - 1);
        for (std::size_t e = 0; e < n; ++e) grouped[fill[static_cast<std::size_t>(groupOf[e])]++] = entries[e];
    }
    // Each vertex is written once per entry and the last entry of its group decides, so
    // only that entry needs its sum.
    std::vector<std::size_t> lastEntry(vertices.size(), SIZE_MAX);
    for (std::size_t i = 0; i < n; ++i) lastEntry[static_cast<std::size_t>(grouped[i].vertexIndex)] = i;

    for (std::size_t g = 0; g + 1 < groupStart.size(); ++g) {
        const std::size_t begin = groupStart[g], end = groupStart[g + 1];
        for (std::size_t ia = begin; ia < end; ++ia) {
            const VertexEntry a = grouped[ia];
            // A vertex used by no triangle has no entry and keeps the zero normal it started with.
            if (lastEntry[static_cast<std::size_t>(a.vertexIndex)] != ia) continue;
            const Vector3 na = triNormals[static_cast<std::size_t>(a.triangle)];
            Vector3 sum(0, 0, 0);
            for (std::size_t ib = begin; ib < end; ++ib) {
                const VertexEntry b = grouped[ib];
                const Vector3 nb = triNormals[static_cast<std::size_t>(b.triangle)];
                // Triangles that use the same vertex index count whatever their angle, since one
                // vertex can hold one normal. At a cube corner with a 60 degree limit the faces'
                // dot product is 0: three separate vertices stay flat, while one shared vertex
                // gets the average.
                if (b.vertexIndex == a.vertexIndex || na.x * nb.x + na.y * nb.y + na.z * nb.z >= threshold)
                    sum = Vector3(sum.x + nb.x, sum.y + nb.y, sum.z + nb.z);
            }
            normals[static_cast<std::size_t>(a.vertexIndex)] = Normalise(sum);
        }
    }
    mesh.normals = std::move(normals);
    mesh.MarkChanged();
}

} // namespace Manual
