/*
 * Checks that login secrets are kept by key, in memory when no secret service can be reached and
 * in the desktop keyring when one can. OpenCredentialStore makes that choice from the session bus
 * settings in the environment, so the tests set those first and then look at the store it returns
 * and at the log. The live test needs a running service and is skipped unless an environment
 * variable asks for it; it leaves its keys deleted.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include "host/core/Files.h"
#include "host/secrets/CredentialStore.h"
#include "support/HeadlessHost.h"
#include "support/ScopedEnv.h"

using namespace host;
namespace fs = std::filesystem;

namespace {

using tuvo::test::ScopedEnv;

// True when some file below dir holds the text.
bool AnyFileHolds(const fs::path& dir, const std::string& text) {
    // The error-code overloads keep the walk from throwing. An error while advancing ends the
    // loop, so false means that the text was not found in what could be read.
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        // Besides folders this passes over pipes and sockets, where a read could block.
        if (!it->is_regular_file(ec)) continue;
        if (ReadFile(it->path()).value_or("").find(text) != std::string::npos) return true;
    }
    return false;
}

TEST(CredentialStore, TheMemoryStoreKeepsSecretsByKeyForTheRun) {
    MemoryCredentialStore s;
    EXPECT_FALSE(s.Persistent());
    // A missing key gives no value at all, which differs from a stored empty string.
    EXPECT_EQ(s.Get("tuvo_login_tokenTest"), std::nullopt);
    EXPECT_TRUE(s.Set("tuvo_login_tokenTest", "t-test"));
    EXPECT_TRUE(s.Set("tuvo_login_tokenProduction", "t-prod"));
    EXPECT_TRUE(s.Set("tuvo_login_tokenTest", "t-test-2"));
    EXPECT_EQ(s.Get("tuvo_login_tokenTest"), "t-test-2");
    EXPECT_EQ(s.Get("tuvo_login_tokenProduction"), "t-prod");
    EXPECT_TRUE(s.Delete("tuvo_login_tokenTest"));
    EXPECT_TRUE(s.Delete("tuvo_login_tokenTest")) << "removing what is not there leaves none there";
    EXPECT_EQ(s.Get("tuvo_login_tokenTest"), std::nullopt);
    EXPECT_EQ(s.Get("tuvo_login_tokenProduction"), "t-prod");
}

TEST(CredentialStore, WithoutASecretServiceSecretsStayInMemoryWithOneLogLine) {
    tuvo::test::TempDir runtime;
    struct Case {
        const char* what;
        std::optional<std::string> busAddress;
        std::optional<std::string> runtimeDir;
    };
    const Case cases[] = {
        {"no session bus is known", std::nullopt, std::nullopt},
        {"a runtime folder without a bus", std::nullopt, runtime.path().string()},
        {"a bus address nobody listens on", "unix:path=" + (runtime.path() / "no-bus").string(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty optional stands for a variable that is not set. The environment has to be in
        // place before the store is opened, because the bus is looked up then.
        ScopedEnv env({{"DBUS_SESSION_BUS_ADDRESS", c.busAddress}, {"XDG_RUNTIME_DIR", c.runtimeDir}});
        // A fresh capture for each case, so the single line counted below belongs to this case
        // alone.
        tuvo::test::LogCapture log;
        const auto started = std::chrono::steady_clock::now();
        auto store = OpenCredentialStore(1000);
        // Finding no service must not hold up the caller, even with an address on which nothing
        // answers.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
        ASSERT_NE(store, nullptr);
        EXPECT_FALSE(store->Persistent());
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(log.Contains("kept in memory for this run only"));
        EXPECT_TRUE(store->Set("tuvo_login_tokenTest", "secret-token-7"));
        EXPECT_EQ(store->Get("tuvo_login_tokenTest"), "secret-token-7");
        // Checked after both Set and Get, so that either of them writing the value to the log
        // would show.
        EXPECT_FALSE(log.Contains("secret-token-7")) << "a secret is never logged";
    }
}

// Runs only under tests/web/with-secret-service.sh (a private session bus
// with GNOME Keyring), registered as its own CTest test.
TEST(SecretServiceLive, SecretsLiveInTheKeyringUnderTheirKeys) {
    if (!std::getenv("TUVO_SECRET_SERVICE_LIVE")) GTEST_SKIP() << "runs under tests/web/with-secret-service.sh";

    // Starts before the store is opened, so that it catches any message about falling back to
    // memory.
    tuvo::test::LogCapture log;
    auto store = OpenCredentialStore();
    ASSERT_TRUE(store->Persistent()) << "the Secret Service was not found";
    EXPECT_FALSE(log.Contains("kept in memory"));

    const std::string test = "tuvo_login_tokenTest", prod = "tuvo_login_tokenProduction";
    // Relies on a keyring that does not hold these keys yet.
    EXPECT_EQ(store->Get(test), std::nullopt);
    EXPECT_TRUE(store->Delete(test)) << "removing what is not there succeeds";
    ASSERT_TRUE(store->Set(test, "eyJ.test-token.Ω"));
    ASSERT_TRUE(store->Set(prod, "prod-token"));
    ASSERT_TRUE(store->Set(test, "eyJ.test-token.2")) << "a second store replaces the first";
    EXPECT_EQ(store->Get(test), "eyJ.test-token.2");
    EXPECT_EQ(store->Get(prod), "prod-token");

    // Another reader of the same service sees the item under its key.
    {
        std::FILE* p = ::popen("secret-tool lookup key tuvo_login_tokenProduction 2>/dev/null", "r");
        ASSERT_NE(p, nullptr);
        char buf[256] = {};
        // Exactly the bytes read are compared, so even an added line break would fail the check.
        const size_t n = std::fread(buf, 1, sizeof buf - 1, p);
        ::pclose(p);
        EXPECT_EQ(std::string(buf, n), "prod-token");
    }
    // A new store object (as at the next start) reads what was stored.
    SecretServiceStore again;
    EXPECT_EQ(again.Get(prod), "prod-token");

    EXPECT_TRUE(store->Delete(test));
    // The second object had no part in the delete, so it must ask the service and not answer from
    // values of its own.
    EXPECT_EQ(again.Get(test), std::nullopt);
    EXPECT_EQ(again.Get(prod), "prod-token");
    // The explicit length of 3 keeps the zero byte in the string; without it the constructor would
    // stop after the a.
    EXPECT_FALSE(store->Set(test, std::string("a\0b", 3))) << "a secret the service would cut is refused";

    // Searched while the secret is still stored, since after the delete below a missing copy would
    // prove nothing.
    if (const char* home = std::getenv("HOME")) {
        EXPECT_FALSE(AnyFileHolds(home, "prod-token")) << "no plain-text copy";
    }
    EXPECT_FALSE(log.Contains("prod-token"));
    EXPECT_TRUE(store->Delete(prod));
}

} // namespace
