// Picking under a finger and selection by tap, driven through the gesture recogniser.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "TouchScene.h"
#include "tools/ExtensionHelper.h"

namespace tuvo::test {
namespace {

using Basic::UncheckStrategy;
using host::Vector2;
using host::Vector3;
using Strings = std::vector<std::string>;

// Reads the outcome of a tap from the scene itself: what hangs under the pivot counts as selected,
// and the order of a pick comes from the recogniser's hit list.
class TapSelection : public TouchScene {
protected:
    // Every pick's scatter lands where the test says, in this order, then on the last point.
    void Scatter(std::vector<Vector2> points) {
        // The counter sits behind a shared_ptr so that copies of the lambda go on counting
        // together. It wraps after 22 draws, the size of one pick: with three points, draws 0 and
        // 1 give the first two, draws 2 to 21 the third, and draw 22 starts again. The list must
        // not be empty, since size() - 1 would wrap around.
        auto i = std::make_shared<std::size_t>(0);
        input->insideUnitCircle = [points, i] { return points[std::min((*i)++ % 22, points.size() - 1)]; };
    }
    // A set, so the order in which objects joined the pivot doesn't matter to the comparisons.
    std::set<std::string> Selected() const {
        auto n = Names(const_cast<TapSelection*>(this)->pivot());
        return {n.begin(), n.end()};
    }
    // Small cubes A, B, C in a row, 0.25 apart: B and C lie within the scatter radius of A's centre.
    void Cluster() {
        // A reaches 0.1 from its centre and B starts at 0.25 - 0.1 = 0.15, so the cubes never
        // touch and a ray through A's centre can hit neither neighbour.
        a = &AddShape("A", nullptr, {0, 0, 0}, {0.2f, 0.2f, 0.2f});
        b = &AddShape("B", nullptr, {0.25f, 0, 0}, {0.2f, 0.2f, 0.2f});
        c = &AddShape("C", nullptr, {-0.25f, 0, 0}, {0.2f, 0.2f, 0.2f});
        Step();
        // C's side at 27 pixels comes before B's at 28.5; the rest fall on A.
        Scatter({{0.95f, 0}, {-0.9f, 0}, {0, 0.1f}});
    }
    // Keeps order and repeats, unlike Selected(), so a collider listed twice would show up.
    std::vector<std::string> HitNames() const {
        std::vector<std::string> out;
        for (auto& h : input->_rayCastHits) out.push_back(h.colliderName);
        return out;
    }
    // Null until Cluster() has run.
    host::Transform *a = nullptr, *b = nullptr, *c = nullptr;
};

TEST_F(TapSelection, PickingFindsTheObjectUnderTheFingerFirstThenTheScatterNearestFirst) {
    Cluster();
    // A collider outside the model, in front of A, is looked through.
    auto& loose = AddShape("Loose", nullptr, {0, 0, -1}, {0.2f, 0.2f, 0.2f});
    loose.SetParent(nullptr, true);
    auto& g = AddGroup("G");
    // Puts A one level below the top, so the object to drag (G) differs from the object hit (A).
    a->SetParent(&g, true);
    Step();
    Down(ScreenOf(*a));
    // The scatter hands out B's side before C's, so finding C ahead of B shows that the dots are
    // sorted by distance. The dots that fall on A add nothing, because the finger's own ray has
    // already listed it.
    EXPECT_EQ(HitNames(), (Strings{"A", "C", "B"})) << "each collider once, the finger's own first";
    EXPECT_EQ(input->DragObject.Get(), &g) << "the touched object is climbed to its top-level group";
    EXPECT_TRUE(Highlighted(*a)) << "the touched object is highlighted while the finger is down";
    StepFrames(40); // held too long for a tap
    Up(ScreenOf(*a));
    EXPECT_FALSE(Highlighted(*a)) << "an object touched but not selected loses its highlight";
    // The long hold selected nothing, so the group never moved to the pivot.
    EXPECT_EQ(g.parent(), &root());
    EXPECT_TRUE(input->_rayCastHits.empty());

    // The default scatter comes from a seeded source: the same seed picks the same way.
    input->insideUnitCircle = nullptr;
    std::vector<std::array<Vector2, 22>> dots;
    for (int run = 0; run < 2; ++run) {
        // Seeding again in each run is what makes them comparable; otherwise the second would
        // carry on where the first left the sequence.
        input->SeedRandom(1234);
        input->FindAllObjectsAroundPosition({540, 960});
        dots.push_back(input->_rayDetectDots);
        for (std::size_t i = 0; i < 22; ++i) {
            // The small margin absorbs float rounding for dots on the rim of the circle.
            EXPECT_LE(glm::length(input->_rayDetectDots[i] - Vector2(540, 960)), input->radius + 1e-3f);
            if (i > 0) {
                // Dots are kept nearest first. The first has no predecessor to compare with.
                EXPECT_LE(glm::length(input->_rayDetectDots[i - 1] - Vector2(540, 960)),
                          glm::length(input->_rayDetectDots[i] - Vector2(540, 960)));
            }
        }
    }
    EXPECT_EQ(dots[0], dots[1]);
}

// Deriving a class for the parameter leaves the plain tests on TapSelection without one.
class TapCycle : public TapSelection, public ::testing::WithParamInterface<UncheckStrategy> {};

TEST_P(TapCycle, RepeatedTapsWorkThroughTheObjectsAroundTheFingerThenStartOver) {
    input->uncheckStrategy = GetParam();
    Cluster();
    const Vector2 at = ScreenOf(*a);
    // The pick order is A, C, B, and each tap takes the next object that has not had its turn. All
    // taps use the same pixel, and the scatter repeats for each pick, so the order stays put.
    Tap(at);
    EXPECT_EQ(Selected(), (std::set<std::string>{"A"}));
    Tap(at);
    EXPECT_EQ(Selected(), (std::set<std::string>{"A", "C"}));
    Tap(at);
    EXPECT_EQ(Selected(), (std::set<std::string>{"A", "B", "C"}));
    // Everyone has had a turn: the first hit is clicked again.
    Tap(at);
    // A is selected by now, so this tap is a deselection and its extent depends on the strategy.
    if (GetParam() == UncheckStrategy::Arbitrary)
        EXPECT_TRUE(Selected().empty()) << "a tap on a selected object releases the whole selection";
    else
        EXPECT_EQ(Selected(), (std::set<std::string>{"B", "C"})) << "only the tapped object is deselected";
    EXPECT_EQ(CommandCount(), 4) << "one selection command per tap";
    EXPECT_NE(Newest<Basic::Cmd::SelectCommand>(), nullptr);
    EXPECT_FALSE(Highlighted(*a));
    // B was not tapped this time: it keeps its highlight where only A was let go and loses it
    // where everything was.
    EXPECT_EQ(Highlighted(*b), GetParam() == UncheckStrategy::Blank);
    // Undoes the fourth tap alone, which has to bring back one object or all three depending on
    // the strategy.
    history->GoBack();
    EXPECT_EQ(Selected(), (std::set<std::string>{"A", "B", "C"}));
}

INSTANTIATE_TEST_SUITE_P(Strategies, TapCycle, ::testing::Values(UncheckStrategy::Blank, UncheckStrategy::Arbitrary));

TEST_F(TapSelection, TheTapTableOverTheUncheckStrategy) {
    // One tap: the names selected beforehand, the target, the names selected afterwards, and
    // whether the history gains a command.
    struct Row {
        UncheckStrategy strategy;
        std::set<std::string> before;
        const char* tap; // "A", "B" or "" for empty space
        std::set<std::string> after;
        bool recorded;
    };
    // The strategies differ in two places. With A and B selected, a tap on A leaves nothing under
    // Arbitrary but B under Blank; a tap on empty space keeps the selection under Arbitrary and
    // drops it under Blank, unrecorded either way.
    const Row rows[] = {
        {UncheckStrategy::Arbitrary, {}, "A", {"A"}, true},
        {UncheckStrategy::Arbitrary, {"B"}, "A", {"A", "B"}, true},
        {UncheckStrategy::Arbitrary, {"A", "B"}, "A", {}, true},
        {UncheckStrategy::Arbitrary, {"A"}, "", {"A"}, false},
        {UncheckStrategy::Blank, {}, "A", {"A"}, true},
        {UncheckStrategy::Blank, {"A", "B"}, "A", {"B"}, true},
        {UncheckStrategy::Blank, {"A", "B"}, "", {}, false},
    };
    int aligned = 0;
    input->hooks.alignCorrect = [&] { ++aligned; };
    // The shapes stand 3 units apart, far beyond the scatter radius, so a tap on one cannot pick
    // the other.
    auto& sa = AddShape("A", nullptr, {-1.5f, 0, 0});
    auto& sb = AddShape("B", nullptr, {1.5f, 0, 0});
    int row = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(row++);
        // Starts each row with an empty history, so the count below covers this tap only and the
        // undo cannot reach into an earlier row.
        history->Reset();
        for (auto* t : {&sa, &sb}) {
            const bool sel = r.before.count(t->name()) > 0;
            // Selects by reparenting directly, which records no command. The highlight is then set
            // to match, because a shape the tap leaves alone must still show the right one at the
            // end.
            t->SetParent(sel ? &pivot() : &root(), true);
            if (sel)
                Common::ExtensionHelper::EnableHighlight(*t);
            else
                Common::ExtensionHelper::DisableHighlight(*t);
        }
        aligned = 0;
        input->uncheckStrategy = r.strategy;
        // A std::string, so that == compares the text and not the pointers.
        const std::string tap = r.tap;
        // The shapes lie at mid-height, y = 960, so y = 1700 is 740 pixels clear of both.
        Tap(tap == "A" ? ScreenOf(sa) : tap == "B" ? ScreenOf(sb) : Vector2(540, 1700));
        EXPECT_EQ(Selected(), r.after);
        EXPECT_EQ(CommandCount(), r.recorded ? 1 : 0);
        for (auto* t : {&sa, &sb}) EXPECT_EQ(Highlighted(*t), r.after.count(t->name()) > 0) << t->name();
        if (tap.empty()) {
            EXPECT_EQ(aligned, 1) << "a tap on empty space aligns the model";
        }
        if (r.recorded) {
            history->GoBack();
            EXPECT_EQ(Selected(), r.before) << "undo restores the selection";
        }
    }
}

TEST_F(TapSelection, ABlankTapDoesTheFirstThingThatApplies) {
    struct Row {
        bool toolPanel, menu, animationPanel;
        int status;
        std::vector<std::string> expected;
        bool released;
    };
    // Read downwards as a priority list: with everything open only the tool panel reacts, without
    // it the menu, then the animation panel. There the status decides: 1, 2 and 4 stop the
    // playback, 0 resets the tools. Only with all three closed can a tap release and align.
    const Row rows[] = {
        {true, true, true, 2, {"reset"}, false},
        {false, true, true, 2, {"hideMenu"}, false},
        {false, false, true, 1, {"stop:0"}, false},
        {false, false, true, 2, {"stop:0"}, false},
        {false, false, true, 4, {"stop:0"}, false},
        {false, false, true, 0, {"reset"}, false},
        // Recording: nothing is released or aligned under the camera.
        {false, false, false, 3, {}, false},
        {false, false, false, 5, {"align"}, true},
        {false, false, false, 0, {"align"}, true},
    };
    // The hooks append their names here, so one comparison checks which ran, how often and in what
    // order.
    std::vector<std::string> calls;
    // The hooks capture this by reference: assigning a row to it switches all their answers
    // without installing them again.
    Row current{};
    auto& h = input->hooks;
    h.toolPanelOpen = [&] { return current.toolPanel; };
    h.creationMenuPanelIsShow = [&] { return current.menu; };
    h.animationPanelActive = [&] { return current.animationPanel; };
    h.videoStatus = [&] { return current.status; };
    h.resetToolsSetting = [&] { calls.push_back("reset"); };
    h.hideCreationMenuList = [&] { calls.push_back("hideMenu"); };
    h.stopPlay = [&](bool record) { calls.push_back(std::string("stop:") + (record ? "1" : "0")); };
    h.alignCorrect = [&] { calls.push_back("align"); };
    // Needed for the released column, since under Arbitrary a tap on empty space keeps the
    // selection.
    input->uncheckStrategy = UncheckStrategy::Blank;
    auto& s = AddShape("S", nullptr, {-1.5f, 0, 0});
    int row = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(row++);
        // Selects the shape anew, as a row that releases it leaves it under the root.
        s.SetParent(&pivot(), true);
        current = r;
        calls.clear();
        Tap({540, 1700});
        EXPECT_EQ(calls, r.expected);
        EXPECT_EQ(s.parent() == &root(), r.released);
        // The history is not reset between rows, so zero here covers the earlier rows as well.
        EXPECT_EQ(CommandCount(), 0) << "releasing by a blank tap is not recorded";
    }
}

