/*
 * Gives rendering tests one GL context for the whole program and a new renderer per test, then
 * turns the fixture's scene into pixels a test can check. SetUp has to succeed first, since Render
 * uses both the renderer and the current context. Shapes and cameras go into the scene inherited
 * from the headless host; Render draws that scene offscreen and reads it back.
 */
#include "support/GlFixture.h"

#include "host/render/Gl.h"

namespace tuvo::test {

std::unique_ptr<host::render::HeadlessContext>& GlHost::Context() {
    // Never destroyed: unloading the driver at exit would leave the leak
    // checker with frames it cannot name, and so cannot suppress.
    static auto* ctx = new std::unique_ptr<host::render::HeadlessContext>();
    return *ctx;
}

void GlHost::SetUp() {
    auto& ctx = Context();
    if (!ctx) {
        std::string why;
        ctx = host::render::HeadlessContext::Create(&why);
        // The skip returns from SetUp at once and leaves the shared pointer null, so the next test
        // tries to create the context again.
        if (!ctx) GTEST_SKIP() << "no OpenGL ES context: " << why;
    }
    // GL calls act on the current context, so this comes before the renderer is built.
    ctx->MakeCurrent();
    renderer_ = std::make_unique<host::render::Renderer>();
    ASSERT_TRUE(renderer_->ok()) << renderer_->error();
}

host::GameObject* GlHost::AddShape(const std::string& name, std::shared_ptr<host::Mesh> mesh,
                                   host::Vector3 position, host::Color color, host::RenderMode mode) {
    auto* go = scene().CreateGameObject(name);
    go->transform().SetPosition(position);
    go->AddComponent<host::MeshFilter>()->sharedMesh = std::move(mesh);
    auto mat = std::make_shared<host::Material>();
    mat->color = color;
    mat->renderMode = mode;
    go->AddComponent<host::MeshRenderer>()->sharedMaterials = {mat};
    return go;
}

host::Camera* GlHost::AddCamera(host::Vector3 position) {
    auto* go = scene().CreateGameObject("Main Camera");
    go->tag = "MainCamera";
    go->transform().SetPosition(position);
    auto* cam = go->AddComponent<host::Camera>();
    cam->backgroundColor = host::Color(0, 0, 0, 1);
    return cam;
}

host::Image GlHost::Render(int width, int height, const std::function<void()>& over) {
    GLuint fbo = 0, color = 0, depth = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenRenderbuffers(1, &color);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    renderer_->RenderScene(scene(), width, height);
    if (over) over();
    // Reading comes after over, so its drawing is in the picture, and before the framebuffer is
    // unbound, since the pixels come from the bound one.
    host::Image img = host::render::Renderer::ReadPixels(0, 0, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(1, &depth);
    glDeleteRenderbuffers(1, &color);
    glDeleteFramebuffers(1, &fbo);
    return img;
}

} // namespace tuvo::test
