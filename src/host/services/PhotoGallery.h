#pragma once
// The photo gallery: keeps a copy of a picture or video in a named album. The
// desktop's albums are folders under the user's XDG videos folder; tests
// install a fake.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace host {

class PhotoGallery {
public:
    virtual ~PhotoGallery() = default;
    // Copies the file into the album under fileName (the album's own copy
    // gets "-1", "-2", ... before the ending when the name is taken). The
    // path of the copy, or nullopt (logged) when it could not be saved.
    virtual std::optional<std::filesystem::path> SaveVideo(const std::filesystem::path& file, const std::string& album,
                                                          const std::string& fileName) = 0;

    static PhotoGallery& Current();
    // Null restores the desktop implementation.
    static void Set(std::shared_ptr<PhotoGallery> gallery);
};

class DesktopPhotoGallery final : public PhotoGallery {
public:
    // root: where the albums go; empty means the user's XDG videos folder.
    explicit DesktopPhotoGallery(std::filesystem::path root = {}) : root_(std::move(root)) {}
    std::optional<std::filesystem::path> SaveVideo(const std::filesystem::path& file, const std::string& album,
                                                  const std::string& fileName) override;
    // XDG_VIDEOS_DIR from user-dirs.dirs, else ~/Videos.
    static std::filesystem::path VideosFolder();

private:
    std::filesystem::path root_;
};

// dir / name, or with "-1", "-2", ... before the ending when that is taken.
std::filesystem::path UnusedFileName(const std::filesystem::path& dir, const std::string& name);

} // namespace host
