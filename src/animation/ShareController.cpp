/*
 * Runs one recorded playback and passes its file on. DownloadAndShare starts the playback, Update
 * copies its progress to the widgets, and the end comes back through OnStopRecorded, whose two
 * listeners open the share sheet and hide the panel. _isStart is up from the start until
 * OnStopRecord or AbortRecord clears it, and blocks a second start meanwhile.
 */
#include "animation/ShareController.h"

#include <filesystem>

#include "animation/VideoController.h"
#include "frame/TipsController.h"
#include "host/core/Log.h"
#include "host/services/PhotoGallery.h"
#include "host/services/Share.h"

namespace Animation {

// The event is static and outlives this object, so the ids are kept for OnDestroy, and the
// listeners go through Instance instead of capturing this.
void ShareController::Start() {
    _shareId = RecordController::OnStopRecorded.AddListener([](const std::string& p) {
        if (Instance) Instance->ShareEvent(p);
    });
    _hideId = RecordController::OnStopRecorded.AddListener([](const std::string& p) {
        if (Instance) Instance->HideProgressBar(p);
    });
}

void ShareController::OnDestroy() {
    RecordController::OnStopRecorded.RemoveListener(_shareId);
    RecordController::OnStopRecorded.RemoveListener(_hideId);
    if (Instance == this) Instance = nullptr;
}

void ShareController::ShowProgress(bool shown) {
    if (auto* panel = progressContainer.Get()) panel->gameObject().SetActive(shown);
}

void ShareController::DownloadAndShare() {
    if (_isStart) return; // one recording at a time
    if (auto* v = VideoController::Instance) v->StopPlay(false);
    OnStartRecord();
}

void ShareController::OnStartRecord() {
    auto* v = VideoController::Instance;
    if (!v || !v->CanPlay()) {
        if (auto* tips = Common::TipsController::Instance)
            tips->TipError(Common::LocalizedType::NoRecordVideo, Common::Align::Top, 1);
        return;
    }
    if (auto* text = progressIndicator.Get()) {
        text->gameObject().SetActive(true);
        text->text = "0%";
    }
    if (auto* bar = loadingBar.Get()) bar->fillAmount = 0;
    // Raised before StartPlay and tested again after it: if something inside that call clears it,
    // the panel stays hidden.
    _isStart = true;
    // With frames already loaded, Status is Recording on return and the test below applies.
    // Otherwise loading comes first and the recorder starts at the end of LoadAnimation.
    v->StartPlay(true);
    // A recorder that could not start leaves nothing to wait for.
    if (v->Status == VideoState::Recording && !(RecordController::Instance && RecordController::Instance->IsRecording())) {
        AbortRecord();
        return;
    }
    if (_isStart) ShowProgress(true);
}

void ShareController::Update() {
    if (!_isStart) return;
    auto* v = VideoController::Instance;
    if (!v) return;
    if (v->HaveDone()) {
        if (auto* text = progressIndicator.Get()) text->gameObject().SetActive(false);
        return;
    }
    if (auto* bar = loadingBar.Get()) bar->fillAmount = v->GetProgressValue();
    if (auto* text = progressIndicator.Get()) text->text = v->GetProgress();
}

bool ShareController::TryStopRecord() {
    if (!_isStart) return false;
    OnStopRecord();
    return true;
}

void ShareController::OnStopRecord() {
    _isStart = false;
    if (auto* r = RecordController::Instance) r->StopRecording();
}

// _isStart alone covers a recording whose frames still load. With neither condition true the call
// leaves the panel alone.
void ShareController::AbortRecord() {
    const bool recording = RecordController::Instance && RecordController::Instance->IsRecording();
    if (!_isStart && !recording) return;
    _isStart = false;
    if (recording) RecordController::Instance->CancelRecording();
    // CancelRecording tells no listener, so HideProgressBar will not run for it.
    ShowProgress(false);
}

void ShareController::ShareEvent(const std::string& path) {
    // An empty path only skips the sharing; the other listener still hides the panel.
    if (path.empty()) {
        host::Debug::LogWarning("the video could not be written; nothing to share");
        return;
    }
    ShareVia(path);
}

void ShareController::HideProgressBar(const std::string&) { ShowProgress(false); }

void ShareController::ShareVia(const std::string& path) {
    host::ShareSheet::Current().ShareFiles({std::filesystem::path(path)});
    StartCoroutine(SaveVideoToGallery(path));
}

std::string ShareController::AlbumFileName(std::time_t when, const std::string& ending) {
    std::tm local{};
    localtime_r(&when, &local);
    // The stamp takes 19 characters with a four-digit year, so 32 leave room for it and the
    // terminator.
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H-%M-%S", &local);
    return stamp + ending;
}

// The path is taken by value because the routine goes on after its caller has returned.
host::Routine ShareController::SaveVideoToGallery(std::string path) {
    // The album name follows the file's own type, so a GIF is not offered to players as an MP4.
    const std::string ending = std::filesystem::path(path).extension().string();
    const std::string name = AlbumFileName(std::time(nullptr), ending.empty() ? ".mp4" : ending);
    co_await host::NextFrame();
    // The outcome is not the user's concern here: the share sheet has the file already.
    host::PhotoGallery::Current().SaveVideo(path, albumName, name);
}

} // namespace Animation
