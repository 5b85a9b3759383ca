/*
 * Keeps secrets by key in one of two stores: a mutex-guarded map that lasts for the run, or the
 * desktop's Secret Service through libsecret. Each Secret Service operation takes the context
 * mutex, starts an asynchronous libsecret call through RunBounded, and hands the result to the
 * matching finish function, so callers see a plain blocking call with an upper time limit.
 * OpenCredentialStore picks the store by probing the service once.
 */
#include "host/secrets/CredentialStore.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "host/core/Log.h"

namespace host {

// ---- memory ----

std::optional<std::string> MemoryCredentialStore::Get(const std::string& key) {
    // The value is copied out while the lock is held, so a Delete or Set on another thread cannot
    // pull it away from the caller.
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

bool MemoryCredentialStore::Set(const std::string& key, const std::string& secret) {
    std::lock_guard lock(mutex_);
    values_[key] = secret;
    return true;
}

bool MemoryCredentialStore::Delete(const std::string& key) {
    std::lock_guard lock(mutex_);
    // Erasing an absent key does nothing and still counts as success: either way no secret is left
    // under it.
    values_.erase(key);
    return true;
}

// ---- Secret Service ----

namespace {

const SecretSchema& Schema() {
    // Store, lookup and clear must pass the same schema, since SECRET_SCHEMA_NONE makes the schema
    // name part of the match. The null entry ends the attribute list.
    static const SecretSchema schema = {
        SecretServiceStore::kSchemaName,
        SECRET_SCHEMA_NONE,
        {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return schema;
}

// All Secret Service calls run on one private main context, one at a time.
std::mutex& ContextMutex() {
    static std::mutex m;
    return m;
}
GMainContext* Context() {
    // Created on first use and kept for the life of the process. Being private, it runs only the
    // sources attached to it, so waiting here never dispatches handlers of GLib's default context.
    static GMainContext* ctx = g_main_context_new();
    return ctx;
}

struct Pending {
    GAsyncResult* result = nullptr;
    bool done = false;
};

void OnDone(GObject*, GAsyncResult* res, gpointer data) {
    auto* p = static_cast<Pending*>(data);
    // GIO drops its own reference once the callback returns, so one is taken here; it passes
    // through RunBounded to the caller, who must unref it.
    p->result = G_ASYNC_RESULT(g_object_ref(res));
    p->done = true;
}

// The timer's callback has no work to do; its firing alone makes the blocking iteration return so
// the deadline is looked at again.
gboolean WakeUp(gpointer) { return G_SOURCE_REMOVE; }

// Starts an asynchronous libsecret call and runs the private context until
// it answers. Past the time-out the call is cancelled; if it still has not
// answered a second later it is abandoned (its small state is leaked rather
// than the caller blocked). Returns the result to finish, or null.
using Starter = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;
// The caller must hold ContextMutex, as the context can be run by one thread at a time. A non-null
// result means only that the call answered, possibly with an error or a cancellation; the finish
// function tells which.
GAsyncResult* RunBounded(int timeoutMs, const Starter& start) {
    GMainContext* ctx = Context();
    // Must come before start: GIO delivers a call's callback to the context that was the thread's
    // default when the call began. Without it OnDone would go to another context and the loop
    // would run into its time-out.
    g_main_context_push_thread_default(ctx);
    GCancellable* cancel = g_cancellable_new();
    // On the heap rather than the stack, because an abandoned call may still run OnDone on it
    // after this function has returned.
    auto* pending = new Pending;
    start(cancel, &OnDone, pending);
    // Monotonic time is in microseconds, so 3000 ms becomes 3,000,000, and changes to the wall
    // clock do not move the deadline.
    gint64 deadline = g_get_monotonic_time() + gint64(timeoutMs) * 1000;
    bool cancelled = false;
    while (!pending->done) {
        const gint64 now = g_get_monotonic_time();
        if (now >= deadline) {
            // The deadline passes up to twice: first it cancels and grants one more second, then
            // it gives up. With 3000 ms the wait therefore ends after about four seconds at most.
            if (cancelled) break;
            g_cancellable_cancel(cancel);
            cancelled = true;
            deadline = now + 1000 * 1000;
            continue;
        }
        // Rounded up to whole milliseconds: 2500 µs left gives 3 ms and 400 µs gives 1 ms, so the
        // timer does not fire just short of the deadline and spin the loop.
        GSource* timer = g_timeout_source_new(static_cast<guint>((deadline - now) / 1000 + 1));
        g_source_set_callback(timer, &WakeUp, nullptr, nullptr);
        g_source_attach(timer, ctx);
        g_main_context_iteration(ctx, TRUE);
        g_source_destroy(timer);
        g_source_unref(timer);
    }
    g_main_context_pop_thread_default(ctx);
    g_object_unref(cancel);
    if (!pending->done) {
        Debug::LogError("the Secret Service did not answer");
        return nullptr; // pending is left to the abandoned call
    }
    GAsyncResult* result = pending->result;
    delete pending;
    return result;
}

bool ValidKey(const std::string& key) {
    // The explicit length makes g_utf8_validate refuse embedded NUL bytes too, so the key.c_str()
    // passed on later is the whole key.
    if (key.empty() || !g_utf8_validate(key.data(), static_cast<gssize>(key.size()), nullptr)) {
        Debug::LogError("credential store: keys must be non-empty UTF-8 text");
        return false;
    }
    return true;
}

// Takes ownership of error and frees it, so callers must not use it afterwards; null is accepted.
void LogFailure(const char* what, GError* error) {
    Debug::LogError(std::string("credential store: cannot ") + what + ": " +
                    (error && error->message ? error->message : "no answer"));
    if (error) g_error_free(error);
}

} // namespace

std::optional<std::string> SecretServiceStore::Get(const std::string& key) {
    if (!ValidKey(key)) return std::nullopt;
    std::lock_guard lock(ContextMutex());
    GAsyncResult* res = RunBounded(timeoutMs_, [&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
        secret_password_lookup(&Schema(), c, cb, data, "key", key.c_str(), nullptr);
    });
    if (!res) return std::nullopt;
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_finish(res, &error);
    g_object_unref(res);
    if (error) {
        LogFailure("read a secret", error);
        return std::nullopt;
    }
    // Null without an error means that no item matches, which is an ordinary miss and is not
    // logged.
    if (!secret) return std::nullopt;
    std::string value(secret);
    // Memory from libsecret goes back through its own function, which wipes the password before
    // freeing it.
    secret_password_free(secret);
    return value;
}

bool SecretServiceStore::Set(const std::string& key, const std::string& secret) {
    if (!ValidKey(key)) return false;
    // libsecret receives a C string, so "ab\0cd" would be stored as "ab"; refusing it keeps Get
    // returning exactly what was set.
    if (secret.find('\0') != std::string::npos) {
        Debug::LogError("credential store: a secret must be text without NUL characters");
        return false;
    }
    std::lock_guard lock(ContextMutex());
    const std::string label = "tuvo: " + key;
    GAsyncResult* res = RunBounded(timeoutMs_, [&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
        secret_password_store(&Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), c, cb, data, "key",
                              key.c_str(), nullptr);
    });
    if (!res) return false;
    GError* error = nullptr;
    const gboolean ok = secret_password_store_finish(res, &error);
    g_object_unref(res);
    if (!ok || error) {
        LogFailure("store a secret", error);
        return false;
    }
    return true;
}

bool SecretServiceStore::Delete(const std::string& key) {
    if (!ValidKey(key)) return false;
    std::lock_guard lock(ContextMutex());
    GAsyncResult* res = RunBounded(timeoutMs_, [&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
        secret_password_clear(&Schema(), c, cb, data, "key", key.c_str(), nullptr);
    });
    if (!res) return false;
    GError* error = nullptr;
    secret_password_clear_finish(res, &error); // false without an error: there was nothing to remove
    g_object_unref(res);
    // Only the error decides, so removing an absent key succeeds.
    if (error) {
        LogFailure("remove a secret", error);
        return false;
    }
    return true;
}

bool SecretServiceStore::Available(int timeoutMs) {
    // Without a known session bus, GDBus would try to launch one: don't.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // With no address in the environment, a "bus" socket in the runtime directory is the other
    // accepted sign of a session bus.
    if (!address || !*address) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        std::error_code ec;
        if (!runtime || !*runtime || !std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec)) return false;
    }
    std::lock_guard lock(ContextMutex());
    GAsyncResult* res = RunBounded(timeoutMs, [](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
        secret_password_lookup(&Schema(), c, cb, data, "key", "tuvo-probe", nullptr);
    });
    if (!res) return false;
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_finish(res, &error);
    g_object_unref(res);
    if (secret) secret_password_free(secret);
    // Finding nothing under the probe key is the expected answer and proves the service works;
    // only an error or no answer counts as unavailable.
    if (error) {
        g_error_free(error);
        return false;
    }
    return true;
}

std::shared_ptr<CredentialStore> OpenCredentialStore(int timeoutMs) {
    // The same limit serves the probe and each later call of the store. The choice is final for
    // the returned object: a later service failure fails that call and does not switch to memory.
    if (SecretServiceStore::Available(timeoutMs)) return std::make_shared<SecretServiceStore>(timeoutMs);
    Debug::LogWarning("no Secret Service is running: secrets such as the login token are kept in memory for this run only");
    return std::make_shared<MemoryCredentialStore>();
}

} // namespace host
