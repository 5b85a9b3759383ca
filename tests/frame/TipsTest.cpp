/*
 * Drives the tips controller through tip lines, the loading spinner, the progress bar, dialogs and
 * copying, and reads the results from the widgets it was given. The fixture builds and wires these
 * widgets, adds phrase entries and then loads the scene, so the localization controller can find
 * the entries. Placement and text are checked right after a call, while fades and spinner waits
 * need frames to be stepped with known lengths. Spinner routines run on separate owner components,
 * which lets a test destroy a caller while its wait is still running.
 */
#include <gtest/gtest.h>

#include <memory>

#include "frame/Dialogs.h"
#include "frame/LocalizationController.h"
#include "frame/TipsController.h"
#include "host/core/Screen.h"
#include "host/locale/Localization.h"
#include "host/services/Clipboard.h"
#include "host/services/Services.h"
#include "host/tween/Tween.h"
#include "host/ui/Widgets.h"
#include "support/HeadlessHost.h"

namespace tuvo::test {
namespace {

using Common::Align;
using Common::LocalizedType;
using host::Vector2;
namespace ui = host::ui;

// The tips controller with every piece it drives, and two phrase entries.
class Tips : public HeadlessHost {
protected:
    Tips() {
        host::Screen::SetSize(1080, 1920);
        host::Localization::EnsureLoaded();
        // The expected phrases are English, so the language is fixed before any localized text is
        // created.
        host::Localization::SetLanguage("en");
        auto& s = scene();
        canvas = ui::CreateCanvas(s, "Canvas");
        tips = s.CreateGameObject("TipsController")->AddComponent<Common::TipsController>();

        auto* line = ui::CreateWidget(s, "TipLine", canvas);
        lineRect = ui::RectOf(*line);
        lineRect->sizeDelta = {0, 90};
        // The 30 must survive every placement, while 500 is a height that no alignment gives, so a
        // line that was not placed is noticed.
        lineRect->anchoredPosition = {30, 500};
        text = line->AddComponent<ui::Text>();
        localized = line->AddComponent<host::LocalizedText>();
        tips->tipTxt = text;
        // The alphas differ from 1 on purpose: they show that a tip starts with the alpha of its
        // colour, and that reaching 1 is the work of the fade.
        tips->okColor = {0, 1, 0, 0};
        tips->errorColor = {1, 0, 0, 0.5f};

        spinner = ui::CreateWidget(s, "Loading", canvas);
        tips->loading = spinner->AddComponent<ui::Image>();
        // This and the other driven objects start hidden, so being active later is the
        // controller's doing.
        spinner->SetActive(false);
        search = ui::CreateWidget(s, "Search", canvas);
        tips->searchLoading = &search->transform();
        search->SetActive(false);

        progress = ui::CreateWidget(s, "Progress", canvas);
        tips->fakeProgressPanel = ui::RectOf(*progress);
        bar = ui::CreateWidget(s, "Bar", progress)->AddComponent<ui::Image>();
        tips->fakeProgressBar = bar;
        percent = ui::CreateWidget(s, "Percent", progress)->AddComponent<ui::Text>();
        tips->fakeProgressText = percent;
        progress->SetActive(false);

        auto* cwo = ui::CreateWidget(s, "Confirm", canvas);
        confirm = cwo->AddComponent<Common::ConfirmWindow>();
        confirm->tipText = ui::CreateWidget(s, "Tip", cwo)->AddComponent<ui::Text>();
        cwo->SetActive(false);
        tips->confirmWindow = confirm;
        auto* awo = ui::CreateWidget(s, "Alert", canvas);
        alert = awo->AddComponent<Common::AlertWindow>();
        alert->tipText = ui::CreateWidget(s, "Tip", awo)->AddComponent<ui::Text>();
        awo->SetActive(false);
        tips->alertWindow = alert;

        // An owner for spinner routines, as callers start them on their own components.
        owner = s.CreateGameObject("Caller")->AddComponent<Owner>();

        s.CreateGameObject("LocalizationController")->AddComponent<Common::LocalizationController>();
        auto* entries = s.CreateGameObject("Entries");
        auto add = [&](LocalizedType t, const char* path) {
            auto* e = entries->AddComponent<Common::LocalizedTip>();
            e->type = t;
            e->phrasePath = path;
        };
        add(LocalizedType::NetConnectError, "Tips/InputError");
        add(LocalizedType::NetConnectError, "Tips/NetConnectError"); // a later entry wins
        add(LocalizedType::QQCopyTextToClipboard, "Tips/QQCopyTextToClipboard");
        auto* hidden = s.CreateGameObject("HiddenEntries");
        auto* e = hidden->AddComponent<Common::LocalizedTip>();
        e->type = LocalizedType::UploadFailed;
        e->phrasePath = "Tips/UploadFailed";
        // Hidden before the load, so this entry can be found just by a search that includes
        // inactive objects.
        hidden->SetActive(false);
        s.Load();
        // Runs one frame in which no time passes, so the objects are up before the test begins.
        Step(0);
    }
    // The service is static, so a clipboard set by one test is removed here even when that test
    // stops early.
    ~Tips() override { host::Services::SetClipboard(nullptr); }

