/*
 * Drives tweens and localized texts through simulated frames and checks the values they leave on
 * scene objects. Nothing waits for real time: a tween is started, StepFrames moves the clock on,
 * and position, alpha or callback counts are then read at chosen moments. Localization is reached
 * through static calls, so its language is shared state that the locale test sets before reading
 * any text.
 */
#include <gtest/gtest.h>

#include "host/core/Files.h"
#include "host/locale/Localization.h"
#include "host/tween/Tween.h"
#include "support/UiFixture.h"

namespace tuvo::test {
namespace {

using host::Vector2;
using host::Vector3;
namespace tw = host::tween;

class Tweens : public UiHost {};

TEST_F(Tweens, MoveRunsLinearlyOrEasedAndCompletesOnce) {
    auto* go = scene().CreateGameObject("Box");
    int done = 0;
    tw::DOMove(go->transform(), {10, 0, 0}, 1)->SetEase(tw::Ease::Linear).OnComplete([&] { ++done; });
    // Thirty frames of 1/60 s are half of the one second, so a linear move to 10 stands at 5. One
    // frame covers about 0.17, within the tolerance of 0.2.
    StepFrames(30, 1.0 / 60);
    EXPECT_NEAR(go->transform().position().x, 5, 0.2f);
    // Seventy frames in all run ten past the end, so the count below also shows that OnComplete
    // does not fire again.
    StepFrames(40, 1.0 / 60);
    EXPECT_FLOAT_EQ(go->transform().position().x, 10);
    EXPECT_EQ(done, 1);
    // Eased: ahead of linear half way.
    tw::DOMove(go->transform(), {0, 0, 0}, 1)->SetEase(tw::Ease::OutQuad);
    StepFrames(30, 1.0 / 60);
    // The way back starts at 10. OutQuad has covered 1 - 0.5 * 0.5 = 0.75 of it at half time,
    // leaving x near 2.5 where a linear move would be at 5.
    EXPECT_LT(go->transform().position().x, 3.0f);
}

TEST_F(Tweens, KillStopsOrCompletesAndDestroyedTargetsEndQuietly) {
    auto* panel = AddPanel("Tip", {0, 0}, {100, 100});
    auto* rt = host::ui::RectOf(*panel);
    int done = 0;
    tw::DOAnchorPos(*rt, {0, 400}, 1)->SetEase(tw::Ease::Linear).OnComplete([&] { ++done; });
    auto* img = panel->GetComponent<host::ui::Image>();
    tw::DOFade(*img, 0, 1)->SetEase(tw::Ease::Linear);
    StepFrames(30);
    EXPECT_EQ(tw::Kill(*rt), 1) << "only the rectangle's tween, not the colour's";
    const float y = rt->anchoredPosition.y;
    StepFrames(31);
    EXPECT_EQ(rt->anchoredPosition.y, y);
    EXPECT_EQ(done, 0);
    EXPECT_FLOAT_EQ(img->color.a, 0) << "the fade went on";
    tw::DOAnchorPos(*rt, {0, -100}, 1)->OnComplete([&] { ++done; });
    // One frame is a small part of the second, so reaching -100 below is the work of the
    // completing kill, which also calls OnComplete.
    Step();
    tw::Kill(*rt, /*complete=*/true);
    EXPECT_EQ(rt->anchoredPosition, Vector2(0, -100));
    EXPECT_EQ(done, 1);
    tw::DOScale(panel->transform(), 3, 1);
    scene().Destroy(panel);
    StepFrames(3);
    EXPECT_EQ(tw::TweenRunner::Of(scene()).activeCount(), 0u);
}

TEST_F(Tweens, LoopsRestartOrYoyoAndChainedTweensStartOnCompletion) {
    auto* go = scene().CreateGameObject("Box");
    auto& t = go->transform();
    // The loop count includes the way back: two loops of 0.5 s go to 1 and return to 0.
    tw::DOLocalMove(t, {1, 0, 0}, 0.5f)->SetEase(tw::Ease::Linear).SetLoops(2, tw::LoopType::Yoyo);
    StepFrames(30); // end of the first loop
    EXPECT_NEAR(t.localPosition().x, 1, 0.05f);
    StepFrames(15);
    EXPECT_NEAR(t.localPosition().x, 0.5f, 0.05f) << "coming back";
    StepFrames(30);
    EXPECT_FLOAT_EQ(t.localPosition().x, 0);
    // Endless restart keeps going; a fade in followed by a fade out on completion.
    auto* panel = AddPanel("Tip", {0, 0}, {100, 100});
    auto* img = panel->GetComponent<host::ui::Image>();
    img->color.a = 0;
    float atTop = -1;
    tw::DOFade(*img, 1, 0.5f)->OnComplete([img, &atTop] {
        atTop = img->color.a;
        tw::DOFade(*img, 0, 0.5f);
    });
    // One frame more than the 0.5 s fade, so the completion handler has run and its own fade has
    // started.
    StepFrames(31);
    EXPECT_FLOAT_EQ(atTop, 1);
    EXPECT_LT(img->color.a, 1) << "the fade out has begun";
    StepFrames(31);
    EXPECT_FLOAT_EQ(img->color.a, 0);
    auto endless = tw::DOLocalMove(t, {2, 0, 0}, 0.1f);
    endless->SetLoops(-1);
    // Six hundred frames hold about a hundred loops of 0.1 s.
    StepFrames(600);
    EXPECT_TRUE(endless->IsActive());
    endless->Kill();
    // Rotation the shortest way: 350 degrees about z is -10 degrees.
    t.SetLocalEulerAngles({0, 0, 0});
    tw::DOLocalRotate(t, {0, 0, 350}, 1)->SetEase(tw::Ease::Linear);
    StepFrames(30);
    // Half of -10 degrees reads as 355; the long way round would read 175.
    EXPECT_NEAR(t.localEulerAngles().z, 355, 0.5f);
}

class Locale : public UiHost {};

TEST_F(Locale, ShowsThePhraseOfItsPathInTheCurrentLanguage) {
    ASSERT_TRUE(host::Localization::Load(host::Paths::StreamingAssetsPath() / "locale"));
    host::Localization::SetLanguage("zh");
    auto* tip = AddWidget("Tip", {0, 0}, {600, 100});
    auto* text = tip->AddComponent<host::ui::Text>();
    auto* loc = tip->AddComponent<host::LocalizedText>();
    loc->SetPhrasePath(std::string("Tips/NetConnectError"));
    EXPECT_EQ(text->text, "网络连接失败，请检查网络");
    // The component is not touched here: the language change alone must rewrite the text it
    // already shows.
    host::Localization::SetLanguage("en");
    EXPECT_EQ(text->text, "Network connection failed, please check your network");
    loc->SetPhrasePath(std::nullopt);
    EXPECT_EQ(text->text, "") << "no phrase shows nothing";
    loc->SetPhrasePath(std::string("Tips/NoSuchTip"));
    EXPECT_EQ(text->text, "");
    host::Localization::SetLanguage("zh");
    // Every tip message has a phrase in both tables.
    for (const char* lang : {"zh", "en"}) {
        host::Localization::SetLanguage(lang);
        for (const char* key : {"Tips/NoRecordVideo", "Tips/CopySelectedObjects", "Tips/DeleteAccountSuccessfully"})
            EXPECT_TRUE(host::Localization::Get(key).has_value()) << lang << " " << key;
    }
    // The loop ends on English, so the language goes back to the one the test began with.
    host::Localization::SetLanguage("zh");
}

} // namespace
} // namespace tuvo::test
