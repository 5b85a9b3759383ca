// Picking in a scene of many shapes: the collider and mesh hierarchies
// against testing every triangle of every collider, in the same run. One
// pick is a scatter of 23 rays cast through one query snapshot, as the touch
// editor does. "speedup" compares the rays alone (the snapshot lives for the
// frame); "speedup_with_snapshot" also pays for taking the snapshot.
// EditorPick runs the touch editor's pick itself.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "host/core/Screen.h"
#include "host/physics/Physics.h"
#include "host/scene/Camera.h"
#include "host/scene/Scene.h"
#include "input/BasicInputController.h"
#include "scene/MainPlayer.h"
#include "scene/PlayerController.h"

using namespace host;

namespace {

std::shared_ptr<Mesh> Sphere(int rings, int segments) {
    auto m = std::make_shared<Mesh>();
    for (int r = 0; r <= rings; ++r) {
        const float th = 3.14159265f * r / rings;
        for (int s = 0; s <= segments; ++s) {
            const float ph = 2 * 3.14159265f * s / segments;
            m->vertices.push_back(Vector3(std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)) * 0.5f);
        }
    }
    std::vector<int> t;
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const int a = r * (segments + 1) + s, b = a + segments + 1;
            t.insert(t.end(), {a, a + 1, b, a + 1, b + 1, b});
        }
    m->SetTriangles(t);
    m->RecalculateBounds();
    return m;
}

constexpr std::size_t kRays = 23;

// The two paths agree on a ray: both miss, or both hit the same collider at
// the same distance (the hierarchy may reach it through a different but
// equally near triangle on a shared edge).
bool SameHit(bool aHit, const RaycastHit& a, bool bHit, const RaycastHit& b) {
    if (aHit != bHit) return false;
    if (!aHit) return true;
    return a.collider == b.collider && std::abs(a.distance - b.distance) <= 1e-4f * std::max(1.0f, b.distance);
}

struct World {
    Scene scene{std::make_shared<ManualClock>()};
    std::vector<Ray> rays;
    explicit World(int shapes) {
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> u(-10, 10), z(0, 20);
        for (int i = 0; i < shapes; ++i) {
            auto* go = scene.CreateGameObject("s" + std::to_string(i));
            go->transform().SetPosition({u(rng), u(rng), z(rng)});
            // Each shape its own mesh of 1,000 triangles.
            go->AddComponent<MeshCollider>()->sharedMesh = Sphere(20, 25);
        }
        scene.Load();
        for (std::size_t i = 0; i < kRays; ++i) rays.push_back({{u(rng) * 0.5f, u(rng) * 0.5f, -20}, glm::normalize(Vector3(u(rng) * 0.02f, u(rng) * 0.02f, 1))});
        PhysicsWorld warm(scene); // build the mesh hierarchies once, as the editor's first pick does
        RaycastHit h;
        for (auto& r : rays) warm.Raycast(r, h);
    }
};

void Picking(benchmark::State& state) {
    World w(static_cast<int>(state.range(0)));
    double snapshot = 0, hierarchy = 0, brute = 0;
    long picks = 0, hits = 0;
    using Clock = std::chrono::steady_clock;
    auto us = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::micro>(b - a).count(); };
    for (auto _ : state) {
        auto t0 = Clock::now();
        PhysicsWorld world(w.scene);
        auto t1 = Clock::now();
        std::array<RaycastHit, kRays> fast{}, slow{};
        std::array<bool, kRays> fastHit{}, slowHit{};
        for (std::size_t i = 0; i < kRays; ++i) fastHit[i] = world.Raycast(w.rays[i], fast[i]);
        auto t2 = Clock::now();
        for (std::size_t i = 0; i < kRays; ++i) slowHit[i] = world.RaycastBruteForce(w.rays[i], slow[i]);
        auto t3 = Clock::now();
        benchmark::DoNotOptimize(fast.data());
        benchmark::DoNotOptimize(slow.data());
        for (std::size_t i = 0; i < kRays; ++i)
            if (!SameHit(fastHit[i], fast[i], slowHit[i], slow[i])) {
                state.SkipWithError("the hierarchy and the brute force disagree on a ray's hit");
                return;
            }
        hits += std::count(fastHit.begin(), fastHit.end(), true);
        snapshot += us(t0, t1);
        hierarchy += us(t1, t2);
        brute += us(t2, t3);
        ++picks;
    }
    state.counters["snapshot_us"] = snapshot / picks;
    state.counters["rays_us"] = hierarchy / picks;
    state.counters["brute_force_us"] = brute / picks;
    state.counters["speedup"] = brute / hierarchy;
    state.counters["speedup_with_snapshot"] = brute / (hierarchy + snapshot);
    state.counters["hits_per_pick"] = static_cast<double>(hits) / picks;
}

