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

    auto app = BuildApplication(options);
    if (!app) return 1;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    auto& scene = app->scene();
    StartApplication(*app);
    long frames = 0;
    const auto frameTime = std::chrono::microseconds(16667);
    while (!g_stop && !host::Application::QuitRequested() && (options.frames < 0 || frames < options.frames)) {
        const auto begin = std::chrono::steady_clock::now();
        scene.RunFrame();
        ++frames;
        if (!options.headless) std::this_thread::sleep_until(begin + frameTime);
    }
    // Leaving is a pause the program does not come back from.
    scene.SetApplicationPaused(true);
    host::Debug::Log("tuvo: ran " + std::to_string(frames) + " frames");
    return 0;
}

} // namespace tuvo::app