TEST_F(TapSelection, TouchesOverTheUiAndDuringPlaybackOrRecordingChangeNothing) {
    // With dragging to move switched on, an unmoved shape means the touch was ignored and not that
    // the setting was off.
    settings->enableDragToMoveOperation = true;
    int hooked = 0;
    input->hooks.alignCorrect = [&] { ++hooked; };
    input->hooks.markCreationCannotBeDeleted = [&] { ++hooked; };
    auto& s = AddShape("S", nullptr, {0, 0, 0});
    Step();
    const Vector2 at = ScreenOf(s);
    // A panel over the shape.
    auto* panel = host::ui::CreateWidget(scene(), "Panel", canvas);
    host::ui::RectOf(*panel)->sizeDelta = {300, 300};
    // Turns a screen point into an offset from the middle of the 1080 x 1920 screen, (540, 960).
    host::ui::RectOf(*panel)->anchoredPosition = at - Vector2(540, 960);
    panel->AddComponent<host::ui::Image>();
    Step();
    Tap(at);
    // Ends 200 pixels to the side, past the panel's half-width of 150: where the touch began
    // decides, not where it goes.
    Drag(at, at + Vector2(200, 100), 5);
    EXPECT_EQ(s.parent(), &root());
    EXPECT_EQ(s.position(), Vector3(0));
    EXPECT_EQ(root().rotation(), host::math::Identity()) << "a touch that began on the UI turns nothing";
    EXPECT_EQ(CommandCount(), 0);
    EXPECT_EQ(hooked, 0);
    // Gone before the next part, so that from here on only the status can hold the touches back.
    scene().DestroyImmediate(panel);

    int status = 0;
    input->hooks.videoStatus = [&] { return status; };
    for (int st : {2, 3, 4}) {
        SCOPED_TRACE(st);
        status = st;
        Tap(at);
        Drag(at, at + Vector2(200, 100), 5);
        // Starts away from the shape, so it tries turning the model where the drag before tried
        // moving the shape.
        Drag({900, 300}, {700, 300}, 5);
        TwoDown({300, 1400}, {700, 1400});
        TwoMove({10, 0}, {10, 0}, 6);
        TwoUp();
        EXPECT_EQ(s.parent(), &root());
        EXPECT_EQ(s.position(), Vector3(0));
        EXPECT_EQ(s.rotation(), host::math::Identity());
        EXPECT_EQ(root().position(), Vector3(0));
        EXPECT_EQ(CommandCount(), 0);
    }
    status = 5; // stopped: editing again
    // The same tap now selects, which shows that the earlier ones were on target and held back by
    // the status.
    Tap(at);
    EXPECT_EQ(s.parent(), &pivot());
}

} // namespace
} // namespace tuvo::test
