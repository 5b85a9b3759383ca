#pragma once
// The share-video flow: plays the animation once while it is recorded, shows
// how far it got, then opens the share sheet with the file and keeps a copy
// in the photo gallery's album.
//
// Lifetime: one object of the scene; Instance is set when the scene is created.
#include <ctime>
#include <string>

#include "animation/RecordController.h"
#include "host/core/Event.h"
#include "host/core/Handle.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"

namespace Animation {

class ShareController final : public host::Component {
public:
    static inline ShareController* Instance = nullptr;

    // Scene values: the progress panel and its widgets.
    host::Handle<host::ui::RectTransform> progressContainer;
    host::Handle<host::ui::Image> loadingBar;
    host::Handle<host::ui::Text> progressIndicator;
    std::string albumName = "video";

    bool _isStart = false;

    void DownloadAndShare();
    void OnStartRecord();
    bool TryStopRecord();
    void OnStopRecord();
    // A recording cut short (playback stopped before the end): no file, no share.
    void AbortRecord();
    void ShareEvent(const std::string& path);
    void HideProgressBar(const std::string& path);
    void ShareVia(const std::string& path);
    host::Routine SaveVideoToGallery(std::string path);

    // "yyyy-MM-dd-HH-mm-ss" of the local time with the recording's own ending.
    static std::string AlbumFileName(std::time_t when, const std::string& ending);

    void RegisterInstance() override { Instance = this; }
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void ShowProgress(bool shown);
    host::Event<const std::string&>::Id _shareId = 0, _hideId = 0;
};

} // namespace Animation
