/*
 * Makes preview pictures along two paths chosen by captureType. The transparent path hides the
 * background, scales the model, projects its bounds to a screen rectangle, then renders and crops;
 * the opaque path enables a second camera for one frame and copies its target texture. Both end by
 * taking a free name from ScreenShotName and writing the PNG, and report failure by throwing. The
 * static helpers read their settings through ScreenShotCapture::Instance, so the component must be
 * registered, and Awake must have set SaveDirectory, before a capture.
 */
#include "store/ScreenShotCapture.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "host/core/Files.h"
#include "host/core/Log.h"
#include "host/core/SafeName.h"
#include "host/mesh/Mesh.h"
#include "host/render/Graphics.h"
#include "host/render/RenderTexture.h"
#include "input/BasicInputController.h"
#include "scene/PlayerController.h"
#include "tools/ExtensionHelper.h"

namespace Common::Util {

namespace fs = std::filesystem;
using Basic::BasicInputController;

namespace {

int Random0To999() {
    // One generator per thread, seeded on its first use, so calls need no lock; both 0 and 999 can
    // come out.
    static thread_local std::mt19937 rng{std::random_device{}()};
    return std::uniform_int_distribution<int>(0, 999)(rng);
}

std::string LocalTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    // The pattern has no colons or spaces because the text becomes part of a file name.
    std::strftime(buf, sizeof buf, "%Y-%m-%d_%H-%M-%S", &local);
    return buf;
}

// Turns a missing component into an exception, so the static helpers can use the reference without
// a null check.
ScreenShotCapture& Capturer() {
    if (!ScreenShotCapture::Instance) throw std::runtime_error("no screenshot capture in the scene");
    return *ScreenShotCapture::Instance;
}

// Puts the model's scale and position back however the capture ends.
class ScaleRestore {
public:
    // Reads the current scale and position, so it must be constructed before the model is scaled.
    ScaleRestore(host::Transform& root) : root_(&root), scale_(root.localScale()), position_(root.localPosition()) {}
    ~ScaleRestore() {
        // The handle is empty if the model was destroyed during the capture; nothing is left to
        // restore then.
        if (!root_) return;
        root_->SetLocalScale(scale_);
        root_->SetLocalPosition(position_);
    }

private:
    host::Handle<host::Transform> root_;
    host::Vector3 scale_;
    host::Vector3 position_;
};

} // namespace

void ScreenShotCapture::Awake() {
    _screenCamera = host::Camera::main();
    const auto dir = host::SafeChildPath(host::Paths::PersistentDataPath(), childPath);
    // When childPath is refused as a child of the data directory, the pictures go to the fixed
    // Screenshots folder instead.
    SaveDirectory = (dir ? *dir : host::Paths::PersistentDataPath() / "Screenshots").string();
    std::error_code ec;
    fs::create_directories(SaveDirectory, ec);
    if (ec) host::Debug::LogError("cannot create the screenshot directory " + SaveDirectory + ": " + ec.message());
}

std::string ScreenShotCapture::ScreenShotName(int width, int height, std::string& filename) const {
    const std::string stem = "screen_" + std::to_string(width) + "x" + std::to_string(height) + "_" + LocalTimeText() + "-";
    std::error_code ec;
    // Another creation's picture of the same second must not be overwritten.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // A 640 by 480 picture gets a name starting with screen_640x480_, then the local time, a
        // dash and the random number.
        filename = stem + std::to_string(Random0To999()) + ".png";
        const fs::path full = fs::path(SaveDirectory) / filename;
        if (!fs::exists(full, ec)) return full.string();
    }
    throw std::runtime_error("no free screenshot name in " + SaveDirectory);
}

