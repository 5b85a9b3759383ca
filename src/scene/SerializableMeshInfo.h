#pragma once
// The record of a custom mesh's arrays, stored as a mesh side file in the
// binary object serialiser's format under the .NET class name
// Common.Mesh.SerializableMeshInfo with the members below, in this order.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/Task.h"
#include "host/mesh/Mesh.h"
#include "host/serial/Nrbf.h"
#include "host/serial/Result.h"

namespace Common::Mesh {

// A side file that cannot be read, written or turned into a mesh.
class MeshFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SerializableMeshInfo {
public:
    std::vector<float> vertices;               // 3 per vertex
    std::vector<std::int32_t> triangles;       // every sub-mesh's indices, in sub-mesh order
    std::vector<float> uv;                     // 2 per vertex, first set
    std::vector<float> uv2;                    // 2 per vertex, second set
    std::vector<float> normals;                // 3 per vertex
    std::vector<float> colors;                 // 4 per vertex (r, g, b, a)
    std::int32_t subMeshCount = 0;
    std::vector<std::int32_t> subTrianglesCount; // indices per sub-mesh

    SerializableMeshInfo() = default;
    explicit SerializableMeshInfo(const host::Mesh& m);

    static const host::nrbf::ClassSpec& Spec();
    static constexpr std::string_view ClassName = "Common.Mesh.SerializableMeshInfo";

    // The side file's bytes.
    std::string ToBytes() const;
    // Reads a side file's bytes; a null array member reads as an empty array.
    // A record with a LayoutProblem is refused.
    static host::serial::Result<SerializableMeshInfo> FromBytes(std::string_view bytes);

    // What is wrong with the record's layout, or nullopt: vertex floats that are
    // not whole vertices or not finite; a uv, uv2, normal or colour array neither
    // empty nor exactly one entry per vertex; a negative count, a count list that
    // does not match subMeshCount (none for 0), or counts that do not add up to
    // the indices stored.
    std::optional<std::string> LayoutProblem() const;

    // A new mesh from the record. The five per-vertex conversions run at once on
    // worker threads; the mesh is assembled on the main thread. The task fails
    // with MeshFileError when the sub-mesh layout is wrong or the mesh would not
    // be valid (an index out of range, an array that does not match the vertex count).
    host::Task<std::shared_ptr<host::Mesh>> GetMesh() const;
    static host::Task<std::shared_ptr<host::Mesh>> GetMesh(std::shared_ptr<const SerializableMeshInfo> info);

    bool operator==(const SerializableMeshInfo&) const = default;
};

} // namespace Common::Mesh
