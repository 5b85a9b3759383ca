#pragma once
// Main-thread coroutines. One type serves both the routines that components
// start (advanced once per frame, stopped with their component) and free
// asynchronous tasks. Every suspension point is one of the awaitables below;
// they all resume on the main thread, from Scheduler::Current().
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace host {

class Scheduler;

namespace detail {

struct PromiseBase {
    std::coroutine_handle<> continuation;
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    std::exception_ptr exception;
    bool detached = false;

    std::suspend_never initial_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { exception = std::current_exception(); }
};

// Registers and forgets frames that nobody awaits, so they can finish on
// their own and be reclaimed at shutdown.
void RegisterDetached(std::coroutine_handle<> h);
void ForgetDetached(std::coroutine_handle<> h);
void ReportUnhandled(std::exception_ptr e);

struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
        auto& p = h.promise();
        if (p.detached) {
            if (p.exception) ReportUnhandled(p.exception);
            ForgetDetached(h);
            h.destroy();
            return std::noop_coroutine();
        }
        if (p.continuation) return p.continuation;
        return std::noop_coroutine();
    }
    void await_resume() noexcept {}
};

template <class T>
struct ValueHolder {
    std::optional<T> value;
    void return_value(T v) { value.emplace(std::move(v)); }
    T Take() { return std::move(*value); }
};
template <>
struct ValueHolder<void> {
    void return_void() {}
    void Take() {}
};

} // namespace detail

template <class T = void>
class [[nodiscard]] Task {
public:
    struct promise_type : detail::PromiseBase, detail::ValueHolder<T> {
        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        detail::FinalAwaiter final_suspend() noexcept { return {}; }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : h_(h) {}
    Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            Release();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { Release(); }

    bool Valid() const { return static_cast<bool>(h_); }
    bool Done() const { return !h_ || h_.done(); }

    // Stops the task now: its frame and any task it awaits are destroyed.
    void Cancel() {
        if (h_) {
            h_.destroy();
            h_ = {};
        }
    }

    // The result of a finished task; rethrows what the task threw.
    T Result() {
        auto& p = h_.promise();
        if (p.exception) std::rethrow_exception(p.exception);
        return p.Take();
    }

    bool await_ready() const noexcept { return Done(); }
    void await_suspend(std::coroutine_handle<> awaiting) noexcept { h_.promise().continuation = awaiting; }
    T await_resume() { return Result(); }

    // Gives up ownership of the frame to the caller (the scheduler).
    Handle TakeHandle() { return std::exchange(h_, {}); }

private:
    void Release() {
        if (!h_) return;
        if (h_.done()) {
            h_.destroy();
        } else if (h_.promise().continuation) {
            // The frame awaiting this task is going away: stop with it.
            h_.destroy();
        } else {
            // Dropped without being awaited: it runs on to its end.
            h_.promise().detached = true;
            detail::RegisterDetached(h_);
        }
        h_ = {};
    }

    Handle h_;
};

// The routines a component starts are tasks without a result.
using Routine = Task<void>;

namespace detail {
struct WaitEntryAwaiter {
    enum class Kind { NextFrame, EndOfFrame, ScaledSeconds, RealSeconds, Until };
    Kind kind;
    double seconds = 0;
    std::function<bool()> predicate;

    explicit WaitEntryAwaiter(Kind k, double s = 0, std::function<bool()> p = {})
        : kind(k), seconds(s), predicate(std::move(p)) {}

    bool await_ready() const noexcept;
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        Suspend(h, h.promise().alive);
    }
    void await_resume() const noexcept {}
    void Suspend(std::coroutine_handle<> h, const std::shared_ptr<int>& alive);
};
} // namespace detail

// Resumes in the routine step of the next frame.
inline detail::WaitEntryAwaiter NextFrame() { return detail::WaitEntryAwaiter(detail::WaitEntryAwaiter::Kind::NextFrame); }
// Resumes at the end of the current frame, after rendering.
inline detail::WaitEntryAwaiter EndOfFrame() { return detail::WaitEntryAwaiter(detail::WaitEntryAwaiter::Kind::EndOfFrame); }
// Resumes in the first frame whose scaled time is at least the given seconds later.
inline detail::WaitEntryAwaiter WaitSeconds(double s) { return detail::WaitEntryAwaiter(detail::WaitEntryAwaiter::Kind::ScaledSeconds, s); }
// The same in real (unscaled) time.
inline detail::WaitEntryAwaiter WaitRealSeconds(double s) { return detail::WaitEntryAwaiter(detail::WaitEntryAwaiter::Kind::RealSeconds, s); }
// Resumes in the first routine step in which the condition holds (checked once per frame).
inline detail::WaitEntryAwaiter WaitUntil(std::function<bool()> condition) {
    return detail::WaitEntryAwaiter(detail::WaitEntryAwaiter::Kind::Until, 0, std::move(condition));
}

namespace detail {
template <class R>
struct WorkerState {
    std::optional<R> value;
    std::exception_ptr exception;
};
template <>
struct WorkerState<void> {
    bool value = false;
    std::exception_ptr exception;
};
void SubmitToWorker(std::function<void()> job);
void PostToMain(std::function<void()> job);
} // namespace detail

namespace detail {
template <class F>
struct WorkerAwaiter {
    using R = std::invoke_result_t<F>;
    F fn;
    std::shared_ptr<WorkerState<R>> state = std::make_shared<WorkerState<R>>();

    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        std::weak_ptr<int> alive = h.promise().alive;
        auto st = state;
        SubmitToWorker([fn = std::move(fn), st, alive, h]() mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    fn();
                    st->value = true;
                } else {
                    st->value.emplace(fn());
                }
            } catch (...) {
                st->exception = std::current_exception();
            }
            PostToMain([alive, h] {
                if (!alive.expired()) h.resume();
            });
        });
    }
    R await_resume() {
        if (state->exception) std::rethrow_exception(state->exception);
        if constexpr (!std::is_void_v<R>) return std::move(*state->value);
    }
};
} // namespace detail

// Runs fn on a worker thread; the awaiting task resumes on the main thread
// with its result (or its exception).
// With g++ 12, a capturing lambda written inside the co_await expression
// itself is destroyed twice; name the awaiter first:
//     auto work = RunOnWorker([x] { ... });
//     auto result = co_await work;
template <class F>
detail::WorkerAwaiter<F> RunOnWorker(F fn) {
    return detail::WorkerAwaiter<F>{std::move(fn)};
}

} // namespace host
