#pragma once
// The download cache: creations and preview pictures other devices uploaded,
// fetched over HTTPS from the collections' download addresses and kept under
// the sub-path the server gives them (the uploading device's id hash), so a
// second look needs no network.
//
// Everything a reply names ("path", a file name) passes the safe-name check,
// segment by segment, before it becomes a path or an address, and is
// percent-encoded in the address. Nothing outside the two cache folders is
// written or deleted; the open scene is never touched here.
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"
#include "host/zip/Zip.h"
#include "scene/SaveModel.h"

namespace Cache {

class CacheController final : public host::Component {
public:
    static inline CacheController* Instance = nullptr;

    // Scene values.
    std::string imageCacheSubDir = "ImageCache";
    std::string creationSubDir = "CreationsCache";
    // A download that moves no byte for this long fails (seconds); there is
    // no limit on the whole transfer, so a large creation on a slow line ends.
    float stallTimeout = 30;
    // What an unpacked package may hold.
    host::zip::Limits unpackLimits;

    struct Hooks {
        // TipsController.UpdateProgressBar(0..1).
        std::function<void(float)> updateProgressBar;
        // AudioDataSaver.DeleteAudioFile(""): the open scene's voice track
        // goes and the playback clip is detached. Unset: the working voice
        // file is removed.
        std::function<void(const std::string&)> deleteAudioFile;
    } hooks;

    // Run-time state.
    std::string SaveDirectory;  // persistent data / creationSubDir
    std::string ImageCachePath; // persistent data / imageCacheSubDir

    // Shows the cached picture (decoded, resized square to the creation image
    // size) in r_image; false when it is not cached or cannot be decoded.
    bool TryGetImageFromCache(host::ui::Image* r_image, const std::string& filename, const std::string& subDir);
    // Downloads the picture; caches the received bytes only when they decode,
    // and shows it. A failure leaves the picture empty.
    host::Task<void> DownloadImageFromNetwork(std::string urlPrefix, std::string filename, std::string subDir,
                                              host::Handle<host::ui::Image> r_image);

    // Reads a cached creation; a cached file that cannot be read is deleted
    // (so the next attempt downloads it again) and gives nullopt.
    std::optional<Creation::Model::SaveModel> TryGetSaveModelFromCache(const std::string& filename, const std::string& subDir);
    bool TryGetSaveModelFromCache(std::optional<Creation::Model::SaveModel>& saveModel, const std::string& filename,
                                  const std::string& subDir) {
        saveModel = TryGetSaveModelFromCache(filename, subDir);
        return saveModel.has_value();
    }
    // Downloads the package into the creation's cache folder, unpacks it and
    // reads the record; nullopt on any failure. A second download of the same
    // creation waits for the first and then reads what it cached.
    host::Task<std::optional<Creation::Model::SaveModel>> DownloadSaveModelFromNetwork(std::string urlPrefix,
                                                                                         std::string filename,
                                                                                         std::string subDir,
                                                                                         bool showProgress = true);

    // The open scene's voice track becomes the cached creation's, or goes when
    // the creation has none. For a caller whose record replaces the scene.
    void ReplaceOpenVoiceTrack(const std::string& folder, const std::string& creationStem);
    void ReplaceOpenVoiceTrack(const Creation::Model::SaveModel& record) {
        ReplaceOpenVoiceTrack(record.Location(), record.CreationStem());
    }

    // The creation's cache folder (SaveDirectory / subDir); nullopt (logged)
    // for a sub-path with an unsafe or empty segment.
    std::optional<std::filesystem::path> CreationFolder(const std::string& subDir) const;
    std::optional<std::filesystem::path> ImageFolder(const std::string& subDir) const;
    // urlPrefix + "/" + the encoded segments of subDir + "/" + the encoded name.
    static std::optional<std::string> ItemUrl(const std::string& urlPrefix, const std::string& subDir, const std::string& name);
    // The package of a creation file: ".creation" replaced by ".zip"; nullopt
    // for a name that is not safe or does not end in ".creation".
    static std::optional<std::string> PackageName(const std::string& creationFileName);

    bool Downloading(const std::string& filename, const std::string& subDir) const {
        return inFlight_.count(subDir + "/" + filename) != 0;
    }

    void RegisterInstance() override { Instance = this; }
    void Awake() override;
    void OnDestroy() override {
        if (Instance == this) Instance = nullptr;
    }

private:
    bool UnpackIntoPlace(const std::filesystem::path& archive, const std::filesystem::path& folder,
                         const std::string& creationFile);
    std::set<std::string> inFlight_;
};

} // namespace Cache
