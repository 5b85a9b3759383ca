#pragma once
// Fakes of the share sheet and the photo gallery, and the settings that send
// SDL's audio through its "disk" driver (raw float files in and out).
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/services/PhotoGallery.h"
#include "host/services/Share.h"
#include "support/FakeServices.h"

namespace tuvo::test {

using RecordingShareSheet = FakeShareSheet;

// Saves into album folders under a test directory, as the desktop does.
class FolderPhotoGallery final : public host::PhotoGallery {
public:
    explicit FolderPhotoGallery(std::filesystem::path root) : desktop_(std::move(root)) {}
    std::vector<std::filesystem::path> saved;
    std::optional<std::filesystem::path> SaveVideo(const std::filesystem::path& file, const std::string& album,
                                                  const std::string& name) override {
        auto p = desktop_.SaveVideo(file, album, name);
        if (p) saved.push_back(*p);
        return p;
    }

private:
    host::DesktopPhotoGallery desktop_;
};

// SDL audio through the disk driver: capture reads `in`, playback writes `out`.
// delayMs: the driver's pause per buffer (-1: real time).
inline void UseDiskAudio(const std::filesystem::path& in, const std::filesystem::path& out, int delayMs = -1) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", in.c_str(), 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    if (delayMs >= 0)
        setenv("SDL_DISKAUDIODELAY", std::to_string(delayMs).c_str(), 1);
    else
        unsetenv("SDL_DISKAUDIODELAY");
}

} // namespace tuvo::test
