/*
 * Exercises the desktop side of the host bridge: device id, payments, model file search, locale,
 * network state and the service registry. The slow calls answer on threads of their own, so the
 * tests keep the activity in an inner block, whose end waits for those threads, and read the
 * results only afterwards. Results meant for the main thread are posted to the scheduler and
 * appear after the next Step. Files lie under the fixture's data folder, and environment changes
 * last for one scope.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include "host/bridge/HostActivity.h"
#include "host/core/Files.h"
#include "host/core/Scheduler.h"
#include "host/net/Reachability.h"
#include "host/services/Services.h"
#include "support/FakeDeviceServices.h"
#include "support/HeadlessHost.h"
#include "support/ScopedEnv.h"

using namespace host;
namespace fs = std::filesystem;

namespace {

using tuvo::test::ScopedEnv;

// A failed ASSERT leaves only this helper; the calling test records the failure and goes on.
void Touch(const fs::path& p) { ASSERT_TRUE(WriteFileAtomic(p, "x")); }

class Bridge : public tuvo::test::HeadlessHost {};

TEST_F(Bridge, TheDeviceIdIsAStableHashOfTheMachineId) {
    const fs::path a = dataDir() / "machine-id-a", b = dataDir() / "machine-id-b";
    ASSERT_TRUE(WriteFileAtomic(a, "4f1c2a9e0b7d4c3e8a6f5b2d1c0e9f87\n"));
    ASSERT_TRUE(WriteFileAtomic(b, "00000000000000000000000000000001\n"));

    DesktopHostOptions oa;
    // The files are tried in order, and one that is absent is passed over for the next.
    oa.machineIdFiles = {dataDir() / "absent", a};
    const std::string id = DesktopHostActivity(oa).getMacAddress();
    // Sixty-four hex digits are the length of a 256-bit hash.
    EXPECT_EQ(id.size(), 64u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(id.find("4f1c2a9e"), std::string::npos) << "the raw machine id is not exposed";
    // A new object computes the id again, so the match does not come from a stored result.
    EXPECT_EQ(DesktopHostActivity(oa).getMacAddress(), id) << "stable across runs";

    DesktopHostOptions ob;
    ob.machineIdFiles = {b};
    EXPECT_NE(DesktopHostActivity(ob).getMacAddress(), id);

    DesktopHostOptions none;
    none.machineIdFiles = {dataDir() / "absent"};
    EXPECT_EQ(DesktopHostActivity(none).getMacAddress(), "") << "no id: the caller falls back";
}

// Posts both results to the main thread, as the system's callbacks do.
struct PostingPayResult final : PayResultCallback {
    // Both pointers belong to the test, whose locals must outlive the callback threads and the
    // posted tasks.
    std::vector<std::string>* results;
    std::thread::id* calledOn;
    explicit PostingPayResult(std::vector<std::string>* r, std::thread::id* t) : results(r), calledOn(t) {}
    void Post(std::string text) {
        *calledOn = std::this_thread::get_id();
        // The task captures the results pointer and a copy of the text, not this object, which may
        // be gone by the time the main thread runs it.
        Scheduler::Current()->Post([r = results, text] { r->push_back(text); });
    }
    void onSuccess(const std::string& s) override { Post("success:" + s); }
    void onFailed(const std::string& s) override { Post("failed:" + s); }
};

TEST_F(Bridge, DesktopPaymentsFailOnAnotherThreadAndTheResultReachesTheMainThread) {
    scene().Load();
    std::vector<std::string> results;
    std::thread::id alipayThread, wechatThread;
    {
        DesktopHostActivity host;
        host.payRequest("order=1", std::make_shared<PostingPayResult>(&results, &alipayThread));
        host.wechatPayRequest("order=2", std::make_shared<PostingPayResult>(&results, &wechatThread));
    } // waits for its callback threads
    // The threads have finished and their tasks are queued, but the queue is emptied only by a
    // frame.
    EXPECT_TRUE(results.empty()) << "nothing runs on the main thread before the next frame";
    EXPECT_NE(alipayThread, std::this_thread::get_id());
    EXPECT_NE(wechatThread, std::this_thread::get_id());
    Step();
    const std::string failed = std::string("failed:") + DesktopHostActivity::kPaymentsUnavailable;
    // Both entries are the same text, so it does not matter which of the two threads posted first.
    EXPECT_EQ(results, (std::vector<std::string>{failed, failed}));
}

// Stores the result and then a flag, as the model-file search's callback does.
struct StoringSearch final : SearchFilesCallback {
    std::vector<std::string> files;
    std::atomic<bool> ready{false};
    std::thread::id calledOn;
    void onSuccess(const std::vector<std::string>& r) override {
        calledOn = std::this_thread::get_id();
        files = r;
        // Set last: a reader that sees true through the atomic is then sure to see the finished
        // list and thread id as well.
        ready.store(true);
    }
};

TEST_F(Bridge, TheModelFileSearchFindsImportableFilesWithinItsBounds) {
    const fs::path docs = dataDir() / "Documents", home = dataDir();
    fs::create_directories(docs / "deep" / "1" / "2" / "3");
    fs::create_directories(home / ".cache");
    fs::create_directories(home / "projects");
    Touch(docs / "b.stl");
    // The extension is in capitals and the name has a space; both must be accepted.
    Touch(docs / "a house.OBJ");
    Touch(docs / "notes.txt");
    Touch(docs / "deep" / "car.glb");
    // This file sits four folders below Documents, beyond the depth of 3 set further down.
    Touch(docs / "deep" / "1" / "2" / "3" / "too-deep.fbx");
    Touch(home / ".cache" / "hidden.ply");
    Touch(home / "projects" / "scene.gltf");
    Touch(home / "projects" / "scene.bin");
    Touch(home / "top.3ds");
    fs::create_directory_symlink(home, docs / "loop"); // must not be followed

    DesktopHostOptions o;
    // Documents lies inside home, so the second root meets the same files again. They must be
    // listed once, under the first root that finds them.
    o.searchRoots = {docs, home};
    o.maxDepth = 3;
    auto search = std::make_shared<StoringSearch>();
    {
        DesktopHostActivity host(o);
        host.findAllModelFiles(search);
    }
    ASSERT_TRUE(search->ready.load());
    EXPECT_NE(search->calledOn, std::this_thread::get_id());
    // The search reports resolved paths, so the expected ones are resolved too, in case the data
    // folder is reached through a link.
    const std::string d = fs::weakly_canonical(docs).string(), h = fs::weakly_canonical(home).string();
    EXPECT_EQ(search->files, (std::vector<std::string>{d + "/a house.OBJ", d + "/b.stl", d + "/deep/car.glb",
                                                       h + "/top.3ds", h + "/projects/scene.gltf"}))
        << "roots in order, shallow files first, names in order, each file once, hidden and too deep ones left out";

    // Five files match, and the limit of two cuts the list short.
    EXPECT_EQ(DesktopHostActivity::FindModelFiles({docs, home}, 3, 2, 100000).size(), 2u) << "count bound";
    // With one entry to look at, the outcome depends on the order in which the system lists the
    // folder, so none or one are both right.
    EXPECT_TRUE(DesktopHostActivity::FindModelFiles({docs}, 3, 100, 1).size() <= 1u) << "entry bound";
    EXPECT_TRUE(DesktopHostActivity::FindModelFiles({dataDir() / "absent"}, 3, 100, 1000).empty());
}

TEST_F(Bridge, TheDefaultSearchFoldersFollowTheUsersFolderSettings) {
    const fs::path home = dataDir() / "home";
    fs::create_directories(home / ".config");
    fs::create_directories(home / "Dokumente");
    fs::create_directories(home / "Downloads");
    {
        // The inner block closes the stream, which puts the text on disk before the settings are
        // read.
        std::ofstream f(home / ".config" / "user-dirs.dirs");
        f << "# written by xdg-user-dirs-update\n"
          << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
          << "XDG_DESKTOP_DIR=\"$HOME/\"\n"
          << "XDG_MUSIC_DIR=\"$HOME/Musik\"\n";
    }
    // Without XDG_CONFIG_HOME the settings are looked for in .config below HOME, where the file
    // was just written. Downloads has no entry in it, so its usual name under home applies.
    ScopedEnv env({{"HOME", home.string()}, {"XDG_CONFIG_HOME", std::nullopt}});
    EXPECT_EQ(DesktopHostActivity::DefaultSearchRoots(),
              (std::vector<fs::path>{home / "Dokumente", home / "Downloads", home}))
        << "the desktop set to home itself is searched once, as home; missing folders are left out";
}

TEST_F(Bridge, TheLocaleGivesLanguageAndCountry) {
    struct Case {
        std::optional<std::string> lcAll, lang;
        const char *language, *country;
    };
    // LC_ALL wins over LANG, and whatever follows a dot or an at sign is cut off: de_AT@euro gives
    // de and AT. The C locale and an empty environment fall back to English without a country, and
    // a country in small letters is raised to capitals.
    const Case cases[] = {
        {std::nullopt, "zh_CN.UTF-8", "zh", "CN"},
        {"de_AT@euro", "zh_CN.UTF-8", "de", "AT"},
        {std::nullopt, "C.UTF-8", "en", ""},
        {std::nullopt, std::nullopt, "en", ""},
        {std::nullopt, "pt_br", "pt", "BR"},
    };
    for (const auto& c : cases) {
        // LC_MESSAGES is cleared in every case, since a value from the machine running the tests
        // would rank above LANG.
        ScopedEnv env({{"LC_ALL", c.lcAll}, {"LC_MESSAGES", std::nullopt}, {"LANG", c.lang}});
        SCOPED_TRACE(c.lang.value_or("(none)"));
        EXPECT_EQ(SystemInfo::LocaleLanguage(), c.language);
        EXPECT_EQ(SystemInfo::LocaleCountry(), c.country);
    }
}

TEST_F(Bridge, ServicesHandOutTheInstalledFakesAndThenTheDesktopOnesAgain) {
    {
        // Each of the three puts a fake behind Services until the block ends; the arrow reaches
        // the fake itself, to set its answers or to look at what it stored.
        tuvo::test::ScopedHostActivity activity;
        tuvo::test::ScopedReachability reach;
        tuvo::test::ScopedCredentials secrets;
        activity->macAddress = "abc";
        reach->value = Reachability::NotReachable;
        EXPECT_EQ(Services::hostActivity().getMacAddress(), "abc");
        EXPECT_EQ(Services::reachability().InternetReachability(), Reachability::NotReachable);
        EXPECT_TRUE(Services::credentials().Set("k", "v"));
        EXPECT_EQ(secrets->values.at("k"), "v");
    }
    // The casts check the actual type, so a fake left installed would give null here.
    EXPECT_NE(dynamic_cast<DesktopHostActivity*>(&Services::hostActivity()), nullptr);
    EXPECT_NE(dynamic_cast<DesktopReachability*>(&Services::reachability()), nullptr);
}

// Runs only inside a network namespace of its own (tests/web/tests.cmake
// registers it under unshare), where loopback is the only interface.
TEST(ReachabilityIsolated, OnlyLoopbackMeansNotReachable) {
    if (!std::getenv("TUVO_ISOLATED_NETWORK")) GTEST_SKIP() << "runs under unshare --net";
    EXPECT_EQ(DesktopReachability::Detect(), Reachability::NotReachable);
    // The one-off detection and a monitor object that has just been created must agree.
    DesktopReachability monitor;
    EXPECT_EQ(monitor.InternetReachability(), Reachability::NotReachable);
}

} // namespace
