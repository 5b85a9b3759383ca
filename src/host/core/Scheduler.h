#pragma once
// The main-thread scheduler: resumes suspended tasks at the frame phases they
// wait for, owns the routines components start, runs jobs posted from other
// threads, and keeps the worker threads.
#include <condition_variable>
#include <coroutine>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/core/Time.h"

namespace host {

class WorkerPool {
public:
    explicit WorkerPool(unsigned threads = 0);
    ~WorkerPool();
    void Submit(std::function<void()> job);
    // Lets running jobs finish, drops queued ones and joins the threads.
    void Stop();
    unsigned Size() const { return static_cast<unsigned>(threads_.size()); }

private:
    void Run();
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

class Scheduler {
public:
    explicit Scheduler(const Time& time);
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // The scheduler of the running engine (the last one made that still lives).
    static Scheduler* Current();

    using RoutineId = std::uint64_t;
    // Takes a started routine; it is stopped when the owner goes away or Stop is called.
    RoutineId Adopt(Routine routine, const Tracked* owner);
    void Stop(RoutineId id);
    void StopAll(const Tracked* owner);
    bool IsRunning(RoutineId id) const;

    // Thread-safe: runs job on the main thread at the next routine step.
    void Post(std::function<void()> job);
    void SubmitToWorker(std::function<void()> job) { workers_.Submit(std::move(job)); }
    WorkerPool& Workers() { return workers_; }

    // Frame phases, called by the engine.
    void RunRoutineStep();
    void RunEndOfFrame();
    // Destroys every suspended frame; called when the engine stops.
    void Shutdown();

    // Used by the awaitables.
    void QueueWait(detail::WaitEntryAwaiter& awaiter, std::coroutine_handle<> h, const std::shared_ptr<int>& alive);
    void AddDetached(std::coroutine_handle<> h) { detached_.insert(h.address()); }
    void RemoveDetached(std::coroutine_handle<> h) { detached_.erase(h.address()); }
    std::size_t PendingCount() const;

private:
    struct Wait {
        std::coroutine_handle<> handle;
        std::weak_ptr<int> alive;
        long frame;
        double until = 0;
        std::function<bool()> predicate;
    };
    struct Root {
        RoutineId id;
        Routine::Handle handle;
        std::weak_ptr<LifeToken> ownerToken;
        const Tracked* owner;
    };

    static void ResumeIfAlive(const Wait& w);
    void ReapRoots();

    const Time& time_;
    std::vector<Wait> nextFrame_, endOfFrame_, scaledTimed_, realTimed_, conditions_;
    std::vector<Root> roots_;
    RoutineId nextId_ = 1;
    std::unordered_set<void*> detached_;
    std::mutex postMutex_;
    std::vector<std::function<void()>> posted_;
    WorkerPool workers_;
    Scheduler* previous_ = nullptr;
};

} // namespace host
