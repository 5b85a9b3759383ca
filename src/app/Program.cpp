#include "app/Program.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/Options.h"
#include "app/SceneAssembly.h"
#include "host/core/Application.h"
#include "host/core/Files.h"
#include "host/core/Log.h"
#include "host/prefs/Preferences.h"
#include "host/window/Surface.h"

namespace tuvo::app {
namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
} // namespace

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
        const int w = options.width > 0 ? options.width : options.headless ? 1080 : 540;
        const int h = options.height > 0 ? options.height : options.headless ? 1920 : 960;
        surface = options.headless ? host::window::CreateHeadless(w, h, &why)
                                   : host::window::CreateWindow("tuvo", w, h, &why);
        if (!surface) {
            if (!options.headless || !options.screenshot.empty()) {
                std::fprintf(stderr, "tuvo: cannot draw: %s\n", why.c_str());
                return 1;
            }
            host::Debug::LogWarning("tuvo: running without drawing: " + why);
        }
    }

    auto app = BuildApplication(options);
    if (!app) return 1;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    auto& scene = app->scene();
    if (surface) scene.SetRenderer([&] { surface->RenderFrame(scene); });
    StartApplication(*app);
    long frames = 0;
    host::Image shot;
    const auto frameTime = std::chrono::microseconds(16667);
    while (!g_stop && !host::Application::QuitRequested() && (options.frames < 0 || frames < options.frames)) {
        const auto begin = std::chrono::steady_clock::now();
        if (surface && !surface->PollEvents()) break;
        scene.RunFrame();
        // A window's picture must be read before its buffers swap.
        if (surface && !options.screenshot.empty() && options.frames >= 0 && frames + 1 >= options.frames)
            shot = surface->CaptureScreen();
        if (surface) surface->Present();
        ++frames;
        if (!options.headless) std::this_thread::sleep_until(begin + frameTime);
    }
    int rc = 0;
    if (!options.screenshot.empty() && surface) {
        std::string why;
        if (frames == 0) scene.RunFrame();
        if (shot.empty()) shot = surface->CaptureScreen();
        if (!shot.SavePng(options.screenshot, &why)) {
            std::fprintf(stderr, "tuvo: %s\n", why.c_str());
            rc = 1;
        }
    }
    // Leaving is a pause the program does not come back from.
    scene.SetApplicationPaused(true);
    host::Debug::Log("tuvo: ran " + std::to_string(frames) + " frames");
    scene.SetRenderer(nullptr);
    app.reset();
    return rc;
}

} // namespace tuvo::app
