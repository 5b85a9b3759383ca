// Animation playback of 1,000 shapes over 10 keyframe snapshots 0.5 s apart
// (fixed step 0.02 s: 24 in-betweens per pair, 226 frames in all).
// "load_ratio" compares loading the frames (VideoController's per-pair work,
// done at once) with the same interpolations written into one flat array;
// "step_ratio" compares one playback step (an in-between frame applied to
// the snapshot) with copying the same poses from a flat array by index. Both
// are measured in the same run; the memory of the loaded frames is reported
// beside the flat array's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

#include "animation/Duration.h"
#include "animation/KeyframeController.h"
#include "animation/VideoController.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"
#include "scene/MainPlayer.h"
#include "scene/PlayerController.h"

using namespace host;

namespace {

// FlatInterpolation indexes this many poses in each snapshot without a bounds check, so no
// snapshot may hold fewer children.
constexpr int kShapes = 1000;
// Ten snapshots make nine pairs: 9 * 24 in-betweens plus the 10 snapshots themselves give the 226
// frames.
constexpr int kSnapshots = 10;

// Members stand in the order position, scale, rotation, and the braced initialisers below rely on
// it; ChildPose hands its values out as position, rotation, scale.
struct Pose {
    Vector3 position, scale;
    Quaternion rotation;
};

// Builds the scene both benchmarks time: each snapshot is an inactive root with kShapes children,
// saved in the player controller under its number, with the same number in the timeline's
// ScrollList. The random seed is fixed, so each construction draws the same poses.
struct PlaybackScene {
    Scene scene;
    Basic::PlayerController* player = nullptr;
    Animation::KeyframeController* timeline = nullptr;
    Animation::VideoController* video = nullptr;

