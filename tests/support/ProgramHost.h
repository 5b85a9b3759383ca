#pragma once
// The whole program on the headless host, drawing with the offscreen GL
// renderer: what the program-level tests share. A test steps frames with an
// exact clock, finds widgets by name and presses them through the recogniser.
#include <functional>
#include <memory>
#include <string>

#include "app/SceneAssembly.h"
#include "host/core/Screen.h"
#include "host/input/Input.h"
#include "host/render/Graphics.h"
#include "host/services/Share.h"
#include "host/ui/Widgets.h"
#include "support/GlFixture.h"
#include "support/ProgramShapes.h"

namespace tuvo::test {

// The drawing service of a test: the fixture's renderer. A test may look at
// the scene at the moment a picture is taken.
class TestGraphics final : public host::render::Graphics {
public:
    explicit TestGraphics(host::render::Renderer& r) : r_(r) {}
    host::render::Renderer& renderer() override { return r_; }
    host::Image CaptureCamera(host::Scene& scene, const host::Camera& camera, int w, int h, host::Color clear) override {
        ++captures;
        if (onCapture) onCapture();
        return r_.CaptureCamera(scene, camera, w, h, clear);
    }
    host::Image CaptureScreen() override { return {}; }
    int captures = 0;
    std::function<void()> onCapture;

private:
    host::render::Renderer& r_;
};

// The first object named `name` in go's subtree, go included.
inline host::GameObject* FindDeep(host::GameObject& go, const std::string& name) {
    if (go.name() == name) return &go;
    for (auto& c : go.children())
        if (auto* f = FindDeep(*c, name)) return f;
    return nullptr;
}

class ProgramHost : public GlHost {
protected:
    // Seconds a frame advances the clock; frames FramesUntil waits at most by default.
    ProgramHost(double frameTime, int waitFrames) : frameTime_(frameTime), waitFrames_(waitFrames) {}

    // Builds and starts the program in portrait, with the palette shapes a
    // fresh start no longer makes, and runs its first frames.
    void SetUp() override {
        GlHost::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        host::Input::Reset();
        host::Screen::SetSize(1080, 1920);
        graphics_ = std::make_unique<TestGraphics>(renderer());
        host::render::Graphics::SetCurrent(graphics_.get());
        app_ = tuvo::app::BuildApplication(ProgramOptions(), clock_);
        ASSERT_TRUE(app_);
        tuvo::app::StartApplication(*app_);
        AddPaletteShapes(app_->scene());
        Frames(3);
    }
    // The program's options (a settings file naming test peers, say).
    virtual tuvo::app::Options ProgramOptions() { return {}; }
    void TearDown() override {
        app_.reset();
        host::render::Graphics::SetCurrent(nullptr);
        host::ShareSheet::Set(nullptr);
        host::Input::Reset();
        host::Screen::SetSize(1080, 1920);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            clock_->Advance(frameTime_);
            app_->scene().RunFrame();
        }
    }
    bool FramesUntil(const std::function<bool()>& done) { return FramesUntil(done, waitFrames_); }
    bool FramesUntil(const std::function<bool()>& done, int n) {
        for (int i = 0; i < n; ++i) {
            if (done()) return true;
            Frames(1);
        }
        return done();
    }
    host::GameObject* Find(const std::string& name) {
        for (auto& r : app_->scene().roots())
            if (auto* f = FindDeep(*r, name)) return f;
        return nullptr;
    }
    static host::Vector2 Centre(host::GameObject& go) {
        host::Vector2 c[4];
        host::ui::RectOf(go)->GetScreenCorners(c);
        return (c[0] + c[2]) * 0.5f;
    }

    std::shared_ptr<host::ManualClock> clock_ = std::make_shared<host::ManualClock>();
    std::unique_ptr<TestGraphics> graphics_;
    std::unique_ptr<tuvo::app::Application> app_;

private:
    double frameTime_;
    int waitFrames_;
};

} // namespace tuvo::test
