#pragma once
// Moves the open creation to another device through the server's mirror
// collection. The sending side packs the scene, posts the package and its
// picture, and hands the server's reply (the text of the mirror code) on to
// the QR panel. The receiving side, given the sender's device id hash and the
// creation name read from that code, takes the creation from the download
// cache or the collection and opens it in place of its scene, playing.
//
// Names from a scanned code pass the safe-name check before they reach a
// path or an address; a refused code is logged and changes nothing. An upload
// cleans its package up whether it succeeded or not.
#include <functional>
#include <memory>
#include <string>

#include "host/core/Task.h"
#include "host/scene/Scene.h"

namespace Network {

class MirrorManager final : public host::Component {
public:
    static inline MirrorManager* Instance = nullptr;

    struct Hooks {
        // QrcodeManager: GenerateQrcode(reply, MirrorCreation), then
        // EncodeQrcode(texture). Unset: the reply is only logged.
        std::function<void(const std::string&)> encodeQrcode;
    } hooks;

    // Packs and uploads the open creation; called when the QR panel shows its
    // mirror tab. Offline or with an empty scene it only tips.
    void LocalToNetwork();
    // For a scanned mirror code: starts MirrorNetworkCreation and returns.
    void NetworkToLocal(std::string deviceIdHash, std::string creationName);
    host::Task<void> MirrorNetworkCreation(std::string deviceIdHash, std::string creationName);
    // Posts the package and the picture as two "files[]" parts with the
    // "Device-Id" and "Token" headers, showing the progress bar meanwhile.
    // completable gets the reply text of a success (a reply without text is a
    // failure); callback runs at the end either way.
    host::Routine MultipleFilesUpload(std::string zipFile, std::string screenshot, std::function<void()> callback,
                                      std::function<void(const std::string&)> completable);

    // Uploads under way (each drives the one progress bar).
    int UploadsUnderWay() const { return *uploads_; }

    void RegisterInstance() override { Instance = this; }
    void OnDestroy() override {
        if (Instance == this) Instance = nullptr;
    }

private:
    host::Routine PackAndUpload();
    // Shared with the upload routines, which may end after this component.
    std::shared_ptr<int> uploads_ = std::make_shared<int>(0);
};

} // namespace Network
