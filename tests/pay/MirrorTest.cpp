// Mirroring a creation from one program to another through the HTTPS peer's
// mirror collection: the sending program uploads its scene and hands the
// code's text on; a second program, in a fresh data directory, opens what the
// code names and plays it.
#include <gtest/gtest.h>

#include <fstream>

#include "animation/KeyframeController.h"
#include "animation/VideoController.h"
#include "app/SceneAssembly.h"
#include "app/ToolBar.h"
#include "frame/TipsController.h"
#include "host/core/Files.h"
#include "host/core/Screen.h"
#include "host/input/Input.h"
#include "host/locale/Localization.h"
#include "host/prefs/Preferences.h"
#include "host/services/Services.h"
#include "net/NetManager.h"
#include "net/NetRequestConfig.h"
#include "pay/MirrorManager.h"
#include "scene/PlayerController.h"
#include "store/GalleryController.h"
#include "support/DeviceServerPeer.h"
#include "support/FakeDeviceServices.h"
#include "support/HttpsPeer.h"
#include "support/ProgramHost.h"
#include "tools/ToolOperationType.h"

namespace tuvo::test {
namespace {

namespace fs = std::filesystem;
using host::Vector2;

// Runs the whole program on local peers that stand in for the HTTPS and event-bus servers. Start
// can be called again with another directory to act as a second device, while the peers and the
// recorded codes live on.
class MirrorProgram : public GlHost {
protected:
    void SetUp() override {
        GlHost::SetUp();
        // The base may skip or fail when it cannot provide a renderer, and nothing below can be
        // set up without one.
        if (IsSkipped() || HasFatalFailure()) return;
        host::Input::Reset();
        host::Screen::SetSize(1080, 1920);
        graphics_ = std::make_unique<TestGraphics>(renderer());
        host::render::Graphics::SetCurrent(graphics_.get());
        settings_ = scratch_.path() / "peers.json";
        // Points the program at the local peers: their ports, and the certificate file it needs to
        // accept the HTTPS one. The temporary stream is destroyed at the end of this statement, so
        // the file is complete before Start reads it.
        std::ofstream(settings_) << nlohmann::json{{"SettingController.serverType", 1},
                                                   {"NetEvent.productionHost", "127.0.0.1"},
                                                   {"NetEvent.productionPort", bus_.port()},
                                                   {"NetRequestConfig.port", https_.port()},
                                                   {"WebRequests.caFile", https_.caFile().string()},
                                                   {"NetManager.echoUrl", https_.Url("/")}}
                                        .dump();
    }
    void TearDown() override {
        // The program goes first, while the graphics it uses are still current. The statements
        // after it put process-wide state back for the next test.
        app_.reset();
        host::Services::SetWeb(nullptr);
        Network::NetRequestConfig::port = 443;
        host::render::Graphics::SetCurrent(nullptr);
        host::Input::Reset();
        host::Screen::SetSize(1080, 1920);
    }
    // Starts the program on a data directory, as a returning user.
    void Start(const fs::path& dataDir) {
        // The old program ends before the data path changes, so whatever it does on its way out
        // still happens in its own directory.
        app_.reset();
        host::Paths::SetPersistentDataPath(dataDir);
        // Preferences belong to the data directory and are opened again from the new one. The two
        // entries are written before the program is built, so it finds them at its start.
        host::Preferences::Reopen(host::Preferences::DefaultFile());
        host::Preferences::Instance().SetInt("tuvo_use_term_agree", 1);
        host::Preferences::Instance().SetString("GuideHelp", "2024-01-01 00:00:00");
        tuvo::app::Options o;
        o.settingsFile = settings_.string();
        app_ = tuvo::app::BuildApplication(o, clock_);
        ASSERT_TRUE(app_);
        tuvo::app::StartApplication(*app_);
        Frames(3);
        // The instance belongs to the program just started, so the pointer and its hook are
        // renewed on each Start.
        mirror_ = Network::MirrorManager::Instance;
        ASSERT_NE(mirror_, nullptr);
        // Records the text for the QR code instead of drawing it.
        mirror_->hooks.encodeQrcode = [this](const std::string& text) { codes_.push_back(text); };
    }
    // Each frame moves the program's own clock by 20 ms without waiting, so 50 frames are one
    // second to the program.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            clock_->Advance(1.0 / 50);
            app_->scene().RunFrame();
        }
    }
    // The condition is checked before the first frame. The limit is 20 seconds of real time,
    // because the peers work in real time while the program's clock is moved by hand; the short
    // sleep gives them room to answer.
    bool FramesUntil(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Searches below every root and returns the first match, or null if there is none.
    host::GameObject* Find(const std::string& name) {
        for (auto& r : app_->scene().roots())
            if (auto* f = FindDeep(*r, name)) return f;
        return nullptr;
    }
    // The press needs a frame of its own, or press and release would fall into the same one. The
    // 25 frames afterwards are half a second for the interface to settle.
    void Tap(host::GameObject& go) {
        const Vector2 p = ProgramCentre(go);
        host::Input::FingerDown(0, p);
        Frames(1);
        host::Input::FingerUp(0, p);
        Frames(25);
    }
    static Vector2 ProgramCentre(host::GameObject& go) {
        Vector2 c[4];
        host::ui::RectOf(go)->GetScreenCorners(c);
        // Corners 0 and 2 lie opposite each other, so their mean is the centre.
        return (c[0] + c[2]) * 0.5f;
    }
    host::Transform& Root() { return *Basic::PlayerController::Instance->ModelTransform(); }
    // An object marked for destruction can still hang below the root, so it is left out; otherwise
    // a replaced scene would seem to hold old and new models together.
    std::vector<std::string> ModelNames() {
        std::vector<std::string> out;
        for (auto* c : Root().Children())
            if (!c->gameObject().IsDestroyPending()) out.push_back(c->name());
        return out;
    }
    // Empty when there is no tip or its text is hidden, so a tip that has gone does not count as
    // shown.
    std::string TipText() {
        auto* tips = Common::TipsController::Instance;
        auto* t = tips ? tips->tipTxt.Get() : nullptr;
        return t && t->gameObject().activeInHierarchy() ? t->text : "";
    }
    // A phrase without a translation falls back to its key.
    static std::string Phrase(const char* key) { return host::Localization::Get(key).value_or(key); }
    bool UploadsDone() { return mirror_->UploadsUnderWay() == 0; }
    // The peer also records uploads to other paths, so only those to the mirror are kept.
    std::vector<HttpsPeer::Upload> MirrorUploads() {
        std::vector<HttpsPeer::Upload> out;
        for (auto& u : https_.uploads())
            if (u.path == "/standard/mirror") out.push_back(u);
        return out;
    }
    // Entries left in the package staging folder of the data directory.
    static std::size_t StagedEntries(const fs::path& dataDir) {
        // The error code form of the iterator does not throw, so a staging folder that was never
        // made counts as zero entries.
        std::error_code ec;
        std::size_t n = 0;
        for (auto it = fs::directory_iterator(dataDir / "temp", ec); !ec && it != fs::directory_iterator(); ++it) ++n;
        return n;
    }

    // A scene of one cube with two keyframes, made through the touch path.
    void MakeAnimatedCube() {
        AddPaletteShapes(app_->scene());
        while (Root().childCount() > 1) app_->scene().DestroyImmediate(&Root().GetChild(1)->gameObject());
        // The button may be absent or hidden, depending on the state of the program, so it is
        // tapped only when it shows.
        if (auto* start = Find(tuvo::app::kLetDoItButton); start && start->activeInHierarchy()) Tap(*start);
        Tap(*Find(tuvo::app::ToolToggleName(Manual::ToolOperationType::Animation, true)));
        auto* timeline = Animation::KeyframeController::Instance;
        // The first keyframe is taken with the cube where it stands. The cube then moves two units
        // along x before the second slot is tapped, so the two keyframes differ.
        Tap(timeline->Slot(0)->gameObject());
        host::Transform* cube = Root().GetChild(0);
        cube->SetLocalPosition(cube->localPosition() + host::Vector3(2, 0, 0));
        Tap(timeline->Slot(1)->gameObject());
        ASSERT_TRUE(Basic::PlayerController::Instance->HasPlayer(1));
    }

    // Members are destroyed in reverse order, so the directories and peers declared here outlast
    // the program below them.
    TempDir scratch_, receiverData_;
    HttpsPeer https_;
    DeviceServerPeer bus_;
    fs::path settings_;
    // Shared with the program and kept across a second Start, so time never jumps back.
    std::shared_ptr<host::ManualClock> clock_ = std::make_shared<host::ManualClock>();
    std::unique_ptr<TestGraphics> graphics_;
    std::unique_ptr<tuvo::app::Application> app_;
    Network::MirrorManager* mirror_ = nullptr;
    std::vector<std::string> codes_;
};

TEST_F(MirrorProgram, ACreationTravelsThroughTheMirrorCollectionAndPlaysOnTheOtherSide) {
    Start(dataDir());
    MakeAnimatedCube();
    // Kept as the mark by which the model is recognised on the receiving side.
    const std::string cubeName = Root().GetChild(0)->name();
    auto* manager = Network::NetManager::Instance;
    manager->LoginToken.reset(); // logged out
    const std::string deviceId = manager->DeviceId();
    ASSERT_FALSE(deviceId.empty());

    mirror_->LocalToNetwork();
    // The code can be handed on before the upload has wound up, so the wait covers both; the
    // staging folder is checked further down.
    ASSERT_TRUE(FramesUntil([&] { return !codes_.empty() && UploadsDone(); }));
    auto uploads = MirrorUploads();
    ASSERT_EQ(uploads.size(), 1u);
    const auto& up = uploads[0];
    // Fatal, since the parts are indexed below.
    ASSERT_EQ(up.parts.size(), 2u);
    EXPECT_EQ(up.parts[0].name, "files[]");
    EXPECT_EQ(up.parts[1].name, "files[]");
    EXPECT_TRUE(up.parts[0].fileName.ends_with(".es.zip")) << up.parts[0].fileName;
    EXPECT_TRUE(up.parts[1].fileName.ends_with(".png")) << up.parts[1].fileName;
    EXPECT_EQ(up.headers.count("Device-Id"), 1u);
    if (up.headers.count("Device-Id")) EXPECT_EQ(up.headers.at("Device-Id"), deviceId);

    // The hook gets exactly the server's reply: the code names the package.
    ASSERT_EQ(codes_.size(), 1u);
    const std::string hash = HttpsPeer::MirrorHash(deviceId);
    // Drops the four characters of ".zip": a package x.es.zip has the stem x.es, the code names
    // x.es.creation, and the download asks for x.es.zip again.
    const std::string stem = up.parts[0].fileName.substr(0, up.parts[0].fileName.size() - 4);
    EXPECT_EQ(codes_[0], nlohmann::json({{"type", 4}, {"device", hash}, {"creation", stem + ".creation"}}).dump());
    EXPECT_EQ(StagedEntries(dataDir()), 0u) << "the package is cleaned up";

    // The other device: a fresh data directory, with its own creation saved and open.
    Start(receiverData_.path());
    AddPaletteShapes(app_->scene());
    Frames(2);
    auto* gallery = Gallery::GalleryController::Instance;
    {
        auto save = gallery->SaveCreation();
        ASSERT_TRUE(FramesUntil([&] { return save.Done(); }));
        std::string id;
        // The identifier is the file name without its ending, so abc.es.creation gives abc.
        for (auto& e : fs::directory_iterator(receiverData_.path() / "Creations")) {
            const std::string n = e.path().filename().string();
            if (n.ends_with(".es.creation")) id = n.substr(0, n.size() - std::string(".es.creation").size());
        }
        ASSERT_FALSE(id.empty());
        // Opening the saved creation makes the later check meaningful: the delete button must
        // first be available to be seen withdrawn.
        auto load = gallery->LoadCreationInScene(id);
        ASSERT_TRUE(FramesUntil([&] { return load.Done(); }));
    }
    ASSERT_TRUE(gallery->CanDeleteCreation()) << "the saved creation is the open one";
    const std::size_t localCreations = gallery->KnownCount();
    auto code = nlohmann::json::parse(codes_[0]);
    const std::string downloadPath = "/mirror/" + hash + "/" + stem + ".zip";
    mirror_->NetworkToLocal(code["device"], code["creation"]);
    auto* video = Animation::VideoController::Instance;
    // Both must hold in the same frame: the cube is the only model left and playback has begun.
    ASSERT_TRUE(FramesUntil([&] {
        return ModelNames() == std::vector<std::string>{cubeName} && video->Status == Animation::VideoState::Playing;
    })) << "the mirrored creation replaces the scene and plays";
    EXPECT_EQ(https_.Requests(downloadPath), 1);
    EXPECT_FALSE(gallery->CanDeleteCreation()) << "the delete button must not reach the creation opened before";
    // The mirrored creation is not added to the receiver's own gallery.
    EXPECT_EQ(gallery->KnownCount(), localCreations);
    EXPECT_EQ(gallery->CurrentCreationInScene(), Gallery::GalleryController::kInit);

    // A second scan opens it from the cache.
    mirror_->NetworkToLocal(code["device"], code["creation"]);
    // The scene already holds the cube from the first scan, so the next condition could be true at
    // once. These frames let the second scan begin first.
    Frames(5);
    ASSERT_TRUE(FramesUntil([&] { return !gallery->Busy() && ModelNames() == std::vector<std::string>{cubeName}; }));
    EXPECT_EQ(https_.Requests(downloadPath), 1) << "no second download";
}

TEST_F(MirrorProgram, TheTokenHeaderIsSentEmptyWhenLoggedOutAndCarriesTheTokenWhenLoggedIn) {
    // A parsing server hides a header with an empty value: this peer keeps the wire.
    RawHttpsCapture raw(https_.certificates());
    Start(dataDir());
    AddPaletteShapes(app_->scene());
    Frames(2);
    const std::string url = raw.Url("/");
    // Takes the digits after the last colon; std::stoi stops at the slash. This has to follow
    // Start, which applies the port from the settings file, and TearDown sets it back.
    Network::NetRequestConfig::port = std::stoi(url.substr(url.rfind(':') + 1));
    auto* manager = Network::NetManager::Instance;
    struct Case {
        std::optional<std::string> token;
        std::string line;
    };
    // A token of blanks counts as no token: the header is still sent, but empty.
    const Case cases[] = {{std::nullopt, "\r\nToken:\r\n"}, {"  ", "\r\nToken:\r\n"}, {"tok-1", "\r\nToken: tok-1\r\n"}};
    std::size_t n = 0;
    for (const auto& c : cases) {
        manager->LoginToken = c.token;
        mirror_->LocalToNetwork();
        ++n;
        // Other downloads of the program reach this port too; only the mirror's posts count.
        auto posts = [&] {
            std::vector<std::string> out;
            for (auto& r : raw.requests())
                if (r.rfind("POST /standard/mirror HTTP/1.1\r\n", 0) == 0) out.push_back(r);
            return out;
        };
        // Requests pile up over the three cases, so the count has to reach the number of uploads
        // started so far, and the last post is the one of this case.
        ASSERT_TRUE(FramesUntil([&] { return posts().size() == n && UploadsDone(); }));
        const std::string wire = posts().back();
        // An empty header may also be written with a space after the colon. The line without its
        // line end, then a space and a new line end, is that form; it is accepted only where the
        // value is empty.
        const std::string spaced = c.line.substr(0, c.line.size() - 2) + " \r\n";
        EXPECT_TRUE(wire.find(c.line) != std::string::npos || (c.line.ends_with(":\r\n") && wire.find(spaced) != std::string::npos))
            << c.token.value_or("<none>");
        EXPECT_NE(wire.find("\r\nDevice-Id: " + manager->DeviceId() + "\r\n"), std::string::npos);
    }
    // The reply here is not JSON, and still reaches the hook unchanged.
    EXPECT_EQ(codes_, (std::vector<std::string>{"ok", "ok", "ok"}));
}

TEST_F(MirrorProgram, AnEmptyReplyIsAFailedUpload) {
    Start(dataDir());
    AddPaletteShapes(app_->scene());
    Frames(2);
    // The request itself succeeds; only the body of the reply is empty.
    https_.SetMirrorReply("");
    mirror_->LocalToNetwork();
    // No upload under way is also true before one has begun, so the peer must have received
    // something as well.
    ASSERT_TRUE(FramesUntil([&] { return !MirrorUploads().empty() && UploadsDone(); }));
    EXPECT_TRUE(codes_.empty()) << "no code for an empty reply";
    EXPECT_EQ(TipText(), Phrase("Tips/UploadFailed"));
    EXPECT_EQ(StagedEntries(dataDir()), 0u);
}

TEST_F(MirrorProgram, ARefusedUploadTipsCleansUpAndShowsNoCode) {
    Start(dataDir());
    AddPaletteShapes(app_->scene());
    Frames(2);
    https_.SetMirrorFailure(500);
    mirror_->LocalToNetwork();
    ASSERT_TRUE(FramesUntil([&] { return !MirrorUploads().empty() && UploadsDone(); }));
    EXPECT_TRUE(codes_.empty());
    EXPECT_EQ(TipText(), Phrase("Tips/UploadFailed"));
    Vector2 c[4];
    host::ui::RectOf(Common::TipsController::Instance->tipTxt->gameObject())->GetScreenCorners(c);
    // The mean of two opposite corners is the middle of the text. On a screen 1920 high it must
    // lie between 760 and 1160.
    EXPECT_NEAR((c[0].y + c[2].y) / 2, 1920 / 2, 200) << "the failure shows at the centre";
    EXPECT_EQ(StagedEntries(dataDir()), 0u);
}

TEST_F(MirrorProgram, AnUploadCutShortByTheProgramsEndStillCleansUp) {
    Start(dataDir());
    AddPaletteShapes(app_->scene());
    Frames(2);
    mirror_->LocalToNetwork();
    // Stops while the upload is still running, which is the moment the test is about.
    ASSERT_TRUE(FramesUntil([&] { return mirror_->UploadsUnderWay() == 1; }));
    // Shows that the package was on disk, so the zero below comes from cleaning up and not from an
    // empty start.
    EXPECT_GT(StagedEntries(dataDir()), 0u);
    // The program ends with no further frame, so the clean-up cannot wait for the upload to
    // complete.
    app_.reset();
    EXPECT_EQ(StagedEntries(dataDir()), 0u);
}

TEST_F(MirrorProgram, OfflineOrEmptyNothingIsPacked) {
    ScopedReachability reach;
    Start(dataDir());
    // Changed only once the program has started, so that start-up itself is not run offline.
    reach->value = host::Reachability::NotReachable;
    AddPaletteShapes(app_->scene());
    mirror_->LocalToNetwork();
    // Ten frames are 0.2 seconds of program time, short enough for the tip still to show.
    Frames(10);
    EXPECT_EQ(TipText(), Phrase("Tips/NetConnectError"));

    reach->value = host::Reachability::ReachableViaLocalAreaNetwork;
    while (Root().childCount() > 0) app_->scene().DestroyImmediate(&Root().GetChild(0)->gameObject());
    // 70 frames are 1.4 seconds. Without this wait the old tip could still be on the screen when
    // the next text is read.
    Frames(70); // the first tip has gone
    mirror_->LocalToNetwork();
    Frames(10);
    EXPECT_EQ(TipText(), Phrase("Tips/EmptyCreation"));
    // Leaves more time for an upload to appear, so the empty list does not merely mean that it was
    // read too soon.
    Frames(60);
    EXPECT_TRUE(MirrorUploads().empty());
    EXPECT_EQ(StagedEntries(dataDir()), 0u);
}

TEST_F(MirrorProgram, HostileCodesDoNothing) {
    Start(dataDir());
    AddPaletteShapes(app_->scene());
    Frames(2);
    const auto before = ModelNames();
    struct Code {
        const char* device;
        const char* creation;
    };
    // The first three have a bad device: a parent folder, a slash, an empty name. The others have
    // a bad creation: a step to a parent folder at the front or in the middle, another ending, an
    // empty name, and a wildcard.
    const Code codes[] = {{"..", "a.es.creation"},    {"a/b", "a.es.creation"},   {"", "a.es.creation"},
                          {"hash", "../a.es.creation"}, {"hash", "a.es.zip"},       {"hash", ""},
                          {"hash", "a/../b.creation"}, {"hash", "*.creation"}};
    LogCapture log;
    // All are given before the first frame, so the checks after 30 frames cover them together.
    for (const auto& c : codes) mirror_->NetworkToLocal(c.device, c.creation);
    Frames(30);
    EXPECT_EQ(ModelNames(), before);
    EXPECT_EQ(https_.RequestsUnder("/mirror/"), 0) << "no download was asked for";
    std::error_code ec;
    // This is where "../a.es.creation" would land if the path were followed one folder up.
    EXPECT_FALSE(fs::exists(dataDir() / "a.es.creation", ec));
    EXPECT_TRUE(log.Contains("refused"));
}

} // namespace
} // namespace tuvo::test
