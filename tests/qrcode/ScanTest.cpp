// Scanning: camera pictures fed through the test camera, the gallery pick
// decoded on its own, and what each scanned text leads to.
#include <gtest/gtest.h>

#include "QrcodeFixture.h"
#include "frame/OrientationController.h"
#include "host/core/Screen.h"

#include <fstream>

namespace tuvo::test {
namespace {

using Json = nlohmann::ordered_json;
using Qrcode::QrcodeManager;

// A landscape screen while it lives.
struct LandscapeScreen {
    // The destructor sets 1080 by 1920 whatever the size was before, so a test that uses this
    // should start from a portrait screen.
    LandscapeScreen() { host::Screen::SetSize(1920, 1080); }
    ~LandscapeScreen() { host::Screen::SetSize(1080, 1920); }
};

class Scanning : public QrcodeFixture {
protected:
    // The hub is built before each test, so the tests can change its settings, the camera or the
    // manager before the scan starts.
    void SetUp() override { BuildHub(); }
    // Starts a scan and waits until the camera is open and reading.
    void OpenCamera() {
        camera->Feed(CodePicture("warming up")); // the first picture makes the camera ready
        hub->StartToScanQrcode();
        // A failed ASSERT in here returns from this helper alone and the calling test goes on, so
        // later failures in that test may just follow from this one.
        ASSERT_TRUE(StepUntil([&] { return hub->Scanning() && hub->showArea->activeSelf(); }));
        StepFrames(3);
    }
    // Shows the camera a code and steps until the scan has dealt with it.
    void ShowCamera(const std::string& text) {
        camera->Feed(CodePicture(text));
        StepFrames(3);
    }
    // Settles first so that requests still under way can reach the server before they are counted.
    // The count covers the whole test, not just the time since the last call.
    std::size_t Sent(const std::string& action) {
        Settle(10);
        return server.Count(action);
    }
    // The names come back in the order they stand in the body, which ordered_json keeps, so a
    // comparison with a list also checks the order. The ip member is left out of the comparison.
    std::vector<std::string> Keys(const Json& body) {
        std::vector<std::string> keys;
        for (auto& [k, v] : body.items())
            if (k != "ip") keys.push_back(k);
        return keys;
    }
    // The count grows over the whole test, so a test with several scans has to compare it with the
    // value taken before.
    int Sounds() const { return static_cast<int>(hub->audioSource->playCount()); }
};

// The scanned text has leading blanks and a capital scheme. The link that is shown and opened has
// the blanks cut and the scheme in small letters, while the capital P of the path is kept, since
// paths may depend on case.
TEST_F(Scanning, AWebLinkIsOpenedOnlyAfterTheUserConfirms) {
    OpenCamera();
    ShowCamera("  HTTPS://www.example.invalid/Path?a=1");
    EXPECT_EQ(Sounds(), 1);
    EXPECT_FALSE(confirm->gameObject().activeSelf()) << "the sound plays first";
    StepFrames(70); // a second later
    EXPECT_FALSE(hub->showArea->activeSelf());
    EXPECT_FALSE(hub->Scanning());
    ASSERT_TRUE(confirm->gameObject().activeSelf());
    EXPECT_NE(confirm->tipText->text.find("https://www.example.invalid/Path?a=1"), std::string::npos);
    // Checked before Submit, as otherwise a link opened without asking would look the same as one
    // the user confirmed.
    EXPECT_TRUE(browser->opened.empty());
    confirm->Submit();
    EXPECT_EQ(browser->opened, std::vector<std::string>{"https://www.example.invalid/Path?a=1"});
}

TEST_F(Scanning, WhatCountsAsAWebLink) {
    struct Row {
        const char* text;
        bool link;
    } rows[] = {{"https://x", true}, {"  HTTPS://x", true}, {"http://x.invalid/a", true}, {"httpfoo:bar", false},
                {"https", false},     {"https://", false},   {"ftp://x", false},          {"https://a b", false},
                {"", false},          {"   ", false},        {"javascript:alert(1)", false}};
    for (auto& r : rows) EXPECT_EQ(QrcodeManager::IsWebLink(r.text), r.link) << r.text;
}

TEST_F(Scanning, AnUnknownTextTipsAndScansAgainASecondLater) {
    OpenCamera();
    ShowCamera("abc");
    EXPECT_TRUE(hub->textShowArea->activeSelf());
    EXPECT_EQ(hub->showText->text, "无法识别此二维码");
    EXPECT_TRUE(hub->Scanning()) << "the camera stays open";
    // Within the second the next code is not read; after it, it is.
    ShowCamera(R"({"type": 1, "device": "d"})");
    EXPECT_EQ(Sent("on_pavilion_mode_by_scanning_qrcode"), 0u);
    // The picture is fed again on each frame because the moment the pause ends is not known
    // exactly. The loop leaves as soon as the scan closes and gives up after 70 frames, so the
    // count below shows that the code was acted on once.
    for (int i = 0; i < 70 && hub->Scanning(); ++i) {
        camera->Feed(CodePicture(R"({"type": 1, "device": "d"})"));
        Step();
    }
    EXPECT_FALSE(hub->Scanning());
    EXPECT_EQ(Sent("on_pavilion_mode_by_scanning_qrcode"), 1u);
    StepFrames(100);
    EXPECT_FALSE(hub->textShowArea->activeSelf()) << "the tip hides after 1.5 s";
}

// Types 1, 2, 3 and 5 send a join request, 4 calls the mirror hook and 6 the manager hook, while 7
// does nothing. The type must be a number and the device a text, and type 4 refuses names that
// contain a path. Even a code that leads to nothing plays the sound and closes the view, unlike an
// unknown text, which keeps the camera open.
TEST_F(Scanning, TheSystemsOwnCodes) {
    std::vector<std::pair<std::string, std::string>> mirrored;
    std::vector<std::string> managed;
    hub->hooks.mirrorNetworkToLocal = [&](const std::string& d, const std::string& c) { mirrored.emplace_back(d, c); };
    hub->hooks.showManagerQrcodeOption = [&](const std::string& d) { managed.push_back(d); };
    struct Row {
        const char* text;
        const char* action; // the request it sends, or null
        // Given in body order without ip. The join for type 2 carries no username, unlike the
        // other three.
        std::vector<std::string> keys;
        bool mirrors, manages;
    } rows[] = {
        {R"({"type": 7, "device": "d"})", nullptr, {}, false, false},
        {R"({"type": 2, "device": "d"})", "join_in_private_component_by_scanning_qrcode",
         {"device_id", "target_device_id", "password"}, false, false},
        {R"({"type": 1, "device": "d"})", "on_pavilion_mode_by_scanning_qrcode",
         {"device_id", "target_device_id", "username", "password"}, false, false},
        {R"({"type": 3, "device": "d"})", "on_blessing_mode_by_scanning_qrcode",
         {"device_id", "target_device_id", "username", "password"}, false, false},
        {R"({"type": 5, "device": "d"})", "on_mystery_box_mode_by_scanning_qrcode",
         {"device_id", "target_device_id", "username", "password"}, false, false},
        {R"({"type": 4, "device": "d", "creation": "c"})", nullptr, {}, true, false},
        {R"({"type": 4, "device": "d"})", nullptr, {}, false, false},
        {R"({"type": 4, "device": "d", "creation": "../x"})", nullptr, {}, false, false},
        {R"({"type": 4, "device": "../d", "creation": "c"})", nullptr, {}, false, false},
        {R"({"type": 6, "device": "d"})", nullptr, {}, false, true},
        {R"({"type": "1", "device": "d"})", nullptr, {}, false, false},
        {R"({"type": 1})", nullptr, {}, false, false},
        {R"({"type": 1, "device": 5})", nullptr, {}, false, false},
        {R"({"device": "d"})", nullptr, {}, false, false},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.text);
        // The hooks append to these lists for the whole test, so they are emptied here to keep one
        // row's calls out of the next row's checks.
        mirrored.clear();
        managed.clear();
        Settle(5);
        // The server's log also grows across rows. Taking its length here lets the check below
        // look at the new entries alone, and of those just the scanning requests, so that other
        // traffic does not count.
        const auto before = server.Actions().size();
        const int sounds = Sounds();
        // Each row opens the camera anew, since the row before it ended with the scan closed.
        OpenCamera();
        ShowCamera(r.text);
        EXPECT_EQ(Sounds(), sounds + 1);
        EXPECT_FALSE(hub->showArea->activeSelf()) << "the view closes";
        EXPECT_FALSE(hub->Scanning());
        Settle(10);
        const auto all = server.Actions();
        std::vector<std::string> added;
        for (auto i = before; i < all.size(); ++i)
            if (all[i].find("scanning_qrcode") != std::string::npos) added.push_back(all[i]);
        if (r.action) {
            // This must stop the test on a mismatch, because taking the last body below needs at
            // least one request of that name.
            ASSERT_EQ(added, std::vector<std::string>{r.action});
            const Json body = server.Bodies(r.action).back();
            EXPECT_EQ(Keys(body), r.keys) << body.dump();
            EXPECT_EQ(body["target_device_id"], "d");
            EXPECT_EQ(body["password"], "");
            EXPECT_EQ(body["device_id"], manager->DeviceId());
            if (body.contains("username")) EXPECT_EQ(body["username"], "小明");
        } else {
            EXPECT_TRUE(added.empty());
        }
        EXPECT_EQ(mirrored.size(), r.mirrors ? 1u : 0u);
        if (r.mirrors) EXPECT_EQ(mirrored[0], (std::pair<std::string, std::string>{"d", "c"}));
        EXPECT_EQ(managed.size(), r.manages ? 1u : 0u);
    }
}

// Hands the parsed code straight to the hub, with no camera involved. The password in the request
// is the hub's setting, which is empty in the other join requests here.
TEST_F(Scanning, TheJoinPasswordIsASetting) {
    hub->joinPassword = "p@ss";
    hub->ParseTuvoQrcode(Json{{"type", 1}, {"device", "d"}});
    ASSERT_TRUE(Received("on_pavilion_mode_by_scanning_qrcode"));
    EXPECT_EQ(server.Bodies("on_pavilion_mode_by_scanning_qrcode").back()["password"], "p@ss");
}

// Starting the scan turns the screen to portrait and switches orientation detection off, so that
// turning the device cannot rotate it back in the middle of a scan. Closing restores both at once,
// before another frame is stepped.
TEST_F(Scanning, ALandscapeScanIsPortraitUntilItStops) {
    LandscapeScreen landscape;
    auto* orientation = scene().CreateGameObject("OrientationController")->AddComponent<Common::OrientationController>();
    orientation->enableOrientationDetection = true;
    orientation->RotateToLandscape();
    StepFrames(3);
    // Without this check a controller that never turned to landscape would make the portrait check
    // after opening pass for no reason.
    ASSERT_FALSE(orientation->ScreenPortrait());
    OpenCamera();
    EXPECT_TRUE(orientation->ScreenPortrait());
    EXPECT_FALSE(orientation->enableOrientationDetection);
    hub->CloseScanView();
    EXPECT_FALSE(orientation->ScreenPortrait());
    EXPECT_TRUE(orientation->enableOrientationDetection);
    EXPECT_FALSE(hub->showArea->activeSelf());
    // The scanner may still need some frames to be let go after the view has closed, so the count
    // is taken after ten of them.
    StepFrames(10);
    EXPECT_EQ(camera->LiveScanners(), 0);
}

TEST_F(Scanning, WithoutACameraTheOrientationComesBackAndAPictureIsRead) {
    LandscapeScreen landscape;
    auto* orientation = scene().CreateGameObject("OrientationController")->AddComponent<Common::OrientationController>();
    orientation->enableOrientationDetection = true;
    orientation->RotateToLandscape();
    // With no camera the scan cannot open, and the newest picture is read in its place. The
    // orientation must come back on this path as well, although CloseScanView is not called here.
    camera->cameras = 0;
    // The picture has to be on disk before the scan starts, as that is when it is looked for. Its
    // device name is used nowhere else, so finding it in the request proves that the request came
    // from this picture.
    ASSERT_TRUE(CodePicture(R"({"type": 1, "device": "from-gallery"})").SavePng((dataDir() / "Pictures" / "a.png").string()));
    hub->StartToScanQrcode();
    StepFrames(5);
    EXPECT_FALSE(hub->Scanning());
    EXPECT_FALSE(orientation->ScreenPortrait());
    EXPECT_TRUE(orientation->enableOrientationDetection);
    ASSERT_TRUE(Received("on_pavilion_mode_by_scanning_qrcode"));
    EXPECT_EQ(server.Bodies("on_pavilion_mode_by_scanning_qrcode").back()["target_device_id"], "from-gallery");
}

TEST_F(Scanning, NoNicknameOpensTheNicknamePanel) {
    manager->IsValid = false;
    auto* nickname = host::ui::CreateWidget(scene(), "Nickname", canvas);
    // Hidden first, so that finding it active afterwards shows that the hub opened it.
    nickname->SetActive(false);
    manager->nicknameSettingPanel = host::ui::RectOf(*nickname);
    hub->StartToScanQrcode();
    StepFrames(3);
    EXPECT_TRUE(nickname->activeSelf());
    EXPECT_FALSE(hub->Scanning());
}

// Asking for the right does not start the scan, not even later in the three frames stepped here.
TEST_F(Scanning, WithoutTheCameraRightOnlyTheRequestIsMade) {
    camera->authorized = false;
    hub->StartToScanQrcode();
    StepFrames(3);
    EXPECT_EQ(camera->authorizationRequests, 1);
    EXPECT_FALSE(hub->Scanning());
}

TEST_F(Scanning, TheGalleryPickDecodesWithoutAScanOpen) {
    const auto folder = dataDir() / "Pictures" / "墨垣3D";
    std::filesystem::create_directories(folder);
    // Older picture first: the newest one is picked.
    ASSERT_TRUE(CodePicture("https://old.invalid/").SavePng((folder / "old.png").string()));
    // The two files are written within moments of each other and could end up with equal times.
    // Setting this one an hour back makes the order certain.
    std::filesystem::last_write_time(folder / "old.png", std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    ASSERT_TRUE(CodePicture("https://new.invalid/链接").SavePng((folder / "new.png").string()));
    hub->SelectQrcode();
    StepFrames(70);
    ASSERT_TRUE(confirm->gameObject().activeSelf());
    EXPECT_NE(confirm->tipText->text.find("https://new.invalid/链接"), std::string::npos);
    confirm->Cancel();
    // Cancelling the prompt must leave the browser untouched, for a gallery pick as for a camera
    // scan.
    EXPECT_TRUE(browser->opened.empty());
}

TEST_F(Scanning, APictureWithoutACodeOrNotAPictureIsTold) {
    const auto folder = dataDir() / "Pictures" / "墨垣3D";
    std::filesystem::create_directories(folder);
    host::Image blank(200, 200);
    // Filling each byte with 255 gives a plain white picture. It can be read as an image but holds
    // no code, which is the case the user gets a tip for.
    std::fill(blank.pixels.begin(), blank.pixels.end(), std::uint8_t{255});
    ASSERT_TRUE(blank.SavePng((folder / "blank.png").string()));
    hub->SelectQrcode();
    EXPECT_EQ(tipText->text, "未发现二维码");
    // The capture starts after the first pick, so the message looked for below can come from the
    // broken file alone.
    LogCapture log;
    {
        // The braces close the stream, which writes the text out to the file before the hub looks
        // for a picture.
        std::ofstream broken(folder / "broken.png");
        broken << "not a picture";
    }
    // Cleared so that the tip from the blank picture is not taken for one about the broken file.
    // An unreadable picture goes to the log and leaves the tip empty.
    tipText->text.clear();
    hub->SelectQrcode();
    EXPECT_TRUE(tipText->text.empty());
    EXPECT_TRUE(log.Contains("cannot be read"));
}

} // namespace
} // namespace tuvo::test
