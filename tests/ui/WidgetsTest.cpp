/*
 * Builds small UI trees on a canvas, feeds them taps, drags, keys and text, and checks what the
 * widgets then report. Most tests follow one path: add objects and components, attach listeners
 * that write to local logs, send input at a point taken from ScreenCentre, and compare state and
 * log. Motion such as gliding, springing back and page snapping needs frames stepped after the
 * input. Expected numbers come from the 1080 x 1920 reference size, at which one canvas unit is
 * one pixel, so a test that changes the static screen size puts it back.
 */
#include <gtest/gtest.h>

#include "host/core/Screen.h"
#include "host/ui/RichText.h"
#include "support/UiFixture.h"

namespace tuvo::test {
namespace {

using host::Vector2;
using namespace host::ui;

class Widgets : public UiHost {};

TEST_F(Widgets, CanvasScalesTheReferenceResolutionAndAnchorsPlaceWidgets) {
    // With match 0 the scale is the width over 1080, with match 1 the height over 1920. A 2160 x
    // 1920 screen therefore gives 2160 / 1080 = 2 by width but 1920 / 1920 = 1 by height.
    struct Case {
        int w, h;
        float match;
        float scale;
    } cases[] = {{1080, 1920, 0, 1}, {540, 960, 0, 0.5f}, {2160, 1920, 0, 2}, {2160, 1920, 1, 1}};
    auto* c = canvas()->GetComponent<Canvas>();
    for (auto cs : cases) {
        host::Screen::SetSize(cs.w, cs.h);
        c->matchWidthOrHeight = cs.match;
        EXPECT_FLOAT_EQ(c->scaleFactor(), cs.scale) << cs.w << "x" << cs.h;
    }
    host::Screen::SetSize(540, 960);
    c->matchWidthOrHeight = 0;
    // A bar across the top, 100 units tall, inset 10 on each side.
    auto* bar = AddWidget("Bar", {0, 0}, {-20, 100});
    auto* rt = RectOf(*bar);
    // With the anchors at both sides, the width of -20 is added to the parent's: 1080 - 20 = 1060
    // units, or 530 pixels at scale 0.5, from 5 to 535. Anchors and pivot at the top hang the 100
    // units from 960 down to 910.
    rt->anchorMin = {0, 1};
    rt->anchorMax = {1, 1};
    rt->pivot = {0.5f, 1};
    // Corner 0 is the bottom left, 1 the top left and 2 the top right, with y growing upwards.
    Vector2 corners[4];
    rt->GetScreenCorners(corners);
    EXPECT_NEAR(corners[0].x, 5, 1e-3);   // 10 units at scale 0.5
    EXPECT_NEAR(corners[2].x, 535, 1e-3);
    EXPECT_NEAR(corners[2].y, 960, 1e-3);
    EXPECT_NEAR(corners[0].y, 910, 1e-3);
    // The safe area pulls a safe-area panel in.
    host::Screen::safeArea = host::Rect{0, 40, 540, 880};
    auto* safe = AddWidget("Safe", {0, 0}, {0, 0});
    safe->AddComponent<SafeArea>()->Apply();
    RectOf(*safe)->GetScreenCorners(corners);
    // The safe rectangle starts at y 40 and is 880 tall, so its top edge is at 920. These are
    // screen pixels, not canvas units.
    EXPECT_NEAR(corners[0].y, 40, 1e-3);
    EXPECT_NEAR(corners[2].y, 920, 1e-3);
    // The size is static and would otherwise stay at 540 x 960, halving the scale on which other
    // expected positions rest.
    host::Screen::SetSize(1080, 1920);
}

TEST_F(Widgets, ClickGoesToTheTopmostWidgetThatTakesIt) {
    int lower = 0, upper = 0;
    // Measured from the centre of Lower, it covers x from -150 to 150 and Upper from -50 to 250.
    // They share -50 to 150, where Upper wins because it was added later.
    auto* a = AddPanel("Lower", {0, 0}, {300, 300});
    a->AddComponent<Button>()->onClick.AddListener([&] { ++lower; });
    auto* b = AddPanel("Upper", {100, 0}, {300, 300});
    auto* ub = b->AddComponent<Button>();
    ub->onClick.AddListener([&] { ++upper; });
    // A label over the upper button takes no pointers itself.
    auto* label = AddWidget("Label", {0, 0}, {100, 100}, b);
    label->AddComponent<Text>()->text = "OK";

    // The label lies on this very point, so the tap has to pass through it to reach the button
    // beneath.
    Tap(ScreenCentre(*b));
    EXPECT_EQ(upper, 1);
    EXPECT_EQ(lower, 0);
    Tap(ScreenCentre(*a) - Vector2(120, 0)); // only the lower one is there
    EXPECT_EQ(lower, 1);
    ub->interactable = false;
    Tap(ScreenCentre(*b));
    EXPECT_EQ(upper, 1) << "a disabled button swallows the tap";
    EXPECT_EQ(lower, 1);
    // Unlike a disabled button, which still takes the pointer, the group removes Upper from the
    // raycast. The next tap, at 60, is inside the shared strip and so falls to Lower.
    b->AddComponent<CanvasGroup>()->blocksRaycasts = false;
    Tap(ScreenCentre(*a) + Vector2(60, 0));
    EXPECT_EQ(lower, 2) << "a group that does not block lets the tap through";
    // Up outside the button: no click.
    Down(ScreenCentre(*a) - Vector2(120, 0));
    // The press was on Lower, but a click needs the release on it as well. This point near the
    // screen's corner lies outside both panels.
    Up({1000, 1800});
    EXPECT_EQ(lower, 2);
    EXPECT_EQ(EventSystem::RaycastTop(scene(), {1000, 1800}), nullptr);
}

TEST_F(Widgets, ToggleGroupKeepsOneOnAndSilentSetsTellNobody) {
    auto* groupObj = AddWidget("Group", {0, 0}, {600, 200});
    auto* group = groupObj->AddComponent<ToggleGroup>();
    std::vector<Toggle*> t;
    std::vector<std::string> log;
    // The toggles stand at x -200, 0 and 200 and are 150 wide, which leaves gaps of 50, so each
    // tap hits exactly one.
    for (int i = 0; i < 3; ++i) {
        auto* go = AddPanel("T" + std::to_string(i), {-200.0f + 200 * i, 0}, {150, 150}, groupObj);
        auto* check = AddWidget("Check", {0, 0}, {50, 50}, go);
        auto* tg = go->AddComponent<Toggle>();
        tg->graphic = check;
        tg->SetGroup(group);
        // The index is captured by value because it changes with the loop, while the log is shared
        // by reference. Each entry is the index with + for on or - for off.
        tg->onValueChanged.AddListener([&log, i](bool on) { log.push_back(std::to_string(i) + (on ? "+" : "-")); });
        t.push_back(tg);
    }
    Tap(ScreenCentre(t[0]->gameObject()));
    EXPECT_TRUE(t[0]->isOn());
    EXPECT_FALSE(t[2]->graphic->activeSelf()) << "a toggle that starts off shows no mark";
    // Puts the mark at odds with the state on purpose. The silent set below changes no state, so
    // only an unconditional refresh of the graphic can hide the mark again.
    t[2]->graphic->SetActive(true);
    t[2]->SetIsOnWithoutNotify(false);
    EXPECT_FALSE(t[2]->graphic->activeSelf()) << "setting the state it has puts the mark right";
    Tap(ScreenCentre(t[1]->gameObject()));
    EXPECT_TRUE(t[1]->isOn());
    EXPECT_FALSE(t[0]->isOn());
    EXPECT_FALSE(t[0]->graphic->activeSelf());
    // The toggle that loses its place reports before the new one does, and the silent set in
    // between left no entry.
    EXPECT_EQ(log, (std::vector<std::string>{"0+", "0-", "1+"}));
    Tap(ScreenCentre(t[1]->gameObject()));
    EXPECT_TRUE(t[1]->isOn()) << "the last toggle on stays on";
    log.clear();
    // Silence covers the whole group: toggle 1 goes off as a result, and its listener is not
    // called either.
    t[2]->SetIsOnWithoutNotify(true);
    EXPECT_TRUE(t[2]->isOn());
    EXPECT_FALSE(t[1]->isOn()) << "the group still keeps one on";
    EXPECT_TRUE(log.empty());
    // Without this flag a tap on the only active toggle changes nothing, as shown above; with it
    // the group may be left with none on.
    group->allowSwitchOff = true;
    Tap(ScreenCentre(t[2]->gameObject()));
    EXPECT_FALSE(group->AnyTogglesOn());
    EXPECT_EQ(log, (std::vector<std::string>{"2-"}));
}

// Fixture with a vertical scroll view whose content is 1200 units taller than its viewport (2000 -
// 800). SetUp builds it anew for every test, and the tests move it by dragging around the
// viewport's centre.
class ScrollViews : public UiHost {
protected:
    // A 600 x 800 viewport with 2000 units of content anchored at its top.
    void SetUp() override {
        view = AddPanel("Scroll View", {0, 0}, {600, 800});
        view->AddComponent<RectMask2D>();
        scroll = view->AddComponent<ScrollRect>();
        auto* content = AddWidget("Content", {0, 0}, {0, 2000}, view);
        // The anchors span the viewport's width, so the content's own width of 0 means as wide as
        // the view. Pivot and anchors at the top make y 0 the position where the top edges meet.
        auto* rt = RectOf(*content);
        rt->anchorMin = {0, 1};
        rt->anchorMax = {1, 1};
        rt->pivot = {0.5f, 1};
        scroll->content = rt;
        scroll->horizontal = false;
        // A button in the content, to check that dragging does not click it.
        auto* b = AddPanel("Item", {0, -100}, {600, 200}, content);
        RectOf(*b)->anchorMin = RectOf(*b)->anchorMax = {0.5f, 1};
        b->AddComponent<Button>()->onClick.AddListener([this] { ++clicks; });
        // Taken from the viewport, which stays put, and not from the content, which moves under
        // the finger.
        centre = ScreenCentre(*view);
    }
    // Scroll offset in canvas units: 0 at the top, 1200 at the bottom, and negative when the
    // content is pulled down past its top.
    float y() const { return scroll->content->anchoredPosition.y; }
    host::GameObject* view = nullptr;
    ScrollRect* scroll = nullptr;
    Vector2 centre;
    int clicks = 0;
};

TEST_F(ScrollViews, FlingGlidesWithInertiaAndStopsDeadWithout) {
    // The finger travels 300 pixels upwards in ten steps, which moves the content up and makes y
    // grow.
    Drag(centre - Vector2(0, 150), centre + Vector2(0, 150), 10);
    EXPECT_EQ(clicks, 0) << "a drag is no click";
    const float released = y();
    EXPECT_GT(released, 250) << "the content followed the finger";
    EXPECT_GT(scroll->velocity().y, 1000);
    StepFrames(30);
    const float later = y();
    EXPECT_GT(later, released + 200) << "keeps gliding";
    StepFrames(600);
    // Compared exactly: the glide has to come to a real stop and not just fade towards zero.
    EXPECT_EQ(scroll->velocity().y, 0);
    EXPECT_LE(y(), 1200.01f) << "stops within the content";
    // The normalized position runs the other way from y: 1 at the top and 0 at the bottom. An
    // offset of 300 would give 1 - 300 / 1200 = 0.75.
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1 - y() / 1200, 1e-3);

