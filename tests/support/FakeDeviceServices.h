#pragma once
// Fakes of the credential store, the host activity and reachability, and
// scoped installers that put a fake in place for one test.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/bridge/HostActivity.h"
#include "host/net/Reachability.h"
#include "host/secrets/CredentialStore.h"
#include "host/services/Services.h"

namespace tuvo::test {

class FakeCredentialStore final : public host::CredentialStore {
public:
    std::map<std::string, std::string> values;
    bool failWrites = false; // Set and Delete fail, as with a locked keyring
    int writes = 0;

    std::optional<std::string> Get(const std::string& key) override {
        std::lock_guard lock(mutex_);
        auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    bool Set(const std::string& key, const std::string& secret) override {
        std::lock_guard lock(mutex_);
        ++writes;
        if (failWrites) return false;
        values[key] = secret;
        return true;
    }
    bool Delete(const std::string& key) override {
        std::lock_guard lock(mutex_);
        ++writes;
        if (failWrites) return false;
        values.erase(key);
        return true;
    }
    bool Persistent() const override { return true; }

private:
    std::mutex mutex_;
};

// Records every call; a test answers them when it likes, each answer from a
// thread of its own, as the real host does.
class FakeHostActivity final : public host::HostActivity {
public:
    struct PayCall {
        std::string method; // "payRequest" or "wechatPayRequest"
        std::string orderInfo;
        std::shared_ptr<host::PayResultCallback> callback;
    };

    std::string macAddress = "fake-device-id";

    std::string getMacAddress() override { return macAddress; }
    void payRequest(const std::string& order, std::shared_ptr<host::PayResultCallback> cb) override {
        std::lock_guard lock(mutex_);
        pays_.push_back({"payRequest", order, std::move(cb)});
    }
    void wechatPayRequest(const std::string& order, std::shared_ptr<host::PayResultCallback> cb) override {
        std::lock_guard lock(mutex_);
        pays_.push_back({"wechatPayRequest", order, std::move(cb)});
    }
    void findAllModelFiles(std::shared_ptr<host::SearchFilesCallback> cb) override {
        std::lock_guard lock(mutex_);
        searches_.push_back(std::move(cb));
    }

    std::vector<PayCall> pays() const {
        std::lock_guard lock(mutex_);
        return pays_;
    }
    std::size_t searches() const {
        std::lock_guard lock(mutex_);
        return searches_.size();
    }

    // Answers pay call i (success or failure) from another thread and waits for it.
    void FirePayResult(std::size_t i, bool success, const std::string& text) {
        auto cb = pays().at(i).callback;
        std::thread([&] { success ? cb->onSuccess(text) : cb->onFailed(text); }).join();
    }
    // Answers search i from another thread and waits for it.
    void CompleteSearch(std::size_t i, const std::vector<std::string>& paths) {
        std::shared_ptr<host::SearchFilesCallback> cb;
        {
            std::lock_guard lock(mutex_);
            cb = searches_.at(i);
        }
        std::thread([&] { cb->onSuccess(paths); }).join();
    }

private:
    mutable std::mutex mutex_;
    std::vector<PayCall> pays_;
    std::vector<std::shared_ptr<host::SearchFilesCallback>> searches_;
};

class FakeReachability final : public host::ReachabilityMonitor {
public:
    std::atomic<host::Reachability> value{host::Reachability::ReachableViaLocalAreaNetwork};
    host::Reachability InternetReachability() override { return value.load(); }
};

// Installs a fake service for as long as it lives, then brings back the desktop one.
template <class Fake, class Base, void (*Install)(std::shared_ptr<Base>)>
class ScopedFake {
public:
    ScopedFake() : fake_(std::make_shared<Fake>()) { Install(fake_); }
    ~ScopedFake() { Install(nullptr); }
    ScopedFake(const ScopedFake&) = delete;
    ScopedFake& operator=(const ScopedFake&) = delete;
    Fake& operator*() { return *fake_; }
    Fake* operator->() { return fake_.get(); }
    std::shared_ptr<Fake> shared() { return fake_; }

private:
    std::shared_ptr<Fake> fake_;
};

using ScopedCredentials = ScopedFake<FakeCredentialStore, host::CredentialStore, &host::Services::SetCredentials>;
using ScopedHostActivity = ScopedFake<FakeHostActivity, host::HostActivity, &host::Services::SetHostActivity>;
using ScopedReachability = ScopedFake<FakeReachability, host::ReachabilityMonitor, &host::Services::SetReachability>;

} // namespace tuvo::test
