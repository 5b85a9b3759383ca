#include "tools/csg/Parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TUVO_CPU_RELAX() _mm_pause()
#else
#define TUVO_CPU_RELAX() std::this_thread::yield()
#endif

namespace Manual::CSG {
namespace {

thread_local unsigned t_worker = 0;

// Helpers spin for a short while after a run, because the tree builder starts runs in
// quick succession (one per tree level) and waking a sleeping thread costs more than a
// level's work; then they sleep on the condition variable.
class Pool {
public:
    ~Pool() { Resize(0); }

    void Resize(unsigned helpers) {
        std::lock_guard run(runMutex_);
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            generation_.fetch_add(1);
        }
        cv_.notify_all();
        for (auto& t : threads_) t.join();
        threads_.clear();
        stop_ = false;
        // A helper waits for the generation after this one, even if it starts only after
        // the next run has begun.
        const std::uint64_t start = generation_.load();
        for (unsigned i = 0; i < helpers; ++i) threads_.emplace_back([this, i, start] { Loop(i + 1, start); });
    }
    unsigned Helpers() const { return static_cast<unsigned>(threads_.size()); }

    void For(std::size_t n, unsigned workers, const std::function<void(std::size_t, unsigned)>& fn) {
        std::unique_lock run(runMutex_, std::try_to_lock);
        const unsigned helpers = std::min<unsigned>(workers > 0 ? workers - 1 : 0, Helpers());
        if (!run.owns_lock() || helpers == 0 || n < 2) {
            for (std::size_t i = 0; i < n; ++i) fn(i, t_worker);
            return;
        }
        {
            std::lock_guard lock(mutex_);
            job_ = &fn;
            n_ = n;
            next_.store(0);
            activeHelpers_ = helpers;
            pending_.store(helpers);
            generation_.fetch_add(1);
        }
        cv_.notify_all();
        Work(0);
        // Wait for the helpers of this run to leave it before the job goes out of scope.
        while (pending_.load(std::memory_order_acquire) != 0) TUVO_CPU_RELAX();
        std::lock_guard lock(mutex_);
        job_ = nullptr;
    }

private:
    void Work(unsigned worker) {
        const unsigned outer = t_worker;
        t_worker = worker;
        for (;;) {
            const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
            if (i >= n_) break;
            (*job_)(i, worker);
        }
        t_worker = outer;
    }

    void Loop(unsigned worker, std::uint64_t seen) {
        for (;;) {
            // Spin, then sleep, until a new generation starts.
            int spins = 0;
            while (generation_.load(std::memory_order_acquire) == seen && spins < 4000) {
                TUVO_CPU_RELAX();
                ++spins;
            }
            {
                std::unique_lock lock(mutex_);
                cv_.wait(lock, [&] { return generation_.load() != seen; });
                seen = generation_.load();
                if (stop_) return;
                if (worker > activeHelpers_ || job_ == nullptr) continue;
            }
            Work(worker);
            pending_.fetch_sub(1, std::memory_order_release);
        }
    }

    std::mutex runMutex_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::thread> threads_;
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<std::size_t> next_{0};
    std::atomic<unsigned> pending_{0};
    const std::function<void(std::size_t, unsigned)>* job_ = nullptr;
    std::size_t n_ = 0;
    unsigned activeHelpers_ = 0;
    bool stop_ = false;
};

std::atomic<std::size_t> g_minWork{1u << 15};
std::mutex g_configMutex;
unsigned g_requested = 0;
Pool* g_pool = nullptr;

// The cores this process may run on (its CPU affinity, which a container or taskset may
// narrow), not the machine's: more workers than cores only wait for each other.
unsigned UsableCores() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

unsigned Resolve(unsigned n) {
    if (n == 0) n = UsableCores();
    return n;
}

Pool& GetPool() {
    static Pool pool;
    return pool;
}

} // namespace

void Parallel::SetMinParallelWork(std::size_t n) { g_minWork.store(n); }
std::size_t Parallel::MinParallelWork() { return g_minWork.load(); }

void Parallel::SetThreadCount(unsigned n) {
    std::lock_guard lock(g_configMutex);
    g_requested = n;
    if (g_pool) g_pool->Resize(Resolve(n) - 1);
}

unsigned Parallel::ThreadCount() {
    std::lock_guard lock(g_configMutex);
    return Resolve(g_requested);
}

unsigned Parallel::CurrentWorker() { return t_worker; }

void Parallel::For(std::size_t n, unsigned workers, const std::function<void(std::size_t, unsigned)>& fn) {
    if (workers <= 1 || n < 2 || t_worker != 0) {
        for (std::size_t i = 0; i < n; ++i) fn(i, t_worker);
        return;
    }
    Pool* pool;
    {
        std::lock_guard lock(g_configMutex);
        if (!g_pool) {
            g_pool = &GetPool();
            g_pool->Resize(Resolve(g_requested) - 1);
        }
        pool = g_pool;
    }
    pool->For(n, workers, fn);
}

} // namespace Manual::CSG
