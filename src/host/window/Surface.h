#pragma once
// Where frames are drawn: a window on the desktop, or an offscreen surface
// for headless runs. Both draw with the same renderer and widget view, and
// become the program's Graphics while they live.
#include <memory>
#include <string>

#include "host/input/MouseTouch.h"
#include "host/render/Graphics.h"
#include "host/render/Renderer.h"
#include "host/ui/UiView.h"

namespace host::window {

class Surface : public render::Graphics {
public:
    ~Surface() override;
    // Takes window events (input, resizing); false once the user asked to quit.
    virtual bool PollEvents() { return true; }
    // Whether the last PollEvents took any event (input, exposure, resizing).
    virtual bool EventsArrived() const { return false; }
    // Draws the scene (3D view, then widgets) for this frame.
    void RenderFrame(Scene& scene);
    // The last frame drew text whose glyphs were still missing; draw again.
    bool RedrawWanted() const { return view_ && view_->GlyphsPending(); }
    // Shows the frame (swaps a window's buffers).
    virtual void Present() {}

    int width() const { return width_; }
    int height() const { return height_; }

    render::Renderer& renderer() override { return *renderer_; }
    Image CaptureCamera(Scene& scene, const Camera& camera, int width, int height, Color clear) override;
    Image CaptureScreen() override;

protected:
    Surface() = default;
    // Makes the renderer and the widget view once a context is current.
    bool InitDrawing(std::string* why);
    virtual void BindTarget() = 0;
    int width_ = 0, height_ = 0;
    std::unique_ptr<render::Renderer> renderer_;
    std::unique_ptr<ui::UiView> view_;
    Image lastFrame_;
    bool frameFresh_ = false;
};

// Draws into an offscreen framebuffer of the given size through EGL.
std::unique_ptr<Surface> CreateHeadless(int width, int height, std::string* why = nullptr);
// Opens a resizable window with an OpenGL ES 3 context (SDL2).
std::unique_ptr<Surface> CreateWindow(const std::string& title, int width, int height, std::string* why = nullptr);

} // namespace host::window
