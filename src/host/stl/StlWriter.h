#pragma once
// Binary STL output of scene meshes, for 3D printing.
//
// The file holds the meshes of the given objects and of all their active descendants in
// world coordinates: an 80-byte header (never starting with "solid", which would mark a
// text STL), the triangle count as a little-endian uint32, then 50 bytes per triangle
// (normal, three corners, each three little-endian float32, and a zero uint16).
//
// STL is read as right-handed with Z up, while the scene is left-handed with Y up, so a
// world point (x, y, z) is written as (x, z, y) and each triangle's corners in reverse
// order: the print is not mirrored and its facets still face outwards.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/scene/Scene.h"

namespace host::stl {

// The file's bytes, or nothing (logged) when a mesh is not valid or there are too many triangles.
std::optional<std::string> EncodeBinary(const std::vector<const GameObject*>& objects);

// Writes the file whole or not at all (an earlier file stays as it was on failure).
bool WriteBinary(const std::filesystem::path& path, const std::vector<const GameObject*>& objects);

} // namespace host::stl
