#pragma once
// Preview pictures of the model: a PNG of the model cut out of a render of
// the editing camera on a transparent background (the model scaled to a fixed
// size for the shot), or an opaque picture of what a second camera drew. The
// pictures live in the screenshot directory; only the bare file name is
// returned, and that is what a creation record keeps.
#include <cstdint>
#include <string>
#include <vector>

#include "host/core/Handle.h"
#include "host/core/Screen.h"
#include "host/core/Task.h"
#include "host/render/Image.h"
#include "host/scene/Camera.h"
#include "host/scene/Scene.h"

namespace Common::Util {

enum class CaptureType : int { Transparent = 0, Opaque = 1 };

class ScreenShotCapture final : public host::Component {
public:
    static inline ScreenShotCapture* Instance = nullptr;

    std::string childPath = "Screenshots";
    // The camera of the opaque capture, with a target texture; kept disabled between captures.
    host::Handle<host::Camera> screenShotCamera;
    bool enableFixedSize = true;
    float size = 1.5f;
    int offset = 10;
    CaptureType captureType = CaptureType::Transparent;
    // A background object of the scene, hidden during the transparent capture.
    host::Handle<host::GameObject> meshBackground;

    std::string SaveDirectory;

    // The preview of the current scene; gives its file name, empty for an
    // unknown capture type. Fails (throws) when no picture could be made; the
    // model's scale and the background are then as they were before.
    host::Task<std::string> CaptureScreenShot();
    // A new file name for a picture of that size (into filename) and its full
    // path in SaveDirectory (the result). A name already taken is never given.
    std::string ScreenShotName(int width, int height, std::string& filename) const;

    host::Camera* ScreenCamera() const { return _screenCamera.Get(); }
    void SetScreenCamera(host::Camera* cam) { _screenCamera = cam; }

    void RegisterInstance() override { Instance = this; }
    void Awake() override;
    void OnDestroy() override {
        if (Instance == this) Instance = nullptr;
    }

private:
    host::Handle<host::Camera> _screenCamera;
};

// The rendering, the cut and the encoding.
class CaptureScreenshot {
public:
    CaptureScreenshot() = delete;
    // The transparent capture of the model seen by cam.
    static host::Task<std::string> SimpleCaptureTransparentScreenshot(host::Camera& cam);
    // The opaque capture of what renderCamera last drew into its target texture.
    static std::string CaptureScreenshotWithBackground(host::Camera& renderCamera);
    // Renders cam on a transparent background, screen-sized, and stores the part around rect.
    static host::Task<std::string> Capture(host::Camera& cam, host::Rect rect);
    // The PNG of the part of the picture around validArea (screen pixels), with
    // the capture's margin added on every side where the picture allows.
    static std::vector<std::uint8_t> Crop(const host::Image& picture, host::Rect validArea, int& actualWidth,
                                          int& actualHeight);
};

} // namespace Common::Util
