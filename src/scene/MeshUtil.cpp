/*
 * Works out where a creation's mesh side files lie, and writes, reads, finds and deletes them.
 * Saving, lookup and deletion share one path rule, so they agree on the place; that rule depends
 * on the creation suffix, state shared behind a mutex, and a changed suffix changes which files
 * are found. LoadMesh and ReadMeshFile take a finished path instead. The plain read and write
 * report failure in their result, while the save and load methods throw MeshFileError.
 */
#include "scene/MeshUtil.h"

#include <mutex>

#include "host/core/Files.h"
#include "host/core/Log.h"
#include "host/core/SafeName.h"

namespace Common::Mesh {

namespace fs = std::filesystem;
using host::serial::Fail;

namespace {

std::mutex g_suffixMutex;
std::string g_suffix = ".creation";

bool EndsWith(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// The path rule; `name` is already checked (or is the deletion wildcard).
fs::path ApplyRule(std::string_view name, std::string_view fullFilename) {
    // Three cases: no creation file gives name.dat in the persistent data folder; with suffix
    // ".creation", "/c/abc.creation" and "m1" give "/c/abc-m1.dat"; any other path is already the
    // side file and is used as it stands, the name ignored.
    if (fullFilename.empty()) return host::Paths::PersistentDataPath() / (std::string(name) + ".dat");
    const std::string suffix = MeshUtil::CreationSuffix();
    // Only the ending is replaced: a folder whose name holds the suffix must
    // not move the side file out of the creation's folder.
    if (EndsWith(fullFilename, suffix))
        return fs::path(std::string(fullFilename.substr(0, fullFilename.size() - suffix.size())) + "-" +
                        std::string(name) + ".dat");
    return fs::path(std::string(fullFilename));
}

// '*' matches any run of characters; everything else matches itself.
bool Matches(std::string_view pattern, std::string_view name) {
    // star is the place of the last '*' and mark the first character after what it has swallowed
    // so far.
    std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            // Mismatch: let the last '*' swallow one character more and retry from there. For
            // "abc-*.dat" against "abc-m.dat.dat" the first ".dat" fits but leaves text over, so
            // the star grows until the second one ends the name.
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// Looks at the files directly in dir, not in subfolders. A missing folder is no error, and a file
// that cannot be removed is logged while the loop goes on.
void DeleteMatching(const fs::path& dir, std::string_view pattern) {
    std::error_code ec;
    if (dir.empty() || !fs::is_directory(dir, ec)) return;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        std::error_code fileEc;
        if (!entry.is_regular_file(fileEc)) continue;
        if (!Matches(pattern, entry.path().filename().string())) continue;
        fs::remove(entry.path(), fileEc);
        if (fileEc) host::Debug::LogWarning("cannot delete " + entry.path().string() + ": " + fileEc.message());
    }
}

} // namespace

std::string MeshUtil::CreationSuffix() {
    std::lock_guard lock(g_suffixMutex);
    // The dot is added on reading, so SetCreationSuffix takes "creation" and ".creation" alike. A
    // copy is returned, because a reference would be used after the lock is gone.
    return g_suffix.find('.') == std::string::npos ? "." + g_suffix : g_suffix;
}

void MeshUtil::SetCreationSuffix(std::string suffix) {
    std::lock_guard lock(g_suffixMutex);
    g_suffix = std::move(suffix);
}

std::optional<fs::path> MeshUtil::SideFilePath(std::string_view meshName, std::string_view fullFilename) {
    // The name is checked only where ApplyRule builds it into the path; for a finished side file
    // path it plays no part.
    const bool nameInPath = fullFilename.empty() || EndsWith(fullFilename, CreationSuffix());
    if (nameInPath && !host::SafeChildPath({}, meshName)) return std::nullopt;
    return ApplyRule(meshName, fullFilename);
}

// The same naming as ApplyRule, but from a folder and a stem: "abc" and "m1" give "abc-m1.dat".
// The stem "temp" adds no prefix, matching the files saved without a creation path.
std::optional<fs::path> MeshUtil::RebuildPath(const fs::path& dir, std::string_view stem, std::string_view meshName) {
    if (!host::SafeChildPath({}, meshName)) return std::nullopt;
    if (stem == "temp") return dir / (std::string(meshName) + ".dat");
    if (!host::SafeChildPath({}, stem)) return std::nullopt;
    return dir / (std::string(stem) + "-" + std::string(meshName) + ".dat");
}

bool MeshUtil::Exists(std::string_view meshName, std::string_view fullFilename) {
    auto path = SideFilePath(meshName, fullFilename);
    std::error_code ec;
    // The error code keeps exists from throwing; a refused name or a failed lookup counts as not
    // there.
    return path && fs::exists(*path, ec);
}

host::serial::Status MeshUtil::WriteMeshFile(const SerializableMeshInfo& info, const fs::path& file) {
    if (!host::WriteFileAtomic(file, info.ToBytes())) return Fail("cannot write the mesh side file " + file.string());
    return {};
}

// The limit is 256 x 1,048,576 = 268,435,456 bytes. Parse errors get the file's name put in front,
// so the caller can tell which mesh failed.
host::serial::Result<SerializableMeshInfo> MeshUtil::ReadMeshFile(const fs::path& file) {
    // A side file holds one mesh; nothing the program writes comes near this.
    auto bytes = host::ReadDataFile(file, std::uintmax_t(256) << 20);
    if (!bytes) return Fail("cannot read the mesh side file " + file.string());
    auto info = SerializableMeshInfo::FromBytes(*bytes);
    if (!info) return Fail(file.filename().string() + ": " + info.error());
    return info;
}

// Does its work before returning, with no task to wait for; SaveMesh runs the same code inside a
// coroutine.
void MeshUtil::SaveMeshOnApplicationQuit(const host::Mesh& mesh, std::string_view meshName, std::string_view fullFilename) {
    auto path = SideFilePath(meshName, fullFilename);
    if (!path) throw MeshFileError("refused mesh name for a side file");
    if (auto st = WriteMeshFile(SerializableMeshInfo(mesh), *path); !st) throw MeshFileError(st.error());
}

// Parameters are taken by value because a coroutine may run after its caller's arguments are gone.
host::Task<void> MeshUtil::SaveMesh(std::shared_ptr<const host::Mesh> mesh, std::string meshName, std::string fullFilename) {
    if (!mesh) throw MeshFileError("no mesh to save as " + meshName);
    SaveMeshOnApplicationQuit(*mesh, meshName, fullFilename);
    co_return;
}

host::Task<std::shared_ptr<host::Mesh>> MeshUtil::LoadMesh(std::string fullMeshFile) {
    std::error_code ec;
    // No file is an ordinary answer, a null mesh; a file that is there but cannot be read or
    // parsed throws.
    if (fullMeshFile.empty() || !fs::is_regular_file(fullMeshFile, ec)) co_return nullptr;
    auto info = ReadMeshFile(fullMeshFile);
    if (!info) throw MeshFileError(info.error());
    co_return co_await SerializableMeshInfo::GetMesh(std::make_shared<const SerializableMeshInfo>(std::move(info).value()));
}

void MeshUtil::Delete(std::string_view meshName, std::string_view fullFilename) {
    if (meshName.empty() && fullFilename.empty()) {
        DeleteMatching(host::Paths::PersistentDataPath(), "*.dat");
        return;
    }
    fs::path target;
    if (meshName.empty()) {
        // An empty mesh name means all side files of the creation: "/c/abc.creation" gives the
        // pattern "abc-*.dat" in "/c". The '*' goes straight to ApplyRule, past the name check in
        // SideFilePath.
        target = ApplyRule("*", fullFilename);
    } else {
        auto path = SideFilePath(meshName, fullFilename);
        if (!path) return;
        target = *path;
    }
    // Single files take this way too: a name without '*' matches just itself.
    DeleteMatching(target.parent_path(), target.filename().string());
}

} // namespace Common::Mesh
