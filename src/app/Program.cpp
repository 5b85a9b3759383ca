/*
 * Turns the command line into a running scene and an exit code. The surface is created before the
 * scene is built, the loop runs until a signal, a quit request, a frame limit or closed input ends
 * it, and then the last picture is saved if one was asked for. The surface works through a
 * renderer callback that the scene calls inside its own frame, and the loop presents only what
 * that callback drew. That callback is swapped as its captured state comes and goes, so the order
 * of the shutdown steps matters.
 */
#include "app/Program.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/DevScenes.h"
#include "app/Options.h"
#include "app/SceneAssembly.h"
#include "host/core/Application.h"
#include "host/core/Files.h"
#include "host/core/Log.h"
#include "host/prefs/Preferences.h"
#include "host/window/FramePacer.h"
#include "host/window/Surface.h"

namespace tuvo::app {
namespace {
// The handler only sets this flag. The loop tests it between frames, so a frame already started is
// finished and the normal shutdown still runs.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
} // namespace

LoopStats RunFrameLoop(host::Scene& scene, host::window::Surface* surface, bool paced,
                       const std::function<bool(long)>& keepGoing, const std::function<void(long)>& beforePresent) {
    LoopStats stats;
    host::window::FramePacer pacer;
    bool drawThisFrame = false;
    if (surface)
        scene.SetRenderer([&] {
            // Drawing comes after the frame's updates, so the pacer sees what this frame would show.
            drawThisFrame = !paced || pacer.ShouldDraw(scene, surface->EventsArrived() || surface->RedrawWanted());
            if (drawThisFrame) surface->RenderFrame(scene);
        });
    while (keepGoing(stats.frames)) {
        if (surface && !surface->PollEvents()) break;
        // Cleared before each frame, so a frame in which the scene never calls the renderer is
        // counted but not presented.
        drawThisFrame = false;
        scene.RunFrame();
        if (surface && drawThisFrame) {
            if (beforePresent) beforePresent(stats.frames);
            surface->Present();
            ++stats.drawn;
        }
        ++stats.frames;
        if (paced) pacer.WaitForNextFrame();
    }
    // The loop's renderer refers to locals of this function, so it must be replaced before
    // returning. The replacement draws on every call, without asking the pacer.
    if (surface) scene.SetRenderer([surface, &scene] { surface->RenderFrame(scene); });
    return stats;
}

int RunProgram(int argc, char** argv) {
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "tuvo: %s\n%s", error.c_str(), UsageText().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (!options.dataDir.empty()) host::Paths::SetPersistentDataPath(options.dataDir);
    host::Preferences::Reopen(host::Preferences::DefaultFile());

    // The surface comes first: the screen size it sets is what the scene is laid out for.
    std::unique_ptr<host::window::Surface> surface;
    {
        std::string why;
        // Width and height fall back separately: a headless run given only a width of 800 gets 800
        // by 1920, and a window given neither gets 540 by 960.
        const int w = options.width > 0 ? options.width : options.headless ? 1080 : 540;
        const int h = options.height > 0 ? options.height : options.headless ? 1920 : 960;
        surface = options.headless ? host::window::CreateHeadless(w, h, &why)
                                   : host::window::CreateWindow("tuvo", w, h, &why);
        if (!surface) {
            // Only a headless run that saves no picture can go on without a surface. From here on
            // `surface` may be null.
            if (!options.headless || !options.screenshot.empty()) {
                std::fprintf(stderr, "tuvo: cannot draw: %s\n", why.c_str());
                return 1;
            }
            host::Debug::LogWarning("tuvo: running without drawing: " + why);
        }
    }

    auto app = options.devScene.empty() ? BuildApplication(options) : BuildDevScene(options.devScene);
    if (!app) return 1;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    auto& scene = app->scene();
    if (surface) scene.SetRenderer([&] { surface->RenderFrame(scene); });
    if (options.devScene.empty()) StartApplication(*app);
    host::Image shot;
    const LoopStats stats = RunFrameLoop(
        // A window run that ends in a screenshot draws every frame, so the last one is there to read.
        scene, surface.get(), !options.headless && options.screenshot.empty(),
        [&](long frames) {
            // A negative limit means no limit. With a limit of 3 the loop runs at counts 0, 1 and
            // 2 and stops at 3.
            return !g_stop && !host::Application::QuitRequested() && (options.frames < 0 || frames < options.frames);
        },
        [&](long frames) {
            // A window's picture must be read before its buffers swap.
            if (!options.screenshot.empty() && options.frames >= 0 && frames + 1 >= options.frames)
                shot = surface->CaptureScreen();
        });
    const long frames = stats.frames;
    int rc = 0;
    if (!options.screenshot.empty() && surface) {
        std::string why;
        // With a limit of 0 nothing has been drawn yet, so one frame is run to give the capture a
        // picture.
        if (frames == 0) scene.RunFrame();
        // Still empty when the loop ended before its limit or had none.
        if (shot.empty()) shot = surface->CaptureScreen();
        if (!shot.SavePng(options.screenshot, &why)) {
            std::fprintf(stderr, "tuvo: %s\n", why.c_str());
            rc = 1;
        }
    }
    // Leaving is a pause the program does not come back from.
    scene.SetApplicationPaused(true);
    host::Debug::Log("tuvo: ran " + std::to_string(frames) + " frames, drew " + std::to_string(stats.drawn));
    // The renderer uses the surface, so it is dropped before the scene is torn down.
    scene.SetRenderer(nullptr);
    app.reset();
    return rc;
}

} // namespace tuvo::app