host::Task<std::string> ScreenShotCapture::CaptureScreenShot() {
    switch (captureType) {
    case CaptureType::Transparent: {
        auto* cam = _screenCamera.Get();
        if (!cam) throw std::runtime_error("no camera for the screenshot");
        // The background comes back even when the capture fails.
        host::Handle<host::GameObject> background = meshBackground;
        // Remembered so that a background that was already hidden stays hidden after the capture.
        const bool wasActive = background && background->activeSelf();
        if (background) background->SetActive(false);
        std::string name;
        try {
            name = co_await CaptureScreenshot::SimpleCaptureTransparentScreenshot(*cam);
        } catch (...) {
            if (background) background->SetActive(wasActive);
            throw;
        }
        if (background) background->SetActive(wasActive);
        co_return name;
    }
    case CaptureType::Opaque: {
        host::Handle<host::Camera> cam = screenShotCamera;
        if (!cam) throw std::runtime_error("no screenshot camera");
        // Sampled before the camera is enabled, to tell a fresh picture from an old one: if the
        // count is 7 here and still 7 after the frame, nothing was drawn; 8 means this frame's
        // picture is in the texture.
        const std::uint64_t drawnBefore = cam->targetTexture ? cam->targetTexture->renderCount : 0;
        cam->SetEnabled(true);
        co_await host::EndOfFrame();
        // The camera can be destroyed while the coroutine waits for the end of the frame, so the
        // handle is tested again before use.
        if (!cam) throw std::runtime_error("the screenshot camera went away");
        std::string name;
        try {
            // A picture left from an earlier capture is not this scene's.
            if (cam->targetTexture && cam->targetTexture->renderCount == drawnBefore)
                throw std::runtime_error("the screenshot camera drew nothing this frame");
            name = CaptureScreenshot::CaptureScreenshotWithBackground(*cam);
        } catch (...) {
            cam->SetEnabled(false);
            throw;
        }
        cam->SetEnabled(false);
        co_return name;
    }
    }
    co_return std::string();
}

host::Task<std::string> CaptureScreenshot::SimpleCaptureTransparentScreenshot(host::Camera& cam) {
    ScreenShotCapture& cap = Capturer();
    auto* player = Basic::PlayerController::Instance;
    host::Transform* root = player ? player->ModelTransform() : nullptr;
    if (!root) throw std::runtime_error("no model to take a picture of");
    const auto renderers = root->gameObject().GetComponentsInChildren<host::MeshRenderer>();
    host::Bounds bounds = BasicInputController::Bounds(renderers);
    const host::Vector3 centre = bounds.center;

    // Lives in the coroutine's frame, so the model keeps its shot size while Capture renders and
    // gets its old transform back only when this coroutine ends.
    ScaleRestore restore(*root);
    const host::Vector3 savedScale = root->localScale();
    if (cap.enableFixedSize) {
        const host::Vector3 s = bounds.size();
        const float m = std::max({s.x, s.y, s.z});
        // An empty model has nothing to scale to the shot's size.
        if (m > 0 && std::isfinite(m)) {
            // Scales by the largest side so the proportions stay: with size 1.5, sides of 3, 2 and
            // 1 get the factor 0.5 and become 1.5, 1 and 0.5. The factor multiplies the saved
            // scale, so a model already scaled by 2 ends at 1, not at 0.5.
            BasicInputController::ScaleAround(*root, centre, savedScale * (cap.size / m));
            // Measured again because the screen rectangle below must fit the scaled model, not the
            // original one.
            bounds = BasicInputController::Bounds(renderers);
        }
    }

    const float ex = bounds.extents.x, ey = bounds.extents.y;
    const float o = static_cast<float>(cap.offset);
    auto screen = [&](float x, float y) {
        const host::Vector3 p = cam.WorldToScreenPoint({x, y, 0});
        return host::Vector2(p.x, p.y);
    };
    const host::Vector2 topLeft = screen(centre.x - ex, centre.y + ey) + host::Vector2(-o, o);
    const host::Vector2 topRight = screen(centre.x + ex, centre.y + ey) + host::Vector2(o, o);
    const host::Vector2 bottomLeft = screen(centre.x - ex, centre.y - ey) + host::Vector2(-o, -o);
    const host::Vector2 bottomRight = screen(centre.x + ex, centre.y - ey) + host::Vector2(o, -o);
    // The offset widens the rectangle on both sides: with offset 10, edges projected to x 200 and
    // 400 give x 190 and width 220.
    const host::Rect rect{bottomLeft.x, bottomLeft.y, topRight.x - topLeft.x, topRight.y - bottomRight.y};

    host::Rect area;
    // A model wholly outside the safe area still yields a picture, cut from a 100 by 100 square at
    // the origin.
    if (!ExtensionHelper::Intersects(host::Screen::safeArea, rect, area)) area = host::Rect{0, 0, 100, 100};
    std::string name = co_await Capture(cam, area);
    // ScaleRestore puts the scale back here, and on any failure above.
    co_return name;
}

