#pragma once
// The photo gallery: keeps a copy of a picture or video in a named album, and
// hands back a picture the user picks. The desktop's video albums are folders
// under the user's XDG videos folder, its picture albums folders under
// "Pictures" in the data directory; tests install a fake.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/render/Image.h"

namespace host {

class PhotoGallery {
public:
    virtual ~PhotoGallery() = default;
    // Copies the file into the album under fileName (the album's own copy
    // gets "-1", "-2", ... before the ending when the name is taken). The
    // path of the copy, or nullopt (logged) when it could not be saved.
    virtual std::optional<std::filesystem::path> SaveVideo(const std::filesystem::path& file, const std::string& album,
                                                          const std::string& fileName) = 0;
    // Writes the picture as PNG into the album under fileName, whole or not at
    // all, replacing an earlier picture of that name. The path written, or
    // nullopt (logged) when it could not be saved.
    virtual std::optional<std::filesystem::path> SaveImage(const Image& picture, const std::string& album,
                                                          const std::string& fileName);
    // Lets the user pick one picture of the MIME type ("image/*"); `done` gets
    // its path, or nullopt when nothing was picked. Called on the main thread.
    virtual void PickImage(const std::string& mimeType,
                           std::function<void(std::optional<std::filesystem::path>)> done);

    static PhotoGallery& Current();
    // Null restores the desktop implementation.
    static void Set(std::shared_ptr<PhotoGallery> gallery);
};

class DesktopPhotoGallery final : public PhotoGallery {
public:
    // root: where the albums go; empty means the user's XDG videos folder.
    // pictures: where the picture albums go; empty means "Pictures" in the data directory.
    explicit DesktopPhotoGallery(std::filesystem::path root = {}, std::filesystem::path pictures = {})
        : root_(std::move(root)), pictures_(std::move(pictures)) {}
    std::optional<std::filesystem::path> SaveVideo(const std::filesystem::path& file, const std::string& album,
                                                  const std::string& fileName) override;
    std::optional<std::filesystem::path> SaveImage(const Image& picture, const std::string& album,
                                                  const std::string& fileName) override;
    // The desktop has no gallery chooser of its own: the pick is the newest
    // picture (PNG or JPEG) in the picture albums, the one saved last.
    void PickImage(const std::string& mimeType,
                   std::function<void(std::optional<std::filesystem::path>)> done) override;
    // XDG_VIDEOS_DIR from user-dirs.dirs, else ~/Videos.
    static std::filesystem::path VideosFolder();
    // The folder holding the picture albums.
    std::filesystem::path PicturesFolder() const;

private:
    std::filesystem::path root_;
    std::filesystem::path pictures_;
};

// dir / name, or with "-1", "-2", ... before the ending when that is taken.
std::filesystem::path UnusedFileName(const std::filesystem::path& dir, const std::string& name);

} // namespace host
