// The account area in the program's scene, reached with taps through the gesture recogniser.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/AccountAssembly.h"
#include "app/SceneAssembly.h"
#include "app/ToolBar.h"
#include "host/core/Screen.h"
#include "host/input/Input.h"
#include "host/ui/Widgets.h"
#include "support/HeadlessHost.h"
#include "tools/ToolsManager.h"

namespace tuvo::test {
namespace {

class AccountProgram : public HeadlessHost {
protected:
    AccountProgram() {
        host::Input::Reset();
        // A fixed portrait size keeps the layout, and with it the tap positions, the same in each
        // run.
        host::Screen::SetSize(1080, 1920);
        host::Screen::orientation = host::ScreenOrientation::Portrait;
        app = tuvo::app::BuildApplication({}, clock_);
        tuvo::app::StartApplication(*app);
        Frame();
    }
    ~AccountProgram() override {
        // The application goes first, while the input state it may still look at is intact; the
        // reset then keeps a finger from leaking into the next test.
        app.reset();
        host::Input::Reset();
    }
    void Frame() {
        clock_->Advance(1.0 / 60);
        app->scene().RunFrame();
    }
    // Walks depth first from the roots, parents before children, and includes inactive objects.
    // With duplicate names the first one met wins, and a name that is not found gives null, which
    // callers other than Tap dereference unchecked.
    host::GameObject* Find(const std::string& name) {
        host::GameObject* found = nullptr;
        std::function<void(host::GameObject&)> visit = [&](host::GameObject& go) {
            if (!found && go.name() == name) found = &go;
            for (auto& c : go.children()) visit(*c);
        };
        for (auto& r : app->scene().roots()) visit(*r);
        return found;
    }
    void Tap(const std::string& name) {
        auto* go = Find(name);
        ASSERT_TRUE(go && go->activeInHierarchy()) << name;
        host::Vector2 c[4];
        host::ui::RectOf(*go)->GetScreenCorners(c);
        // Corners 0 and 2 lie diagonally opposite, so their mean is the centre. It is taken before
        // the waiting frames, so the control must not move during them.
        const host::Vector2 p = (c[0] + c[2]) * 0.5f;
        // 25 frames at 60 a second are about 0.42 s, which keeps this press apart from the
        // previous tap so that the two are not read as a double tap.
        for (int i = 0; i < 25; ++i) Frame();
        host::Input::FingerDown(0, p);
        // The press needs a frame of its own; with down and up in the same frame the recogniser
        // would have no held finger to see.
        Frame();
        host::Input::FingerUp(0, p);
        for (int i = 0; i < 30; ++i) Frame();
    }
    std::shared_ptr<host::ManualClock> clock_ = std::make_shared<host::ManualClock>();
    std::unique_ptr<tuvo::app::Application> app;
};

TEST_F(AccountProgram, TheAccountButtonOpensThePanelAndItsControlsReachTheForms) {
    Tap(tuvo::app::kCreationMenuButton);
    EXPECT_EQ(Manual::ToolsManager::Instance->accountBtnText->text, "我的");
    Tap(tuvo::app::kAccountButton);
    ASSERT_TRUE(Find("AccountInfoPanel")->activeInHierarchy());
    // Passing true includes inactive texts, and back picks the last one in the row, which is the
    // value and not its caption.
    EXPECT_EQ(Find("MobileRow")->GetComponentsInChildren<host::ui::Text>(true).back()->text, "未绑定");
    Tap("LoginButton");
    EXPECT_TRUE(Find("LoginPanel")->activeInHierarchy());
    Tap("LoginPanelClose");
    EXPECT_FALSE(Find("LoginPanel")->activeInHierarchy());
    Tap("FeedbackButton");
    EXPECT_TRUE(Find("FeedbackPanel")->activeInHierarchy());
}

} // namespace
} // namespace tuvo::test