    scroll->inertia = false;
    // Returns to the top so that the second drag has the same room as the first and only the
    // inertia setting differs.
    scroll->SetVerticalNormalizedPosition(1);
    EXPECT_NEAR(y(), 0, 1e-3);
    Drag(centre - Vector2(0, 150), centre + Vector2(0, 150), 10);
    const float stopped = y();
    StepFrames(30);
    // Exact equality, since without inertia no frame after the release may move the content at
    // all.
    EXPECT_EQ(y(), stopped);
}

TEST_F(ScrollViews, PullDownPastTheTopStretchesWhileHeldAndSpringsBack) {
    // The content starts at its top edge, so the whole downward drag is overshoot. Without release
    // the finger stays down and the spring must wait.
    Drag(centre, centre - Vector2(0, 400), 20, /*release=*/false);
    EXPECT_LT(y(), -150) << "pulled past the top: negative anchored y";
    EXPECT_GT(y(), -400) << "the edge resists the finger";
    // Past the top the value is not clamped to 1: at y -240 it would be 1 + 240 / 1200 = 1.2.
    EXPECT_GT(scroll->verticalNormalizedPosition(), 1);
    StepFrames(10);
    const float held = y();
    EXPECT_LT(held, -150) << "held in place while the finger stays";
    // Released where the drag ended, so the release itself adds no movement; only the spring acts
    // in the frames that follow.
    Up(centre - Vector2(0, 400));
    StepFrames(120);
    EXPECT_NEAR(y(), 0, 1);
    EXPECT_EQ(scroll->velocity().y, 0);
}

TEST_F(ScrollViews, TapOnAnItemStillClicks) {
    // Child 0 is the button made in SetUp, the only child of the content.
    Tap(ScreenCentre(scroll->content->transform().GetChild(0)->gameObject()));
    EXPECT_EQ(clicks, 1);
}

TEST_F(Widgets, PageViewSnapsToTheNearestPageOrFollowsAFastSwipe) {
    auto* view = AddPanel("Pages", {0, 0}, {1000, 600});
    auto* scroll = view->AddComponent<ScrollRect>();
    scroll->vertical = false;
    auto* content = AddWidget("Content", {0, 0}, {0, 0}, view);
    scroll->content = RectOf(*content);
    // The pages are created only 10 units wide, yet the checks below expect the content to move by
    // the view's full width of 1000 per page.
    for (int i = 0; i < 3; ++i) AddPanel("Page" + std::to_string(i), {0, 0}, {10, 10}, content);
    auto* pv = view->AddComponent<PageView>();
    std::vector<int> changed;
    pv->onSelectionPageChangedEvent.AddListener([&](int p) { changed.push_back(p); });
    Step();
    EXPECT_EQ(pv->pageCount(), 3);
    const Vector2 c = ScreenCentre(*view);
    // A slow short drag snaps back.
    Drag(c, c - Vector2(200, 0), 40, true, 1.0 / 60);
    // The finger moved 200 units in 40 frames of 1/60 s, about 300 a second. That is neither half
    // a page nor a fast swipe, so page 0 stays.
    StepFrames(120);
    EXPECT_EQ(pv->CurrentPage(), 0);
    EXPECT_NEAR(scroll->content->anchoredPosition.x, 0, 0.5f);
    // A fast swipe goes to the next page.
    Drag(c, c - Vector2(250, 0), 5);
    // At 250 units this drag is also short of half a page; its speed over five steps is what turns
    // the page.
    StepFrames(120);
    EXPECT_EQ(pv->CurrentPage(), 1);
    EXPECT_NEAR(scroll->content->anchoredPosition.x, -1000, 0.5f);
    // A slow drag past half a page lands on the page it shows most.
    Drag(c, c - Vector2(700, 0), 80);
    // From page 1 at -1000 the drag leads to about -1700, which is nearer to page 2 at -2000.
    StepFrames(120);
    EXPECT_EQ(pv->CurrentPage(), 2);
    pv->GoToScreen(0);
    StepFrames(120);
    EXPECT_NEAR(scroll->content->anchoredPosition.x, 0, 0.5f);
    // Snapping back to page 0 after the first drag is not reported, nor is the page shown at the
    // start. A jump made by code is reported like a swipe.
    EXPECT_EQ(changed, (std::vector<int>{1, 2, 0}));
}

TEST_F(Widgets, InputFieldReportsChangesWhileTypingAndEndsTheEditOnce) {
    auto* go = AddPanel("Field", {0, 0}, {600, 100});
    auto* label = AddWidget("Text", {0, 0}, {600, 100}, go);
    auto* field = go->AddComponent<InputField>();
    field->textComponent = label->AddComponent<Text>();
    // The limit counts characters, not bytes. The two Chinese characters take three bytes each in
    // UTF-8 but count as two, so three of the four letters typed later still fit and the d is
    // dropped.
    field->characterLimit = 5;
    std::vector<std::string> changes, ends;
    field->onValueChanged.AddListener([&](const std::string& s) { changes.push_back(s); });
    field->onEndEdit.AddListener([&](const std::string& s) { ends.push_back(s); });

    host::Input::Text("ignored");
    Step();
    EXPECT_TRUE(changes.empty()) << "typing before focus goes nowhere";
    Tap(ScreenCentre(*go));
    ASSERT_TRUE(field->isFocused());
    host::Input::Text("中文");
    Step();
    host::Input::Text("abcd");
    Step();
    EXPECT_EQ(field->text(), "中文abc") << "five characters at most";
    EXPECT_EQ(field->textComponent->text, "中文abc");
    // Press and release go into separate frames, and the pair removes a single character.
    host::Input::Key(host::KeyCode::Backspace, true);
    Step();
    host::Input::Key(host::KeyCode::Backspace, false);
    Step();
    EXPECT_EQ(field->text(), "中文ab");
    // One report per frame of input, not one per character: the letters typed together arrive as a
    // single change.
    EXPECT_EQ(changes, (std::vector<std::string>{"中文", "中文abc", "中文ab"}));
    EXPECT_TRUE(ends.empty());
    host::Input::Key(host::KeyCode::Return, true);
    Step();
    EXPECT_EQ(ends, (std::vector<std::string>{"中文ab"}));
    EXPECT_FALSE(field->isFocused());
    // Focus, then a tap elsewhere ends the edit.
    Tap(ScreenCentre(*go));
    Tap({50, 50});
    // The edit is reported as ended although nothing was typed this time.
    EXPECT_EQ(ends.size(), 2u);
    // Numbers only.
    field->contentType = InputField::ContentType::IntegerNumber;
    field->SetTextWithoutNotify("");
    field->ActivateInputField();
    // Letters are dropped and a minus sign counts only in front, so -1a2-3 becomes -123.
    field->Append("-1a2-3");
    EXPECT_EQ(field->text(), "-123");
    // Setting the text directly passes by both the number filter and the change listeners. Ending
    // the edit then reports this text as it stands.
    field->SetTextWithoutNotify("xyz");
    EXPECT_EQ(changes.back(), "-123") << "silent set";
    field->DeactivateInputField();
    EXPECT_EQ(ends.back(), "xyz");
}

TEST_F(Widgets, DropdownOpensAListAndPickingAnOptionSetsTheValue) {
    auto* go = AddPanel("Dropdown", {0, 200}, {400, 100});
    auto* caption = AddWidget("Label", {0, 0}, {400, 100}, go);
    auto* dd = go->AddComponent<Dropdown>();
    dd->captionText = caption->AddComponent<Text>();
    dd->AddOptions({"Red", "Green", "Blue"});
    dd->RefreshShownValue();
    std::vector<int> values;
    dd->onValueChanged.AddListener([&](int v) { values.push_back(v); });
    EXPECT_EQ(dd->captionText->text, "Red");
    Tap(ScreenCentre(*go));
    // The list is dereferenced next, so the test has to stop here if it did not open.
    ASSERT_TRUE(dd->expanded());
    // The third item lies two item heights below the first.
    auto* third = dd->list()->transform().GetChild(2);
    // List items stand in the order of the options, so child 2 is Blue and yields the value 2.
    Tap(ScreenCentre(third->gameObject()));
    EXPECT_FALSE(dd->expanded());
    EXPECT_EQ(dd->value(), 2);
    EXPECT_EQ(dd->captionText->text, "Blue");
    EXPECT_EQ(values, (std::vector<int>{2}));
    // Tapping beside an open list closes it and changes nothing.
    Tap(ScreenCentre(*go));
    Tap({30, 30});
    EXPECT_FALSE(dd->expanded());
    dd->SetValueWithoutNotify(1);
    EXPECT_EQ(dd->captionText->text, "Green");
    // Only the pick was reported. Closing the list from outside and the silent set add nothing,
    // though the silent set does renew the caption.
    EXPECT_EQ(values.size(), 1u);
}

TEST_F(Widgets, SliderFollowsThePointerAndKeepsItsRange) {
    auto* go = AddPanel("Slider", {0, 0}, {800, 60});
    auto* s = go->AddComponent<Slider>();
    s->minValue = 0;
    s->maxValue = 10;
    s->wholeNumbers = true;
    std::vector<float> values;
    s->onValueChanged.AddListener([&](float v) { values.push_back(v); });
    const Vector2 c = ScreenCentre(*go);
    // The slider is 800 wide, so the press lies 200 from its left end: 200 / 800 * 10 = 2.5, which
    // whole numbers round up to 3. The drag ends far beyond the right end, where the value is held
    // at 10.
    Drag(c - Vector2(200, 0), c + Vector2(1000, 0), 4);
    EXPECT_EQ(values.front(), 3) << "a quarter of the way in rounds to 3 of 10";
    EXPECT_EQ(s->value(), 10) << "past the end holds the maximum";
    // Whole-number rounding applies to silent sets too, so 4.4 is stored as 4 without a new entry
    // in the log.
    s->SetValueWithoutNotify(4.4f);
    EXPECT_EQ(s->value(), 4);
    EXPECT_EQ(values.back(), 10);
}

TEST_F(Widgets, LayoutGroupsPlaceChildrenAndFittersSizeContent) {
    auto* list = AddWidget("List", {0, 0}, {500, 0});
    auto* rt = RectOf(*list);
    rt->pivot = {0.5f, 1};
    auto* v = list->AddComponent<VerticalLayoutGroup>();
    v->spacing = 10;
    // The first two paddings are the sides and the last two top and bottom. The rows, created 50
    // wide, are thus stretched to 500 - 5 - 5 = 490.
    v->padding = {5, 5, 20, 20};
    v->childControlWidth = true;
    v->childForceExpandWidth = true;
    list->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    for (int i = 0; i < 3; ++i) AddWidget("Row" + std::to_string(i), {0, 0}, {50, 100}, list);
    auto* hidden = AddWidget("Hidden", {0, 0}, {50, 100}, list);
    // An inactive child takes neither height nor spacing. Counted in, it would add 110 to the
    // expected total of 360.
    hidden->SetActive(false);
    // Runs the layout at once; the sizes and corners read below depend on it, as no frame is
    // stepped here.
    Canvas::ForceUpdateCanvases();
    EXPECT_FLOAT_EQ(rt->size().y, 20 + 3 * 100 + 2 * 10 + 20);
    auto* row1 = RectOf(list->transform().GetChild(1)->gameObject());
    EXPECT_FLOAT_EQ(row1->size().x, 490);
    Vector2 lc[4], rc[4];
    rt->GetScreenCorners(lc);
    row1->GetScreenCorners(rc);
    EXPECT_NEAR(lc[1].y - rc[1].y, 20 + 100 + 10, 1e-3) << "second row's top below padding, first row and spacing";
    EXPECT_NEAR(rc[0].x - lc[0].x, 5, 1e-3);

    auto* grid = AddWidget("Grid", {0, 0}, {330, 400});
    auto* g = grid->AddComponent<GridLayoutGroup>();
    // Three cells need 3 * 100 + 2 * 10 = 320 of the 330 units, while a fourth would need 430.
    // Seven cells therefore fill rows of 3, 3 and 1.
    g->cellSize = {100, 50};
    g->spacing = {10, 5};
    for (int i = 0; i < 7; ++i) AddWidget("Cell" + std::to_string(i), {0, 0}, {1, 1}, grid);
    Canvas::ForceUpdateCanvases();
    int cols = 0, rows = 0;
    g->CellCounts(7, cols, rows);
    EXPECT_EQ(cols, 3);
    EXPECT_EQ(rows, 3);
    Vector2 gc[4], cc[4];
    RectOf(*grid)->GetScreenCorners(gc);
    RectOf(grid->transform().GetChild(4)->gameObject())->GetScreenCorners(cc); // row 1, column 1
    // Child 4 is 1 * 3 + 1, so it sits one cell and one gap from the corner each way: 100 + 10
    // across and 50 + 5 down.
    EXPECT_NEAR(cc[1].x - gc[1].x, 110, 1e-3);
    EXPECT_NEAR(gc[1].y - cc[1].y, 55, 1e-3);
    EXPECT_FLOAT_EQ(g->PreferredSize().y, 3 * 50 + 2 * 5);
}

TEST(RichText, ParsesTheSubsetAndLeavesOtherTagsAsText) {
    auto runs = ParseRichText("a<color=#FF0000>红<b>b</b></color><size=20>c</size><i>d", host::Color(0, 0, 0, 1), 36, false);
    // The runs are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[0].text, "a");
    EXPECT_EQ(runs[1].text, "红");
    EXPECT_EQ(runs[1].color, host::Color(1, 0, 0, 1));
    EXPECT_TRUE(runs[2].bold);
    // The bold tag nested inside the colour tag adds to it and does not replace it.
    EXPECT_EQ(runs[2].color, host::Color(1, 0, 0, 1));
    EXPECT_EQ(runs[3].size, 20);
    // An unsupported tag stays as plain text and shares a run with what follows, in the default
    // size again since the size tag was closed.
    EXPECT_EQ(runs[4].text, "<i>d");
    EXPECT_EQ(runs[4].size, 36);
    // Eight hex digits, with alpha, are a valid colour, so that tag is stripped; a value that is
    // no colour leaves its tag in the text.
    EXPECT_EQ(StripRichText("<color=#00ff0080>x</color><color=bad>y"), "x<color=bad>y");
}

} // namespace
} // namespace tuvo::test

