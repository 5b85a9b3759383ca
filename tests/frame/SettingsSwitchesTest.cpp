// The settings panel's four switches, tapped one after another in one run
// through the gesture recogniser: each tap turns exactly its own switch, the
// check mark shows the state, and the states are kept.
#include <gtest/gtest.h>

#include "app/SettingsAssembly.h"
#include "app/ToolBar.h"
#include "frame/SettingController.h"
#include "host/prefs/Preferences.h"
#include "support/ProgramHost.h"
#include "tools/ToolOperationType.h"

namespace tuvo::test {
namespace {

using host::Vector2;

class SettingsSwitches : public ProgramHost {
protected:
    SettingsSwitches() : ProgramHost(1.0 / 60, 300) {}
    void Tap(const std::string& name) {
        auto* go = Find(name);
        ASSERT_NE(go, nullptr) << name;
        ASSERT_TRUE(go->activeInHierarchy()) << name;
        const Vector2 p = Centre(*go);
        // A control past the screen's edge cannot be tapped by anyone.
        ASSERT_TRUE(p.x > 0 && p.x < host::Screen::width && p.y > 0 && p.y < host::Screen::height) << name;
        host::Input::FingerDown(0, p);
        Frames(1);
        host::Input::FingerUp(0, p);
        Frames(30);
    }
    host::ui::Toggle* Switch(int i) { return Find(tuvo::app::kSettingToggles[i])->GetComponent<host::ui::Toggle>(); }
    bool MarkShown(int i) {
        auto* mark = Switch(i)->graphic.Get();
        return mark && mark->activeInHierarchy();
    }
    std::array<bool, 4> Fields() {
        auto* s = Config::SettingController::Instance;
        return {s->EnableCopyQuicklyOperation(), s->EnableDragToMoveOperation(), s->EnableMoveQuicklyOperation(),
                s->EnableAutoCorrectOperation()};
    }
};

TEST_F(SettingsSwitches, EachTapTurnsItsOwnSwitchAndTheMarkShowsIt) {
    Tap(tuvo::app::kCreationMenuButton);
    Tap(tuvo::app::kSettingsButton);
    ASSERT_TRUE(Find(tuvo::app::kSettingsPanel)->activeInHierarchy());
    // Without stored keys the switches show the scene's values (drag to move on).
    std::array<bool, 4> want = Fields();
    EXPECT_EQ(want, (std::array<bool, 4>{false, true, false, false}));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Switch(i)->isOn(), want[i]) << i;
        EXPECT_EQ(MarkShown(i), want[i]) << "switch " << i << " must look as it is";
    }
    for (int i : {0, 1, 2, 3, 1}) {
        Tap(tuvo::app::kSettingToggles[i]);
        want[i] = !want[i];
        EXPECT_EQ(Fields(), want) << "after tapping switch " << i;
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(Switch(j)->isOn(), want[j]) << j;
            EXPECT_EQ(MarkShown(j), want[j]) << j;
        }
    }
    EXPECT_EQ(host::Preferences::Instance().GetInt(Config::kEnableMoveKey), 1);
    EXPECT_EQ(host::Preferences::Instance().GetInt(Config::kEnableMoveQuickKey), 1);
}

} // namespace
} // namespace tuvo::test
