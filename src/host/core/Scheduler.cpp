/*
 * Drives main-thread coroutines through two frame phases while worker threads run jobs beside
 * them. A waiting coroutine reaches QueueWait through its awaiter and is parked in the list for
 * its kind of wait; the phases take due entries out and resume them. Adopted routines are owned as
 * roots, while detached frames are only tracked so that shutdown can destroy them. Worker results
 * return through Post, and only the posted jobs and the worker queue have a mutex, so the other
 * lists belong to the main thread.
 */
#include "host/core/Scheduler.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>

#include "host/core/Log.h"

namespace host {
namespace {
std::atomic<Scheduler*> g_current{nullptr};
} // namespace

// ---- worker threads ----

WorkerPool::WorkerPool(unsigned threads) {
    if (threads == 0) threads = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
}

WorkerPool::~WorkerPool() { Stop(); }

// Joins the threads, so a worker must not call it. A second call finds nothing joinable, which
// lets ~Scheduler stop the pool before the pool's own destructor does.
void WorkerPool::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    cv_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
}

void WorkerPool::Submit(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        // A job submitted after Stop is dropped, so a task awaiting it is never resumed.
        if (stopping_) return;
        jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
}

void WorkerPool::Run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return; // stopping, nothing left
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

// ---- awaitable glue ----

namespace detail {

void RegisterDetached(std::coroutine_handle<> h) {
    if (auto* s = Scheduler::Current()) s->AddDetached(h);
}
void ForgetDetached(std::coroutine_handle<> h) {
    if (auto* s = Scheduler::Current()) s->RemoveDetached(h);
}
void ReportUnhandled(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        Debug::LogError(std::string("unhandled exception in task: ") + ex.what());
    } catch (...) {
        Debug::LogError("unhandled exception in task");
    }
}

bool WaitEntryAwaiter::await_ready() const noexcept {
    // A condition that already holds lets the task continue without suspending; the other kinds
    // suspend even for zero seconds.
    if (kind == Kind::Until) return predicate && predicate();
    return false;
}

void WaitEntryAwaiter::Suspend(std::coroutine_handle<> h, const std::shared_ptr<int>& alive) {
    auto* s = Scheduler::Current();
    if (!s) throw std::logic_error("a task waited with no running engine");
    s->QueueWait(*this, h, alive);
}

void SubmitToWorker(std::function<void()> job) {
    auto* s = Scheduler::Current();
    if (!s) throw std::logic_error("a worker job was started with no running engine");
    s->SubmitToWorker(std::move(job));
}

void PostToMain(std::function<void()> job) {
    if (auto* s = Scheduler::Current()) s->Post(std::move(job));
}

} // namespace detail

// ---- scheduler ----

Scheduler::Scheduler(const Time& time) : time_(time) { previous_ = g_current.exchange(this); }

// Workers stop first because a running job may still post here, and Shutdown then clears what it
// posted. The current pointer is restored last, since frames destroyed in Shutdown detach their
// tasks through Current(). The compare-exchange leaves a newer scheduler in place if this one is
// no longer current.
Scheduler::~Scheduler() {
    workers_.Stop();
    Shutdown();
    Scheduler* self = this;
    g_current.compare_exchange_strong(self, previous_);
}

Scheduler* Scheduler::Current() { return g_current.load(); }

Scheduler::RoutineId Scheduler::Adopt(Routine routine, const Tracked* owner) {
    if (routine.Done()) return 0; // finished before its first wait
    Root root{nextId_++, routine.TakeHandle(), {}, owner};
    if (owner) root.ownerToken = owner->Token();
    roots_.push_back(std::move(root));
    return roots_.back().id;
}

void Scheduler::Stop(RoutineId id) {
    auto it = std::find_if(roots_.begin(), roots_.end(), [&](const Root& r) { return r.id == id; });
    if (it == roots_.end()) return;
    // The root leaves the list before its frame is destroyed, because destructors in the frame may
    // call back into the scheduler. The routine must be suspended at this point. Its queued waits
    // stay behind and are skipped once their alive token has expired.
    auto h = it->handle;
    roots_.erase(it);
    h.destroy();
}

void Scheduler::StopAll(const Tracked* owner) {
    std::vector<Routine::Handle> stopped;
    std::erase_if(roots_, [&](const Root& r) {
        if (r.owner != owner) return false;
        stopped.push_back(r.handle);
        return true;
    });
    for (auto h : stopped) h.destroy();
}

bool Scheduler::IsRunning(RoutineId id) const {
    return std::any_of(roots_.begin(), roots_.end(), [&](const Root& r) { return r.id == id && !r.handle.done(); });
}

