/*
 * Runs both directions of a mirror transfer. LocalToNetwork checks the connection and the scene,
 * PackAndUpload waits for the gallery's package, and MultipleFilesUpload posts it, polls the
 * request once a frame and passes the reply on. NetworkToLocal starts MirrorNetworkCreation, which
 * checks the names, tries the cache before the network and has the gallery replace the scene.
 * These steps are coroutines that can outlast the component, so code that needs it after a wait
 * asks a Handle first. The duty to clean the package up moves along with it, from PackAndUpload to
 * the UploadScope.
 */
#include "pay/MirrorManager.h"

#include <cctype>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>

#include "frame/LocalizedType.h"
#include "frame/TipsController.h"
#include "host/core/Log.h"
#include "host/core/SafeName.h"
#include "host/services/Services.h"
#include "host/web/WebRequests.h"
#include "input/BasicInputController.h"
#include "net/NetEvent.h"
#include "net/NetManager.h"
#include "net/NetRequestConfig.h"
#include "scene/PlayerController.h"
#include "store/CacheController.h"
#include "store/GalleryController.h"

namespace Network {
namespace fs = std::filesystem;
using Common::Align;
using Common::LocalizedType;

namespace {

void Tip(LocalizedType type, Align align) {
    if (auto* tips = Common::TipsController::Instance) tips->TipError(type, align, 1);
}

// True for no value, for empty text and for text made only of white space.
bool Blank(const std::optional<std::string>& s) {
    if (!s) return true;
    // Read as unsigned char because std::isspace is undefined for negative values, which the bytes
    // of non-ASCII text can give as plain char.
    for (unsigned char c : *s)
        if (!std::isspace(c)) return false;
    return true;
}

// Ends the upload's visible state and runs its clean-up however the routine
// ends: finished, failed, or stopped with its component.
class UploadScope {
public:
    UploadScope(std::shared_ptr<int> counter, std::function<void()> callback)
        : counter_(std::move(counter)), callback_(std::move(callback)) {
        // The count and the progress bar begin together here, and the destructor undoes both.
        ++*counter_;
        if (auto* tips = Common::TipsController::Instance) tips->StartProgressBar();
    }
    // The count drops last, so UploadsUnderWay still includes this upload while its clean-up runs.
    ~UploadScope() {
        StopProgress();
        if (callback_) callback_();
        --*counter_;
    }
    // A copy would run the clean-up and lower the count a second time.
    UploadScope(const UploadScope&) = delete;
    UploadScope& operator=(const UploadScope&) = delete;
    void StopProgress() {
        // The upload calls this before it shows its result and the destructor calls it again. The
        // flag makes the second call do nothing, so it cannot stop a bar that another upload has
        // started since.
        if (stopped_) return;
        stopped_ = true;
        if (auto* tips = Common::TipsController::Instance) tips->StopProgressBar();
    }

private:
    std::shared_ptr<int> counter_;
    std::function<void()> callback_;
    bool stopped_ = false;
};

} // namespace

void MirrorManager::LocalToNetwork() {
    auto* net = NetEvent::Instance;
    // A missing NetEvent is treated as being offline.
    if (!net || !net->NetworkAvailable()) {
        Tip(LocalizedType::NetConnectError, Align::Top);
        return;
    }
    // Both the auxiliary object and the model root can hold parts of the creation. It counts as
    // empty only if the root exists with no children and the auxiliary object is missing or has
    // none: 0 under the root and 2 under the auxiliary object still uploads.
    auto* input = Basic::BasicInputController::Instance;
    auto* pivot = input ? input->auxiliaryObject.Get() : nullptr;
    auto* player = Basic::PlayerController::Instance;
    auto* root = player ? player->ModelTransform() : nullptr;
    // A scene without a model root is not taken for an empty one.
    if ((!pivot || pivot->childCount() == 0) && root && root->childCount() == 0) {
        Tip(LocalizedType::EmptyCreation, Align::Top);
        return;
    }
    StartCoroutine(PackAndUpload());
}

host::Routine MirrorManager::PackAndUpload() {
    // Taken before the first wait, since this may be gone when the package is ready.
    host::Handle<MirrorManager> self(this);
    auto* gallery = Gallery::GalleryController::Instance;
    if (!gallery) co_return;
    // Declared outside the try block so that the paths and the clean-up are still at hand after
    // it.
    Gallery::TempCreationZip zip;
    try {
        zip = co_await gallery->GenerateTempCreationZip();
    } catch (const std::exception&) {
        // The package's own step logged why and removed what it wrote.
        co_return;
    }
    if (!self) {
        // Until the upload takes over, this routine owns the clean-up, so each early return after
        // packing has to run it.
        if (zip.cleanUp) zip.cleanUp();
        co_return;
    }
    if (zip.archivePath.empty()) {
        if (zip.cleanUp) zip.cleanUp();
        co_return;
    }
    // Holds the handle instead of this, because the reply can arrive after the component has gone.
    std::function<void(const std::string&)> completable = [self](const std::string& reply) {
        auto* m = self.Get();
        if (!m) return;
        if (m->hooks.encodeQrcode) m->hooks.encodeQrcode(reply);
        else host::Debug::Log("mirror code: " + reply);
    };
    // From here the upload's scope runs zip.cleanUp; it must not be called here as well.
    StartCoroutine(MultipleFilesUpload(zip.archivePath, zip.picturePath, zip.cleanUp, std::move(completable)));
}

// The parameters are taken by value, so the coroutine keeps its own copies when PackAndUpload and
// its zip are gone.
host::Routine MirrorManager::MultipleFilesUpload(std::string zipFile, std::string screenshot,
                                                 std::function<void()> callback,
                                                 std::function<void(const std::string&)> completable) {
    // Made before anything can fail, so the callback also runs when a file is missing and no
    // request is made.
    UploadScope scope(uploads_, std::move(callback));

    auto* manager = NetManager::Instance;
    const std::string deviceId = manager ? manager->DeviceId() : std::string();
    // A login token that is missing or blank goes out as an empty header value.
    const std::string token = manager && !Blank(manager->LoginToken) ? *manager->LoginToken : std::string();
    host::WebRequestOptions options;
    options.headers = {{"Device-Id", deviceId}, {"Token", token}};
    // No limit on the whole transfer: a large package on a slow line still ends.
    options.totalTimeoutMs = 0;
    // 30,000 ms is 30 seconds. With the total limit off, this is the limit that ends a transfer
    // that no longer moves.
    options.stallTimeoutMs = 30000;
    std::error_code ec;
    std::shared_ptr<host::WebRequest> request;
    // Both files have to exist. If not, request stays null, the loop below is skipped and the
    // upload ends as failed.
    if (!fs::is_regular_file(zipFile, ec) || !fs::is_regular_file(screenshot, ec)) {
        host::Debug::LogError("the mirror upload has no package or picture to send");
    } else {
        const std::string url =
            NetRequestConfig::UploadUrl(Collection::MirrorCreation, NetRequestConfig::CurrentServerType());
        request = host::Services::web().PostForm(
            url, {host::FormPart::File("files[]", zipFile), host::FormPart::File("files[]", screenshot)}, options);
    }
    while (request && !request->IsDone()) {
        if (auto* tips = Common::TipsController::Instance) tips->UpdateProgressBar(request->uploadProgress());
        co_await host::NextFrame();
    }
    // A success without a code to show is a failure too.
    const bool ok = request && request->Succeeded() && !request->text().empty();
    // Stopped now, not by the destructor, so the bar is gone before the tip or the code appears.
    scope.StopProgress();
    if (!ok) {
        // Without a request the reason was already logged above.
        if (request)
            host::Debug::LogError("the mirror upload failed: " +
                                  (request->error().empty() ? std::string("the reply was empty") : request->error()));
        Tip(LocalizedType::UploadFailed, Align::Center);
    } else if (completable) {
        // Runs while the scope is alive, so the package is removed only after the reply has been
        // handed on.
        completable(request->text());
    }
}

void MirrorManager::NetworkToLocal(std::string deviceIdHash, std::string creationName) {
    StartCoroutine(MirrorNetworkCreation(std::move(deviceIdHash), std::move(creationName)));
}

host::Task<void> MirrorManager::MirrorNetworkCreation(std::string deviceIdHash, std::string creationName) {
    host::Handle<MirrorManager> self(this);
    // Both names come from a scanned code: checked before any path or address.
    if (auto why = host::UnsafeNameReason(deviceIdHash)) {
        host::Debug::LogWarning("a mirror code with a refused device was ignored: " + *why);
        co_return;
    }
    // Checked before the folder lookup and the download, both of which use values from the code.
    if (!Cache::CacheController::PackageName(creationName)) {
        host::Debug::LogWarning("a mirror code with a refused creation name was ignored");
        co_return;
    }
    auto* cache = Cache::CacheController::Instance;
    if (!cache) co_return;
    auto folder = cache->CreationFolder(deviceIdHash);
    if (!folder) co_return;

    std::optional<Creation::Model::SaveModel> record;
    // A cache hit fills record and skips the network; otherwise the download decides whether there
    // is one.
    if (!cache->TryGetSaveModelFromCache(record, creationName, deviceIdHash)) {
        const std::string address =
            NetRequestConfig::DownloadUrl(Collection::MirrorCreation, NetRequestConfig::CurrentServerType());
        record = co_await cache->DownloadSaveModelFromNetwork(address, creationName, deviceIdHash);
        // The download may have outlasted the component; stopping here leaves the scene unchanged.
        if (!self) co_return;
    }
    if (!record) co_return; // the scene stays as it was
    // Set for both sources, so a cached record and a downloaded one reach the gallery with the
    // same type and folder.
    record->Type = Gallery::GalleryType::None;
    record->SetLocation(folder->string());

    auto* gallery = Gallery::GalleryController::Instance;
    // The gallery is looked up after the download, so the pointer is not one kept across that
    // wait.
    if (!gallery) co_return;
    // The store's replace path: the mirrored creation is nobody's local
    // creation or network tile, so the delete button cannot reach the one
    // opened before it.
    const bool opened = co_await gallery->ReplaceSceneWithServerCreation(std::move(*record));
    if (!opened) host::Debug::LogWarning("the mirrored creation " + creationName + " could not be opened");
}

} // namespace Network
