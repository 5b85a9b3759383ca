/*
 * Holds the process-wide camera service and a scanner that plays queued pictures. Feed puts
 * pictures in a queue shared between the service and its scanners; a scanner's Update takes one
 * per call, shows it and, while a scan runs, looks for a QR code.
 */
#include "host/services/CameraScanner.h"

#include <mutex>

#include "host/qr/Qr.h"

namespace host {

namespace {

std::mutex& CameraLock() {
    static std::mutex m;
    return m;
}

std::shared_ptr<CameraService>& CurrentCamera() {
    static std::shared_ptr<CameraService> c;
    return c;
}

} // namespace

std::optional<std::string> DecodeStillImage(const Image& picture) { return qr::Decode(picture); }

// The lock covers the lookup, not later use: Set drops the stored owner, so a kept reference lasts
// only as long as something still owns the service.
CameraService& CameraService::Current() {
    std::lock_guard lock(CameraLock());
    auto& c = CurrentCamera();
    if (!c) c = std::make_shared<DesktopCameraService>();
    return *c;
}

void CameraService::Set(std::shared_ptr<CameraService> service) {
    std::lock_guard lock(CameraLock());
    CurrentCamera() = std::move(service);
}

class FrameCameraScanner final : public CameraScanner {
public:
    // Sharing the queue and the counter lets a scanner outlive the service that made it.
    FrameCameraScanner(std::shared_ptr<std::deque<Image>> frames, std::shared_ptr<int> live)
        : frames_(std::move(frames)), live_(std::move(live)) {
        ++*live_;
    }
    ~FrameCameraScanner() override { --*live_; }

    void Play() override { playing_ = true; }
    void Scan(std::function<void(const std::string&, const std::string&)> found) override { found_ = std::move(found); }
    void Stop() override { found_ = nullptr; }
    std::shared_ptr<Image> Picture() const override { return picture_; }

    void Update() override {
        // Before Play the queue is left untouched, so pictures fed early are kept.
        if (!playing_ || frames_->empty()) return;
        picture_ = std::make_shared<Image>(std::move(frames_->front()));
        frames_->pop_front();
        // The first picture only raises onReady and is not decoded, even if Scan was already
        // called.
        if (!ready_) {
            ready_ = true;
            onReady.Invoke();
            return;
        }
        if (!found_) return;
        if (auto text = qr::Decode(*picture_)) {
            // Cleared before the call, so the callback may start a new Scan without having it
            // wiped afterwards.
            auto found = std::move(found_);
            found_ = nullptr;
            found("QR_CODE", *text);
        }
    }

private:
    std::shared_ptr<std::deque<Image>> frames_;
    std::shared_ptr<int> live_;
    std::shared_ptr<Image> picture_;
    std::function<void(const std::string&, const std::string&)> found_;
    bool playing_ = false;
    bool ready_ = false;
};

std::unique_ptr<CameraScanner> FrameCameraService::CreateScanner() {
    return std::make_unique<FrameCameraScanner>(frames_, live_);
}

void FrameCameraService::Feed(Image picture) { frames_->push_back(std::move(picture)); }

} // namespace host