    class Owner final : public host::Cloneable<Owner> {};

    bool SpinnerShown() const { return spinner->activeSelf(); }
    // The angle is read within one full turn, so turning clockwise from 0 by 7 degrees gives 353,
    // not -7.
    float SpinnerAngle() const { return spinner->transform().localEulerAngles().z; }

    host::GameObject* canvas = nullptr;
    Common::TipsController* tips = nullptr;
    ui::RectTransform* lineRect = nullptr;
    ui::Text* text = nullptr;
    host::LocalizedText* localized = nullptr;
    host::GameObject* spinner = nullptr;
    host::GameObject* search = nullptr;
    host::GameObject* progress = nullptr;
    ui::Image* bar = nullptr;
    ui::Text* percent = nullptr;
    Common::ConfirmWindow* confirm = nullptr;
    Common::AlertWindow* alert = nullptr;
    Owner* owner = nullptr;
};

TEST_F(Tips, PhrasePathsComeFromTheSceneEntriesWithLaterDuplicatesWinning) {
    auto* loc = Common::LocalizationController::Instance;
    ASSERT_NE(loc, nullptr);
    EXPECT_EQ(loc->PhrasePath(LocalizedType::NetConnectError), "Tips/NetConnectError");
    EXPECT_EQ(loc->PhrasePath(LocalizedType::UploadFailed), "Tips/UploadFailed") << "inactive entries count";
    // No entry was added for this type; the test of a tip without a phrase relies on that.
    EXPECT_EQ(loc->PhrasePath(LocalizedType::ClickTooFast), std::nullopt);
    EXPECT_EQ(Common::LocalizedTypeName(LocalizedType::DeleteAccountSuccessfully), "DeleteAccountSuccessfully");
    // Pins the enum's number, so inserting a value before it is noticed. The next number, 57, has
    // no name and gives an empty string.
    EXPECT_EQ(static_cast<int>(LocalizedType::DeleteAccountSuccessfully), 56);
    EXPECT_EQ(Common::LocalizedTypeFromName("QQCopyTextToClipboard"), LocalizedType::QQCopyTextToClipboard);
    EXPECT_EQ(Common::LocalizedTypeName(static_cast<LocalizedType>(57)), "");
}

TEST_F(Tips, TheTipLineIsPlacedByItsAlignAndFadesInThenOut) {
    struct Case {
        Align align;
        Vector2 anchorMin, anchorMax, position;
    } cases[] = {
        {Align::Top, {0, 1}, {1, 1}, {30, -90}},
        {Align::Center, {0, 0.5f}, {1, 0.5f}, {30, 0}},
        {Align::Bottom, {0, 0}, {1, 0}, {30, 90}},
    };
    // No frame is stepped between the calls, so the placement must be finished when TipOk returns.
    for (auto& c : cases) {
        tips->TipOk(LocalizedType::NetConnectError, c.align);
        EXPECT_EQ(lineRect->anchorMin, c.anchorMin);
        EXPECT_EQ(lineRect->anchorMax, c.anchorMax);
        EXPECT_EQ(lineRect->anchoredPosition, c.position);
    }
    // An align outside the enum leaves the placement as it is.
    tips->TipOk(LocalizedType::NetConnectError, static_cast<Align>(7));
    // Still the Bottom position from the last case; phrase and text are set as usual.
    EXPECT_EQ(lineRect->anchoredPosition, Vector2(30, 90));
    EXPECT_EQ(localized->phrasePath(), "Tips/NetConnectError");
    EXPECT_EQ(text->text, "Network connection failed, please check your network");
    // The four tips above started fades on the same text, and these would disturb the alpha
    // measured below.
    host::tween::TweenRunner::Of(scene()).KillAll(false);

    tips->TipError(LocalizedType::NetConnectError, Align::Top, 0.5f);
    EXPECT_EQ(text->color, host::Color(1, 0, 0, 0.5f)) << "the colour is set with its alpha";
    // Peak at about the duration, gone at about twice the duration.
    int peakFrame = -1, goneFrame = -1;
    // A duration of 0.5 s is about 30 frames, so 80 leave room for both fades. A zero alpha counts
    // just after the peak was seen; if full alpha is never reached, both numbers stay at -1 and
    // the checks fail.
    for (int f = 1; f <= 80 && goneFrame < 0; ++f) {
        Step();
        if (peakFrame < 0 && text->color.a == 1) peakFrame = f;
        if (peakFrame > 0 && text->color.a == 0) goneFrame = f;
    }
    EXPECT_NEAR(peakFrame, 30, 3) << "faded in over the duration";
    EXPECT_NEAR(goneFrame, 60, 4) << "then out over the same time";
    // The fade changes the alpha and leaves the colour itself alone.
    EXPECT_EQ(text->color.r, 1);
}

TEST_F(Tips, ATipWithoutPhraseStillFadesAndASecondTipRestartsOnlyThePlacement) {
    tips->TipOk(LocalizedType::ClickTooFast, Align::Center, 0.5f);
    EXPECT_EQ(localized->phrasePath(), std::nullopt);
    EXPECT_EQ(text->text, "");
    // Thirty frames are about the 0.5 s duration, which brings the first tip close to its peak
    // when the second one arrives.
    StepFrames(30);
    EXPECT_GT(text->color.a, 0.9f) << "it fades in all the same";

    // A move of the line and the fades of the first tip are running; a second tip comes.
    host::tween::DOAnchorPos(*lineRect, {0, 800}, 2);
    // Must stop the move towards 800 before placing the line, or the next frame would pull it away
    // from 90 again.
    tips->TipOk(LocalizedType::NetConnectError, Align::Bottom, 0.5f);
    EXPECT_EQ(lineRect->anchoredPosition, Vector2(30, 90));
    EXPECT_EQ(localized->phrasePath(), "Tips/NetConnectError");
    Step();
    EXPECT_EQ(lineRect->anchoredPosition, Vector2(30, 90)) << "the line's own tweens were stopped";
    // Both tips' fades run: the first tip's fade out and the second's fade in.
    EXPECT_EQ(host::tween::TweenRunner::Of(scene()).activeCount(), 2u);
    // The second tip needs about 60 frames to fade in and out, so after 80 both tips are done and
    // the text ends invisible.
    StepFrames(80);
    EXPECT_FLOAT_EQ(text->color.a, 0);
}

TEST_F(Tips, LoadingHidesTheSpinnerOnTheFirstFramePastItsLimit) {
    tips->deltaRotation = 7;
    // Sets the frame time that the routine reads in its first step, which runs inside
    // StartCoroutine; the total is therefore 0.25 before the next frame.
    Step(0.25);
    owner->StartCoroutine(tips->Loading(0.8f)); // its first step counts this frame's 0.25 s
    EXPECT_TRUE(SpinnerShown());
    EXPECT_NEAR(SpinnerAngle(), 353, 1e-3) << "turned clockwise by 7 degrees";
    Step(0.25); // 0.5
    Step(0.25); // 0.75
    EXPECT_TRUE(SpinnerShown());
    // Three steps of 7 degrees so far: 360 - 21 = 339.
    EXPECT_NEAR(SpinnerAngle(), 339, 1e-3);
    Step(0.25); // 1.0 > 0.8
    EXPECT_FALSE(SpinnerShown());
    EXPECT_EQ(tips->LoadingRoutines(), 0);

    // The limit is strict: a total exactly at it keeps the spinner for one more frame.
    owner->StartCoroutine(tips->Loading(0.75f));
    // The start counted 0.25, so these two steps bring the total to 0.5 and 0.75. That equals the
    // limit without passing it; the next step reaches 1.0 and hides the spinner.
    Step(0.25);
    Step(0.25);
    EXPECT_TRUE(SpinnerShown());
    Step(0.25);
    EXPECT_FALSE(SpinnerShown());
}

TEST_F(Tips, StopLoadingWithoutRoutineOnlyClearsTheFlagUntilTheNextLoading) {
    // With nothing running, this call must not leave a stop request behind that would end the next
    // wait at once.
    tips->StopLoading();
    Step();
    EXPECT_FALSE(tips->_loading);
    EXPECT_FALSE(SpinnerShown());
    owner->StartCoroutine(tips->Loading(5));
    EXPECT_TRUE(tips->_loading);
    EXPECT_TRUE(SpinnerShown());
    Step();
    EXPECT_TRUE(SpinnerShown());
    tips->StopLoading();
    // The step is needed: the routine hides the spinner when it next runs and sees the cleared
    // flag.
    Step();
    EXPECT_FALSE(SpinnerShown());
}

TEST_F(Tips, TheSpinnerStaysWhileAnyCallerStillWantsIt) {
    owner->StartCoroutine(tips->Loading(0.2f));
    owner->StartCoroutine(tips->Loading(2));
    EXPECT_EQ(tips->LoadingRoutines(), 2);
    // Taken after both routines have started, so the turns made by their first steps are not
    // counted.
    const float before = SpinnerAngle();
    StepFrames(30, 0.02); // 0.6 s: the short wait is over, the long one is not
    EXPECT_EQ(tips->LoadingRoutines(), 1);
    EXPECT_TRUE(SpinnerShown()) << "the shorter wait must not hide the longer one's spinner";
    // Thirty frames of 7 degrees make 210. If both routines turned the spinner, the difference
    // would be larger while the short one lived. Adding 360 keeps the value positive when the
    // angle has wrapped past 0. The 7 is the controller's own default, as this test does not set
    // it.
    EXPECT_NEAR(std::fmod(before - SpinnerAngle() + 360, 360), std::fmod(7.0f * 30, 360), 1e-2)
        << "one turn per frame however many routines run";
    // Brings the time since the start to about 2.2 s, past the longer limit of 2.
    StepFrames(80, 0.02);
    EXPECT_FALSE(SpinnerShown());

    // StopLoading ends every routine at its next step.
    owner->StartCoroutine(tips->Loading(5));
    owner->StartCoroutine(tips->Loading(8));
    Step();
    // Clears one shared flag, so the waits of 5 and 8 seconds both end in the same step, long
    // before their limits.
    tips->StopLoading();
    Step();
    EXPECT_FALSE(SpinnerShown());
    EXPECT_EQ(tips->LoadingRoutines(), 0);

    // A caller that goes away takes its routine with it; the spinner does not stay behind.
    auto* other = scene().CreateGameObject("Other")->AddComponent<Owner>();
    other->StartCoroutine(tips->Loading(5));
    Step();
    // The routine dies with its owner and cannot hide the spinner in a later step of its own, so
    // the controller has to notice the loss; the test gives it two frames.
    scene().Destroy(&other->gameObject());
    Step();
    Step();
    EXPECT_FALSE(SpinnerShown());
    EXPECT_EQ(tips->LoadingRoutines(), 0);
}

TEST_F(Tips, ProgressBarShowsWholePercents) {
    tips->StartProgressBar();
    EXPECT_TRUE(progress->activeSelf());
    EXPECT_EQ(percent->text, "0%");
    // The text is rounded to the nearest percent, with halves going up: 0.125 is 12.5 and shows
    // 13%, while 0.334 is 33.4 and shows 33%. The bar takes the unrounded value.
    struct Case {
        float progress;
        const char* text;
    } cases[] = {{0.5f, "50%"}, {0, "0%"}, {1, "100%"}, {0.334f, "33%"}, {0.336f, "34%"}, {0.125f, "13%"}};
    for (auto& c : cases) {
        tips->UpdateProgressBar(c.progress);
        EXPECT_EQ(percent->text, c.text) << c.progress;
        EXPECT_FLOAT_EQ(bar->fillAmount, c.progress);
    }
    // Closing also resets text and bar, so an old value is not left in the hidden panel.
    tips->StopProgressBar();
    EXPECT_FALSE(progress->activeSelf());
    EXPECT_EQ(percent->text, "0%");
    EXPECT_EQ(bar->fillAmount, 0);

    tips->StartSearching();
    EXPECT_TRUE(search->activeSelf());
    tips->StopSearching();
    EXPECT_FALSE(search->activeSelf());
}

TEST_F(Tips, ConfirmRunsTheChosenActionBeforeClosingAndCancelWithoutActionOnlyCloses) {
    int submitted = 0, cancelled = 0;
    bool shownDuringAction = false;
    // The submit action records whether the window is still active, which is how the order of
    // action and closing becomes visible.
    tips->Confirm("Delete?", [&] {
        ++submitted;
        shownDuringAction = confirm->gameObject().activeSelf();
    }, [&] { ++cancelled; });
    EXPECT_TRUE(confirm->gameObject().activeSelf());
    EXPECT_EQ(confirm->tipText->text, "Delete?");
    confirm->Submit();
    EXPECT_EQ(submitted, 1);
    EXPECT_TRUE(shownDuringAction) << "action first, hiding second";
    EXPECT_FALSE(confirm->gameObject().activeSelf());

    // A new question replaces both earlier actions; without a cancel action Cancel only closes.
    tips->Confirm("Leave?", [&] { submitted += 10; });
    // The first question's cancel action must be gone, so cancelled stays 0, and submitted stays 1
    // because Cancel does not run the new submit action.
    confirm->Cancel();
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(submitted, 1);
    EXPECT_FALSE(confirm->gameObject().activeSelf());

    // Without an argument the alert shows its built-in message. The next call comes while the
    // window is open and replaces the text.
    tips->ShowAlertWindow();
    EXPECT_TRUE(alert->gameObject().activeSelf());
    EXPECT_EQ(alert->tipText->text, "当前账号已在其它设备登录");
    tips->ShowAlertWindow("Server busy");
    EXPECT_EQ(alert->tipText->text, "Server busy");
    alert->Hide();
    EXPECT_FALSE(alert->gameObject().activeSelf());
}

TEST_F(Tips, CopyTextToClipboardTipsAndPutsTheText) {
    auto clipboard = std::make_shared<host::MemoryClipboard>();
    host::Services::SetClipboard(clipboard);
    tips->CopyTextToClipboard("123456789");
    EXPECT_EQ(clipboard->GetText(), "123456789");
    EXPECT_EQ(localized->phrasePath(), "Tips/QQCopyTextToClipboard");
    EXPECT_EQ(lineRect->anchorMin, Vector2(0, 1)) << "at the top";
    // No frame has passed since the tip began, so the colour still equals okColor, including its
    // alpha of 0.
    EXPECT_EQ(text->color, tips->okColor);
    // Without a window the desktop clipboard keeps the text for the run.
    host::Services::SetClipboard(nullptr);
    host::Services::clipboard().SetText("hello");
    EXPECT_EQ(host::Services::clipboard().GetText(), "hello");
}

} // namespace
} // namespace tuvo::test
