#include "host/services/PhotoGallery.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <system_error>

#include "host/core/Log.h"
#include "host/core/SafeName.h"

namespace host {

namespace fs = std::filesystem;

namespace {

std::mutex& GalleryLock() {
    static std::mutex m;
    return m;
}

std::shared_ptr<PhotoGallery>& CurrentGallery() {
    static std::shared_ptr<PhotoGallery> g;
    return g;
}

fs::path Home() {
    const char* home = std::getenv("HOME");
    return home && *home ? fs::path(home) : fs::temp_directory_path();
}

} // namespace

PhotoGallery& PhotoGallery::Current() {
    std::lock_guard lock(GalleryLock());
    auto& g = CurrentGallery();
    if (!g) g = std::make_shared<DesktopPhotoGallery>();
    return *g;
}

void PhotoGallery::Set(std::shared_ptr<PhotoGallery> gallery) {
    std::lock_guard lock(GalleryLock());
    CurrentGallery() = std::move(gallery);
}

fs::path UnusedFileName(const fs::path& dir, const std::string& name) {
    const fs::path base(name);
    const std::string stem = base.stem().string(), ending = base.extension().string();
    fs::path candidate = dir / name;
    std::error_code ec;
    for (int n = 1; fs::exists(fs::symlink_status(candidate, ec)); ++n)
        candidate = dir / (stem + "-" + std::to_string(n) + ending);
    return candidate;
}

fs::path DesktopPhotoGallery::VideosFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const fs::path dirs = (config && *config ? fs::path(config) : Home() / ".config") / "user-dirs.dirs";
    std::ifstream in(dirs);
    std::string line;
    const std::string key = "XDG_VIDEOS_DIR=";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0) return Home() / fs::path(value.substr(5)).relative_path();
        if (fs::path(value).is_absolute()) return value;
    }
    return Home() / "Videos";
}

std::optional<fs::path> DesktopPhotoGallery::SaveVideo(const fs::path& file, const std::string& album,
                                                       const std::string& fileName) {
    auto albumDir = SafeChildPath(root_.empty() ? VideosFolder() : root_, album);
    if (!albumDir || !IsSafeName(fileName)) return std::nullopt;
    std::error_code ec;
    fs::create_directories(*albumDir, ec);
    if (ec) {
        Debug::LogWarning("the album folder cannot be made: " + ec.message());
        return std::nullopt;
    }
    const fs::path target = UnusedFileName(*albumDir, fileName);
    // copy_file refuses to replace: a name taken meanwhile fails instead of overwriting.
    if (!fs::copy_file(file, target, fs::copy_options::none, ec)) {
        Debug::LogWarning("the video was not saved to the album: " + ec.message());
        return std::nullopt;
    }
    return target;
}

} // namespace host
