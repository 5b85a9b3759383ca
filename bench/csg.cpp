// The CSG engine against CGAL's corefinement on the same inputs, in the same run.
//
// Cases: a box subtracted from spheres of about 500, 2,000 and 10,000 triangles, a sphere
// subtracted from a sphere, from a torus (not convex), and the third of three cuts into
// one sphere (its tree is built from a shape that is no longer convex). The engine runs on one thread and on every core; CGAL
// (Polygon Mesh Processing, corefine_and_compute_difference, exact predicates with inexact
// constructions) runs on one thread, which is all it offers for this operation.
//
// Time: the engine's time covers the whole PerformCSG call (reading the meshes, both trees,
// both passes, the output mesh and its normals); CGAL's covers the corefinement call on
// meshes that were built before the clock starts.
//
// Memory: malloc, calloc, realloc, the aligned allocators and free are wrapped here, so
// every allocation of the process (operator new, and GMP's limbs inside CGAL) is counted
// by its usable size. "peak_MB" is the highest number of bytes in use during one
// operation minus the number in use when it started.
//
// Results: "volume" is the engine's result's volume, "vol diff" how far it lies from the
// volume of CGAL's result, and "1 = 8" whether one thread and eight gave the same mesh.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/mesh/Mesh.h"
#include "host/scene/Scene.h"
#include "tools/csg/CSGObject.h"
#include "tools/csg/Parallel.h"

#if TUVO_HAVE_CGAL
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Surface_mesh.h>
#endif

// ---- allocation counting ----

extern "C" {
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {
std::atomic<long long> g_inUse{0};
std::atomic<long long> g_peak{0};

void Count(void* p) {
    if (!p) return;
    const long long now = g_inUse.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                          static_cast<long long>(malloc_usable_size(p));
    long long peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}
void Uncount(void* p) {
    if (p) g_inUse.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
}
} // namespace

extern "C" {
void* malloc(size_t n) {
    void* p = __libc_malloc(n);
    Count(p);
    return p;
}
void free(void* p) {
    Uncount(p);
    __libc_free(p);
}
void* calloc(size_t n, size_t s) {
    void* p = __libc_calloc(n, s);
    Count(p);
    return p;
}
void* realloc(void* old, size_t n) {
    Uncount(old);
    void* p = __libc_realloc(old, n);
    if (p)
        Count(p);
    else if (old && n != 0)
        Count(old); // the old block is still there
    return p;
}
void* memalign(size_t a, size_t n) {
    void* p = __libc_memalign(a, n);
    Count(p);
    return p;
}
void* aligned_alloc(size_t a, size_t n) { return memalign(a, n); }
int posix_memalign(void** out, size_t a, size_t n) {
    void* p = memalign(a, n);
    if (!p) return 12; // ENOMEM
    *out = p;
    return 0;
}
}

namespace {

struct PeakScope {
    long long start = g_inUse.load();
    PeakScope() { g_peak.store(start); }
    double MB() const { return static_cast<double>(g_peak.load() - start) / (1024.0 * 1024.0); }
};

// ---- inputs ----

struct Soup {
    std::vector<host::Vector3> v;
    std::vector<int> t;
};

// Both inputs are convex: each triangle is turned so that cross(b - a, c - a) points away
// from the centre.
void OrientOutwards(Soup& s, host::Vector3 centre) {
    for (std::size_t i = 0; i < s.t.size(); i += 3) {
        const glm::dvec3 a(s.v[s.t[i]]), b(s.v[s.t[i + 1]]), c(s.v[s.t[i + 2]]);
        if (glm::dot(glm::cross(b - a, c - a), (a + b + c) / 3.0 - glm::dvec3(centre)) < 0) std::swap(s.t[i + 1], s.t[i + 2]);
    }
}

// A latitude-longitude sphere whose seam and pole vertices are exactly shared, so the
// same triangles also make a closed manifold for CGAL.
Soup Sphere(float r, int seg, int rings, host::Vector3 at) {
    Soup s;
    s.v.push_back(host::Vector3(0, r, 0) + at);
    for (int i = 1; i < rings; ++i) {
        const float th = 3.14159265f * float(i) / float(rings);
        for (int j = 0; j < seg; ++j) {
            const float ph = 6.2831853f * float(j) / float(seg);
            s.v.push_back(host::Vector3(std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)) * r + at);
        }
    }
    s.v.push_back(host::Vector3(0, -r, 0) + at);
    const int south = static_cast<int>(s.v.size()) - 1;
    auto ring = [&](int i, int j) { return 1 + (i - 1) * seg + (j % seg); };
    for (int j = 0; j < seg; ++j) s.t.insert(s.t.end(), {0, ring(1, j + 1), ring(1, j)});
    for (int i = 1; i + 1 < rings; ++i)
        for (int j = 0; j < seg; ++j) {
            s.t.insert(s.t.end(), {ring(i, j), ring(i, j + 1), ring(i + 1, j)});
            s.t.insert(s.t.end(), {ring(i, j + 1), ring(i + 1, j + 1), ring(i + 1, j)});
        }
    for (int j = 0; j < seg; ++j) s.t.insert(s.t.end(), {ring(rings - 1, j), ring(rings - 1, j + 1), south});
    OrientOutwards(s, at);
    return s;
}

Soup Box(host::Vector3 mn, host::Vector3 mx) {
    Soup s;
    for (int i = 0; i < 8; ++i) s.v.push_back({i & 1 ? mx.x : mn.x, i & 2 ? mx.y : mn.y, i & 4 ? mx.z : mn.z});
    s.t = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    OrientOutwards(s, (mn + mx) * 0.5f);
    return s;
}

// A torus around the Y axis (not convex), with shared seam vertices.
Soup Torus(float R, float r, int a, int b) {
    Soup s;
    for (int i = 0; i < a; ++i)
        for (int j = 0; j < b; ++j) {
            const float u = 6.2831853f * float(i) / float(a), v = 6.2831853f * float(j) / float(b);
            s.v.push_back({(R + r * std::cos(v)) * std::cos(u), r * std::sin(v), (R + r * std::cos(v)) * std::sin(u)});
        }
    auto at = [&](int i, int j) { return (i % a) * b + (j % b); };
    for (int i = 0; i < a; ++i)
        for (int j = 0; j < b; ++j) {
            s.t.insert(s.t.end(), {at(i, j), at(i, j + 1), at(i + 1, j)});
            s.t.insert(s.t.end(), {at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)});
        }
    // Outwards: away from the nearest point of the core circle.
    for (std::size_t k = 0; k < s.t.size(); k += 3) {
        const glm::dvec3 p(s.v[s.t[k]]), q(s.v[s.t[k + 1]]), w(s.v[s.t[k + 2]]);
        const glm::dvec3 c = (p + q + w) / 3.0;
        const glm::dvec3 core = glm::normalize(glm::dvec3(c.x, 0, c.z)) * double(R);
        if (glm::dot(glm::cross(q - p, w - p), c - core) < 0) std::swap(s.t[k + 1], s.t[k + 2]);
    }
    return s;
}

