// The QR hub and its panel on a running device state: which tabs the rights
// show, what each reply does and what it sends next, the panel's tab pick,
// presses, info lines and re-requests, saving and the records page.
#include <gtest/gtest.h>

#include "QrcodeFixture.h"
#include "qrcode/QrcodeHelper.h"

namespace tuvo::test {
namespace {

using Json = nlohmann::ordered_json;
using Network::EventBusType;
using Qrcode::QrcodeType;

// Rights codes: category << 16 | bits.
constexpr int kExclusive = 0x10002, kPavilion = 0x20001, kCompetition = 0x40001, kBlessing = 0x50001,
              kPrintAgent = 0x60001, kMystery = 0x70001;

// Every test starts on a hub built by SetUp and then works in three ways: it changes state on the
// manager, hands a reply to the hub, or lets the test server answer. Replies from the server need
// frames to arrive, so those tests wait with StepUntil, Received or Settle before they look at the
// panel.
class QrcodeHub : public QrcodeFixture {
protected:
    void SetUp() override { BuildHub(); }
    // Reads the tab object's own flag, so the visibility tests can ask for it without calling Show
    // on the panel first.
    bool TabShown(QrcodeType t) const { return Tab(t)->gameObject().activeSelf(); }
    // The pointer is tested first, so a hub without an enter button counts as not showing it.
    bool EnterShown() const { return hub->qrcodeEnterButton && hub->qrcodeEnterButton->activeSelf(); }
    // Selects the tab as a tap on it does.
    void Select(QrcodeType t) {
        // The tab is activated before its toggle is set, because tests pick tabs whose right was
        // never granted, such as the pavilion tab in
        // APavilionWithoutCodeAsksForOneAndShowsItsCounts.
        Tab(t)->gameObject().SetActive(true);
        Tab(t)->CurrentToggle()->SetIsOn(true);
    }
    // A gesture over the widget (or over nothing of the UI).
    static host::Gesture Over(host::GameObject* widget) {
        // A null widget still gives a one-finger gesture, but with isOverGui false and no picked
        // element. That is how a release outside the UI is made.
        host::Gesture g;
        g.touchCount = 1;
        g.isOverGui = widget != nullptr;
        g.pickedUIElement = widget;
        return g;
    }
    // Holds a finger on `where` for `seconds` of frames, then lifts it over `liftOver`.
    void Press(host::GameObject* where, double seconds, host::GameObject* liftOver) {
        const double dt = 0.1;
        // The small margin absorbs rounding. Eight additions of 0.1 give 0.7999999999999999, which
        // is below 0.8, so without the margin a 0.8 s press would run nine rounds instead of
        // eight.
        for (double t = 0; t < seconds - 1e-9; t += dt) {
            Step(dt);
            host::Gestures::onTouchDown.Invoke(Over(where));
        }
        // The lift follows the last touch without a step of its own and may name another widget,
        // so a press can begin on the code and end elsewhere.
        host::Gestures::onTouchUp.Invoke(Over(liftOver));
    }
    host::GameObject* CodeArea() const { return panel->gestureArea.Get(); }
};

// ---- the visibility rule ----

struct VisibilityRow {
    // Also becomes the test's name through the generator below the table, so it must stay unique
    // after its spaces are replaced.
    const char* what;
    bool hasShop, mirror, identity;
    std::vector<int> rights;
    // The expected outcome in the order the test checks it. One column, exclusive, stands for two
    // tabs, the component page and the link.
    bool pavilion, blessing, mystery, exclusive, print, mirrorTab, identityTab, enter;
};

// Each row runs as its own test on a newly built hub, so no flag or right is carried from one row
// to the next.
class Visibility : public QrcodeHub, public ::testing::WithParamInterface<VisibilityRow> {};

TEST_P(Visibility, TabsAndEnterButtonFollowTheRights) {
    const auto& r = GetParam();
    // The three flags go in before the rights, because writing them is a plain assignment. They
    // take effect when the rights reply arrives at the end.
    manager->HasShop = r.hasShop;
    manager->AllowToShowMirrorCreationQrcode = r.mirror;
    manager->AllowToShowDeviceIdentityQrcode = r.identity;
    GrantRights(Json(r.rights)); // the rights reply applies the rule
    EXPECT_EQ(TabShown(QrcodeType::PavilionMode), r.pavilion);
    EXPECT_EQ(TabShown(QrcodeType::BlessingMode), r.blessing);
    EXPECT_EQ(TabShown(QrcodeType::MysteryBoxMode), r.mystery);
    EXPECT_EQ(TabShown(QrcodeType::ExclusiveComponent), r.exclusive);
    EXPECT_EQ(TabShown(QrcodeType::ExclusiveLink), r.exclusive);
    EXPECT_EQ(TabShown(QrcodeType::PrintAgent), r.print);
    EXPECT_EQ(TabShown(QrcodeType::MirrorCreation), r.mirrorTab);
    EXPECT_EQ(TabShown(QrcodeType::DeviceIdentity), r.identityTab);
    // In each row the button is expected exactly when at least one tab is. A shop with three mode
    // rights has no tab left, so the button goes too, while the same shop with the mirror flag
    // keeps one tab and the button.
    EXPECT_EQ(EnterShown(), r.enter);
}

// After the name come shop, mirror and identity, then the rights, then the eight expectations. In
// the row "a shop with another tab" the shop suppresses the pavilion, blessing and mystery rights,
// and only the mirror tab and the enter button remain true.
INSTANTIATE_TEST_SUITE_P(
    Rows, Visibility,
    ::testing::Values(
        VisibilityRow{"nothing", false, false, false, {}, false, false, false, false, false, false, false, false},
        VisibilityRow{"a shop hides every mode", true, false, false, {kPavilion, kBlessing, kMystery},
                      false, false, false, false, false, false, false, false},
        VisibilityRow{"a shop with another tab", true, true, false, {kPavilion, kBlessing, kMystery},
                      false, false, false, false, false, true, false, true},
        VisibilityRow{"mystery box alone counts", false, false, false, {kMystery},
                      false, false, true, false, false, false, false, true},
        VisibilityRow{"pavilion and blessing", false, false, false, {kPavilion, kBlessing},
                      true, true, false, false, false, false, false, true},
        VisibilityRow{"competition manages exclusive pages", false, false, false, {kCompetition},
                      false, false, false, true, false, false, false, true},
        VisibilityRow{"exclusive component right", false, false, false, {kExclusive},
                      false, false, false, true, false, false, false, true},
        VisibilityRow{"print agent", false, false, false, {kPrintAgent},
                      false, false, false, false, true, false, false, true},
        VisibilityRow{"device identity", false, false, true, {}, false, false, false, false, false, false, true, true}),
    [](const auto& info) {
        std::string n = info.param.what;
        // GoogleTest accepts only letters, digits and underscores here, so "print agent" becomes
        // "print_agent". The cast is needed because isalnum is undefined for negative char values.
        for (auto& c : n) if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

// No right is granted here, so the device flag alone must bring up both its tab and the enter
// button. The server is set to the same answer as the reply handed in, so the two cannot disagree.
TEST_F(QrcodeHub, TheDeviceFlagsRepliesApplyTheRule) {
    server.SetAllow("allow_to_show_device_identity_qrcode", true);
    Reply(EventBusType::AllowToShowDeviceIdentityQrcode, Json{{"success", true}, {"data", {{"allow", true}}}});
    EXPECT_TRUE(TabShown(QrcodeType::DeviceIdentity));
    EXPECT_TRUE(EnterShown());
}

// ---- showing the panel ----

TEST_F(QrcodeHub, ShowPicksTheFirstVisibleTabSilentlyAndAsksForItsCode) {
    manager->AllowToShowMirrorCreationQrcode = true;
    manager->AllowToShowDeviceIdentityQrcode = true;
    GrantRights(Json::array({kPrintAgent}));
    int mirrorUploads = 0;
    // The mirror tab gets its code through this hook, so counting its calls counts how often the
    // tab asks for a code.
    hub->hooks.mirrorLocalToNetwork = [&] { ++mirrorUploads; };
    // ShowQrcode is a routine that runs over several frames. Once it has finished, the shop list
    // and the print specifications have been requested and the panel is open.
    auto show = hub->ShowQrcode();
    Await(show);
    EXPECT_TRUE(Received("page_query_shop_list"));
    EXPECT_TRUE(Received("query_print_spec_list"));
    ASSERT_TRUE(panel->IsShown());
    // Mirror comes before print and identity in the group's order.
    ASSERT_TRUE(hub->CurrentQrcodeToggleItem);
    EXPECT_EQ(hub->CurrentQrcodeToggleItem->Type(), QrcodeType::MirrorCreation);
    EXPECT_TRUE(Tab(QrcodeType::MirrorCreation)->CurrentToggle()->isOn());
    // Exactly one call is expected. Picking the tab both sets its toggle and asks for its code,
    // and the two together must not ask twice.
    EXPECT_EQ(mirrorUploads, 1);
    // Shown again with the tab still visible: nothing is asked again.
    panel->Show();
    EXPECT_EQ(mirrorUploads, 1);
}

TEST_F(QrcodeHub, TheDeviceIdentityTabShowsTheServersPayload) {
    manager->AllowToShowDeviceIdentityQrcode = true;
    // Setting the flag does not show the tab by itself. This call applies the rule without a
    // server reply, so that Show finds a visible tab to pick.
    hub->CheckEnterQrcodeShow();
    panel->Show();
    // The code comes with the server's reply, some frames after Show. ShownCode reads it back from
    // the picture, so the checks below cover the encoding as well.
    ASSERT_TRUE(StepUntil([&] { return ShownCode().has_value(); }));
    const auto payload = Json::parse(*ShownCode());
    EXPECT_EQ(payload["type"], 6);
    EXPECT_EQ(payload["device"], "a1b2c3");
    // Parsing ignores white space, so the layout needs its own check: a line break and four spaces
    // before the key show that the text inside the code is indented.
    EXPECT_NE(ShownCode()->find("\n    \"type\""), std::string::npos) << "written indented";
    EXPECT_EQ(panel->qrcodeInfo->text, "设备识别二维码<size=30>（点击二维码保存）</size>");
    EXPECT_EQ(panel->scanTips->text, "使用墨垣3D（扫一扫）");
}

// ---- replies ----

TEST_F(QrcodeHub, APavilionWithoutCodeAsksForOneAndShowsItsCounts) {
    // One selection sets off two requests. The first asks for an existing code, its reply brings
    // none, and the hub then asks the server to generate one. Only the second reply puts a picture
    // on the panel.
    Select(QrcodeType::PavilionMode);
    ASSERT_TRUE(Received("show_pavilion_mode_invitation_qrcode"));
    ASSERT_TRUE(Received("generate_pavilion_mode_invitation_qrcode")) << "77 without a code sends 78";
    ASSERT_TRUE(StepUntil([&] { return ShownCode().has_value(); }));
    EXPECT_EQ(Json::parse(*ShownCode())["type"], 1);
    // rfind with position 0 tests for a prefix: it returns 0 only if the line begins with this
    // text. What follows the counts is left open.
    EXPECT_EQ(panel->qrcodeInfo->text.rfind("展馆模式 7 / 10", 0), 0u);
}

TEST_F(QrcodeHub, JoinsAskForTheRecordThenTheRightsThenTip) {
    struct Row {
        EventBusType kind;
        // True where joining must also refresh the rights. The pavilion join only fetches the
        // device record again, while the blessing and mystery box joins send find_own_auth after
        // it.
        bool rights;
        Common::LocalizedType tip;
    } rows[] = {
        {EventBusType::OnPavilionModeByScanningQrcode, false, Common::LocalizedType::PavilionModeOnSuccessfully},
        {EventBusType::OnBlessingModeByScanningQrcode, true, Common::LocalizedType::BlessingModeOnSuccessfully},
        {EventBusType::OnMysteryBoxModeByScanningQrcode, true, Common::LocalizedType::MysteryBoxModeOnSuccessfully},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(std::string(Network::EventBusTypeName(r.kind)));
        // Waits for the traffic of the previous row to end, so that the position taken next
        // separates old requests from those this reply causes.
        Settle();
        const auto before = server.Actions().size();
        // Without clearing, the tip of the previous row would end the wait below at once, before
        // this reply had done anything.
        tipText->text.clear();
        ReplyData(r.kind, Json{{"success", true}});
        ASSERT_TRUE(StepUntil([&] { return !tipText->text.empty(); }));
        ASSERT_TRUE(Received("fetch_device_info", 1));
        Settle();
        const auto all = server.Actions();
        std::vector<std::string> added(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        std::vector<std::string> expected = {"fetch_device_info"};
        if (r.rights) expected.push_back("find_own_auth");
        // Other requests may be mixed in and are dropped, but the order and repeats of these two
        // are kept. The comparison therefore fails on a swapped order as well as on a missing or
        // doubled request.
        std::vector<std::string> relevant;
        for (auto& a : added)
            if (a == "fetch_device_info" || a == "find_own_auth") relevant.push_back(a);
        EXPECT_EQ(relevant, expected);
        EXPECT_EQ(tipText->text, Phrase(r.tip));
    }
}

TEST_F(QrcodeHub, RepliesWithoutDataChangeNothing) {
    Select(QrcodeType::MirrorCreation);
    const EventBusType kinds[] = {EventBusType::OnBlessingModeByScanningQrcode, EventBusType::OnMysteryBoxModeByScanningQrcode,
                                  EventBusType::ShowPavilionModeInvitationQrcode, EventBusType::ShowDeviceIdentityQrcode,
                                  EventBusType::GenerateExclusiveComponentAccessWeblink};
    Settle();
    const auto before = server.Actions().size();
    // The reply is a bare success without a data member. The hub must treat that as nothing to act
    // on: no follow-up request, no picture and no tip, although success is true.
    for (auto k : kinds) Reply(k, Json{{"success", true}});
    Settle();
    EXPECT_EQ(server.Actions().size(), before);
    EXPECT_FALSE(panel->ShownTexture());
    EXPECT_TRUE(tipText->text.empty());
}

TEST_F(QrcodeHub, ErrorsTipInvalidRequestAndStopTheSpinner) {
    for (auto kind : {EventBusType::OnMysteryBoxModeByScanningQrcode, EventBusType::OnPavilionModeByScanningQrcode,
                      EventBusType::ShowDeviceIdentityQrcode}) {
        // Cleared in each round, so every kind of error has to write the tip itself and cannot
        // pass on the text left by the one before.
        tipText->text.clear();
        Network::NetEvent::onErrorEvent.Invoke(kind, "refused");
        EXPECT_EQ(tipText->text, Phrase(Common::LocalizedType::InvalidRequest)) << EventBusTypeName(kind);
    }
    // Sending the request starts the loading spinner, which is why one routine is counted after a
    // step. The system error for the same kind of request must end it, and a few frames are given
    // for the routine to finish.
    hub->OffBlessingMode("d");
    Step();
    EXPECT_EQ(tips->LoadingRoutines(), 1);
    Network::NetEvent::onSysErrorEvent.Invoke(EventBusType::OffBlessingModeByAdministrator, std::string("boom"));
    StepFrames(3);
    EXPECT_EQ(tips->LoadingRoutines(), 0);
}

TEST_F(QrcodeHub, SwitchOffRefreshesItsDeviceListOnSuccessOnly) {
    // Both hooks write to one list, so a refresh of the wrong list shows up as well as a missing
    // one.
    std::vector<std::string> refreshed;
    panel->hooks.refreshBlessingDevices = [&] { refreshed.push_back("blessing"); };
    panel->hooks.refreshPavilionDevices = [&] { refreshed.push_back("pavilion"); };
    hub->OffPavilionMode("target-1");
    ASSERT_TRUE(Received("off_pavilion_mode_by_administrator"));
    EXPECT_EQ(server.Bodies("off_pavilion_mode_by_administrator").back()["target_device_id"], "target-1");
    ReplyData(EventBusType::OffBlessingModeByAdministrator, Json{{"success", true}});
    // The failed reply comes last, so the tip checked below belongs to it. Its list must not be
    // refreshed, which leaves "blessing" as the only entry.
    ReplyData(EventBusType::OffPavilionModeByAdministrator, Json{{"success", false}});
    EXPECT_EQ(refreshed, std::vector<std::string>{"blessing"});
    EXPECT_EQ(tipText->text, Phrase(Common::LocalizedType::InvalidRequest));
}

TEST_F(QrcodeHub, MysteryWithoutCodeOpensThePickerWhoseThemesMakeOne) {
    int pickerShown = 0, pickerHidden = 0;
    hub->hooks.showMysteryBoxThemesSelectable = [&] { ++pickerShown; };
    hub->hooks.hideMysteryBoxThemesSelectable = [&] { ++pickerHidden; };
    Select(QrcodeType::MysteryBoxMode);
    ASSERT_TRUE(StepUntil([&] { return pickerShown == 1; }));
    // True means that confirming themes makes an invitation code for this device.
    // ShowMysteryBoxThemeSelectable(false), used in the manager test, turns the same confirmation
    // into a request for a scanned device.
    EXPECT_TRUE(hub->GenerateQrcodeForThemes());
    hub->SelectThemeAndConfirm("3,5");
    // In this flow the picker closes on confirmation, before any reply. The manager flow differs
    // and keeps it open until the server reports success.
    EXPECT_EQ(pickerHidden, 1);
    ASSERT_TRUE(Received("generate_mystery_box_invitation_qrcode"));
    EXPECT_EQ(server.Bodies("generate_mystery_box_invitation_qrcode").back()["theme_ids"], "3,5");
    ASSERT_TRUE(StepUntil([&] { return ShownCode().has_value(); }));
    EXPECT_EQ(panel->qrcodeInfo->text.rfind("盲盒模式 7 / 10", 0), 0u);
}

TEST_F(QrcodeHub, TheManagerFlowSendsTheScannedDeviceAndClosesOnSuccess) {
    int pickerHidden = 0;
    // The target is read through this hook when the themes are confirmed. The picker hands over
    // theme ids only, so the request gets its device from here.
    hub->hooks.managerQrcodeOptionDeviceIdHash = [] { return std::string("scanned-device"); };
    hub->hooks.hideMysteryBoxThemesSelectable = [&] { ++pickerHidden; };
    hub->ShowMysteryBoxThemeSelectable(false);
    hub->SelectThemeAndConfirm("1");
    ASSERT_TRUE(Received("on_mystery_box_mode_by_manager"));
    const auto body = server.Bodies("on_mystery_box_mode_by_manager").back();
    EXPECT_EQ(body["target_device_id"], "scanned-device");
    EXPECT_EQ(body["theme_ids"], "1");
    EXPECT_EQ(pickerHidden, 0) << "the picker stays open until the reply";
    // A refusal puts the server's own message in the alert and leaves the picker open, so the user
    // can choose again. Only the success that follows closes it, which brings the count to 1.
    ReplyData(EventBusType::OnMysteryBoxModeByManager, Json{{"success", false}, {"msg", "不可用"}});
    EXPECT_EQ(alert->tipText->text, "不可用");
    EXPECT_EQ(pickerHidden, 0);
    ReplyData(EventBusType::OnMysteryBoxModeByManager, Json{{"success", true}});
    EXPECT_EQ(pickerHidden, 1);
}

TEST_F(QrcodeHub, ExclusivePageRepliesAndTheRecordsPage) {
    int formShown = 0;
    panel->hooks.showComponentQrcodeGenerator = [&] { ++formShown; };
    settings->serverType = Config::ServerType::Production;
    Select(QrcodeType::ExclusiveComponent);
    ASSERT_TRUE(StepUntil([&] { return ShownCode().has_value(); }));
    // The owner is taken from the payload that was just shown. The records page opened further
    // down uses this value as its q parameter.
    EXPECT_EQ(panel->QrcodeOwnerDevice, "a1b2c3");
    EXPECT_NE(panel->qrcodeInfo->text.find("【1天】"), std::string::npos);
    // Code 1 leaves the panel as it was; another failure opens the form.
    const auto shown = panel->ShownTexture();
    ReplyData(EventBusType::ShowComponentQrcode, Json{{"success", false}, {"code", 1}});
    EXPECT_EQ(panel->ShownTexture(), shown);
    EXPECT_EQ(formShown, 0);
    ReplyData(EventBusType::ShowComponentQrcode, Json{{"success", false}, {"code", 2}});
    EXPECT_EQ(formShown, 1);
    // The info line opens the records of the owner; without the competition right it names its title.
    panel->OnHeaderClick();
    ASSERT_EQ(browser->opened.size(), 1u);
    // The title is not ASCII, so it is percent-encoded as UTF-8 with three bytes per character:
    // twelve escapes for four characters.
    EXPECT_EQ(browser->opened[0],
              "https://www.tuvo.invalid/competition-record.html?q=a1b2c3&h=%E6%89%AB%E7%A0%81%E8%AE%B0%E5%BD%95&size=10");
    // With the competition right the h parameter is left out. Changing the server type at the same
    // time moves the address to the test host, so both the right and the type are read when the
    // page is opened.
    GrantRights(Json::array({kCompetition}));
    settings->serverType = Config::ServerType::Test;
    panel->ViewComponentRecords();
    ASSERT_EQ(browser->opened.size(), 2u);
    EXPECT_EQ(browser->opened[1], "https://test.tuvo.invalid/competition-record.html?q=a1b2c3&size=10");
    // An owner made only of spaces counts as no owner. No page is opened and the number of opened
    // addresses stays at 2.
    panel->QrcodeOwnerDevice = "  ";
    panel->ViewComponentRecords();
    EXPECT_EQ(browser->opened.size(), 2u);
}

TEST_F(QrcodeHub, ABadPayloadAbandonsTheInfoLineWhereItFails) {
    Select(QrcodeType::ExclusiveComponent);
    Settle();
    panel->qrcodeInfo->text = "before";
    panel->scanTips->text = "";
    // The owner is emptied so that the "d" found further down can only come from the call that
    // writes it.
    panel->QrcodeOwnerDevice.reset();
    // The five payloads are empty text, an array where an object is needed, a device of the wrong
    // type, JSON cut off in the middle, and a bare string. None of them may throw out of the call
    // or alter the info line.
    for (const char* payload : {"", "[]", "{\"device\": 5}", "{\"type\":", "\"text\""}) panel->ShowQrcodeInfo(payload);
    EXPECT_EQ(panel->qrcodeInfo->text, "before");
    // Here the expiry is a number where text is expected. The steps before it have already run, so
    // the owner and the scan tip are set, while the info line, written last, keeps its old text.
    panel->ShowQrcodeInfo(R"({"device": "d", "duration": 0, "expire_time": 7})");
    EXPECT_EQ(panel->QrcodeOwnerDevice, "d") << "the owner is written before the expiry is read";
    EXPECT_EQ(panel->scanTips->text, "使用墨垣3D（扫一扫）");
    EXPECT_EQ(panel->qrcodeInfo->text, "before");
    Select(QrcodeType::BlessingMode);
    Settle();
    panel->qrcodeInfo->text = "before";
    // The count is text instead of a number, so the places left cannot be worked out and the line
    // stays as it was.
    panel->ShowQrcodeInfo(R"({"limit": 10, "count": "3"})");
    EXPECT_EQ(panel->qrcodeInfo->text, "before");
}

TEST_F(QrcodeHub, EncodeQrcodeShowsOnlyOnTabsWithoutPayload) {
    Select(QrcodeType::PavilionMode);
    Settle();
    const auto before = panel->ShownTexture();
    hub->EncodeQrcodeText("https://mirror.invalid/c");
    EXPECT_EQ(panel->ShownTexture(), before) << "no code on a tab whose line reads a payload";
    // An empty hook lets the mirror tab be selected without an upload, so the code seen next can
    // only come from EncodeQrcodeText.
    hub->hooks.mirrorLocalToNetwork = [] {};
    Select(QrcodeType::MirrorCreation);
    hub->EncodeQrcodeText("https://mirror.invalid/c");
    EXPECT_EQ(ShownCode(), "https://mirror.invalid/c");
    EXPECT_EQ(panel->qrcodeInfo->text, "作品镜像二维码<size=30>（点击二维码保存）</size>");
}

TEST_F(QrcodeHub, PrintAgentCodeFromTheUploadReply) {
    Select(QrcodeType::PrintAgent);
    Settle();
    // The reply's id becomes the q parameter and its device hash the s parameter. The host is
    // chosen on each call from the current server type, as the second call with the production
    // setting shows.
    hub->OnPrintAgentUploaded(R"({"id": 123, "device_id_hash": "h"})");
    EXPECT_EQ(ShownCode(), "https://test.tuvo.invalid/print3d.html?q=123&s=h") << "the test server's host";
    settings->serverType = Config::ServerType::Production;
    hub->OnPrintAgentUploaded(R"({"id": 123, "device_id_hash": "h"})");
    EXPECT_EQ(ShownCode(), "https://www.tuvo.invalid/print3d.html?q=123&s=h");
    const auto shown = panel->ShownTexture();
    // The code needs both fields, and the id must be a number: "1" in quotes is refused like a
    // missing id. Each bad reply leaves the picture already shown in place.
    for (const char* bad : {"{}", R"({"id": 1})", R"({"device_id_hash": "h"})", "not json", R"({"id": "1", "device_id_hash": "h"})"})
        hub->OnPrintAgentUploaded(bad);
    EXPECT_EQ(panel->ShownTexture(), shown);
}

TEST_F(QrcodeHub, PrintAgentCodeNeedsANickname) {
    manager->IsValid = false;
    auto* nickname = host::ui::CreateWidget(scene(), "Nickname", canvas);
    // The panel starts inactive, so finding it active at the end proves that the hub opened it.
    // That happens in place of the upload, whose count stays 0.
    nickname->SetActive(false);
    manager->nicknameSettingPanel = host::ui::RectOf(*nickname);
    int uploads = 0;
    hub->hooks.multipleFilesUpload = [&](auto&&...) { ++uploads; };
    Select(QrcodeType::PrintAgent);
    Settle();
    EXPECT_TRUE(nickname->activeSelf());
    EXPECT_EQ(uploads, 0);
}

// ---- presses, saving and re-requests ----

TEST_F(QrcodeHub, PressesSaveOrOpenTheFormOncePerPress) {
    int formShown = 0, pickerShown = 0;
    panel->hooks.showComponentQrcodeGenerator = [&] { ++formShown; };
    hub->hooks.showMysteryBoxThemesSelectable = [&] { ++pickerShown; };
    hub->hooks.mirrorLocalToNetwork = [] {};
    panel->Show();
    // If the second Show subscribed again, every touch would be counted twice and a 0.5 s press
    // would measure as a full second.
    panel->Show(); // subscribes once
    // A short press saves the picture. A long one opens the form on the component tab and the
    // theme picker on the mystery box tab, and on the mirror tab it does nothing, not even save.
    struct Row {
        QrcodeType tab;
        double seconds;
        bool saved;
        int form, picker;
    } rows[] = {
        {QrcodeType::MirrorCreation, 0.5, true, 0, 0},
        {QrcodeType::ExclusiveComponent, 2.0, false, 1, 0},
        {QrcodeType::MysteryBoxMode, 2.0, false, 0, 1},
        {QrcodeType::MirrorCreation, 2.0, false, 0, 0},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(Qrcode::SaveFileName(r.tab) + " " + std::to_string(r.seconds));
        Select(r.tab);
        Settle(); // the tab's own request and reply
        // Reset only after settling, because selecting a tab can open something by itself. The
        // mystery box tab, for example, opens its picker when the server has no code.
        formShown = pickerShown = 0;
        // A code is placed by hand because saving does nothing without one, and the mirror hook
        // above is empty and supplies none.
        panel->Encode(Qrcode::QrcodeHelper::GenerateTextQrcode("code", 600));
        // Removes what an earlier row saved, so the check below sees only the file written by this
        // press. The mirror tab appears twice with opposite expectations and the same file name.
        std::filesystem::remove_all(Album());
        tipText->text.clear();
        Press(CodeArea(), r.seconds, CodeArea());
        EXPECT_EQ(std::filesystem::exists(Album() / Qrcode::SaveFileName(r.tab)), r.saved);
        EXPECT_EQ(tipText->text == "二维码已保存到相册", r.saved);
        EXPECT_EQ(formShown, r.form);
        EXPECT_EQ(pickerShown, r.picker);
        // A release on the code sets the time back to zero after short and long presses alike, so
        // each row starts fresh.
        EXPECT_EQ(panel->DownTimes(), 0);
    }
    // The saved file is the code.
    Select(QrcodeType::MirrorCreation);
    panel->Encode(Qrcode::QrcodeHelper::GenerateTextQrcode("墨垣", 600));
    Press(CodeArea(), 0.3, CodeArea());
    host::Image saved;
    ASSERT_TRUE(host::Image::LoadPng((Album() / "作品镜像.png").string(), saved));
    EXPECT_EQ(host::qr::Decode(saved), "墨垣");
}

TEST_F(QrcodeHub, AReleaseElsewhereKeepsThePressTime) {
    hub->hooks.mirrorLocalToNetwork = [] {};
    panel->Show();
    Select(QrcodeType::MirrorCreation);
    panel->Encode(Qrcode::QrcodeHelper::GenerateTextQrcode("code", 600));
    Press(CodeArea(), 0.5, nullptr);
    EXPECT_FALSE(std::filesystem::exists(Album() / "作品镜像.png"));
    // Five steps of 0.1 s add up to about 0.5 s. The looser bound only asks that the time was kept
    // and not how exactly it was counted.
    EXPECT_GT(panel->DownTimes(), 0.3f);
    // A press elsewhere does not add.
    const float kept = panel->DownTimes();
    // Neither the touches nor the lift on another widget may change the kept time, so a release
    // outside the code does not reset it either.
    Press(canvas, 0.5, canvas);
    EXPECT_FLOAT_EQ(panel->DownTimes(), kept);
    // The next press on the code goes on from the kept time: 0.5 + 0.8 passes the long press.
    Press(CodeArea(), 0.8, CodeArea());
    EXPECT_FALSE(std::filesystem::exists(Album() / "作品镜像.png"));
    EXPECT_EQ(panel->DownTimes(), 0);
}

TEST_F(QrcodeHub, AFailedSaveGivesNoSavedTip) {
    auto refusing = std::make_shared<RefusingGallery>();
    host::PhotoGallery::Set(refusing);
    LogCapture log;
    hub->hooks.mirrorLocalToNetwork = [] {};
    Select(QrcodeType::MirrorCreation);
    // Without a code the save ends before it reaches the gallery. This is checked first, while the
    // panel is still empty.
    panel->SaveQrCodeToGallery();
    EXPECT_EQ(refusing->attempts, 0) << "nothing to save without a code";
    panel->Encode(Qrcode::QrcodeHelper::GenerateTextQrcode("code", 600));
    panel->SaveQrCodeToGallery();
    EXPECT_EQ(refusing->attempts, 1);
    EXPECT_NE(tipText->text, "二维码已保存到相册");
    EXPECT_EQ(tipText->text, "二维码未能保存到相册");
    EXPECT_TRUE(log.Contains("not saved"));
}

TEST_F(QrcodeHub, TheBlessingCodeIsAskedForAgainEveryInterval) {
    // The qrcode member is JSON written into a string, not a nested object, so the client has to
    // parse it separately.
    server.SetQrcodeData("show_blessing_mode_invitation_qrcode",
                         Json{{"success", true}, {"qrcode", Json{{"limit", 4}, {"count", 1}}.dump()}});
    panel->Show();
    Select(QrcodeType::BlessingMode);
    ASSERT_TRUE(Received("show_blessing_mode_invitation_qrcode", 1));
    ASSERT_TRUE(StepUntil([&] { return ShownCode().has_value(); }));
    // The first number is the places left, not those used: a limit of 4 with a count of 1 gives 3
    // of 4.
    EXPECT_EQ(panel->qrcodeInfo->text.rfind("祈福模式 3 / 4", 0), 0u);
    // Without a reply the next request goes out about `interval` seconds later.
    server.SetAnswer("show_blessing_mode_invitation_qrcode", DeviceServerPeer::Answer::Close);
    Settle(5);
    const auto asked = server.Count("show_blessing_mode_invitation_qrcode");
    // Forty frames of 0.1 s stay below the interval and must add no request. Fifteen more bring
    // the total to about 5.5 s, by which time the next one must have gone out.
    StepFrames(40, 0.1); // 4 s
    Settle(5);
    EXPECT_EQ(server.Count("show_blessing_mode_invitation_qrcode"), asked);
    StepFrames(15, 0.1);
    ASSERT_TRUE(Received("show_blessing_mode_invitation_qrcode", asked + 1));
    // Hidden, nothing is asked.
    panel->Hide();
    Settle(5);
    const auto hidden = server.Count("show_blessing_mode_invitation_qrcode");
    // Eight seconds is well past the time that brought a request while the panel was shown, so an
    // unchanged count means that hiding stopped the asking.
    StepFrames(80, 0.1);
    Settle(5);
    EXPECT_EQ(server.Count("show_blessing_mode_invitation_qrcode"), hidden);
}

} // namespace
} // namespace tuvo::test
