// The first start through the touch path: the terms of use, the tutorial
// that follows them, the settings panel's switches across a restart and the
// exit control.
#include <gtest/gtest.h>

#include "app/SceneAssembly.h"
#include "app/SettingsAssembly.h"
#include "app/ToolBar.h"
#include "frame/SettingController.h"
#include "frame/TutorialController.h"
#include "host/core/Application.h"
#include "host/core/Keyboard.h"
#include "host/core/Screen.h"
#include "host/input/Input.h"
#include "host/prefs/Preferences.h"
#include "support/FakeServices.h"
#include "support/GlFixture.h"
#include "../store/StoreScene.h"
#include "tools/ToolOperationType.h"

namespace tuvo::test {
namespace {

using host::Vector2;

// Runs the whole program in portrait on a hand-driven clock, and reaches it only through taps, key
// presses and the stored preferences. Each test begins with the terms panel still waiting for an
// answer.
class SettingsProgram : public GlHost {
protected:
    void SetUp() override {
        GlHost::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        FirstStart();
        host::Input::Reset();
        host::Screen::SetSize(1080, 1920);
        graphics_ = std::make_unique<TestGraphics>(renderer());
        host::render::Graphics::SetCurrent(graphics_.get());
        Start();
    }
    // Serves as both the first start and the restart. The old program is destroyed before the
    // preferences are reopened and a new one is built, so two never coexist and a value seen
    // afterwards must have been stored. The assertion leaves only this helper, not the test that
    // called it.
    void Start() {
        app_.reset();
        host::Preferences::Reopen(host::Preferences::DefaultFile());
        app_ = tuvo::app::BuildApplication({}, clock_);
        ASSERT_TRUE(app_);
        tuvo::app::StartApplication(*app_);
        Frames(3);
    }
    // The program goes first, while the graphics object it was started with is still current. The
    // input state and the quit request are static, so without the resets one test's exit tap would
    // show up in the next.
    void TearDown() override {
        app_.reset();
        host::render::Graphics::SetCurrent(nullptr);
        host::Input::Reset();
        host::Application::ResetQuit();
    }
    // The program's time moves only here: 30 frames are half a second to it, however long they
    // really take.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            clock_->Advance(1.0 / 60);
            app_->scene().RunFrame();
        }
    }
    host::GameObject* Find(const std::string& name) {
        for (auto& r : app_->scene().roots())
            if (auto* f = FindDeep(*r, name)) return f;
        return nullptr;
    }
    // A name that is not found counts as not shown, the same as an inactive object.
    bool Shown(const std::string& name) {
        auto* go = Find(name);
        return go && go->activeInHierarchy();
    }
    void Tap(const std::string& name) {
        auto* go = Find(name);
        ASSERT_NE(go, nullptr) << name;
        ASSERT_TRUE(go->activeInHierarchy()) << name;
        Vector2 c[4];
        // Corners 0 and 2 are diagonal, so half their sum is the centre.
        host::ui::RectOf(*go)->GetScreenCorners(c);
        const Vector2 p = (c[0] + c[2]) * 0.5f;
        // A control past the screen's edge cannot be tapped by anyone.
        ASSERT_TRUE(p.x > 0 && p.x < host::Screen::width && p.y > 0 && p.y < host::Screen::height) << name;
        host::Input::FingerDown(0, p);
        // A frame runs between down and up so that the program sees the press before the release.
        Frames(1);
        host::Input::FingerUp(0, p);
        Frames(30);
    }
    // From the creation menu on the top bar.
    void OpenSettings() {
        Tap(tuvo::app::kCreationMenuButton);
        Frames(30);
        Tap(tuvo::app::kSettingsButton);
        ASSERT_TRUE(Shown(tuvo::app::kSettingsPanel));
        EXPECT_FALSE(Shown(tuvo::app::kCreationMenu)) << "the menu closes";
    }

    ScopedPermissions permissions_;
    std::shared_ptr<host::ManualClock> clock_ = std::make_shared<host::ManualClock>();
    std::unique_ptr<TestGraphics> graphics_;
    std::unique_ptr<tuvo::app::Application> app_;
};

