/*
 * Turns the meshes below a list of scene objects into one binary STL, in memory or as a file. A
 * first pass checks and counts, because the triangle count precedes the triangles in the format; a
 * second pass writes them in world space. With no meshes the result is still a complete file of 84
 * bytes.
 */
#include "host/stl/StlWriter.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "host/core/Files.h"
#include "host/core/Log.h"
#include "host/mesh/Mesh.h"

namespace host::stl {
namespace {

void PutU32(std::string& out, std::uint32_t v) {
    // Lowest byte first whatever the machine's own order: 1 becomes 01 00 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void PutF32(std::string& out, float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    PutU32(out, u);
}
void PutVec(std::string& out, Vector3 v) {
    PutF32(out, v.x);
    PutF32(out, v.y);
    PutF32(out, v.z);
}
// Scene (left-handed, Y up) to file (right-handed, Z up).
Vector3 ToFile(Vector3 v) { return Vector3(v.x, v.z, v.y); }

} // namespace

std::optional<std::string> EncodeBinary(const std::vector<const GameObject*>& objects) {
    std::vector<const MeshFilter*> filters;
    std::size_t count = 0;
    for (const GameObject* go : objects) {
        if (!go) continue;
        for (const MeshFilter* f : go->GetComponentsInChildren<MeshFilter>()) {
            if (!f->sharedMesh) continue;
            std::string why;
            // One invalid mesh gives up the whole export. The second pass indexes vertices without
            // tests of its own and relies on this check.
            if (!f->sharedMesh->IsValid(&why)) {
                Debug::LogError("STL: mesh of " + f->gameObject().name() + " is not valid: " + why);
                return std::nullopt;
            }
            filters.push_back(f);
            count += f->sharedMesh->TriangleCount();
        }
    }
    if (count > std::numeric_limits<std::uint32_t>::max()) {
        Debug::LogError("STL: too many triangles");
        return std::nullopt;
    }
    std::string out;
    // 80 bytes of header and 4 of count, then 50 per triangle: twelve floats and two bytes. Two
    // triangles make 184.
    out.reserve(84 + 50 * count);
    std::string header = "tuvo binary STL";
    header.resize(80, '\0');
    out += header;
    PutU32(out, static_cast<std::uint32_t>(count));
    for (const MeshFilter* f : filters) {
        const Mesh& mesh = *f->sharedMesh;
        const Matrix4x4 m = f->transform().localToWorldMatrix();
        std::vector<Vector3> world(mesh.vertices.size());
        for (std::size_t i = 0; i < world.size(); ++i) world[i] = ToFile(math::MultiplyPoint(m, mesh.vertices[i]));
        for (int s = 0; s < mesh.subMeshCount(); ++s) {
            const std::vector<int>& t = mesh.GetTriangles(s);
            for (std::size_t j = 0; j + 2 < t.size(); j += 3) {
                // ToFile swaps two axes, which mirrors the shape, so the last two corners are
                // swapped to keep the front outside. Corners (0,0,0), (0,0,1), (1,0,0) face up
                // along Y; in the file a, b, c are (0,0,0), (1,0,0), (0,1,0), facing up along Z.
                const Vector3 a = world[t[j]], b = world[t[j + 2]], c = world[t[j + 1]];
                // In double, as the products of very short edges could vanish in float.
                const glm::dvec3 n = glm::cross(glm::dvec3(b) - glm::dvec3(a), glm::dvec3(c) - glm::dvec3(a));
                const double len = glm::length(n);
                // A triangle without area gets a zero normal instead of a division by zero.
                const Vector3 normal = len > 0 && std::isfinite(len) ? Vector3(n / len) : Vector3(0);
                PutVec(out, normal);
                PutVec(out, a);
                PutVec(out, b);
                PutVec(out, c);
                // The format's two-byte attribute field, left at zero.
                out.push_back('\0');
                out.push_back('\0');
            }
        }
    }
    return out;
}

bool WriteBinary(const std::filesystem::path& path, const std::vector<const GameObject*>& objects) {
    auto bytes = EncodeBinary(objects);
    // Returns before the file is touched, so a refused export leaves an earlier one in place.
    if (!bytes) return false;
    return WriteFileAtomic(path, *bytes);
}

} // namespace host::stl