namespace tuvo::test {
namespace {

TEST_F(Widgets, CopiesOfATemplateKeepSettingsAndTheirOwnGroupButNoListeners) {
    auto* panel = AddWidget("Panel", {0, 0}, {600, 300});
    auto* group = panel->AddComponent<host::ui::ToggleGroup>();
    auto* a = AddPanel("A", {-150, 0}, {100, 100}, panel)->AddComponent<host::ui::Toggle>();
    auto* b = AddPanel("B", {150, 0}, {100, 100}, panel)->AddComponent<host::ui::Toggle>();
    a->SetGroup(group);
    b->SetGroup(group);
    a->SetIsOn(true);
    int heard = 0;
    b->onValueChanged.AddListener([&](bool) { ++heard; });
    auto* copy = scene().Instantiate(*panel, &canvas()->transform());
    auto* ca = copy->transform().Find("A")->gameObject().GetComponent<host::ui::Toggle>();
    auto* cb = copy->transform().Find("B")->gameObject().GetComponent<host::ui::Toggle>();
    auto* cg = copy->GetComponent<host::ui::ToggleGroup>();
    EXPECT_TRUE(ca->isOn());
    // The copied toggle must point at the copied group. Had it kept the original one, switching B
    // on in the copy would turn off A in the original.
    EXPECT_EQ(ca->group(), cg);
    EXPECT_EQ(cg->toggles().size(), 2u);
    EXPECT_EQ(group->toggles().size(), 2u) << "the original group keeps only its own toggles";
    // B's listener was added before the copy was made, so a copied listener would raise the count
    // here.
    cb->SetIsOn(true);
    EXPECT_FALSE(ca->isOn());
    EXPECT_TRUE(a->isOn()) << "the original group is untouched";
    EXPECT_EQ(heard, 0) << "the copy has no listeners of the original";
}

} // namespace
} // namespace tuvo::test

