/*
 * Draws widgets through the UI view into a 200 by 200 image and checks pixels for order, clipping,
 * fading, text and partial fills. Screen, reference resolution and image share one size, so a
 * canvas unit is a pixel, and a position relative to the canvas centre becomes a pixel by adding
 * 100. The fixture makes the canvas and the view; tests add widgets, load the scene and then draw.
 */
#include <gtest/gtest.h>

#include "host/core/Screen.h"
#include "host/ui/UiView.h"
#include "host/ui/Widgets.h"
#include "support/GlFixture.h"

namespace tuvo::test {
namespace {

using host::Color;
using host::Vector2;
using namespace host::ui;

class UiViewTest : public GlHost {
protected:
    void SetUp() override {
        GlHost::SetUp();
        // A skip in the base class only returns from the base's SetUp, so this one has to stop by
        // itself before it creates the view.
        if (IsSkipped()) return;
        host::Screen::SetSize(200, 200);
        canvas = CreateCanvas(scene(), "Canvas");
        canvas->GetComponent<Canvas>()->referenceResolution = {200, 200};
        view = std::make_unique<UiView>();
        ASSERT_TRUE(view->ok());
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp; the pointer is then null and reset does
        // nothing.
        view.reset();
        host::Screen::SetSize(1080, 1920);
    }
    host::GameObject* Panel(const char* name, Vector2 pos, Vector2 size, Color c, host::GameObject* parent = nullptr) {
        auto* go = CreateWidget(scene(), name, parent ? parent : canvas);
        RectOf(*go)->anchoredPosition = pos;
        RectOf(*go)->sizeDelta = size;
        go->AddComponent<Image>()->color = c;
        return go;
    }
    host::Image Draw() {
        return Render(200, 200, [this] { view->Draw(scene(), 200, 200); });
    }
    host::GameObject* canvas = nullptr;
    std::unique_ptr<UiView> view;
};

TEST_F(UiViewTest, ImagesDrawInTreeOrderClippedByMasksAndFadedByGroups) {
    auto* back = Panel("Back", {0, 0}, {100, 100}, Color(1, 0, 0, 1));
    // The back panel covers columns 50 to 150 and this one 100 to 200. Column 70 therefore shows
    // the back alone, and column 120 lies in both.
    Panel("Front", {50, 0}, {100, 100}, Color(0, 0, 1, 1));
    auto* mask = Panel("Mask", {-60, 60}, {40, 40}, Color(0, 0, 0, 0));
    mask->AddComponent<RectMask2D>();
    // The mask covers x 20 to 60 and y 140 to 180. This child is centred on it and reaches down to
    // y = 60, so pixel (40, 110) is inside the child but outside the mask.
    Panel("Inside", {0, 0}, {200, 200}, Color(0, 1, 0, 1), mask);
    scene().Load();
    auto img = Draw();
    // The canvas centre is pixel (100, 100), y up.
    EXPECT_GT(img.Pixel(70, 100)[0], 200) << "back panel alone";
    EXPECT_GT(img.Pixel(120, 100)[2], 200) << "the later sibling covers the earlier one";
    EXPECT_GT(img.Pixel(40, 160)[1], 200) << "the child shows inside the mask";
    EXPECT_LT(img.Pixel(40, 110)[1], 50) << "and is clipped outside it";
    back->AddComponent<CanvasGroup>()->alpha = 0;
    img = Draw();
    EXPECT_LT(img.Pixel(70, 100)[0], 50) << "a group with alpha 0 hides its subtree";
}

TEST_F(UiViewTest, TextShowsChineseAndLatinGlyphsInItsColours) {
    if (view->fontPath().find("CJK") == std::string::npos) GTEST_SKIP() << "no CJK font installed";
    auto* label = CreateWidget(scene(), "Label", canvas);
    RectOf(*label)->sizeDelta = {200, 60};
    auto* t = label->AddComponent<Text>();
    // The tag overrides the label's white for "ok" only, so the two runs can be counted apart by
    // colour.
    t->text = "中文 <color=#00FF00>ok</color>";
    t->fontSize = 40;
    t->alignment = TextAnchor::MiddleCenter;
    t->color = Color(1, 1, 1, 1);
    scene().Load();
    Draw(); // the first frame asks for the glyphs
    EXPECT_TRUE(view->GlyphsPending()) << "a paced window must draw the next frame too";
    auto img = Draw();
    EXPECT_FALSE(view->GlyphsPending());
    int white = 0, green = 0;
    // The label is 60 high around the centre line at 100, which gives rows 70 to 129.
    for (int y = 70; y < 130; ++y)
        for (int x = 0; x < 200; ++x) {
            const auto* p = img.Pixel(x, y);
            if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++white;
            if (p[1] > 200 && p[0] < 80) ++green;
        }
    EXPECT_GT(white, 60) << "the Chinese characters are drawn";
    EXPECT_GT(green, 20) << "the coloured run is drawn";
    // Half of a horizontal fill leaves the right half empty.
    auto* bar = CreateWidget(scene(), "Bar", canvas);
    RectOf(*bar)->anchoredPosition = {0, -80};
    RectOf(*bar)->sizeDelta = {200, 20};
    auto* bi = bar->AddComponent<Image>();
    bi->color = Color(1, 0, 0, 1);
    bi->fillMethod = Image::FillMethod::Horizontal;
    // The bar spans the full 200 columns around row 20, so a half fill ends at column 100, between
    // the two samples.
    bi->fillAmount = 0.5f;
    img = Draw();
    EXPECT_GT(img.Pixel(50, 20)[0], 200);
    EXPECT_LT(img.Pixel(150, 20)[0], 50);
}

} // namespace
} // namespace tuvo::test
