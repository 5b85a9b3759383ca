#pragma once
// A headless host with an OpenGL ES context and a renderer (EGL surfaceless
// on Mesa's llvmpipe); tests skip when the machine cannot make a context.
#include <functional>
#include <memory>
#include <string>

#include "host/render/HeadlessContext.h"
#include "host/render/Image.h"
#include "host/render/Renderer.h"
#include "host/mesh/Mesh.h"
#include "host/scene/Camera.h"
#include "support/HeadlessHost.h"

namespace tuvo::test {

class GlHost : public HeadlessHost {
protected:
    void SetUp() override;
    host::render::Renderer& renderer() { return *renderer_; }
    // A shape with one material at a world position.
    host::GameObject* AddShape(const std::string& name, std::shared_ptr<host::Mesh> mesh, host::Vector3 position,
                               host::Color color, host::RenderMode mode = host::RenderMode::Opaque);
    // A main camera at `position` looking along +Z.
    host::Camera* AddCamera(host::Vector3 position = {0, 0, -5});
    // Renders every camera into a width x height picture, then runs `over`
    // (more drawing into the same framebuffer).
    host::Image Render(int width, int height, const std::function<void()>& over = {});

private:
    // One context for the whole test program: making one costs time under ASan.
    static std::unique_ptr<host::render::HeadlessContext>& Context();
    std::unique_ptr<host::render::Renderer> renderer_;
};

} // namespace tuvo::test
