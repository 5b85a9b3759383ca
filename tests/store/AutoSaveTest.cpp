#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>

#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/SceneAssembly.h"
#include "history/SceneHistoryManager.h"
#include "host/core/Files.h"
#include "host/prefs/Preferences.h"
#include "host/serial/KeyedSerializer.h"
#include "input/BasicInputController.h"
#include "scene/BasicShape.h"
#include "scene/CreationFile.h"
#include "scene/PlayerController.h"
#include "store/AutoSaveController.h"
#include "support/HeadlessHost.h"
#include "support/ProgramShapes.h"

namespace {

namespace fs = std::filesystem;

// The whole program scene, started, paused and started again on one data directory.
class ProgramDriver {
protected:
    void Launch() {
        app.reset();
        app = tuvo::app::BuildApplication({}, clock_);
        tuvo::app::StartApplication(*app);
        // The restore rebuilds meshes on workers, so it ends after a number of frames that depends on the machine.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (int i = 0; i < 5 || !RestoreDone(); ++i) {
            if (std::chrono::steady_clock::now() > until) throw std::runtime_error("the autosave restore did not end");
            Frame();
            if (i >= 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    static bool RestoreDone() {
        auto* autosave = Common::AutoSaveController::Instance;
        return !autosave || autosave->RestoreEnded();
    }
    void Frame() {
        clock_->Advance(1.0 / 60);
        app->scene().RunFrame();
    }
    host::Transform& Root() { return *Basic::PlayerController::Instance->ModelTransform(); }
    void AddShapes() { ASSERT_EQ(tuvo::test::AddPaletteShapes(app->scene()).size(), 3u); }
    // Launches a fresh start and gives it three shapes.
    void LaunchWithShapes() {
        Launch();
        AddShapes();
    }
    std::vector<std::string> Names() {
        std::vector<std::string> out;
        for (auto* c : Root().Children()) out.push_back(c->name());
        return out;
    }
    int LooseMeshFiles() {
        int n = 0;
        for (auto& e : fs::directory_iterator(dir_)) n += e.path().extension() == ".dat";
        return n;
    }
    // Turns the first shape into one with a mesh of its own, as a tool does.
    void MakeCustom(const std::string& meshName) {
        auto* t = Root().GetChild(0);
        auto* shape = t->gameObject().GetComponent<Basic::BasicShape>();
        auto* filter = t->gameObject().GetComponent<host::MeshFilter>();
        filter->sharedMesh = std::make_shared<host::Mesh>(*filter->sharedMesh);
        shape->type = Basic::BasicShapeType::Customize;
        shape->SetMeshName(meshName);
    }
    // Selects the first shape and deletes it, as the delete button does: an edit the history records.
    std::string DeleteFirst() {
        auto* input = Basic::BasicInputController::Instance;
        host::Transform* t = Root().GetChild(0);
        const std::string name = t->name();
        t->SetParent(input->auxiliaryObject.Get(), true);
        input->DestroySelected();
        return name;
    }
    // Runs frames (the clock at 60 frames a second) until the autosave has nothing left to write.
    bool FramesUntilWritten() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        do {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (Common::AutoSaveController::Instance->Pending() && std::chrono::steady_clock::now() < until);
        return !Common::AutoSaveController::Instance->Pending();
    }
    std::vector<std::string> AutosavedNames() {
        auto record = Creation::Model::ReadAutosave();
        std::vector<std::string> out;
        if (record && record->modelPlayer && record->modelPlayer->child)
            for (auto& c : *record->modelPlayer->child) out.push_back(c.name);
        return out;
    }
    std::shared_ptr<host::ManualClock> clock_ = std::make_shared<host::ManualClock>();
    std::unique_ptr<tuvo::app::Application> app;
    fs::path dir_; // the data directory
};

class AutoSave : public tuvo::test::HeadlessHost, protected ProgramDriver {
protected:
    AutoSave() { dir_ = dataDir(); }
};

// No headless host here: its scene starts worker threads, and a process with
// threads cannot safely fork (a lock another thread holds stays held in the
// child). The data directory is set up by hand instead.
class AutoSaveKilled : public ::testing::Test, protected ProgramDriver {
protected:
    AutoSaveKilled() {
        dir_ = temp_.path();
        host::Paths::SetPersistentDataPath(dir_);
        host::Preferences::Reopen(host::Preferences::DefaultFile());
    }
    ~AutoSaveKilled() override { app.reset(); }

private:
    tuvo::test::TempDir temp_;
};

TEST_F(AutoSave, APauseKeepsTheSceneForEveryLaterStartUntilANewerOneReplacesIt) {
    Launch();
    EXPECT_EQ(Root().childCount(), 0) << "without an autosave the start is an empty model root";
    EXPECT_FALSE(Common::AutoSaveController::Instance->Restored());
    AddShapes();
    const auto first = Names();
    ASSERT_EQ(first.size(), 3u);
    MakeCustom("3f1f1e1e-0000-4000-8000-000000000001");
    Root().GetChild(1)->SetLocalPosition({5, 0, 0});
    app->scene().SetApplicationPaused(true);
    EXPECT_EQ(LooseMeshFiles(), 1);
    app->scene().SetApplicationPaused(false);
    Root().GetChild(2)->SetLocalPosition({-7, 0, 0});
    app->scene().SetApplicationPaused(true); // the second pause wins

    for (int start = 0; start < 2; ++start) {
        Launch(); // a crash after the restore finds the same autosave again
        EXPECT_EQ(Names(), first);
        EXPECT_FLOAT_EQ(Root().GetChild(1)->localPosition().x, 5);
        EXPECT_FLOAT_EQ(Root().GetChild(2)->localPosition().x, -7);
        EXPECT_EQ(Root().GetChild(0)->gameObject().GetComponent<Basic::BasicShape>()->type,
                  Basic::BasicShapeType::Customize);
        EXPECT_TRUE(Creation::Model::HasAutosave());
        EXPECT_EQ(LooseMeshFiles(), 1) << "the autosave keeps its side file";
    }
}

TEST_F(AutoSave, AFailedSaveKeepsThePreviousAutosave) {
    LaunchWithShapes();
    app->scene().SetApplicationPaused(true);
    const auto kept = Names();
    ASSERT_TRUE(Creation::Model::HasAutosave());
    EXPECT_EQ(LooseMeshFiles(), 0) << "palette shapes write no mesh file";
    // A mesh name that could leave the data folder makes the next save fail.
    MakeCustom("../escape");
    Root().GetChild(1)->SetLocalPosition({9, 9, 9});
    tuvo::test::LogCapture log;
    app->scene().SetApplicationPaused(true);
    EXPECT_TRUE(log.Contains("autosave"));
    Launch();
    EXPECT_EQ(Names(), kept);
    EXPECT_NE(Root().GetChild(1)->localPosition().x, 9) << "the earlier autosave came back";
}

// Every way the autosave can be damaged: the start goes on with an empty
// root, the damaged file is set aside (one copy) with a log line, and the next
// pause saves well.
TEST_F(AutoSave, ADamagedAutosaveIsSetAsideAndTheStartGoesOnEmpty) {
    const auto file = host::serial::KeyedSerializer::DefaultFile();
    const auto aside = Common::AutoSaveController::SetAsideFile();
    const std::string mesh = "3f1f1e1e-0000-4000-8000-000000000003";
    struct Case {
        const char* what;
        std::function<void()> damage;
    };
    const auto replaceInFile = [&](const std::string& from, const std::string& to) {
        auto text = host::ReadFile(file.string());
        ASSERT_TRUE(text);
        std::string t = *text;
        for (auto at = t.find(from); at != std::string::npos; at = t.find(from, at + to.size())) t.replace(at, from.size(), to);
        std::ofstream(file, std::ios::trunc) << t;
    };
    const Case cases[] = {
        {"truncated", [&] { fs::resize_file(file, fs::file_size(file) / 2); }},
        {"not a record", [&] { std::ofstream(file, std::ios::trunc) << "{\"temp\": [1, 2"; }},
        {"a mesh name leaving the data folder", [&] { replaceInFile(mesh, "../../" + mesh); }},
        {"its mesh file missing", [&] { fs::remove(dir_ / (mesh + ".dat")); }},
        {"its mesh file corrupt", [&] { std::ofstream(dir_ / (mesh + ".dat"), std::ios::trunc) << "not a mesh"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LaunchWithShapes();
        MakeCustom(mesh);
        app->scene().SetApplicationPaused(true);
        ASSERT_TRUE(Creation::Model::HasAutosave());
        c.damage();
        const auto damaged = host::ReadFile(file.string());
        tuvo::test::LogCapture log;
        Launch();
        EXPECT_EQ(Root().childCount(), 0) << "a new, empty model root";
        EXPECT_TRUE(log.Contains("set aside")) << "one log line says so";
        EXPECT_FALSE(fs::exists(file));
        ASSERT_TRUE(fs::exists(aside));
        EXPECT_EQ(host::ReadFile(aside.string()).value_or(""), damaged.value_or("-")) << "kept as it was";
        AddShapes();
        app->scene().SetApplicationPaused(true);
        app->scene().SetApplicationPaused(false);
        EXPECT_EQ(AutosavedNames().size(), 3u) << "the next pause saves well";
        fs::remove(dir_ / (mesh + ".dat"));
        fs::remove(file);
    }
}

// The program paused or ended during the first frames, while the restore is
// still under way, must not write the half-built scene over the autosave.
TEST_F(AutoSave, APauseBeforeTheRestoreEndsKeepsTheAutosave) {
    LaunchWithShapes();
    Root().GetChild(1)->SetLocalPosition({5, 0, 0});
    app->scene().SetApplicationPaused(true);
    const auto file = host::serial::KeyedSerializer::DefaultFile();
    const auto saved = host::ReadFile(file.string());
    ASSERT_TRUE(saved);

    app.reset();
    app = tuvo::app::BuildApplication({}, ProgramDriver::clock_);
    tuvo::app::StartApplication(*app);
    app->scene().SetApplicationPaused(true); // before the first frame
    EXPECT_EQ(host::ReadFile(file.string()).value_or(""), *saved);
    Frame(); // the restore waits for the end of this frame
    app->scene().SetApplicationPaused(true);
    EXPECT_EQ(host::ReadFile(file.string()).value_or(""), *saved);
    for (int i = 0; i < 5; ++i) Frame();
    ASSERT_TRUE(Common::AutoSaveController::Instance->RestoreEnded());
    ASSERT_EQ(Root().childCount(), 3);
    EXPECT_FLOAT_EQ(Root().GetChild(1)->localPosition().x, 5);
    Root().GetChild(1)->SetLocalPosition({6, 0, 0});
    app->scene().SetApplicationPaused(true); // once restored, pauses save again
    Launch();
    EXPECT_FLOAT_EQ(Root().GetChild(1)->localPosition().x, 6);
}

TEST_F(AutoSave, AFifoALinkOrAHugeFileInTheAutosavesPlaceIsSkippedAndStartUpGoesOn) {
    const auto file = host::serial::KeyedSerializer::DefaultFile();
    LaunchWithShapes();
    app->scene().SetApplicationPaused(true);
    const auto saved = Names();
    fs::rename(file, dir_ / "elsewhere.json");
    const std::function<void()> plants[] = {
        [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
        [&] { fs::create_symlink(dir_ / "elsewhere.json", file); },
        [&] {
            // Sparse: a 100 MB file that takes no room.
            std::ofstream(file) << "{";
            fs::resize_file(file, 100u << 20);
        },
    };
    for (auto& plant : plants) {
        fs::remove(file);
        plant();
        tuvo::test::LogCapture log;
        Launch(); // a FIFO would block the read for ever
        ASSERT_NE(Basic::PlayerController::Instance->ModelMainPlayer(), nullptr);
        EXPECT_NE(Names(), saved) << "not read through the link either";
        EXPECT_TRUE(log.Contains("skipped")) << "one log line says why";
    }
    fs::remove(file);
    app->scene().SetApplicationPaused(true); // a real file replaces what was planted
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
}

TEST_F(AutoSave, EveryRecordedEditIsWrittenShortlyAfterWithoutChangingTheSelection) {
    LaunchWithShapes();
    app->scene().SetApplicationPaused(true);
    app->scene().SetApplicationPaused(false);
    const auto before = AutosavedNames();
    ASSERT_EQ(before.size(), 3u);
    const std::string gone = DeleteFirst();
    auto* input = Basic::BasicInputController::Instance;
    host::Transform* selected = Root().GetChild(0);
    selected->SetParent(input->auxiliaryObject.Get(), true);
    const host::Vector3 pose = selected->localPosition();
    for (int i = 0; i < 60; ++i) Frame(); // one second: not yet
    EXPECT_EQ(AutosavedNames(), before);
    ASSERT_TRUE(FramesUntilWritten());
    const auto written = AutosavedNames();
    EXPECT_EQ(written.size(), 2u) << "the autosave holds the edit";
    EXPECT_EQ(std::find(written.begin(), written.end(), gone), written.end());
    EXPECT_NE(std::find(written.begin(), written.end(), selected->name()), written.end()) << "the selection included";
    EXPECT_EQ(selected->parent(), input->auxiliaryObject.Get()) << "the selection stays selected";
    EXPECT_EQ(selected->localPosition(), pose);
    Basic::SceneHistoryManager::Instance->GoBack(); // an undo is written too
    ASSERT_TRUE(FramesUntilWritten());
    const auto undone = AutosavedNames();
    EXPECT_NE(std::find(undone.begin(), undone.end(), gone), undone.end());
}

TEST_F(AutoSave, OnlyTheAutosavesOwnSideFilesAreRemovedAndOnlyWhenNoLongerNeeded) {
    LaunchWithShapes();
    MakeCustom("3f1f1e1e-0000-4000-8000-000000000002");
    app->scene().SetApplicationPaused(true);
    std::ofstream(dataDir() / "notes.dat") << "not ours";
    std::ofstream(dataDir() / "3f1f1e1e-0000-4000-8000-00000000000f.dat") << "another program's";
    ASSERT_EQ(LooseMeshFiles(), 3);
    Launch();
    EXPECT_EQ(LooseMeshFiles(), 3) << "a restore removes nothing";
    DeleteFirst(); // the custom shape: the next autosave no longer refers to its mesh
    ASSERT_TRUE(FramesUntilWritten());
    EXPECT_FALSE(fs::exists(dataDir() / "3f1f1e1e-0000-4000-8000-000000000002.dat"));
    EXPECT_TRUE(fs::exists(dataDir() / "notes.dat"));
    EXPECT_TRUE(fs::exists(dataDir() / "3f1f1e1e-0000-4000-8000-00000000000f.dat"));
    Basic::SceneHistoryManager::Instance->GoBack(); // the shape is back: its side file is written again
    ASSERT_TRUE(FramesUntilWritten());
    EXPECT_TRUE(fs::exists(dataDir() / "3f1f1e1e-0000-4000-8000-000000000002.dat"));
    Launch();
    int custom = 0;
    for (auto* c : Root().Children())
        custom += c->gameObject().GetComponent<Basic::BasicShape>()->type == Basic::BasicShapeType::Customize;
    EXPECT_EQ(custom, 1) << "the restored shape rebuilt from its side file";
}

// The program killed outright (no pause, no quit) keeps the edit made a few
// seconds before, and a kill right after the next start's restore too.
TEST_F(AutoSaveKilled, AnEditSurvivesSigkillAfterStartUpAndAfterTheNextRestore) {
    // Runs `body` in a child process that reports "ok" once it is done and then
    // keeps running frames until it is killed; gives what the child reported.
    auto runAndKill = [&](const std::function<std::string()>& body) {
        int fds[2];
        if (::pipe(fds) != 0) return std::string("no pipe");
        const pid_t pid = ::fork();
        if (pid < 0) return std::string("no fork");
        if (pid == 0) {
            ::close(fds[0]);
            std::string report;
            try {
                report = body();
            } catch (const std::exception& e) {
                report = e.what();
            }
            report += "\n";
            [[maybe_unused]] auto n = ::write(fds[1], report.data(), report.size());
            for (;;) {
                Frame();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        ::close(fds[1]);
        std::string got;
        pollfd p{fds[0], POLLIN, 0};
        char buf[256];
        while (got.find('\n') == std::string::npos && ::poll(&p, 1, 60000) > 0) {
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(fds[0]);
        if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) return std::string("the child ended on its own");
        return got.substr(0, got.find('\n'));
    };
    std::vector<std::string> edited;
    ASSERT_EQ(runAndKill([&] {
                  LaunchWithShapes();
                  DeleteFirst();
                  Root().GetChild(0)->SetLocalPosition({3, 0, 0});
                  if (!FramesUntilWritten()) return std::string("not written");
                  return std::string("ok");
              }),
              "ok");
    ASSERT_EQ(runAndKill([&] {
                  Launch();
                  return std::string(Names().size() == 2 ? "ok" : "the edit was not restored");
              }),
              "ok");
    Launch();
    EXPECT_EQ(Names().size(), 2u) << "the deleted shape stays deleted";
    EXPECT_FLOAT_EQ(Root().GetChild(0)->localPosition().x, 3) << "the whole scene was written, not just the edit";
}

} // namespace
