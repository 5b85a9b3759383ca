#include "host/secrets/CredentialCalls.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "host/core/Log.h"
#include "host/secrets/CredentialStore.h"
#include "host/services/Services.h"

namespace host::CredentialCalls {
namespace {

// The one thread that talks to the store. Calls still queued when the
// program ends are run before it stops, so a removal asked for last is not lost.
class CallThread {
public:
    static CallThread& Get() {
        static CallThread thread;
        return thread;
    }

    void Submit(std::function<void(CredentialStore&)> call) {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
            ++pending_;
        }
        wake_.notify_one();
    }
    std::size_t Pending() const { return pending_.load(); }

    ~CallThread() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

private:
    CallThread() : thread_([this] { Run(); }) {}

    void Run() {
        for (;;) {
            std::function<void(CredentialStore&)> call;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || !calls_.empty(); });
                if (calls_.empty()) return;
                call = std::move(calls_.front());
                calls_.pop_front();
            }
            // Held for the call, so a store replaced meanwhile stays alive until it ends.
            std::shared_ptr<CredentialStore> store = Services::credentialStore();
            try {
                call(*store);
            } catch (const std::exception& e) {
                Debug::LogError(std::string("credential store: a call failed: ") + e.what());
            }
            --pending_;
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void(CredentialStore&)>> calls_;
    std::atomic<std::size_t> pending_{0};
    bool stopping_ = false;
    std::thread thread_;
};

// The result of one call: the credential thread fills it and raises the flag;
// the frame loop, checking the flag once per frame, resumes the waiting task.
template <class R>
struct Outcome {
    std::atomic<bool> done{false};
    R value{};
};

template <class R>
Task<R> Call(std::function<R(CredentialStore&)> call) {
    auto outcome = std::make_shared<Outcome<R>>();
    CallThread::Get().Submit([outcome, call = std::move(call)](CredentialStore& store) {
        R value{};
        try {
            value = call(store);
        } catch (...) {
            outcome->done = true;
            throw;
        }
        outcome->value = std::move(value);
        outcome->done = true;
    });
    // Named, not a temporary: g++ 12 destroys a capturing temporary of a co_await expression twice.
    std::function<bool()> finished = [outcome] { return outcome->done.load(); };
    auto wait = WaitUntil(finished);
    co_await wait;
    co_return std::move(outcome->value);
}

} // namespace

Task<std::optional<std::string>> Get(std::string key) {
    return Call<std::optional<std::string>>([key = std::move(key)](CredentialStore& s) { return s.Get(key); });
}

Task<bool> Set(std::string key, std::string secret) {
    return Call<bool>([key = std::move(key), secret = std::move(secret)](CredentialStore& s) { return s.Set(key, secret); });
}

Task<bool> Delete(std::string key) {
    return Call<bool>([key = std::move(key)](CredentialStore& s) { return s.Delete(key); });
}

std::size_t Pending() { return CallThread::Get().Pending(); }

} // namespace host::CredentialCalls
