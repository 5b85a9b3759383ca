#pragma once
// The camera barcode scanner: the platform's cameras, its camera
// authorisation, and a scanner that shows the camera picture and reads QR
// codes out of it. Everything a scanner reports (ready, a result) comes from
// its Update, which the frame loop calls on the main thread.
//
// The desktop form has no camera capture of its own: it lists no camera, so a
// scan falls back to picking a picture. The frame form is fed pictures by
// code (tests, a camera written elsewhere) and reads them with the still
// decoder, as a camera scanner does.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/core/Event.h"
#include "host/math/Math.h"
#include "host/render/Image.h"

namespace host {

// Reads the first QR code of a still picture; what a gallery pick needs
// without a camera scanner open. Empty when there is none.
std::optional<std::string> DecodeStillImage(const Image& picture);

class CameraScanner {
public:
    virtual ~CameraScanner() = default;
    // Starts the camera; onReady is raised from a later Update once a picture is there.
    virtual void Play() = 0;
    // Reads codes until one is found, then calls `found` (kind, text) once from Update.
    virtual void Scan(std::function<void(const std::string& kind, const std::string& text)> found) = 0;
    // Stops scanning; the camera picture stays.
    virtual void Stop() = 0;
    virtual void Update() = 0;
    // The latest camera picture (null before the camera is ready).
    virtual std::shared_ptr<Image> Picture() const = 0;
    // How the picture is turned and mirrored on the screen (degrees about z, scale).
    virtual float Rotation() const { return 0; }
    virtual Vector3 Scale() const { return {1, 1, 1}; }

    Event<> onReady;
};

class CameraService {
public:
    virtual ~CameraService() = default;
    virtual bool HasAuthorization() const = 0;
    // Asks for the camera; `done` runs (on the main thread) when the request has ended.
    virtual void RequestAuthorization(std::function<void()> done) = 0;
    virtual int CameraCount() const = 0;
    virtual std::unique_ptr<CameraScanner> CreateScanner() = 0;

    static CameraService& Current();
    // Null restores the desktop form.
    static void Set(std::shared_ptr<CameraService> service);
};

class DesktopCameraService final : public CameraService {
public:
    bool HasAuthorization() const override { return true; }
    void RequestAuthorization(std::function<void()> done) override {
        if (done) done();
    }
    int CameraCount() const override { return 0; }
    std::unique_ptr<CameraScanner> CreateScanner() override { return nullptr; }
};

// Cameras that show the pictures handed to them: each Update takes the next
// queued picture, shows it and, while a scan runs, decodes it.
class FrameCameraService final : public CameraService {
public:
    bool authorized = true;
    int cameras = 1;
    int authorizationRequests = 0;
    bool HasAuthorization() const override { return authorized; }
    void RequestAuthorization(std::function<void()> done) override {
        ++authorizationRequests;
        if (done) done();
    }
    int CameraCount() const override { return cameras; }
    std::unique_ptr<CameraScanner> CreateScanner() override;

    // Queued for the scanners made from now on and for the one running.
    void Feed(Image picture);
    // Scanners made and still alive.
    int LiveScanners() const { return *live_; }

private:
    friend class FrameCameraScanner;
    std::shared_ptr<std::deque<Image>> frames_ = std::make_shared<std::deque<Image>>();
    std::shared_ptr<int> live_ = std::make_shared<int>(0);
};

} // namespace host
