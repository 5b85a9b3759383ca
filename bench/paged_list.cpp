// One page of component rows (4 rows, the default page size) made into
// tiles, appended to a list that already holds 1,000 tiles, against the same
// page appended to an empty list, in the same run. "ratio" is the first over
// the second; the goal is that it stays near 1 (a page costs the same however
// long the list has grown). Both include the frames the parse spans.
#include <benchmark/benchmark.h>

#include <chrono>

#include "app/CollectionsAssembly.h"
#include "collections/CreationComponentController.h"
#include "host/scene/Scene.h"
#include "host/ui/ScrollView.h"
#include "host/ui/Widgets.h"

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;

Json Page(int first) {
    Json rows = Json::array();
    for (int i = 0; i < 4; ++i)
        rows.push_back(Json{{"id", first + i},
                            {"submit_time", "2024-01-01T10:00:00"},
                            {"creation_name", "c.es.creation"},
                            {"screenshot", ""},
                            {"meshFiles", Json::array()},
                            {"path", "p"},
                            {"device_name", "d"},
                            {"subject", "s"}});
    return Json{{"data", rows}};
}

// One scene (the frames' waits belong to it) with two pages: one holding
// 1,000 tiles, one empty.
struct ListScene {
    host::Scene scene;
    Collections::CreationComponentController* controller = nullptr;
    Collections::OneLevelComponent* full = nullptr;
    Collections::OneLevelComponent* empty = nullptr;

    ListScene() {
        auto* canvas = host::ui::CreateCanvas(scene, "Canvas");
        controller = scene.CreateGameObject("Controller")->AddComponent<Collections::CreationComponentController>();
        auto* holder = host::ui::CreateWidget(scene, "Templates", canvas);
        tuvo::app::BuildCollectionTemplates(scene, holder, *controller);
        holder->SetActive(false);
        auto page = [&](int id) {
            auto* go = scene.Instantiate(controller->oneLevelComponentTemplate->gameObject(), &canvas->transform());
            go->SetActive(true);
            auto* p = go->GetComponent<Collections::OneLevelComponent>();
            p->Setup(id, "bench");
            return p;
        };
        full = page(7);
        empty = page(8);
        scene.Load();
        for (int i = 0; i < 1000; ++i) controller->MakeTile(false, full->creationPanel->content->transform());
        scene.RunFrame();
    }
    static int Count(Collections::OneLevelComponent& p) { return p.creationPanel->content->transform().childCount(); }
    // Appends one page and steps frames until it is made; gives the seconds taken.
    double AppendPage(Collections::OneLevelComponent& p) {
        const int before = Count(p);
        const auto start = Clock::now();
        auto task = p.list().Parse(Page(before));
        while (!task.Done()) scene.RunFrame();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // Back to the size it had, outside the timing.
        auto& content = p.creationPanel->content->transform();
        for (int i = content.childCount() - 1; i >= before; --i) scene.Destroy(&content.GetChild(i)->gameObject());
        scene.RunFrame();
        return seconds;
    }
};

void BM_PageAppend(benchmark::State& state) {
    ListScene lists;
    double fullSeconds = 0, emptySeconds = 0;
    for (auto _ : state) {
        fullSeconds += lists.AppendPage(*lists.full);
        emptySeconds += lists.AppendPage(*lists.empty);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["full_us"] = fullSeconds / n * 1e6;
    state.counters["empty_us"] = emptySeconds / n * 1e6;
    state.counters["ratio"] = emptySeconds > 0 ? fullSeconds / emptySeconds : 0;
    state.counters["tiles"] = ListScene::Count(*lists.full);
}
BENCHMARK(BM_PageAppend)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace
