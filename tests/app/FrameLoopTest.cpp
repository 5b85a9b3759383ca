// The window's frame loop left alone: updates keep the frame rate while the
// unchanged picture is not drawn again, so the program rests between frames.
#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <memory>

#include "app/Program.h"
#include "app/SceneAssembly.h"
#include "frame/TipsController.h"
#include "host/input/Input.h"
#include "scene/ShapePictures.h"
#include "host/window/Surface.h"
#include "support/HeadlessHost.h"

namespace tuvo::test {
namespace {

// Joins whole seconds and nanoseconds: 2 s and 500000000 ns give 2.5. The clock passed in decides
// whether one thread or the whole process is measured.
double CpuSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

class FrameLoop : public HeadlessHost {
protected:
    // The renderer uses both members through this fixture, so it is taken off the scene before the
    // application is destroyed; the surface outlives both steps.
    ~FrameLoop() override {
        if (app) app->scene().SetRenderer(nullptr);
        app.reset();
        host::Input::Reset();
    }
    // Fixes the deadline once, then lets the loop ask before going on whether it has passed. The
    // steady clock keeps the span right if the system time is changed.
    app::LoopStats RunFor(std::chrono::milliseconds span) {
        const auto until = std::chrono::steady_clock::now() + span;
        return app::RunFrameLoop(app->scene(), surface.get(), true,
                                 [&](long) { return std::chrono::steady_clock::now() < until; });
    }
    std::unique_ptr<host::window::Surface> surface;
    std::unique_ptr<app::Application> app;
};

TEST_F(FrameLoop, AnIdleWindowKeepsItsUpdatesAtTheFrameRateAndDrawsOnlyWhatChanged) {
    std::string why;
    surface = host::window::CreateHeadless(540, 960, &why);
    if (!surface) GTEST_SKIP() << "no OpenGL ES context: " << why;
    // Real time is needed here, since the test measures rates and processor use against it.
    app = app::BuildApplication({}, std::make_shared<host::SteadyClock>());
    ASSERT_TRUE(app);
    app->scene().SetRenderer([&] { surface->RenderFrame(app->scene()); });
    app::StartApplication(*app);
    // A first start: the palette's pictures are drawn, one a frame.
    long warmDrawn = 0;
    auto* pictures = Gallery::BasicModel::ShapePictureCache::Instance;
    ASSERT_NE(pictures, nullptr);
    // At least three rounds of half a second run even if the cache reports idle early; 120 rounds,
    // about a minute, is the limit.
    for (int i = 0; i < 120 && (i < 3 || !pictures->Idle()); ++i) warmDrawn += RunFor(std::chrono::milliseconds(500)).drawn;
    ASSERT_TRUE(pictures->Idle());
    EXPECT_GT(warmDrawn, 0);

    const double thread0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID), process0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const auto wall0 = std::chrono::steady_clock::now();
    const app::LoopStats idle = RunFor(std::chrono::seconds(5));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double thread = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread0;
    const double process = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
    std::printf("idle for %.2f s: %ld updates, %ld drawn, main thread %.0f%% of a core, process %.0f%%\n", wall,
                idle.frames, idle.drawn, 100 * thread / wall, 100 * process / wall);
    // Five seconds at 60 a second are 300 updates, so the bounds leave room for 30 missed frames
    // but only 5 extra.
    EXPECT_GE(idle.frames, 270) << "updates keep running at 60 a second";
    EXPECT_LE(idle.frames, 305) << "and no faster";
    EXPECT_LE(idle.drawn, 2) << "an unchanged picture is not drawn again";
    // Processor time over elapsed time: 0.35 allows at most 1.75 s of work in 5 s.
    EXPECT_LT(thread / wall, 0.35) << "the loop rests between frames";

    // Something changes: it is drawn, then the loop rests again.
    Common::TipsController::Instance->TipOkText("hello");
    // 700 ms hold about 42 frames, so more than 10 drawn ones show a fade and not a single redraw.
    const app::LoopStats tip = RunFor(std::chrono::milliseconds(700));
    EXPECT_GT(tip.drawn, 10) << "the fading tip is drawn while it fades";
}

} // namespace
} // namespace tuvo::test