// The touch editor's own pick (snapshot, the finger's ray and its scatter of
// 22, each collider once) in a model of many shapes, against the same 23 rays
// tested on every triangle.
struct EditorWorld {
    Scene scene{std::make_shared<ManualClock>()};
    Prefab rootTemplate = Scene::CreatePrefab("Player");
    Basic::BasicInputController* input = nullptr;
    Camera* camera = nullptr;
    explicit EditorWorld(int shapes) {
        Screen::SetSize(1080, 1920);
        auto* cam = scene.CreateGameObject("Main Camera");
        cam->tag = "MainCamera";
        cam->transform().SetPosition({0, 0, -30});
        camera = cam->AddComponent<Camera>();
        rootTemplate->AddComponent<Basic::MainPlayer>();
        auto* player = scene.CreateGameObject("PlayerController")->AddComponent<Basic::PlayerController>();
        player->mainPlayerTemplate = rootTemplate.get();
        input = scene.CreateGameObject("BasicInputController")->AddComponent<Basic::BasicInputController>();
        input->auxiliaryObject = &scene.CreateGameObject("AuxiliaryObject")->transform();
        input->recycleBin = &scene.CreateGameObject("RecycleBin")->transform();
        scene.Load();
        player->InstantiateModelPlayer();
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> u(-10, 10), z(0, 20);
        for (int i = 0; i < shapes; ++i) {
            auto* go = scene.CreateGameObject("s" + std::to_string(i), player->ModelTransform());
            go->transform().SetPosition({u(rng), u(rng), z(rng)});
            go->AddComponent<MeshCollider>()->sharedMesh = Sphere(20, 25);
        }
        input->SeedRandom(3);
        input->FindAllObjectsAroundPosition({540, 960}); // builds the mesh hierarchies once
    }
};

void EditorPick(benchmark::State& state) {
    EditorWorld w(static_cast<int>(state.range(0)));
    double pick = 0, brute = 0;
    long picks = 0, hits = 0;
    using Clock = std::chrono::steady_clock;
    auto us = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::micro>(b - a).count(); };
    const PhysicsWorld world(w.scene);
    for (auto _ : state) {
        const Vector2 p(540 + static_cast<float>(picks % 7) * 20, 960);
        auto t0 = Clock::now();
        w.input->FindAllObjectsAroundPosition(p);
        auto t1 = Clock::now();
        hits += static_cast<long>(w.input->_rayCastHits.size());
        // The same rays tested on every triangle, each collider kept once in
        // the order first hit, as the editor keeps them.
        std::vector<const MeshCollider*> bruteHits;
        auto cast = [&](Vector2 s) {
            RaycastHit h;
            if (!world.RaycastBruteForce(w.camera->ScreenPointToRay(Vector3(s, 0)), h)) return;
            if (std::find(bruteHits.begin(), bruteHits.end(), h.collider) == bruteHits.end()) bruteHits.push_back(h.collider);
        };
        cast(p);
        for (const Vector2& d : w.input->_rayDetectDots) cast(d);
        auto t2 = Clock::now();
        std::vector<const MeshCollider*> pickHits;
        for (const auto& h : w.input->_rayCastHits) pickHits.push_back(h.collider.Get());
        if (pickHits != bruteHits) {
            state.SkipWithError("the editor's pick and the brute force found different shapes");
            return;
        }
        pick += us(t0, t1);
        brute += us(t1, t2);
        ++picks;
    }
    state.counters["pick_us"] = pick / picks;
    state.counters["brute_force_us"] = brute / picks;
    state.counters["hits_per_pick"] = static_cast<double>(hits) / picks;
    state.counters["speedup"] = brute / pick;
}

} // namespace

BENCHMARK(Picking)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(EditorPick)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
