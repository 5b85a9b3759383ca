// The line cut against the subtraction it replaces, in the same run.
//
// Cases: spheres of about 2,000 and 10,000 triangles, cut in two by a plane
// near the middle (welding the mesh, cutting, and capping both pieces by ear
// clipping), against the CSG engine subtracting a box that covers the same
// side of the sphere (both BSP trees, both passes, the output mesh and its
// normals). "ratio" is the subtraction's time over the cut's; the goal is at
// least 10.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "host/mesh/Mesh.h"
#include "host/scene/Scene.h"
#include "tools/csg/CSGObject.h"
#include "tools/csg/Parallel.h"
#include "tools/split/MeshCutting.h"

namespace {

using host::Vector3;

// A closed latitude-longitude sphere with shared vertices, faces turned outwards.
std::shared_ptr<host::Mesh> LatLongSphere(int seg, int rings) {
    auto m = std::make_shared<host::Mesh>();
    m->vertices.push_back({0, 1, 0});
    for (int i = 1; i < rings; ++i)
        for (int j = 0; j < seg; ++j) {
            const float th = 3.14159265f * i / rings, ph = 6.2831853f * j / seg;
            m->vertices.push_back({std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)});
        }
    m->vertices.push_back({0, -1, 0});
    const int south = static_cast<int>(m->vertices.size()) - 1;
    auto at = [&](int i, int j) { return 1 + (i - 1) * seg + j % seg; };
    std::vector<int> t;
    auto tri = [&](int a, int b, int c) {
        const Vector3 A = m->vertices[a], B = m->vertices[b], C = m->vertices[c];
        if (glm::dot(glm::cross(B - A, C - A), A + B + C) < 0) std::swap(b, c);
        t.insert(t.end(), {a, b, c});
    };
    for (int j = 0; j < seg; ++j) tri(0, at(1, j), at(1, j + 1));
    for (int i = 1; i + 1 < rings; ++i)
        for (int j = 0; j < seg; ++j) {
            tri(at(i, j), at(i, j + 1), at(i + 1, j));
            tri(at(i, j + 1), at(i + 1, j + 1), at(i + 1, j));
        }
    for (int j = 0; j < seg; ++j) tri(at(rings - 1, j), at(rings - 1, j + 1), south);
    m->uv.assign(m->vertices.size(), {0, 0});
    m->SetTriangles(t);
    m->RecalculateNormals();
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<host::Mesh> BoxMesh(Vector3 mn, Vector3 mx) {
    auto m = std::make_shared<host::Mesh>();
    for (int i = 0; i < 8; ++i) m->vertices.push_back({i & 1 ? mx.x : mn.x, i & 2 ? mx.y : mn.y, i & 4 ? mx.z : mn.z});
    std::vector<int> t = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                          2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    const Vector3 c = (mn + mx) * 0.5f;
    for (std::size_t i = 0; i < t.size(); i += 3) {
        const Vector3 a = m->vertices[t[i]], b = m->vertices[t[i + 1]], d = m->vertices[t[i + 2]];
        if (glm::dot(glm::cross(b - a, d - a), (a + b + d) / 3.0f - c) < 0) std::swap(t[i + 1], t[i + 2]);
    }
    m->uv.assign(8, {0, 0});
    m->SetTriangles(t);
    m->RecalculateBounds();
    return m;
}

// One subtraction of the box covering x > 0.1 from the sphere, in milliseconds.
double SubtractOnce(const std::shared_ptr<host::Mesh>& sphere) {
    host::Scene scene;
    auto make = [&](const char* name, std::shared_ptr<host::Mesh> mesh) {
        auto* go = scene.CreateGameObject(name);
        go->AddComponent<host::MeshFilter>()->sharedMesh = std::move(mesh);
        go->AddComponent<host::MeshRenderer>()->sharedMaterials = {std::make_shared<host::Material>()};
        go->AddComponent<Manual::CSG::CSGObject>();
        return go;
    };
    auto* target = make("target", sphere);
    auto* tool = make("tool", BoxMesh({0.1f, -1.5f, -1.5f}, {1.5f, 1.5f, 1.5f}));
    const auto t0 = std::chrono::steady_clock::now();
    target->GetComponent<Manual::CSG::CSGObject>()->PerformCSG(Manual::CSG::CsgOperation::CsgOper_Subtractive, {tool});
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// cachedWeld: the welded topology is built once, as the cutter keeps it for a
// shape's mesh between cuts; otherwise each cut welds the mesh first.
void LineCut(benchmark::State& state, int seg, int rings, bool cachedWeld) {
    Manual::CSG::Parallel::SetThreadCount(1);
    const auto sphere = LatLongSphere(seg, rings);
    const Manual::Cutting::CutPlane plane{{1, 0, 0}, -0.1f};
    double cutMs = 0;
    std::int64_t runs = 0;
    std::size_t pieces = 0;
    const auto cached = Manual::Cutting::BuildTopology(*sphere);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        Manual::Cutting::MeshTopology welded;
        const Manual::Cutting::MeshTopology* topo = &cached;
        if (!cachedWeld) {
            welded = Manual::Cutting::BuildTopology(*sphere);
            topo = &welded;
        }
        auto r = Manual::Cutting::CutMesh(*sphere, *topo, plane);
        cutMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        ++runs;
        pieces = r.front->TriangleCount() + r.back->TriangleCount();
        benchmark::DoNotOptimize(r);
    }
    // The baseline, beside it in the same run (after the timed loop): the best of a few subtractions.
    double best = SubtractOnce(sphere);
    for (int i = 0; i < 2; ++i) best = std::min(best, SubtractOnce(sphere));
    const double perCut = cutMs / static_cast<double>(runs);
    state.counters["in_tris"] = static_cast<double>(sphere->TriangleCount());
    state.counters["out_tris"] = static_cast<double>(pieces);
    state.counters["cut_ms"] = perCut;
    state.counters["subtract_ms"] = best;
    state.counters["ratio"] = best / perCut;
}

BENCHMARK_CAPTURE(LineCut, sphere1984, 32, 32, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LineCut, sphere9936, 72, 70, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LineCut, sphere1984_cachedWeld, 32, 32, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LineCut, sphere9936_cachedWeld, 72, 70, true)->Unit(benchmark::kMillisecond);

} // namespace
