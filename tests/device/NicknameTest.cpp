// The two nickname panels against the device server.
#include <gtest/gtest.h>

#include "DeviceFixture.h"

namespace tuvo::test {
namespace {

// Drives both nickname panels of the manager against the device server. SetUp builds the panels as
// bare scene objects, wires them to the manager and runs the start-up to its end, so a test begins
// with the device record loaded and no tips recorded. Each test then types a name, presses a
// button and steps frames until the server or the panel shows the outcome.
class Nickname : public DeviceFixture {
protected:
    struct Panel {
        host::ui::RectTransform* panel;
        host::ui::InputField* input;
        host::ui::Button* button;
    };
    Panel MakePanel(const char* name) {
        auto* root = scene().CreateGameObject(name);
        Panel p{root->AddComponent<host::ui::RectTransform>(), nullptr, nullptr};
        auto* field = scene().CreateGameObject("Input", &root->transform());
        field->AddComponent<host::ui::RectTransform>();
        p.input = field->AddComponent<host::ui::InputField>();
        auto* button = scene().CreateGameObject("Confirm", &root->transform());
        button->AddComponent<host::ui::RectTransform>();
        p.button = button->AddComponent<host::ui::Button>();
        return p;
    }
    void SetUp() override {
        MarkRegistered();
        Build("/error");
        first = MakePanel("NicknameSettingPanel");
        fixed = MakePanel("NicknameSettingFixedPanel");
        manager->nicknameSettingPanel = first.panel;
        manager->nicknameInput = first.input;
        manager->updateNicknameButton = first.button;
        manager->nicknameSettingFixedPanel = fixed.panel;
        manager->nicknameFixedInput = fixed.input;
        manager->updateNicknameFixedButton = fixed.button;
        // Pressing a button reaches the manager through these listeners alone: the first panel
        // runs UpdateDeviceUsername, the fixed one ModifyDeviceUsername.
        first.button->onClick.AddListener([this] { manager->UpdateDeviceUsername(); });
        fixed.button->onClick.AddListener([this] { manager->ModifyDeviceUsername(); });
        // Short enough for the 70 frames stepped in the interval test to outlast it.
        manager->networkRequestInterval = 1;
        // A fatal failure in SetUp keeps the test body from running, so no test works on a
        // half-finished start-up.
        ASSERT_TRUE(StepUntil([&] { return StartUpDone(); }));
        Settle();
        // Start-up leaves its own entries here, and the tests count tips from zero.
        calls.clear();
    }
    bool BothOpenAndUsable() const {
        return first.panel->gameObject().activeSelf() && fixed.panel->gameObject().activeSelf() &&
               first.button->interactable && fixed.button->interactable;
    }
    Panel first{}, fixed{};
};

TEST_F(Nickname, ABlankNameShowsTheInputErrorAndSendsNothing) {
    // The last sample is the UTF-8 form of U+3000, the ideographic space, followed by an ASCII
    // space, so a check for ASCII whitespace alone would let it through.
    for (const char* blank : {"", "   ", "\t\n", "\xE3\x80\x80 "}) {
        first.input->SetText(blank);
        first.button->Press();
        fixed.input->SetText(blank);
        fixed.button->Press();
    }
    // Gives a request sent by mistake time to reach the server before the zero count is read.
    Settle(10);
    EXPECT_EQ(server.Count("update_device_username"), 0u);
    // Four blank names on two panels make eight tips.
    EXPECT_EQ(CountCalls("tipError InputError"), 8u);
    EXPECT_TRUE(BothOpenAndUsable());
}

TEST_F(Nickname, AnAcceptedNameIsSetAndClosesBothPanels) {
    // Set to false first, so that the check for true further down proves the accepted reply
    // changed it.
    manager->IsValid = false;
    first.input->SetText("  小红  ");
    first.button->Press();
    // No frame has been stepped yet: the lock is set inside the press itself, not when the request
    // goes out or is answered.
    EXPECT_FALSE(first.button->interactable);
    EXPECT_TRUE(manager->NicknameBusy());
    ASSERT_TRUE(StepUntil([&] { return manager->Username == "小红"; }));
    // Comparing the whole text shows that the spaces around the name are gone and that no further
    // field is sent.
    EXPECT_EQ(server.Bodies("update_device_username").at(0).dump(),
              R"({"device_id":"mac-1","device_name":"小红","ip":"unknown"})");
    EXPECT_TRUE(manager->IsValid);
    EXPECT_EQ(CountCalls("updateUsername"), 1u);
    EXPECT_FALSE(first.panel->gameObject().activeSelf());
    EXPECT_FALSE(fixed.panel->gameObject().activeSelf());
    EXPECT_TRUE(first.button->interactable);
    EXPECT_TRUE(fixed.button->interactable);
}

TEST_F(Nickname, ARefusedNameShowsTheDuplicateTipAndLeavesBothPanelsUsable) {
    server.TakeNickname("小明");
    fixed.input->SetText("小明");
    fixed.button->Press();
    EXPECT_FALSE(fixed.button->interactable);
    ASSERT_TRUE(StepUntil([&] { return CountCalls("tipError DuplicateNickname") == 1; }));
    EXPECT_TRUE(BothOpenAndUsable());
    EXPECT_EQ(manager->Username, "小明") << "unchanged: the record's name";
}

TEST_F(Nickname, TheFirstPanelTakesOneRequestPerIntervalTheSecondHasNoGuard) {
    server.SetAnswer("update_device_username", DeviceServerPeer::Answer::SysError);
    first.input->SetText("甲");
    first.button->Press();
    // Waits for the unlocked button as well as the request, so that the interval, not the lock, is
    // what refuses the next press.
    ASSERT_TRUE(StepUntil([&] { return server.Count("update_device_username") == 1 && first.button->interactable; }));
    first.button->Press(); // still within the interval
    fixed.input->SetText("乙");
    fixed.button->Press();
    manager->ModifyDeviceUsername(); // while its button is locked: the method itself does not refuse
    // One request from the first panel, one from the fixed panel's button and one from the direct
    // call make three; the first panel's second press adds none.
    ASSERT_TRUE(StepUntil([&] { return server.Count("update_device_username") == 3; }));
    // The first panel's interval still runs although its button became usable with the reply.
    EXPECT_TRUE(manager->NicknameBusy());
    StepFrames(70); // past the interval
    EXPECT_FALSE(manager->NicknameBusy());
    first.button->Press();
    ASSERT_TRUE(StepUntil([&] { return server.Count("update_device_username") == 4; }));
    auto bodies = server.Bodies("update_device_username");
    EXPECT_EQ(bodies[0]["device_name"], "甲");
    // Index 3 is the press made after the interval; the two requests of the second panel sit
    // between it and index 0.
    EXPECT_EQ(bodies[3]["device_name"], "甲");
}

TEST_F(Nickname, ARequestLeftUnansweredUnlocksThePanels) {
    server.SetAnswer("update_device_username", DeviceServerPeer::Answer::Close);
    first.input->SetText("丙");
    first.button->Press();
    EXPECT_FALSE(first.button->interactable);
    // With the connection closed and no reply to handle, the unlock has to come from the failure
    // of the request.
    ASSERT_TRUE(StepUntil([&] { return first.button->interactable; }));
    EXPECT_TRUE(BothOpenAndUsable());
    EXPECT_TRUE(calls.empty()) << "no tip: the server never answered";
}

} // namespace
} // namespace tuvo::test