host::Task<std::string> CaptureScreenshot::Capture(host::Camera& cam, host::Rect rect) {
    auto* graphics = host::render::Graphics::Current();
    if (!graphics) throw std::runtime_error("nothing can draw the screenshot");
    const int w = host::Screen::width, h = host::Screen::height;
    // Rendered at full screen size so that the picture's pixels correspond to the screen
    // coordinates in rect; the clear colour's zero alpha makes the background transparent.
    host::Image picture = graphics->CaptureCamera(cam.scene(), cam, w, h, host::Color(0, 0, 0, 0));
    if (picture.empty()) throw std::runtime_error("the screenshot could not be drawn");
    int aw = 0, ah = 0;
    const std::vector<std::uint8_t> png = Crop(picture, rect, aw, ah);
    if (png.empty()) throw std::runtime_error("the screenshot could not be encoded");
    std::string name;
    // The name is made after the crop because it carries the cut size, not the screen size.
    const std::string path = Capturer().ScreenShotName(aw, ah, name);
    if (!host::WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size())))
        throw std::runtime_error("cannot write the screenshot " + path);
    co_return name;
}

std::vector<std::uint8_t> CaptureScreenshot::Crop(const host::Image& picture, host::Rect validArea, int& actualWidth,
                                                  int& actualHeight) {
    const float o = ScreenShotCapture::Instance ? static_cast<float>(ScreenShotCapture::Instance->offset) : 10.0f;
    // Rounds outwards, then clamps to the picture. This margin comes on top of the one already in
    // the caller's rectangle: x 190 and width 220 with offset 10 give 180 to 420, so 240 pixels;
    // in a picture 400 wide the right edge stops at 400 and 220 remain.
    const int x0 = std::max(static_cast<int>(std::trunc(validArea.x - o)), 0);
    const int y0 = std::max(static_cast<int>(std::trunc(validArea.y - o)), 0);
    const int x1 = std::min(static_cast<int>(std::ceil(validArea.xMax() + o)), picture.width);
    const int y1 = std::min(static_cast<int>(std::ceil(validArea.yMax() + o)), picture.height);
    actualWidth = x1 - x0;
    actualHeight = y1 - y0;
    // An area that misses the picture gives an empty result, which Capture turns into an
    // exception.
    if (actualWidth <= 0 || actualHeight <= 0) return {};
    return picture.Crop(x0, y0, actualWidth, actualHeight).EncodePng();
}

std::string CaptureScreenshot::CaptureScreenshotWithBackground(host::Camera& renderCamera) {
    const auto& rt = renderCamera.targetTexture;
    if (!rt) throw std::runtime_error("the screenshot camera has no target texture");
    // A texture that was never rendered is refused, so no blank picture gets stored.
    if (rt->image.empty() || rt->renderCount == 0) throw std::runtime_error("the screenshot camera drew nothing");
    const int w = rt->image.width, h = rt->image.height;
    // An opaque picture: every pixel's alpha is full.
    host::Image picture = rt->image;
    // Pixels take four bytes with alpha last, so the loop touches bytes 3, 7, 11 and so on. It
    // works on the copy, leaving the camera's target as drawn.
    for (std::size_t i = 3; i < picture.pixels.size(); i += 4) picture.pixels[i] = 255;
    const auto png = picture.EncodePng();
    if (png.empty()) throw std::runtime_error("the screenshot could not be encoded");
    std::string name;
    const std::string path = Capturer().ScreenShotName(w, h, name);
    if (!host::WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size())))
        throw std::runtime_error("cannot write the screenshot " + path);
    return name;
}

} // namespace Common::Util
