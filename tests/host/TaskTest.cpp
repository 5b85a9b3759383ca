/*
 * Drives coroutines by stepping a headless scene with a controlled clock and checks in which
 * frame, at what time and on which thread they resume. Routines belong to a component and stop
 * with it, while tasks carry a result and can be awaited, cancelled or dropped. Nothing resumes
 * between steps, so each test alternates stepping with looking at the state.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "host/core/Task.h"
#include "host/scene/Scene.h"
#include "support/HeadlessHost.h"

using namespace host;

namespace {

class Tasks : public tuvo::test::HeadlessHost {};

struct Owner : Cloneable<Owner> {};

// The coroutine keeps references to the vector and the scene, so both must outlive its last
// resumption.
Routine Ticker(std::vector<long>& frames, const Scene& s, int n) {
    for (int i = 0; i < n; ++i) {
        frames.push_back(s.time().frameCount);
        co_await NextFrame();
    }
}

TEST_F(Tasks, ARoutineAdvancesOncePerFrameAndStopsWithItsComponent) {
    scene().Load();
    auto* go = scene().CreateGameObject("o");
    auto* owner = go->AddComponent<Owner>();
    std::vector<long> frames;
    owner->StartCoroutine(Ticker(frames, scene(), 100));
    EXPECT_EQ(frames, (std::vector<long>{0})) << "a routine runs at once up to its first wait";
    StepFrames(3);
    EXPECT_EQ(frames, (std::vector<long>{0, 1, 2, 3}));
    go->SetActive(false);
    StepFrames(2);
    EXPECT_EQ(frames.size(), 4u) << "deactivation stops it";

    auto* other = scene().CreateGameObject("p")->AddComponent<Owner>();
    std::vector<long> more;
    other->StartCoroutine(Ticker(more, scene(), 100));
    scene().Destroy(&other->gameObject());
    StepFrames(3);
    EXPECT_EQ(more.size(), 2u) << "it ran in the frame of the destroy, then stopped";
}

Task<int> Timed(const Scene& s, std::vector<std::pair<const char*, float>>& log) {
    co_await WaitSeconds(0.5);
    log.emplace_back("scaled", s.time().time);
    co_await WaitRealSeconds(0.25);
    log.emplace_back("real", s.time().unscaledTime);
    co_await EndOfFrame();
    log.emplace_back("end", s.time().time);
    co_return 7;
}

TEST_F(Tasks, WaitsResumeAtExactTimes) {
    scene().Load();
    std::vector<std::pair<const char*, float>> log;
    Task<int> t = Timed(scene(), log);
    // Four frames make 0.4 s, still short of the 0.5 s wait.
    StepFrames(4, 0.1);
    EXPECT_TRUE(log.empty());
    Step(0.1); // t = 0.5
    ASSERT_EQ(log.size(), 1u);
    EXPECT_FLOAT_EQ(log[0].second, 0.5f);
    scene().time().timeScale = 0; // real time still moves
    // Scaled time stands at 0.5 while real time gains 0.2 s, short of 0.25. The third frame makes
    // it 0.3, so the task resumes at 0.5 + 0.3 = 0.8, on the first frame past the deadline and not
    // at 0.75.
    StepFrames(2, 0.1);
    EXPECT_EQ(log.size(), 1u);
    Step(0.1);
    ASSERT_EQ(log.size(), 3u) << "end of frame comes in the same frame";
    EXPECT_NEAR(log[1].second, 0.8f, 1e-5);
    ASSERT_TRUE(t.Done());
    EXPECT_EQ(t.Result(), 7);
}

// The condition reads the caller's flag by reference, so the flag must live as long as the task.
Task<int> Child(bool& flag) {
    co_await WaitUntil([&] { return flag; });
    co_return 5;
}
Task<int> Parent(bool& flag) {
    int v = co_await Child(flag);
    co_return v * 2;
}

TEST_F(Tasks, AwaitedTasksChainAndConditionsAreCheckedEachFrame) {
    scene().Load();
    bool flag = false;
    Task<int> t = Parent(flag);
    StepFrames(3);
    EXPECT_FALSE(t.Done());
    flag = true;
    // One step is enough for the whole chain: the child sees the flag and returns 5, and the
    // parent resumes in the same frame with 5 * 2 = 10.
    Step();
    ASSERT_TRUE(t.Done());
    EXPECT_EQ(t.Result(), 10);
}

Task<std::pair<int, bool>> OffThread(std::thread::id main) {
    int v = co_await RunOnWorker([] { return 41 + 1; });
    // Compares thread ids after the await, so it tells where the coroutine was resumed, not where
    // the job ran.
    co_return {v, std::this_thread::get_id() == main};
}

Task<void> Failing() {
    co_await RunOnWorker([]() -> int { throw std::runtime_error("worker failed"); });
}

TEST_F(Tasks, WorkerJobsHandTheirResultBackOnTheMainThread) {
    scene().Load();
    auto t = OffThread(std::this_thread::get_id());
    // The job takes real time but its result arrives through a frame, so the loop both sleeps and
    // steps. The bound of 200 turns a lost result into a failure instead of a hang.
    for (int i = 0; i < 200 && !t.Done(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Step();
    }
    ASSERT_TRUE(t.Done());
    auto [v, onMain] = t.Result();
    EXPECT_EQ(v, 42);
    EXPECT_TRUE(onMain);

    auto f = Failing();
    for (int i = 0; i < 200 && !f.Done(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Step();
    }
    ASSERT_TRUE(f.Done());
    // The worker's exception is kept in the task and rethrown only when the result is asked for.
    EXPECT_THROW(f.Result(), std::runtime_error);
}

TEST_F(Tasks, ADroppedTaskRunsOnAndACancelledOneStops) {
    scene().Load();
    int runs = 0;
    // The counter is a parameter, not a capture, so the coroutine does not depend on the lambda
    // object.
    auto body = [](int& n) -> Task<void> {
        co_await NextFrame();
        ++n;
    };
    { auto dropped = body(runs); }
    Step();
    EXPECT_EQ(runs, 1);
    auto cancelled = body(runs);
    // Cancelled while waiting for its first frame, so the increment is never reached and the count
    // stays 1.
    cancelled.Cancel();
    StepFrames(2);
    EXPECT_EQ(runs, 1);
    // A pending task at teardown is reclaimed (the sanitizer would report a leak).
    { auto pending = body(runs); }
}

} // namespace
