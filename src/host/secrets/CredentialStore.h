#pragma once
// The platform's protected credential store: secrets (the login token) by key.
// On a desktop it is the Secret Service (GNOME Keyring, KWallet) through
// libsecret; where none runs, the secrets live in memory for the run only.
// Secrets are never written to a plain file and never logged.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace host {

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // The secret under key, or nothing when there is none (or the store failed, logged).
    virtual std::optional<std::string> Get(const std::string& key) = 0;
    // Returns false (logged, without the secret) when it could not be stored.
    virtual bool Set(const std::string& key, const std::string& secret) = 0;
    // Removes the secret; true when none is left under key afterwards.
    virtual bool Delete(const std::string& key) = 0;
    // True when the secrets outlive the run.
    virtual bool Persistent() const = 0;
};

// Secrets for this run only.
class MemoryCredentialStore final : public CredentialStore {
public:
    std::optional<std::string> Get(const std::string& key) override;
    bool Set(const std::string& key, const std::string& secret) override;
    bool Delete(const std::string& key) override;
    bool Persistent() const override { return false; }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, std::string> values_;
};

// The Secret Service over D-Bus. Every call is bounded by a time-out, so a
// service that hangs (or waits on an unlock prompt nobody answers) fails the
// call instead of the frame loop.
class SecretServiceStore final : public CredentialStore {
public:
    // Items are stored under this schema name with the attribute "key".
    static constexpr const char* kSchemaName = "com.tuvo.tuvo.Credential";

    explicit SecretServiceStore(int timeoutMs = 3000) : timeoutMs_(timeoutMs) {}
    std::optional<std::string> Get(const std::string& key) override;
    bool Set(const std::string& key, const std::string& secret) override;
    bool Delete(const std::string& key) override;
    bool Persistent() const override { return true; }

    // Whether a Secret Service answers on the session bus within the time-out.
    // Touches no bus when no session bus address is known, so it never starts one.
    static bool Available(int timeoutMs = 3000);

private:
    std::mutex mutex_;
    int timeoutMs_;
};

// The store for this machine: the Secret Service when one answers, otherwise
// memory for the run (with one log line saying so).
std::shared_ptr<CredentialStore> OpenCredentialStore(int timeoutMs = 3000);

} // namespace host