struct Case {
    const char* name;
    Soup target, tool;
    // Cuts made before the measured one (tool positions), each into the result of the last.
    std::vector<host::Vector3> before;
};

std::vector<Case>& Cases() {
    static std::vector<Case> cases = [] {
        std::vector<Case> c;
        const Soup box = Box({0.2f, 0.1f, 0.15f}, {1.5f, 1.4f, 1.3f});
        c.push_back({"sphere480-box", Sphere(1, 16, 16, {0, 0, 0}), box});
        c.push_back({"sphere1984-box", Sphere(1, 32, 32, {0, 0, 0}), box});
        c.push_back({"sphere9936-box", Sphere(1, 72, 70, {0, 0, 0}), box});
        c.push_back({"sphere1984-sphere1984", Sphere(1, 32, 32, {0, 0, 0}), Sphere(0.8f, 32, 32, {0.7f, 0.3f, 0.2f})});
        c.push_back({"sphere9936-sphere9936", Sphere(1, 72, 70, {0, 0, 0}), Sphere(0.8f, 72, 70, {0.7f, 0.3f, 0.2f})});
        c.push_back({"torus10000-sphere9936", Torus(1, 0.4f, 100, 50), Sphere(0.5f, 72, 70, {1, 0.2f, 0})});
        // The third of three cuts: the measured cut starts from the sphere cut twice.
        c.push_back({"third-cut-sphere9936", Sphere(1, 72, 70, {0, 0, 0}), Sphere(0.45f, 72, 70, {0, 0, 0}),
                     {{0.9f, 0.2f, 0.1f}, {0.1f, 0.9f, -0.2f}}});
        c.back().tool = Sphere(0.45f, 72, 70, {-0.3f, -0.2f, 0.85f});
        return c;
    }();
    return cases;
}