TEST_F(SettingsProgram, AgreeingToTheTermsOpensTheTutorialOnceAndARestartShowsNeither) {
    ASSERT_TRUE(Shown(tuvo::app::kUseTermPanel));
    EXPECT_FALSE(Shown(tuvo::app::kTutorialPanel)) << "the tutorial waits for the terms";
    Tap(tuvo::app::kAgreeTermsButton);
    EXPECT_FALSE(Shown(tuvo::app::kUseTermPanel));
    // Agreeing is also what asks for the permissions, four of them in one go.
    EXPECT_EQ(permissions_->requested.size(), 4u);
    EXPECT_TRUE(Shown(tuvo::app::kTutorialPanel));
    EXPECT_TRUE(Shown("Hint0"));
    Tap(tuvo::app::kTutorialNextButton);
    EXPECT_FALSE(Shown("Hint0"));
    EXPECT_TRUE(Shown("Hint1")) << "the hint follows the page";

    // Escape has to close the tutorial and its hint just as the close button does, and has to
    // record the closing too.
    host::Keyboard::Press(host::Key::Escape);
    Frames(2);
    EXPECT_FALSE(Shown(tuvo::app::kTutorialPanel));
    EXPECT_FALSE(Shown("Hint1"));
    const std::string closed = host::Preferences::Instance().GetString("GuideHelp");
    // A date and time to the second takes 10 + 1 + 8 = 19 characters; only the length is checked,
    // as the value depends on when the test runs.
    EXPECT_EQ(closed.size(), 19u) << closed;

    Start();
    EXPECT_FALSE(Shown(tuvo::app::kUseTermPanel));
    EXPECT_FALSE(Shown(tuvo::app::kTutorialPanel));
    // Reopened from the settings panel, a second close keeps the first date.
    OpenSettings();
    Tap(tuvo::app::kTutorialButton);
    EXPECT_TRUE(Shown(tuvo::app::kTutorialPanel));
    Tap(tuvo::app::kTutorialCloseButton);
    EXPECT_FALSE(Shown(tuvo::app::kTutorialPanel));
    EXPECT_EQ(host::Preferences::Instance().GetString("GuideHelp"), closed);
}

TEST_F(SettingsProgram, TheSwitchesSurviveARestartAndTheExitControlQuits) {
    Tap(tuvo::app::kAgreeTermsButton);
    Tap(tuvo::app::kTutorialCloseButton);
    OpenSettings();
    // Index 3 is the switch behind auto-correct. The copy setting is read as well, to show that
    // the tap changed nothing beside it.
    Tap(tuvo::app::kSettingToggles[3]);
    auto* s = Config::SettingController::Instance;
    EXPECT_FALSE(s->EnableCopyQuicklyOperation());
    EXPECT_TRUE(s->EnableAutoCorrectOperation());

    Start();
    // The pointer is fetched again because the controller it named went away with the old program.
    s = Config::SettingController::Instance;
    EXPECT_TRUE(s->EnableAutoCorrectOperation());
    EXPECT_FALSE(s->EnableMoveQuicklyOperation());
    // Read before the panel is opened: the switches must already show the stored values after the
    // start, not only after a tap.
    EXPECT_TRUE(Find(tuvo::app::kSettingToggles[3])->GetComponent<host::ui::Toggle>()->isOn());
    EXPECT_FALSE(Find(tuvo::app::kSettingToggles[0])->GetComponent<host::ui::Toggle>()->isOn());

    OpenSettings();
    // Checked just before the tap, so that the request seen afterwards can only come from the exit
    // control.
    EXPECT_FALSE(host::Application::QuitRequested());
    Tap(tuvo::app::kExitAppButton);
    EXPECT_TRUE(host::Application::QuitRequested());
}

TEST_F(SettingsProgram, TheTermsPanelTakesTheTapsMeantForTheEditorAndItsExitQuits) {
    // A tap on the tool bar's button lands on the terms window instead.
    Tap(tuvo::app::kLetDoItButton);
    EXPECT_FALSE(Shown("ToolBar"));
    Tap(tuvo::app::kExitTermsButton);
    EXPECT_TRUE(host::Application::QuitRequested());
    // Leaving stores no answer at all, not even a refusal.
    EXPECT_FALSE(host::Preferences::Instance().HasKey("tuvo_use_term_agree"));
}

} // namespace
} // namespace tuvo::test