void Scheduler::Post(std::function<void()> job) {
    std::lock_guard lock(postMutex_);
    posted_.push_back(std::move(job));
}

void Scheduler::QueueWait(detail::WaitEntryAwaiter& a, std::coroutine_handle<> h, const std::shared_ptr<int>& alive) {
    Wait w{h, alive, time_.frameCount, 0, {}};
    using K = detail::WaitEntryAwaiter::Kind;
    switch (a.kind) {
    case K::NextFrame: nextFrame_.push_back(std::move(w)); break;
    case K::EndOfFrame: endOfFrame_.push_back(std::move(w)); break;
    case K::ScaledSeconds:
        w.until = time_.time + a.seconds;
        scaledTimed_.push_back(std::move(w));
        break;
    case K::RealSeconds:
        w.until = time_.realtimeSinceStartup + a.seconds;
        realTimed_.push_back(std::move(w));
        break;
    case K::Until:
        w.predicate = std::move(a.predicate);
        conditions_.push_back(std::move(w));
        break;
    }
}

// The token lives in the coroutine's promise and expires with the frame. It is checked again right
// before resuming because a task resumed earlier in the same batch may have destroyed this one.
void Scheduler::ResumeIfAlive(const Wait& w) {
    if (!w.alive.expired()) w.handle.resume();
}

void Scheduler::RunRoutineStep() {
    // Jobs are swapped out so they run without the lock; what they post waits for the next step.
    std::vector<std::function<void()>> posted;
    {
        std::lock_guard lock(postMutex_);
        posted.swap(posted_);
    }
    for (auto& job : posted) job();

    const long frame = time_.frameCount;
    // Only waits queued in an earlier frame are due; the rest stay queued.
    auto takeDue = [frame](std::vector<Wait>& list, auto&& due) {
        std::vector<Wait> ready, rest;
        for (auto& w : list) {
            // Expired waits go first, so a dead task's predicate is never called. A wait queued in
            // frame 7 is kept through frame 7 and first tested in frame 8.
            if (w.alive.expired()) continue;
            (w.frame < frame && due(w) ? ready : rest).push_back(std::move(w));
        }
        // The list is whole again before anything resumes, so resumed tasks can queue new waits in
        // it.
        list.swap(rest);
        return ready;
    };
    auto always = [](const Wait&) { return true; };
    for (auto& w : takeDue(nextFrame_, always)) ResumeIfAlive(w);
    const double now = time_.time, real = time_.realtimeSinceStartup;
    for (auto& w : takeDue(scaledTimed_, [now](const Wait& x) { return now >= x.until; })) ResumeIfAlive(w);
    for (auto& w : takeDue(realTimed_, [real](const Wait& x) { return real >= x.until; })) ResumeIfAlive(w);
    for (auto& w : takeDue(conditions_, [](const Wait& x) { return x.predicate(); })) ResumeIfAlive(w);
    ReapRoots();
}

void Scheduler::RunEndOfFrame() {
    std::vector<Wait> due;
    // With no frame check here, the swap is what makes a task that waits for the end of frame
    // again run in the next frame, not in this loop.
    due.swap(endOfFrame_);
    for (auto& w : due) ResumeIfAlive(w);
    ReapRoots();
}

void Scheduler::ReapRoots() {
    // Frames are destroyed only after erase_if is done, since their destructors may change roots_.
    std::vector<Routine::Handle> finished;
    std::erase_if(roots_, [&](const Root& r) {
        const bool ownerGone = r.owner && r.ownerToken.expired();
        if (r.handle.done() || ownerGone) {
            finished.push_back(r.handle);
            return true;
        }
        return false;
    });
    for (auto h : finished) {
        if (h.done() && h.promise().exception) detail::ReportUnhandled(h.promise().exception);
        h.destroy();
    }
}

std::size_t Scheduler::PendingCount() const {
    return nextFrame_.size() + endOfFrame_.size() + scaledTimed_.size() + realTimed_.size() + conditions_.size();
}

void Scheduler::Shutdown() {
    auto roots = std::move(roots_);
    roots_.clear();
    for (auto& r : roots) r.handle.destroy();
    // Destroying a frame can detach tasks it held; repeat until none are left.
    while (!detached_.empty()) {
        void* address = *detached_.begin();
        // Erased before destroying, because the destroyed frame may add further entries to the
        // set.
        detached_.erase(detached_.begin());
        std::coroutine_handle<>::from_address(address).destroy();
    }
    nextFrame_.clear();
    endOfFrame_.clear();
    scaledTimed_.clear();
    realTimed_.clear();
    conditions_.clear();
    std::lock_guard lock(postMutex_);
    posted_.clear();
}

} // namespace host
