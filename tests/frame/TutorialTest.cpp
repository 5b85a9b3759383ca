/*
 * Builds a small scene by hand, with a settings object, a terms object and a hidden panel around a
 * three-page scroll view, and checks when the tutorial opens, which hint is visible and what
 * closing it stores. Make comes first, then scene().Load(), and after that the frames are stepped
 * by hand. The objects are kept as raw pointers in the fixture. A test that resets the scene must
 * therefore empty the hints and call Make again before it reads them.
 */
#include <gtest/gtest.h>

#include "frame/SettingController.h"
#include "frame/TutorialController.h"
#include "host/prefs/Preferences.h"
#include "host/ui/ScrollView.h"
#include "support/HeadlessHost.h"

namespace tuvo::test {
namespace {

using Common::TutorialController;
using host::Preferences;

class Tutorial : public HeadlessHost {
protected:
    TutorialController* Make(bool termsShown = false) {
        settings = scene().CreateGameObject("SettingController")->AddComponent<Config::SettingController>();
        terms = scene().CreateGameObject("Terms");
        settings->useTermPanel = terms;
        auto* t = scene().CreateGameObject("TutorialController")->AddComponent<TutorialController>();
        panel = scene().CreateGameObject("Panel");
        // The panel starts hidden, so finding it active later shows that it was opened after the
        // setup.
        panel->SetActive(false);
        auto* view = scene().CreateGameObject("View", &panel->transform());
        view->AddComponent<host::ui::RectTransform>()->sizeDelta = {100, 100};
        auto* scroll = view->AddComponent<host::ui::ScrollRect>();
        auto* content = scene().CreateGameObject("Content", &view->transform());
        scroll->content = content->AddComponent<host::ui::RectTransform>();
        for (int i = 0; i < 3; ++i) {
            auto* page = scene().CreateGameObject("Page", &content->transform());
            page->AddComponent<host::ui::RectTransform>()->sizeDelta = {100, 100};
            auto* hint = scene().CreateGameObject("Hint" + std::to_string(i));
            hint->AddComponent<host::ui::RectTransform>();
            hint->SetActive(false);
            hints.push_back(hint);
            auto* item = page->AddComponent<Common::TutorialItem>();
            item->animator = hint;
            // The x values are 0, 10 and 20, so a hint's position tells which page's item was
            // applied to it; page 2 must give 20.
            item->anchoredPosition = {float(i * 10), 5};
        }
        view_ = view->AddComponent<host::ui::PageView>();
        t->tutorialPanel = panel;
        t->horizontalScrollSnap = view_;
        host::Handle<host::GameObject> termsHandle(terms);
        // The handle is tested before it is dereferenced, so a terms object that no longer exists
        // counts as not blocking.
        t->blockedBy = [termsHandle] { return termsHandle && termsHandle->activeSelf(); };
        terms->SetActive(termsShown);
        return t;
    }
    int HintsShown() const {
        int n = 0;
        for (auto* h : hints) n += h->activeSelf();
        return n;
    }
    Config::SettingController* settings = nullptr;
    host::GameObject *panel = nullptr, *terms = nullptr;
    host::ui::PageView* view_ = nullptr;
    std::vector<host::GameObject*> hints;
};

TEST_F(Tutorial, OpensInTheFirstAllowedFrameAndClosingRecordsTheFirstDate) {
    FirstStart();
    // Stored before the scene loads, so the terms already count as agreed in the first frame. The
    // next test leaves this out and has to call NoticeAgree.
    Preferences::Instance().SetInt("tuvo_use_term_agree", 1);
    auto* t = Make();
    scene().Load();
    Step();
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_EQ(HintsShown(), 1);
    EXPECT_TRUE(hints[0]->activeSelf());
    view_->GoToScreen(2);
    t->ShowAnimator();
    EXPECT_EQ(HintsShown(), 1);
    EXPECT_TRUE(hints[2]->activeSelf());
    EXPECT_FLOAT_EQ(host::ui::RectOf(*hints[2])->anchoredPosition.x, 20);
    t->Close();
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(HintsShown(), 0);
    const std::string first = Preferences::Instance().GetString(TutorialController::GuideKey);
    // 19 characters is the length of a stamp like the one written below: 10 for the date, a space
    // and 8 for the time.
    ASSERT_EQ(first.size(), 19u);
    // An old date is planted because two real closes could fall within the same second, and an
    // overwrite would then go unnoticed.
    Preferences::Instance().SetString(TutorialController::GuideKey, "2001-02-03 04:05:06");
    t->Open();
    t->Close();
    EXPECT_EQ(Preferences::Instance().GetString(TutorialController::GuideKey), "2001-02-03 04:05:06");

    // The next start leaves it closed.
    ResetScene();
    // Make appends to this list, so without the clear hints[0] would still point to an object of
    // the previous scene.
    hints.clear();
    Make();
    scene().Load();
    StepFrames(3);
    EXPECT_FALSE(panel->activeSelf());
}

TEST_F(Tutorial, WaitsForTheTermsAndWhileTheTermsPanelShows) {
    FirstStart();
    auto* t = Make();
    scene().Load();
    StepFrames(3);
    EXPECT_FALSE(panel->activeSelf()) << "the terms are not agreed";
    Config::SettingController::Instance->NoticeAgree();
    Step();
    EXPECT_TRUE(panel->activeSelf());
    t->Close();

    // Another store needs no agreement, but the tutorial still waits while the terms show.
    ResetScene();
    FirstStart();
    hints.clear();
    t = Make(true);
    settings->buildPlatform = Config::BuildPlatform::GooglePlay;
    scene().Load();
    StepFrames(3);
    // Makes blockedBy return true for the next two frames, whatever happened to the object during
    // the first three.
    terms->SetActive(true);
    StepFrames(2);
    EXPECT_FALSE(panel->activeSelf());
    terms->SetActive(false);
    Step();
    EXPECT_TRUE(panel->activeSelf());
}

} // namespace
} // namespace tuvo::test
