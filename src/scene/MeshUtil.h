#pragma once
// Naming, testing, writing, reading and deleting mesh side files.
//
// Path rule for (meshName, fullFilename), where fullFilename is empty or the
// path of a creation file:
//  - empty fullFilename: the persistent data directory / (meshName + ".dat");
//  - a path ending in the creation suffix (".creation"): that ending taken off,
//    then "-" + meshName + ".dat" (so Creations/123.es.creation gives
//    Creations/123.es-abc.dat);
//  - any other path: used unchanged.
// A mesh name that is not a safe file name part gives no path: nothing is
// read, written or deleted for it.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/Task.h"
#include "host/mesh/Mesh.h"
#include "host/serial/Result.h"
#include "scene/SerializableMeshInfo.h"

namespace Common::Mesh {

class MeshUtil {
public:
    MeshUtil() = delete;

    // The creation files' suffix (the gallery's setting, ".creation" by default),
    // always with a leading ".".
    static std::string CreationSuffix();
    static void SetCreationSuffix(std::string suffix);

    static std::optional<std::filesystem::path> SideFilePath(std::string_view meshName, std::string_view fullFilename);
    // Where a rebuild reads a mesh: dir / (meshName + ".dat") for the autosave
    // stem "temp", else dir / (stem + "-" + meshName + ".dat").
    static std::optional<std::filesystem::path> RebuildPath(const std::filesystem::path& dir, std::string_view stem,
                                                            std::string_view meshName);

    static bool Exists(std::string_view meshName, std::string_view fullFilename);
    // Writes the mesh's record to its side file, creating or replacing it (atomically).
    // Runs on the calling thread; the task fails with MeshFileError when it cannot.
    static host::Task<void> SaveMesh(std::shared_ptr<const host::Mesh> mesh, std::string meshName, std::string fullFilename);
    // The same, at once; throws MeshFileError.
    static void SaveMeshOnApplicationQuit(const host::Mesh& mesh, std::string_view meshName, std::string_view fullFilename);
    // The mesh stored at exactly this path: null when there is no file; the
    // task fails with MeshFileError when the file cannot be read as a mesh.
    static host::Task<std::shared_ptr<host::Mesh>> LoadMesh(std::string fullMeshFile);
    // Deletes side files:
    //  - both empty: every "*.dat" directly in the persistent data directory;
    //  - meshName empty: every file the path rule gives for the name "*"
    //    (all of a creation's side files);
    //  - otherwise the one file of the path rule.
    static void Delete(std::string_view meshName, std::string_view fullFilename);

    // The synchronous pieces.
    static host::serial::Status WriteMeshFile(const SerializableMeshInfo& info, const std::filesystem::path& file);
    static host::serial::Result<SerializableMeshInfo> ReadMeshFile(const std::filesystem::path& file);
};

} // namespace Common::Mesh
