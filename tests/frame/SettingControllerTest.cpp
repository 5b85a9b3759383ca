/*
 * Runs a settings controller in a headless scene with four toggles, a hidden terms panel and
 * callbacks in place of real panels. The tests fill the preferences and fields first, then load
 * the scene, because loading and the first step turn stored values into toggle states and panel
 * visibility. Where saving matters, the preferences file is parsed again, so a value held just in
 * memory would not pass. The back key test logs its callbacks by name, so that both their order
 * and the point where the search stops can be compared.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "frame/SettingController.h"
#include "host/core/Files.h"
#include "host/core/Keyboard.h"
#include "host/prefs/Preferences.h"
#include "support/FakeServices.h"
#include "support/HeadlessHost.h"

using Config::SettingController;
using host::Preferences;

namespace {

class Settings : public tuvo::test::HeadlessHost {
protected:
    // Builds the controller and its parts without loading the scene, so a test can still change
    // fields or add listeners before the controller starts. The panel begins hidden, so finding it
    // shown later means the controller opened it.
    SettingController* Make() {
        panel = scene().CreateGameObject("UseTermPanel");
        panel->SetActive(false);
        auto* s = scene().CreateGameObject("SettingController")->AddComponent<SettingController>();
        s->useTermPanel = panel;
        auto toggle = [&](const char* name) { return scene().CreateGameObject(name)->AddComponent<host::ui::Toggle>(); };
        s->copyQuicklySetToggle = copy = toggle("copy");
        s->dragToMoveSetToggle = drag = toggle("drag");
        s->moveQuicklySetToggle = quick = toggle("quick");
        s->autoCorrectSetToggle = correct = toggle("correct");
        return s;
    }
    // Null until Make runs, and replaced on each call, so after a scene reset Make must run before
    // these are used again.
    host::GameObject* panel = nullptr;
    host::ui::Toggle *copy = nullptr, *drag = nullptr, *quick = nullptr, *correct = nullptr;
};

// Covers three sources of a state: a stored 1 (copy), a stored 2 (drag), and no key, where the
// field decides (quick set to true here, correct left at false).
TEST_F(Settings, StoredTogglesReadOnlyOneAsOnAndMissingKeysShowTheFields) {
    auto& prefs = Preferences::Instance();
    prefs.SetInt("tuvo_enable_copy", 1);
    prefs.SetInt("tuvo_enable_move", 2); // anything but 1 is off
    auto* s = Make();
    s->enableMoveQuicklyOperation = true; // the scene's value, no stored key
    int notified = 0;
    // Added before the load, so a change event sent while the toggles are first set would be
    // counted.
    quick->onValueChanged.AddListener([&](bool) { ++notified; });
    scene().Load();
    Step();
    EXPECT_TRUE(s->EnableCopyQuicklyOperation());
    EXPECT_FALSE(s->EnableDragToMoveOperation());
    EXPECT_TRUE(s->EnableMoveQuicklyOperation());
    EXPECT_FALSE(s->EnableAutoCorrectOperation());
    EXPECT_TRUE(copy->isOn());
    EXPECT_FALSE(drag->isOn());
    EXPECT_TRUE(quick->isOn());
    EXPECT_FALSE(correct->isOn());
    EXPECT_EQ(notified, 0) << "showing the stored state does not call the switch back";
}

TEST_F(Settings, SwitchesWriteTheirKeyAndSaveAtOnce) {
    auto* s = Make();
    scene().Load();
    s->SwitchToggleAutoCorrect(true);
    s->SwitchToggleDragToMove(false);
    EXPECT_TRUE(s->EnableAutoCorrectOperation());
    // Read from disk, because the values in memory would look right even if nothing had been
    // saved.
    auto saved = nlohmann::json::parse(*host::ReadFile(Preferences::DefaultFile()));
    EXPECT_EQ(saved["tuvo_enable_auto_correct"], 1);
    EXPECT_EQ(saved["tuvo_enable_move"], 0);
}

TEST_F(Settings, TermsPanelAndPermissions) {
    struct Case {
        const char* name;
        bool stored;
        int value;
        Config::BuildPlatform platform;
        bool panelShown, allowed;
    };
    // The presence of the key decides, not its value: a stored 0 still hides the panel and allows
    // use. On the other store the panel is shown as well, but use is allowed without an answer.
    const Case cases[] = {
        {"first start", false, 0, Config::BuildPlatform::ChineseAndroidAppStore, true, false},
        {"agreed", true, 1, Config::BuildPlatform::ChineseAndroidAppStore, false, true},
        {"present but 0", true, 0, Config::BuildPlatform::ChineseAndroidAppStore, false, true},
        {"other store", false, 0, Config::BuildPlatform::GooglePlay, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Scene and preferences are both emptied, or the key stored by "agreed" would still be
        // there for "other store".
        ResetScene();
        Preferences::Instance().DeleteAll();
        if (c.stored) Preferences::Instance().SetInt("tuvo_use_term_agree", c.value);
        auto* s = Make();
        s->buildPlatform = c.platform;
        scene().Load();
        Step();
        EXPECT_EQ(panel->activeSelf(), c.panelShown);
        EXPECT_EQ(s->AllowUseApplication(), c.allowed);
    }

    // Must exist before NoticeAgree, so that the permission requests land in its list.
    tuvo::test::ScopedPermissions permissions;
    // This is the controller of the last case, "other store": its panel is shown and no key is
    // stored, so the hidden panel and the written 1 are both effects of NoticeAgree.
    auto* s = SettingController::Instance;
    s->NoticeAgree();
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_TRUE(s->AllowUseApplication());
    EXPECT_EQ(nlohmann::json::parse(*host::ReadFile(Preferences::DefaultFile()))["tuvo_use_term_agree"], 1);
    EXPECT_EQ(permissions->requested,
              (std::vector<std::string>{"android.permission.READ_EXTERNAL_STORAGE", "android.permission.WRITE_EXTERNAL_STORAGE",
                                        "android.permission.CHANGE_WIFI_STATE", "android.permission.ACCESS_WIFI_STATE"}));
}

TEST_F(Settings, BackKeyActsOnTheFirstShownPanelOnly) {
    auto* s = Make();
    scene().Load();
    std::vector<std::string> calls;
    bool listShown = true, tutorialShown = true, printShown = true;
    int click = 1;
    // The callbacks read the flags and click by reference, so changing a variable between presses
    // changes the next answer. A click of 1 resets the tools and 0 hides the list.
    s->creationListBack = {[&] { calls.push_back("list?"); return listShown; }, [&] { return click; },
                           [&] { calls.push_back("hideList"); }, [&] { calls.push_back("resetTools"); }};
    s->tutorialBack = {[&] { calls.push_back("tutorial?"); return tutorialShown; }, [&] { calls.push_back("closeTutorial"); }};
    s->printServiceBack = {[&] { calls.push_back("print?"); return printShown; }, [&] { calls.push_back("hidePrint"); }};

    // The log is emptied before the key goes down, and the step lets the controller see the key,
    // so the result holds the calls of one press.
    auto press = [&] {
        calls.clear();
        host::Keyboard::Press(host::Key::Escape);
        Step();
        return calls;
    };
    EXPECT_EQ(press(), (std::vector<std::string>{"list?", "resetTools"})) << "import mode: only the tools reset";
    click = 0;
    EXPECT_EQ(press(), (std::vector<std::string>{"list?", "hideList"}));
    click = 7;
    EXPECT_EQ(press(), (std::vector<std::string>{"list?"})) << "another click event: nothing, and no further rows";
    listShown = false;
    EXPECT_EQ(press(), (std::vector<std::string>{"list?", "tutorial?", "closeTutorial"}));
    tutorialShown = false;
    EXPECT_EQ(press(), (std::vector<std::string>{"list?", "tutorial?", "print?", "hidePrint"}));
    calls.clear();
    Step();
    EXPECT_TRUE(calls.empty()) << "no key, no look";
}

} // namespace
