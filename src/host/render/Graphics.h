#pragma once
// The drawing service of the running program: the renderer of the window or
// of the headless surface. Code that needs a picture of the scene (preview
// screenshots, recordings) asks Graphics::Current(), which is null when the
// program runs without any GL context.
#include <functional>
#include <optional>

#include "host/render/Image.h"
#include "host/scene/Camera.h"

namespace host::render {

class Renderer;

class Graphics {
public:
    virtual ~Graphics() = default;
    static Graphics* Current();
    static void SetCurrent(Graphics* g);

    virtual Renderer& renderer() = 0;
    // Renders the camera now into a picture of the given size on a clear colour.
    virtual Image CaptureCamera(Scene& scene, const Camera& camera, int width, int height, Color clear) = 0;
    // The last frame shown on the screen (3D view and widgets), Screen-sized.
    virtual Image CaptureScreen() = 0;
};

} // namespace host::render
