/*
 * Saves videos and pictures into album folders on disk and picks a picture back out of them. One
 * process-wide gallery sits in a slot behind a lock, and the desktop one is made when the slot is
 * found empty. Both desktop saves take the same path: the album name is resolved below a root
 * folder, the folder is made, then the file goes in. They part where a name is taken: a video gets
 * a numbered name, while a picture is written to the very name asked for.
 */
#include "host/services/PhotoGallery.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <system_error>

#include "host/core/Files.h"
#include "host/core/Log.h"
#include "host/core/SafeName.h"

namespace host {

namespace fs = std::filesystem;

namespace {

// The lock covers the slot alone, not the work of the gallery in it. As function statics, lock and
// slot exist by the time another file's start-up code calls in.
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
    // An unset and an empty HOME count alike.
    return home && *home ? fs::path(home) : fs::temp_directory_path();
}

} // namespace

// The lock is released on return, so the reference holds only while the slot or another owner
// keeps that gallery: do not store it across a Set.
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
    // symlink_status looks at the link itself, so a link to nowhere also counts as taken. With
    // clip.mp4 and clip-1.mp4 present the result is clip-2.mp4. A status that cannot be read ends
    // the search, and the copy that follows then reports the trouble.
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
        // "$HOME/Films" leaves "/Films" after the cut. relative_path drops its slash, since
        // joining an absolute path would discard the home folder.
        if (value.rfind("$HOME", 0) == 0) return Home() / fs::path(value.substr(5)).relative_path();
        // A value in neither form is passed over and the reading goes on to later lines.
        if (fs::path(value).is_absolute()) return value;
    }
    return Home() / "Videos";
}

std::optional<fs::path> DesktopPhotoGallery::SaveVideo(const fs::path& file, const std::string& album,
                                                       const std::string& fileName) {
    auto albumDir = SafeChildPath(root_.empty() ? VideosFolder() : root_, album);
    // Both names are checked before anything is created, so a refused name leaves no empty album
    // behind.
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

std::optional<fs::path> PhotoGallery::SaveImage(const Image&, const std::string&, const std::string&) {
    Debug::LogWarning("this photo gallery keeps no pictures");
    return std::nullopt;
}

void PhotoGallery::PickImage(const std::string&, std::function<void(std::optional<fs::path>)> done) {
    if (done) done(std::nullopt);
}

fs::path DesktopPhotoGallery::PicturesFolder() const {
    return pictures_.empty() ? Paths::PersistentDataPath() / "Pictures" : pictures_;
}

std::optional<fs::path> DesktopPhotoGallery::SaveImage(const Image& picture, const std::string& album,
                                                       const std::string& fileName) {
    if (picture.empty()) {
        Debug::LogWarning("an empty picture was not saved to the album");
        return std::nullopt;
    }
    auto albumDir = SafeChildPath(PicturesFolder(), album);
    if (!albumDir || !IsSafeName(fileName)) return std::nullopt;
    std::error_code ec;
    fs::create_directories(*albumDir, ec);
    if (ec) {
        Debug::LogWarning("the album folder cannot be made: " + ec.message());
        return std::nullopt;
    }
    const fs::path target = *albumDir / fileName;
    std::string why;
    if (!picture.SavePng(target.string(), &why)) {
        Debug::LogWarning("the picture was not saved to the album: " + why);
        return std::nullopt;
    }
    return target;
}

// The MIME type is not looked at, and `done` runs before this call returns, on the caller's
// thread.
void DesktopPhotoGallery::PickImage(const std::string&, std::function<void(std::optional<fs::path>)> done) {
    std::optional<fs::path> newest;
    fs::file_time_type newestTime{};
    std::error_code ec;
    const fs::path root = PicturesFolder();
    // A missing root sets ec at once, so the loop is skipped and the answer is nullopt. Each
    // increment sets ec anew, so a file whose time cannot be read is skipped without ending the
    // walk.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // is_regular_file follows links, hence the separate test that leaves links out.
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        std::string ending = it->path().extension().string();
        // tolower is undefined for negative values, which a plain char holding a non-ASCII byte
        // can have.
        for (auto& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ending != ".png" && ending != ".jpg" && ending != ".jpeg") continue;
        const auto t = it->last_write_time(ec);
        if (ec) continue;
        // Of two files with equal times the one met first stays.
        if (!newest || t > newestTime) {
            newest = it->path();
            newestTime = t;
        }
    }
    if (!newest) Debug::Log("the photo gallery holds no picture to pick in " + root.string());
    if (done) done(newest);
}

} // namespace host