    PlaybackScene() {
        player = scene.CreateGameObject("PlayerController")->AddComponent<Basic::PlayerController>();
        timeline = scene.CreateGameObject("KeyframeController")->AddComponent<Animation::KeyframeController>();
        video = scene.CreateGameObject("VideoController")->AddComponent<Animation::VideoController>();
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> u(-5, 5), angle(0, 360), size(0.5f, 2);
        for (int s = 0; s < kSnapshots; ++s) {
            GameObject* root = scene.CreateGameObject(std::to_string(s));
            auto* mp = root->AddComponent<Basic::MainPlayer>();
            for (int i = 0; i < kShapes; ++i) {
                // The names repeat under each root, shape-0 to shape-999, so a child of one
                // snapshot can be looked up by name in a frame.
                GameObject* c = scene.CreateGameObject("shape-" + std::to_string(i), &root->transform());
                c->transform().SetLocalPosition({u(rng), u(rng), u(rng)});
                c->transform().SetLocalEulerAngles({angle(rng), angle(rng), angle(rng)});
                c->transform().SetLocalScale(Vector3(size(rng)));
            }
            root->SetActive(false);
            player->SavePlayer(s, mp);
            timeline->ScrollList.push_back({nullptr, s});
            if (s + 1 < kSnapshots) {
                GameObject* gap = scene.CreateGameObject("gap");
                auto* d = gap->AddComponent<Animation::Duration>();
                d->showText = gap->AddComponent<ui::Text>();
                d->SetText("0.50s");
                timeline->DurationList.emplace_back(d);
            }
        }
        // 0.5 s / 0.02 s is 25 steps; the 25th lands on the next snapshot, which leaves 24
        // in-betweens. The literal 24 in BM_LoadAnimation must change with this step or with the
        // gap text.
        scene.time().fixedDeltaTime = 0.02f;
        scene.Load();
    }
};

// The same interpolations into one flat array: pair, frame, child.
void FlatInterpolation(const std::vector<std::vector<Pose>>& keys, std::vector<Pose>& out, int inBetweens) {
    out.clear();
    // Adding to p rather than subtracting from the unsigned size keeps an empty key list from
    // wrapping round; none or one key gives no output.
    for (std::size_t p = 0; p + 1 < keys.size(); ++p)
        for (int k = 1; k <= inBetweens; ++k) {
            // With 24 in-betweens f runs from 1/25 = 0.04 to 24/25 = 0.96, so neither snapshot of
            // the pair is written out.
            const float f = static_cast<float>(k) / static_cast<float>(inBetweens + 1);
            for (int i = 0; i < kShapes; ++i) {
                const Pose& a = keys[p][i];
                const Pose& b = keys[p + 1][i];
                out.push_back({math::Slerp(a.position, b.position, f), math::Slerp(a.scale, b.scale, f),
                               math::Slerp(a.rotation, b.rotation, f)});
            }
        }
}

// Reads local poses in child order. FlatInterpolation pairs shapes by index alone, which works
// because the scene creates the children in the same order under each root.
std::vector<std::vector<Pose>> KeyPoses(PlaybackScene& s) {
    std::vector<std::vector<Pose>> keys;
    for (int k = 0; k < kSnapshots; ++k) {
        std::vector<Pose> poses;
        for (auto* c : s.player->LoadPlayer(k)->transform().Children())
            poses.push_back({c->localPosition(), c->localScale(), c->localRotation()});
        keys.push_back(std::move(poses));
    }
    return keys;
}

std::size_t FramesBytes(const std::vector<Animation::VideoModel>& frames) {
    // Per frame: the object, three pose arrays and the flags; the shared name tables once per pair.
    std::size_t bytes = 0;
    // Only the previous table is remembered, so a shared table is counted once as long as its
    // frames are adjacent; if it came back after another table it would be counted again.
    const void* lastTable = nullptr;
    for (auto& f : frames) {
        bytes += sizeof(f) + f.ChildCount() * (sizeof(Vector3) * 2 + sizeof(Quaternion) + 1);
        if (f.Table().get() != lastTable) {
            lastTable = f.Table().get();
            for (auto& n : f.Table()->names) bytes += sizeof(std::string) + n.capacity() + 48 + sizeof(Handle<Transform>);
        }
    }
    return bytes;
}

void BM_LoadAnimation(benchmark::State& state) {
    PlaybackScene s;
    const auto keys = KeyPoses(s);
    using Clock = std::chrono::steady_clock;
    double ours = 0, flat = 0;
    std::size_t frameCount = 0, bytes = 0, flatBytes = 0;
    for (auto _ : state) {
        std::vector<Animation::VideoModel> frames;
        const auto a = Clock::now();
        s.video->LoadSegmentFrames(0, kSnapshots - 1, frames);
        const auto b = Clock::now();
        std::vector<Pose> out;
        // Room for 1000 * 24 * 9 = 216,000 poses, so push_back never reallocates. The allocation
        // falls after b and is charged to the flat side.
        out.reserve(static_cast<std::size_t>(kShapes) * 24 * (kSnapshots - 1));
        FlatInterpolation(keys, out, 24);
        const auto c = Clock::now();
        benchmark::DoNotOptimize(frames.data());
        benchmark::DoNotOptimize(out.data());
        ours += std::chrono::duration<double>(b - a).count();
        flat += std::chrono::duration<double>(c - b).count();
        frameCount = frames.size();
        bytes = FramesBytes(frames);
        flatBytes = out.size() * sizeof(Pose);
    }
    state.counters["frames"] = static_cast<double>(frameCount);
    state.counters["load_ms"] = ours * 1000 / state.iterations();
    state.counters["flat_ms"] = flat * 1000 / state.iterations();
    state.counters["load_ratio"] = ours / flat;
    state.counters["frames_MiB"] = bytes / 1048576.0;
    state.counters["flat_MiB"] = flatBytes / 1048576.0;
    state.counters["memory_ratio"] = static_cast<double>(bytes) / static_cast<double>(flatBytes);
}
BENCHMARK(BM_LoadAnimation)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PlaybackStep(benchmark::State& state) {
    PlaybackScene s;
    std::vector<Animation::VideoModel> frames;
    s.video->LoadSegmentFrames(0, 1, frames);
    // Index 12 falls near the middle of the pair's 24 in-betweens, so the frame is no snapshot
    // pose. The reference points into frames, which must not be resized after this.
    const Animation::VideoModel& frame = frames[12];
    Transform& root = s.player->LoadPlayer(0)->transform();
    const auto children = root.Children();
    std::vector<Pose> poses;
    // Poses are collected in the order of children, so poses[k] belongs to children[k] and the
    // copy loop needs no name lookup.
    for (auto* c : children) {
        Vector3 p, sc;
        Quaternion r;
        frame.ChildPose(c->name(), p, r, sc);
        poses.push_back({p, sc, r});
    }
    using Clock = std::chrono::steady_clock;
    double ours = 0, flat = 0;
    // Fifty steps share one pair of clock readings, which spreads the cost of reading the clock
    // over 50 * 1000 shape updates.
    constexpr int kSteps = 50;
    for (auto _ : state) {
        const auto a = Clock::now();
        for (int i = 0; i < kSteps; ++i) frame.Play(root);
        const auto b = Clock::now();
        for (int i = 0; i < kSteps; ++i)
            for (std::size_t k = 0; k < children.size(); ++k) {
                children[k]->SetLocalPosition(poses[k].position);
                children[k]->SetLocalRotation(poses[k].rotation);
                children[k]->SetLocalScale(poses[k].scale);
            }
        const auto c = Clock::now();
        ours += std::chrono::duration<double>(b - a).count();
        flat += std::chrono::duration<double>(c - b).count();
    }
    state.counters["step_us"] = ours * 1e6 / (state.iterations() * kSteps);
    state.counters["copy_us"] = flat * 1e6 / (state.iterations() * kSteps);
    state.counters["step_ratio"] = ours / flat;
}
BENCHMARK(BM_PlaybackStep)->Unit(benchmark::kMicrosecond);

} // namespace