namespace tuvo::test {
namespace {

TEST_F(Widgets, SidewaysDragOnAVerticalListInsidePagesTurnsThePage) {
    auto* view = AddPanel("Pages", {0, 0}, {1000, 1200});
    auto* outer = view->AddComponent<host::ui::ScrollRect>();
    outer->vertical = false;
    auto* content = AddWidget("Content", {0, 0}, {0, 0}, view);
    outer->content = host::ui::RectOf(*content);
    host::ui::ScrollRect* list = nullptr;
    // Each page holds its own vertical list of 3000 units, so every drag starts on an inner scroll
    // view that lies over the outer, horizontal one.
    for (int i = 0; i < 2; ++i) {
        auto* page = AddPanel("Page" + std::to_string(i), {0, 0}, {10, 10}, content);
        auto* sr = page->AddComponent<host::ui::ScrollRect>();
        sr->horizontal = false;
        auto* items = AddWidget("Items", {0, 0}, {0, 3000}, page);
        auto* rt = host::ui::RectOf(*items);
        rt->anchorMin = {0, 1};
        rt->anchorMax = {1, 1};
        rt->pivot = {0.5f, 1};
        sr->content = rt;
        if (i == 0) list = sr;
    }
    auto* pv = view->AddComponent<host::ui::PageView>();
    // A frame has to pass before the drags, so that the page view can arrange its pages.
    Step();
    const Vector2 c = ScreenCentre(*view);
    Drag(c, c + Vector2(0, 300), 10);
    StepFrames(60);
    EXPECT_GT(list->content->anchoredPosition.y, 200) << "an upward drag scrolls the list";
    EXPECT_EQ(pv->CurrentPage(), 0);
    // The inner list has horizontal scrolling off, so the movement has to reach the outer view. At
    // 600 of 1000 units it is past half a page.
    Drag(c, c - Vector2(600, 0), 30);
    StepFrames(120);
    EXPECT_EQ(pv->CurrentPage(), 1) << "a sideways drag turns the page";
}

} // namespace
} // namespace tuvo::test