std::size_t Triangles(const Soup& s) { return s.t.size() / 3; }

// ---- results for the closing table ----

struct Result {
    std::vector<double> ms; // every measured run, over all repetitions
    double peakMB = 0;
    double volume = 0; // of the last result
    std::uint64_t hash = 0;
    double Median() const {
        if (ms.empty()) return 0;
        std::vector<double> v = ms;
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    }
};
std::map<std::string, Result> g_results;
constexpr unsigned kManyThreads = 8;

// Splits every triangle into its own three vertices, as meshes of the scene come.
std::shared_ptr<host::Mesh> SceneMesh(const Soup& s) {
    auto m = std::make_shared<host::Mesh>();
    std::vector<int> t;
    for (int i : s.t) {
        t.push_back(static_cast<int>(m->vertices.size()));
        m->vertices.push_back(s.v[static_cast<std::size_t>(i)]);
        m->uv.push_back({0, 0});
    }
    m->SetTriangles(t);
    m->RecalculateBounds();
    return m;
}

void Engine(benchmark::State& state, std::size_t which, unsigned threads) {
    const Case& c = Cases()[which];
    Manual::CSG::Parallel::SetThreadCount(threads);
    host::Scene scene;
    auto make = [&](const char* name, const Soup& s) {
        auto* go = scene.CreateGameObject(name);
        go->AddComponent<host::MeshFilter>()->sharedMesh = SceneMesh(s);
        go->AddComponent<host::MeshRenderer>()->sharedMaterials = {std::make_shared<host::Material>()};
        go->AddComponent<Manual::CSG::CSGObject>();
        return go;
    };
    auto* target = make("target", c.target);
    auto* tool = make("tool", c.tool);
    auto original = SceneMesh(c.target);
    if (!c.before.empty()) {
        // The earlier cuts, with the tool's mesh moved to each place (the tool sits at the origin).
        for (const host::Vector3& at : c.before) {
            Soup moved = Sphere(0.45f, 72, 70, at);
            tool->GetComponent<host::MeshFilter>()->sharedMesh = SceneMesh(moved);
            target->GetComponent<Manual::CSG::CSGObject>()->PerformCSG(Manual::CSG::CsgOperation::CsgOper_Subtractive, {tool});
        }
        original = target->GetComponent<host::MeshFilter>()->sharedMesh;
        tool->GetComponent<host::MeshFilter>()->sharedMesh = SceneMesh(c.tool);
    }
    Result& result = g_results[std::string(c.name) + (threads == 1 ? " tuvo-1" : " tuvo-8")];
    std::size_t outTris = 0;
    for (auto _ : state) {
        state.PauseTiming();
        target->GetComponent<host::MeshFilter>()->sharedMesh = original;
        target->GetComponent<Manual::CSG::CSGObject>()->faces.clear();
        state.ResumeTiming();
        PeakScope mem;
        const auto t0 = std::chrono::steady_clock::now();
        target->GetComponent<Manual::CSG::CSGObject>()->PerformCSG(Manual::CSG::CsgOperation::CsgOper_Subtractive, {tool});
        result.ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        result.peakMB = std::max(result.peakMB, mem.MB());
        outTris = target->GetComponent<host::MeshFilter>()->sharedMesh->TriangleCount();
    }
    {
        const host::Mesh& out = *target->GetComponent<host::MeshFilter>()->sharedMesh;
        const std::vector<int> t = out.triangles();
        double v = 0;
        for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
            const glm::dvec3 a(out.vertices[t[i]]), b(out.vertices[t[i + 1]]), d(out.vertices[t[i + 2]]);
            v += glm::dot(a, glm::cross(b, d)) / 6;
        }
        result.volume = v;
        result.hash = Manual::CSG::MeshHash(out);
    }
    state.counters["peak_MB"] = result.peakMB;
    state.counters["in_tris"] = static_cast<double>(Triangles(c.target) + Triangles(c.tool));
    state.counters["out_tris"] = static_cast<double>(outTris);
    Manual::CSG::Parallel::SetThreadCount(0);
}

#if TUVO_HAVE_CGAL
using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using SM = CGAL::Surface_mesh<K::Point_3>;

SM ToCgal(const Soup& s) {
    SM m;
    std::vector<SM::Vertex_index> vi;
    for (auto& p : s.v) vi.push_back(m.add_vertex(K::Point_3(p.x, p.y, p.z)));
    for (std::size_t i = 0; i < s.t.size(); i += 3)
        m.add_face(vi[static_cast<std::size_t>(s.t[i])], vi[static_cast<std::size_t>(s.t[i + 1])],
                   vi[static_cast<std::size_t>(s.t[i + 2])]);
    return m;
}

