// Building the mesh of every shape template, against building the cube alone in
// the same run: the "ratio" counter says how many cubes the whole set costs.
#include <benchmark/benchmark.h>

#include <chrono>

#include "scene/BasicShapeType.h"
#include "scene/shapes/ShapeMeshes.h"

namespace {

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

void BM_All342(benchmark::State& state) {
    BuildAll();  // opens the font once, as start-up would
    for (auto _ : state) BuildAll();
}
BENCHMARK(BM_All342)->Unit(benchmark::kMillisecond);

// Both in one loop so that the ratio compares like with like.
void BM_All342PerCube(benchmark::State& state) {
    BuildAll();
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

// The cached entry point after warm-up: what every later template lookup costs.
void BM_CachedLookup(benchmark::State& state) {
    Basic::Shapes::BuildAllShapeMeshes();
    int v = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Basic::Shapes::BuildShapeMesh(static_cast<BasicShapeType>(v % 342 + 1)));
        ++v;
    }
}
BENCHMARK(BM_CachedLookup);

} // namespace
