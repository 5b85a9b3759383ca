#pragma once
// Convex polygon faces in world space, their planes, and the storage they live in.
//
// Every result of the engine is defined by single-precision arithmetic done in a fixed
// order, so the vector helpers below spell each operation out instead of leaving the
// order (or a reciprocal square root) to a vector library.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/math/Math.h"
#include "tools/csg/GlobalSettings.h"

namespace Manual::CSG {

using host::Vector2;
using host::Vector3;

namespace vec {
inline float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 Cross(Vector3 a, Vector3 b) {
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float Magnitude(Vector3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
// Unit vector, or zero when the length is at most 0.00001.
inline Vector3 Normalise(Vector3 v) {
    const float m = Magnitude(v);
    if (m > 1e-05f) return Vector3(v.x / m, v.y / m, v.z / m);
    return Vector3(0, 0, 0);
}
inline Vector3 Sub(Vector3 a, Vector3 b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vector3 Add(Vector3 a, Vector3 b) { return Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vector3 Mul(Vector3 a, float k) { return Vector3(a.x * k, a.y * k, a.z * k); }
inline Vector2 Sub(Vector2 a, Vector2 b) { return Vector2(a.x - b.x, a.y - b.y); }
inline Vector2 Add(Vector2 a, Vector2 b) { return Vector2(a.x + b.x, a.y + b.y); }
inline Vector2 Mul(Vector2 a, float k) { return Vector2(a.x * k, a.y * k); }
} // namespace vec

// A unit normal and a distance; positive signed distances lie in front.
struct Plane {
    Vector3 normal{0, 0, 0};
    float distance = 0;

    Plane() = default;
    Plane(Vector3 n, float d) : normal(n), distance(d) {}
    // The plane through a, b, c (a zero normal and distance 0 for collinear points).
    static Plane FromPoints(Vector3 a, Vector3 b, Vector3 c) {
        const Vector3 n = vec::Normalise(vec::Cross(vec::Sub(b, a), vec::Sub(c, a)));
        return Plane(n, -vec::Dot(n, a));
    }
    float GetDistanceToPoint(Vector3 p) const { return vec::Dot(normal, p) + distance; }
};

enum FaceFlags : int { FaceFlags_WasCutted = 1 };

class FaceStore;
class FaceArena;

// A face is a value: copying it shares its vertex arrays, which are never changed in
// place (every operation that changes geometry makes new arrays in an arena).
struct Face {
    enum EPlaneSide { Side_Front = 0, Side_Back = 1, Side_Planar = 2, Side_Split = 3 };

    const Vector3* vertices = nullptr;
    const Vector2* uv = nullptr; // absent for meshes without texture coordinates
    int count = 0;
    int materialId = 0;
    int flags = 0;
    // The plane of the first three vertices, worked out once when the arrays are made.
    Plane plane;

    bool HasUV() const { return uv != nullptr; }
    Plane GetPlane() const { return plane; }

    // Side of one point.
    static EPlaneSide Side(const Plane& p, Vector3 point) {
        const float t = p.GetDistanceToPoint(point);
        if (t > GlobalSettings::Epsilonf) return Side_Front;
        if (t < -GlobalSettings::Epsilonf) return Side_Back;
        return Side_Planar;
    }
    // Side of the whole face. A face that touches the plane and otherwise lies on one
    // side is on that side; a face within the tolerance whose own plane is nearly
    // perpendicular (or degenerate) counts as in front.
    EPlaneSide Side(const Plane& p) const;
    // The two pieces of a face classified Side_Split. Always true.
    bool Split(const Plane& p, Face& front, Face& back, FaceArena& arena) const;

    // Appends one vertex (new arrays, one longer).
    void AddVertex(FaceArena& arena, Vector3 point, Vector2 texCoord);
    // Copies of the arrays, same material, flags 0.
    Face Clone(FaceArena& arena) const;
    // New arrays in reverse order (the normal turns round).
    void Reverse(FaceArena& arena);
    // Merge of two convex coplanar faces along a shared edge.
    bool Merge(const Face& other, Face& merged, FaceArena& arena) const;
    static void MergeCoplanars(std::vector<Face>& list, FaceArena& arena);

    // Makes a face from vertex and texture-coordinate arrays (uv may be null).
    static Face Make(FaceArena& arena, const Vector3* v, const Vector2* uv, int n, int materialId, int flags = 0);
};

// A bump allocator for vertex arrays; blocks never move, so faces can point into them.
// One arena is used by one thread at a time.
class FaceArena {
public:
    FaceArena() = default;
    FaceArena(const FaceArena&) = delete;
    FaceArena& operator=(const FaceArena&) = delete;

    Vector3* AllocVertices(std::size_t n) { return Alloc<Vector3>(v3_, n); }
    Vector2* AllocUV(std::size_t n) { return Alloc<Vector2>(v2_, n); }
    // Bytes held by the blocks.
    std::size_t Capacity() const { return v3_.bytes + v2_.bytes; }

private:
    template <class T>
    struct Blocks {
        std::vector<std::unique_ptr<T[]>> blocks;
        std::size_t used = 0, size = 0, bytes = 0;
    };
    template <class T>
    T* Alloc(Blocks<T>& b, std::size_t n) {
        if (b.blocks.empty() || b.used + n > b.size) {
            std::size_t next = b.size == 0 ? 1024 : std::min<std::size_t>(b.size * 2, 1u << 16);
            if (next < n) next = n;
            b.blocks.emplace_back(new T[next]);
            b.size = next;
            b.used = 0;
            b.bytes += next * sizeof(T);
        }
        T* p = b.blocks.back().get() + b.used;
        b.used += n;
        return p;
    }
    Blocks<Vector3> v3_;
    Blocks<Vector2> v2_;
};

} // namespace Manual::CSG