void Cgal(benchmark::State& state, std::size_t which) {
    const Case& c = Cases()[which];
    SM a0 = ToCgal(c.target);
    const SM b0 = ToCgal(c.tool);
    for (const host::Vector3& at : c.before) {
        // CGAL's own earlier cuts, so both measured cuts start from a shape cut the same way.
        SM b = ToCgal(Sphere(0.45f, 72, 70, at)), out;
        CGAL::Polygon_mesh_processing::corefine_and_compute_difference(a0, b, out);
        a0 = std::move(out);
    }
    Result& result = g_results[std::string(c.name) + " cgal"];
    std::size_t outTris = 0;
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        SM a = a0, b = b0, out;
        state.ResumeTiming();
        PeakScope mem;
        const auto t0 = std::chrono::steady_clock::now();
        ok = CGAL::Polygon_mesh_processing::corefine_and_compute_difference(a, b, out);
        result.ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        result.peakMB = std::max(result.peakMB, mem.MB());
        outTris = out.number_of_faces();
        state.PauseTiming();
        result.volume = CGAL::to_double(CGAL::Polygon_mesh_processing::volume(out));
        {
            SM drop = std::move(out);
        }
        state.ResumeTiming();
    }
    if (!ok) state.SkipWithError("corefinement failed");
    state.counters["peak_MB"] = result.peakMB;
    state.counters["out_tris"] = static_cast<double>(outTris);
}
#endif

void Register() {
    for (std::size_t i = 0; i < Cases().size(); ++i) {
        const std::string name = Cases()[i].name;
        benchmark::RegisterBenchmark(("tuvo_1thread/" + name).c_str(), [i](benchmark::State& s) { Engine(s, i, 1); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("tuvo_8threads/" + name).c_str(), [i](benchmark::State& s) { Engine(s, i, kManyThreads); })
            ->Unit(benchmark::kMillisecond);
#if TUVO_HAVE_CGAL
        benchmark::RegisterBenchmark(("cgal_corefine/" + name).c_str(), [i](benchmark::State& s) { Cgal(s, i); })
            ->Unit(benchmark::kMillisecond);
#endif
    }
}

} // namespace

int main(int argc, char** argv) {
    // Tuning aid: TUVO_CSG_MIN_WORK overrides the engine's parallel threshold.
    if (const char* w = std::getenv("TUVO_CSG_MIN_WORK")) Manual::CSG::Parallel::SetMinParallelWork(std::strtoull(w, nullptr, 10));
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Medians of every measured run over all repetitions (--benchmark_repetitions=N).
    std::printf("\n%-24s %12s %12s %12s %9s %9s %9s %10s %10s %10s %10s %10s %6s\n", "case", "tuvo-1 ms", "tuvo-8 ms", "cgal ms",
                "1/cgal", "8/cgal", "1/8", "tuvo MB", "cgal MB", "MB ratio", "volume", "vol diff", "1 = 8");
    for (const Case& c : Cases()) {
        const std::string n = c.name;
        if (!g_results.count(n + " tuvo-1")) continue;
        const Result& one = g_results[n + " tuvo-1"];
        const Result& many = g_results[n + " tuvo-8"];
        const Result cg = g_results.count(n + " cgal") ? g_results[n + " cgal"] : Result{};
        const double o = one.Median(), m = many.Median(), g = cg.Median();
        const double mb = std::max(one.peakMB, many.peakMB);
        // The result's volume, and how far it lies from CGAL's.
        const double vol = one.volume;
        std::printf("%-24s %12.2f %12.2f %12.2f %9.2f %9.2f %9.2f %10.2f %10.2f %10.2f %10.6f %10.2e %6s\n", c.name, o, m, g,
                    g > 0 ? o / g : 0, g > 0 ? m / g : 0, m > 0 ? o / m : 0, mb, cg.peakMB, cg.peakMB > 0 ? mb / cg.peakMB : 0,
                    vol, cg.volume != 0 ? vol - cg.volume : 0.0, many.ms.empty() ? "-" : one.hash == many.hash ? "yes" : "NO");
    }
    std::printf("tuvo-8: %u threads set explicitly; medians over %zu+ runs each\n", kManyThreads,
                g_results.empty() ? std::size_t(0) : g_results.begin()->second.ms.size());
    return 0;
}
