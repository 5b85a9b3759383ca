#pragma once
// The engine's worker threads. A run hands out the indices 0..n-1 to the calling thread
// (worker 0) and the helpers; each call of fn learns which worker runs it, so it can use
// that worker's own allocator. Results never depend on which worker ran what: every
// parallel step writes into slots of its own index and is merged in index order.
#include <cstddef>
#include <functional>

namespace Manual::CSG {

class Parallel {
public:
    // 0 (the default) uses every core the process may run on (its CPU affinity); 1 runs
    // everything on the calling thread.
    static void SetThreadCount(unsigned n);
    static unsigned ThreadCount();
    // Runs fn(i, worker) for i in [0, n) with at most `workers` workers (worker < workers).
    // A run started while another is going on (from inside a task, say) runs on the calling
    // thread alone, under that thread's worker number.
    // Steps smaller than this many face classifications run on one thread, since starting
    // the helpers would cost more than the step. Tests lower it to run small inputs in parallel.
    static void SetMinParallelWork(std::size_t classifications);
    static std::size_t MinParallelWork();
    static void For(std::size_t n, unsigned workers, const std::function<void(std::size_t, unsigned)>& fn);
    // The worker number of the calling thread: 0 outside any run.
    static unsigned CurrentWorker();
};

} // namespace Manual::CSG
