// Recording cost: 300 frames (10 s at 30 frames a second) of 540 x 1170 read
// back from a render target and encoded into an MP4 with its audio, against
// the 10 s the video lasts. The ratio must stay below 0.5 so that recording
// keeps up with the animation on the machine's cores.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "host/render/HeadlessContext.h"
#include "host/mesh/Mesh.h"
#include "host/render/Primitives.h"
#include "host/render/RenderTexture.h"
#include "host/render/Renderer.h"
#include "host/scene/Camera.h"
#include "host/scene/Scene.h"
#include "host/video/MediaRecorder.h"

namespace {

constexpr int kWidth = 540, kHeight = 1170, kFrames = 300, kRate = 30;
// The cast keeps the division in floating point: 300 / 30 gives 10.0, while integer division at
// 310 frames would drop the last third of a second.
constexpr double kVideoSeconds = static_cast<double>(kFrames) / kRate;

void RecordTenSeconds(benchmark::State& state) {
    std::string why;
    auto context = host::render::HeadlessContext::Create(&why);
    if (!context) {
        state.SkipWithError(("no GL context: " + why).c_str());
        return;
    }
    host::render::Renderer renderer;
    host::Scene scene;
    auto* camObject = scene.CreateGameObject("Camera");
    auto* cam = camObject->AddComponent<host::Camera>();
    camObject->transform().SetPosition({0, 0, -4});
    cam->targetTexture = std::make_shared<host::RenderTexture>(kWidth, kHeight);
    auto* cube = scene.CreateGameObject("Cube");
    cube->AddComponent<host::MeshFilter>()->sharedMesh = host::render::MakeCube();
    cube->AddComponent<host::MeshRenderer>()->sharedMaterials = {std::make_shared<host::Material>()};
    const auto path = std::filesystem::temp_directory_path() / "tuvo-bench-video.mp4";
    // Sound for one video frame: 44100 / 30 = 1470 samples per channel, times 2 channels = 2940
    // floats. The division has no remainder, so 30 blocks make exactly one second.
    std::vector<float> audio(44100 / kRate * 2, 0.1f);
    double ratio = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // A promise can be set only once, so each recording gets its own. The callback holds it by
        // reference; declared ahead of the recorder, it also outlives it.
        std::promise<std::string> done;
        host::video::Mp4Settings s;
        s.width = kWidth;
        s.height = kHeight;
        auto recorder = host::video::MakeMp4Recorder(s, path, [&](const std::string& p) { done.set_value(p); });
        for (int i = 0; i < kFrames; ++i) {
            // The angles change with i (30 and 10 at i = 10), so the encoder is not fed 300
            // identical pictures.
            cube->transform().SetEulerAngles({0, static_cast<float>(i) * 3, static_cast<float>(i)});
            renderer.RenderScene(scene, kWidth, kHeight); // draws and reads the target back
            recorder->CommitFrame(cam->targetTexture->image, static_cast<double>(i) / kRate);
            recorder->CommitSamples(audio.data(), static_cast<int>(audio.size() / 2), static_cast<double>(i) / kRate);
        }
        recorder->FinishWriting();
        // Blocks until the callback has delivered the path, so the measured time includes
        // finishing the file and not just queueing frames.
        const std::string written = done.get_future().get();
        recorder.reset();
        if (written.empty()) state.SkipWithError("the recording failed");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A recording that takes 4 s gives 0.4. Each iteration overwrites the value, so the
        // counter reports the last one.
        ratio = seconds / kVideoSeconds;
    }
    std::filesystem::remove(path);
    state.counters["ratio_vs_10s"] = ratio;
}

BENCHMARK(RecordTenSeconds)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
