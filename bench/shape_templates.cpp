// The cost of the shape templates.
//
// BM_StartUp: program start-up (the scene built and started, frames run until
// every palette button shows its cached picture and one frame is drawn) with
// all 342 templates against start-up where every kind shares the cube's one
// mesh, alternating in the same run. Each start-up builds its meshes afresh,
// as a new process would. "ratio" is all / one; the goal is at most 2.
//
// BM_All342PerCube: building every template mesh on one thread against
// building the cube alone: how many cubes the whole set costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include "app/SceneAssembly.h"
#include "host/core/Files.h"
#include "host/prefs/Preferences.h"
#include "host/window/Surface.h"
#include "scene/BasicShapeType.h"
#include "scene/ShapePictures.h"
#include "scene/shapes/ShapeMeshes.h"

namespace {

namespace fs = std::filesystem;
using Basic::BasicShapeType;
using Clock = std::chrono::steady_clock;

void BuildAll() {
    for (int v = 1; v <= Basic::BasicShapeTypeCount; ++v)
        benchmark::DoNotOptimize(Basic::Shapes::GenerateShapeMesh(static_cast<BasicShapeType>(v)));
}

void BM_Cube(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Basic::Shapes::GenerateShapeMesh(BasicShapeType::Cube));
}
BENCHMARK(BM_Cube);

// Both in one loop so that the ratio compares like with like.
void BM_All342PerCube(benchmark::State& state) {
    BuildAll(); // opens the font once, as start-up would
    double all = 0, cube = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        BuildAll();
        auto t1 = Clock::now();
        for (int i = 0; i < 100; ++i) benchmark::DoNotOptimize(Basic::Shapes::GenerateShapeMesh(BasicShapeType::Cube));
        auto t2 = Clock::now();
        all += std::chrono::duration<double>(t1 - t0).count();
        cube += std::chrono::duration<double>(t2 - t1).count() / 100;
    }
    state.counters["ratio"] = all / cube;
    state.counters["all_ms"] = 1000 * all / static_cast<double>(state.iterations());
}
BENCHMARK(BM_All342PerCube)->Unit(benchmark::kMillisecond);

// Every kind's own mesh, made afresh for this start-up.
Basic::ShapeMeshProvider FreshMeshes() {
    return [](BasicShapeType t) { return Basic::Shapes::GenerateShapeMesh(t); };
}

// One cube mesh, made afresh for this start-up, for every kind.
Basic::ShapeMeshProvider OneMesh() {
    auto cube = std::make_shared<std::shared_ptr<host::Mesh>>();
    auto once = std::make_shared<std::once_flag>();
    return [cube, once](BasicShapeType) {
        std::call_once(*once, [&] { *cube = Basic::Shapes::GenerateShapeMesh(BasicShapeType::Cube); });
        return *cube;
    };
}

struct StartUpRig {
    fs::path root = fs::temp_directory_path() / ("tuvo-bench-startup-" + std::to_string(::getpid()));
    fs::path cache = root / "cache-template";
    std::unique_ptr<host::window::Surface> surface;
    int run = 0;

    StartUpRig() {
        std::string why;
        surface = host::window::CreateHeadless(540, 960, &why);
        fs::create_directories(root);
    }
    ~StartUpRig() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // A fresh data directory holding the picture cache (when made), outside the timing.
    void FreshDataDir() {
        const fs::path dir = root / ("data-" + std::to_string(run++));
        fs::create_directories(dir);
        std::error_code ec;
        if (fs::exists(cache)) fs::copy(cache, dir / "cache", fs::copy_options::recursive, ec);
        host::Paths::SetPersistentDataPath(dir);
        host::Preferences::Reopen(host::Preferences::DefaultFile());
    }
    // Start-up until the palette shows its pictures and a frame is drawn; seconds.
    double StartUp(Basic::ShapeMeshProvider meshes, bool keepCache = false) {
        tuvo::app::Options options;
        options.headless = true;
        options.shapeMeshes = std::move(meshes);
        const auto t0 = Clock::now();
        auto app = tuvo::app::BuildApplication(options);
        auto& scene = app->scene();
        scene.SetRenderer([&] { surface->RenderFrame(scene); });
        tuvo::app::StartApplication(*app);
        scene.RunFrame();
        auto* pictures = Gallery::BasicModel::ShapePictureCache::Instance;
        while (pictures && !pictures->Idle()) {
            std::this_thread::yield();
            scene.RunFrame();
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        if (keepCache) {
            std::error_code ec;
            fs::copy(host::Paths::PersistentDataPath() / "cache", cache, fs::copy_options::recursive, ec);
        }
        scene.SetRenderer(nullptr);
        app.reset();
        return seconds;
    }
};

void BM_StartUp(benchmark::State& state) {
    StartUpRig rig;
    if (!rig.surface) {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    // The first start draws the pictures; the measured ones read them.
    rig.FreshDataDir();
    const double first = rig.StartUp(FreshMeshes(), true);
    double all = 0, one = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rig.FreshDataDir();
        state.ResumeTiming();
        all += rig.StartUp(FreshMeshes());
        state.PauseTiming();
        rig.FreshDataDir();
        state.ResumeTiming();
        one += rig.StartUp(OneMesh());
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["ratio"] = all / one;
    state.counters["all_ms"] = 1000 * all / n;
    state.counters["one_ms"] = 1000 * one / n;
    state.counters["first_start_ms"] = 1000 * first;
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
