/*
 * Looks pictures and creations up in two cache folders on disk and fills those folders from the
 * network. Awake must run first, because it sets the two root paths; while they are empty, no
 * folder can be built and lookups and downloads give up. The downloads are coroutines that hold a
 * handle to this component and test it after waiting, since it may be destroyed meanwhile. A
 * creation arrives as a zip archive, is unpacked beside its final place, moved in, and then read
 * through the same lookup that serves cached ones. The set of running downloads keeps two calls
 * from fetching one creation together.
 */
#include "store/CacheController.h"

#include <algorithm>
#include <limits>

#include <stb_image_resize.h>

#include "frame/SettingController.h"
#include "host/core/Files.h"
#include "host/core/Guid.h"
#include "host/core/Log.h"
#include "host/core/SafeName.h"
#include "host/render/Image.h"
#include "host/services/Services.h"
#include "host/web/WebRequests.h"
#include "store/GalleryController.h"

namespace Cache {

namespace fs = std::filesystem;
using Creation::Model::SaveModel;

namespace {

constexpr std::string_view kCreationEnding = ".creation";
// The open scene's voice track, in the persistent data directory.
constexpr const char* kWorkingVoiceFile = "audio_temp.audio";

bool EndsWith(std::string_view s, std::string_view end) {
    // The size test comes first because the sizes are unsigned: with a shorter s the subtraction
    // would wrap round to a huge offset and substr would throw.
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// The segments of a sub-path; nullopt (logged) when one is empty or unsafe.
std::optional<std::vector<std::string>> Segments(const std::string& subDir) {
    // "a/b" gives "a" and "b". An empty sub-path still yields one empty segment, so it is refused
    // rather than taken as the cache root itself.
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const auto slash = subDir.find('/', start);
        std::string segment = subDir.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (auto why = host::UnsafeNameReason(segment)) {
            host::Debug::LogWarning("refused cache sub-path \"" + subDir + "\": " + *why);
            return std::nullopt;
        }
        out.push_back(std::move(segment));
        // No further slash means the segment just stored was the last one. A trailing slash, as in
        // "a/", leads to one more round with an empty segment.
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return out;
}

std::optional<fs::path> FolderUnder(const std::string& base, const std::string& subDir) {
    auto segments = Segments(subDir);
    // An empty base would make the result relative to the process's working directory, so it
    // counts as a failure.
    if (!segments || base.empty()) return std::nullopt;
    fs::path p = base;
    for (const auto& s : *segments) p /= s;
    return p;
}

fs::path DirectoryUnder(const std::string& child, const char* fallback) {
    const fs::path base = host::Paths::PersistentDataPath();
    // The configured name is used only when it passes as a safe child of the data directory. The
    // fallback is joined without a check, so callers must pass a fixed, plain folder name.
    if (auto safe = host::SafeChildPath(base, child)) return *safe;
    return base / fallback;
}

// Scales to a square without keeping the proportions: at size 256, a 400x200 picture becomes
// 256x256. Null means the resize failed.
std::shared_ptr<host::Image> Thumbnail(const host::Image& full) {
    // The lower bound of 1 keeps a zero or negative setting from asking for an image without
    // pixels.
    const int size = std::max(1, Config::SettingController::Instance ? Config::SettingController::Instance->creationImageSize : 256);
    auto out = std::make_shared<host::Image>(size, size);
    // The strides of 0 tell stb that rows are tightly packed, and the final 4 is the number of
    // channels, so both pixel buffers must hold four bytes per pixel.
    if (!stbir_resize_uint8(full.pixels.data(), full.width, full.height, 0, out->pixels.data(), size, size, 0, 4))
        return nullptr;
    return out;
}

// Runs at the end of a scope, whatever way it ends.
template <class F>
struct Finally {
    F f;
    // In a coroutine this also runs when the suspended frame is destroyed, not only at co_return.
    // The callable must therefore not rely on the component still being there.
    ~Finally() { f(); }
};
// Lets the compiler work out F from the lambda in "Finally name{...}", as a lambda's type cannot
// be written out.
template <class F>
Finally(F) -> Finally<F>;

} // namespace

void CacheController::Awake() {
    const fs::path images = DirectoryUnder(imageCacheSubDir, "ImageCache");
    const fs::path creations = DirectoryUnder(creationSubDir, "CreationsCache");
    ImageCachePath = images.string();
    SaveDirectory = creations.string();
    for (const auto& dir : {images, creations}) {
        std::error_code ec;
        // A folder that already exists is no error here. The error_code form keeps a failure from
        // throwing, so the second folder is still tried after the first one fails.
        fs::create_directories(dir, ec);
        if (ec) host::Debug::LogError("cannot create " + dir.string() + ": " + ec.message());
    }
}

std::optional<fs::path> CacheController::CreationFolder(const std::string& subDir) const {
    return FolderUnder(SaveDirectory, subDir);
}

std::optional<fs::path> CacheController::ImageFolder(const std::string& subDir) const {
    return FolderUnder(ImageCachePath, subDir);
}

std::optional<std::string> CacheController::ItemUrl(const std::string& urlPrefix, const std::string& subDir,
                                                    const std::string& name) {
    auto segments = Segments(subDir);
    if (!segments) return std::nullopt;
    if (auto why = host::UnsafeNameReason(name)) {
        host::Debug::LogWarning("refused file name \"" + name + "\": " + *why);
        return std::nullopt;
    }
    std::string url = urlPrefix;
    // Segments are encoded one at a time so that the slashes between them stay slashes. With
    // prefix "P", sub-path "a/b" and name "c d.png" the result is "P/a/b/c%20d.png".
    for (const auto& s : *segments) url += "/" + host::PercentEncode(s);
    return url + "/" + host::PercentEncode(name);
}

std::optional<std::string> CacheController::PackageName(const std::string& creationFileName) {
    if (auto why = host::UnsafeNameReason(creationFileName)) {
        host::Debug::LogWarning("refused creation name \"" + creationFileName + "\": " + *why);
        return std::nullopt;
    }
    // The second test refuses a bare ".creation", which would leave an empty stem. For
    // "robot.creation" 14 - 9 = 5 characters are kept, giving "robot.zip".
    if (!EndsWith(creationFileName, kCreationEnding) || creationFileName.size() == kCreationEnding.size()) {
        host::Debug::LogWarning("refused creation name \"" + creationFileName + "\": it does not end in \".creation\"");
        return std::nullopt;
    }
    return creationFileName.substr(0, creationFileName.size() - kCreationEnding.size()) + ".zip";
}

// ---------------------------------------------------------------- pictures

bool CacheController::TryGetImageFromCache(host::ui::Image* r_image, const std::string& filename, const std::string& subDir) {
    auto folder = ImageFolder(subDir);
    if (!folder) return false;
    auto path = host::SafeChildPath(*folder, filename);
    std::error_code ec;
    if (!path || !fs::is_regular_file(*path, ec)) return false;
    host::Image full;
    std::string why;
    // An unreadable picture stays on disk, unlike an unreadable creation; a later successful
    // download writes over it.
    if (!host::Image::LoadPng(path->string(), full, &why)) {
        host::Debug::LogWarning("the cached picture " + path->string() + " cannot be read: " + why);
        return false;
    }
    auto thumb = Thumbnail(full);
    if (!thumb) return false;
    // A null r_image is allowed and turns the call into a test of whether the picture is cached
    // and can be decoded.
    if (r_image) r_image->texture = std::move(thumb);
    return true;
}

host::Task<void> CacheController::DownloadImageFromNetwork(std::string urlPrefix, std::string filename, std::string subDir,
                                                           host::Handle<host::ui::Image> r_image) {
    // The parameters are taken by value because the coroutine outlives the caller's statement.
    // This handle tells after the wait whether the component still exists.
    host::Handle<CacheController> self(this);
    auto url = ItemUrl(urlPrefix, subDir, filename);
    auto folder = ImageFolder(subDir);
    if (!url || !folder) co_return;
    host::WebRequestOptions options;
    options.totalTimeoutMs = 0;
    // The option is in milliseconds, so the default of 30 seconds becomes 30000.
    options.stallTimeoutMs = static_cast<long>(stallTimeout * 1000);
    auto request = host::Services::web().GetBytes(*url, options);
    co_await request->WhenDone();
    if (!self) co_return;
    if (!request->Succeeded()) {
        host::Debug::LogWarning("the picture " + filename + " could not be downloaded: " + request->error());
        co_return;
    }
    // A reference into the request, which the local variable keeps alive until the coroutine ends.
    const std::string& bytes = request->text();
    host::Image full;
    std::string why;
    if (!host::Image::DecodePng(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), full, &why)) {
        // Bytes that are no picture are not kept: the next look asks again.
        host::Debug::LogWarning("the downloaded picture " + filename + " cannot be decoded: " + why);
        co_return;
    }
    std::error_code ec;
    fs::create_directories(*folder, ec);
    // The full-size bytes are stored, not the thumbnail, so a changed image size applies to cached
    // pictures too. The file name can be joined directly because ItemUrl has already checked it. A
    // failed write is only logged and the picture is still shown.
    if (!host::WriteFileAtomic(*folder / filename, bytes))
        host::Debug::LogError("cannot write the picture " + (*folder / filename).string());
    // The widget may be gone by now, for instance after its list was rebuilt; the file has been
    // cached for the next look all the same.
    if (auto* img = r_image.Get())
        if (auto thumb = Thumbnail(full)) img->texture = std::move(thumb);
}

// ---------------------------------------------------------------- creations

std::optional<SaveModel> CacheController::TryGetSaveModelFromCache(const std::string& filename, const std::string& subDir) {
    auto folder = CreationFolder(subDir);
    if (!folder) return std::nullopt;
    auto path = host::SafeChildPath(*folder, filename);
    std::error_code ec;
    if (!path || !fs::is_regular_file(*path, ec)) return std::nullopt;
    auto record = Gallery::GalleryController::LoadCreationFromFile(*path);
    if (!record) {
        host::Debug::LogWarning("the cached creation " + path->string() + " cannot be read and is removed: " + record.error());
        fs::remove(*path, ec);
        return std::nullopt;
    }
    // The record has to know its folder because the voice track is later looked for there, through
    // Location().
    record->SetLocation(folder->string());
    return std::move(record).value();
}

void CacheController::ReplaceOpenVoiceTrack(const std::string& folder, const std::string& creationStem) {
    const fs::path working = host::Paths::PersistentDataPath() / kWorkingVoiceFile;
    std::error_code ec;
    // The old track goes before the new one is looked for, so a creation without a voice ends with
    // none. Deleting after the copy would remove the new track.
    if (hooks.deleteAudioFile) hooks.deleteAudioFile("");
    else fs::remove(working, ec);
    const fs::path voice = fs::path(folder) / (creationStem + "-audio.dat");
    if (!fs::is_regular_file(voice, ec)) return;
    auto bytes = host::ReadFile(voice);
    if (!bytes || !host::WriteFileAtomic(working, *bytes))
        host::Debug::LogError("cannot copy the voice track " + voice.string());
}

bool CacheController::UnpackIntoPlace(const fs::path& archive, const fs::path& folder, const std::string& creationFile) {
    // A fresh folder first, so a refused or broken archive leaves the cache as it was.
    const fs::path fresh = fs::path(SaveDirectory) / (".unpack-" + host::NewGuid());
    std::error_code ec;
    Finally cleanUp{[&] {
        std::error_code e;
        fs::remove_all(fresh, e);
    }};
    if (!fs::create_directory(fresh, ec)) {
        host::Debug::LogError("cannot create " + fresh.string() + ": " + ec.message());
        return false;
    }
    auto names = host::zip::UnpackFlat(archive, fresh, unpackLimits);
    if (!names) {
        host::Debug::LogWarning("the downloaded creation " + archive.filename().string() + " is refused: " + names.error());
        return false;
    }
    // Checked before the first move, so a package without the expected record puts nothing into
    // the creation's folder.
    if (std::find(names->begin(), names->end(), creationFile) == names->end()) {
        host::Debug::LogWarning("the downloaded package " + archive.filename().string() + " does not hold " + creationFile);
        return false;
    }
    // Files of the same names (left by an earlier, unreadable copy) are replaced.
    for (const auto& name : *names) {
        fs::rename(fresh / name, folder / name, ec);
        if (ec) {
            host::Debug::LogError("cannot move " + name + " into " + folder.string() + ": " + ec.message());
            return false;
        }
    }
    return true;
}

host::Task<std::optional<SaveModel>> CacheController::DownloadSaveModelFromNetwork(std::string urlPrefix, std::string filename,
                                                                                  std::string subDir, bool showProgress) {
    host::Handle<CacheController> self(this);
    auto zipName = PackageName(filename);
    auto folder = CreationFolder(subDir);
    if (!zipName || !folder) co_return std::nullopt;
    auto url = ItemUrl(urlPrefix, subDir, *zipName);
    if (!url) co_return std::nullopt;

    // One download per creation at a time: a second one waits and then reads what the first cached.
    const std::string key = subDir + "/" + filename;
    if (inFlight_.count(key)) {
        // Made before the co_await: g++ 12 destroys a capturing lambda written inside one twice.
        std::function<bool()> firstDone = [self, key] { return !self || !self->inFlight_.count(key); };
        co_await host::WaitUntil(std::move(firstDone));
        if (!self) co_return std::nullopt;
        // When the first download left nothing readable, control falls through and this call
        // downloads for itself.
        if (auto cached = TryGetSaveModelFromCache(filename, subDir)) co_return cached;
    }
    inFlight_.insert(key);
    // Frees the key on every way out, including destruction of the suspended coroutine; a key left
    // behind would make later calls for this creation wait on and on.
    Finally release{[self, key] {
        if (auto* c = self.Get()) c->inFlight_.erase(key);
    }};

    std::error_code ec;
    fs::create_directories(*folder, ec);
    if (ec) {
        host::Debug::LogError("cannot create " + folder->string() + ": " + ec.message());
        co_return std::nullopt;
    }
    const fs::path archive = *folder / *zipName;
    host::WebRequestOptions options;
    options.totalTimeoutMs = 0;
    options.stallTimeoutMs = static_cast<long>(stallTimeout * 1000);
    auto request = host::Services::web().GetToFile(*url, archive, options);
    // Stops a transfer still running when the coroutine is left early. Being declared after
    // release, it runs before it, so the key is freed only once the transfer was told to stop.
    Finally abort{[request] { request->Abort(); }};
    while (!request->IsDone()) {
        // Any progress above the smallest positive float counts, so the bar is not touched while
        // progress is still zero.
        if (showProgress && hooks.updateProgressBar && request->downloadProgress() > std::numeric_limits<float>::denorm_min())
            hooks.updateProgressBar(request->downloadProgress());
        co_await host::EndOfFrame();
        if (!self) co_return std::nullopt;
    }
    if (!request->Succeeded()) {
        host::Debug::LogWarning("the creation " + filename + " could not be downloaded: " + request->error());
        co_return std::nullopt;
    }
    const bool unpacked = UnpackIntoPlace(archive, *folder, filename);
    // The archive is only a means of transport and is removed whether or not it could be unpacked.
    fs::remove(archive, ec);
    if (!unpacked) co_return std::nullopt;
    co_return TryGetSaveModelFromCache(filename, subDir);
}

} // namespace Cache
