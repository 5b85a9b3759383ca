// Rectangle selection, the selection frame with its stretch handle, and grouping.
#include <gtest/gtest.h>

#include <set>

#include "TouchScene.h"
#include "host/render/Components.h"
#include "input/CustomBoxSelection.h"
#include "input/GroupTreeController.h"
#include "input/MultiSelectionController.h"
#include "scene/BasicShape.h"
#include "tools/ExtensionHelper.h"

namespace tuvo::test {
namespace {

using host::Vector2;
using host::Vector3;

bool Near(Vector3 a, Vector3 b, float eps = 1e-3f) { return glm::length(a - b) < eps; }

class SelectionTools : public TouchScene {
protected:
    // Puts an object straight under the pivot, keeping its place in the world, and highlights it.
    // No command is recorded, so the command counts in the tests cover just what the tool under
    // test did.
    void Select(host::Transform& t) {
        t.SetParent(&pivot(), true);
        Common::ExtensionHelper::EnableHighlight(t);
    }
    // A set, because the order in which objects join the selection doesn't matter here.
    std::set<std::string> Selected() {
        auto n = Names(pivot());
        return {n.begin(), n.end()};
    }
    Vector2 WidgetCentre(const host::Component& c) {
        Vector2 k[4];
        host::ui::RectOf(c.gameObject())->GetScreenCorners(k);
        return (k[0] + k[2]) * 0.5f;
    }
};

// ---- rectangle selection ----

class RectangleSelection : public SelectionTools {
protected:
    // Builds the controller with a full-screen panel to catch the drag and an area widget for the
    // rectangle, both hidden at first. A and B lie side by side at x -1.5 and 1.5, C lies above
    // them at y 3, and B starts out selected so that one rectangle can both add and remove.
    RectangleSelection() {
        panel = host::ui::CreateWidget(scene(), "MultiSelectionPanel", canvas);
        host::ui::RectOf(*panel)->Stretch();
        panel->AddComponent<host::ui::Image>();
        auto* area = host::ui::CreateWidget(scene(), "Area", panel);
        // The area lies under the finger during the drag, so it must not catch the touches meant
        // for the panel.
        area->AddComponent<host::ui::Image>()->raycastTarget = false;
        area->SetActive(false);
        panel->SetActive(false);
        multi = scene().CreateGameObject("MultiSelectionController")->AddComponent<Basic::MultiSelectionController>();
        multi->multiSelectionPanel = host::ui::RectOf(*panel);
        multi->targetArea = host::ui::RectOf(*area);
        a = &AddShape("A", nullptr, {-1.5f, 0, 0});
        b = &AddShape("B", nullptr, {1.5f, 0, 0});
        c = &AddShape("C", nullptr, {0, 3, 0});
        Select(*b);
        Step();
    }
    // Needed before every drag, since the mode lasts for one only. The panel follows the mode in
    // the next step, not at once.
    void Start() {
        multi->EnableMultiSelection();
        Step();
        ASSERT_TRUE(panel->activeSelf()) << "the panel is shown while the mode is on";
    }
    host::GameObject* panel = nullptr;
    Basic::MultiSelectionController* multi = nullptr;
    host::Transform *a = nullptr, *b = nullptr, *c = nullptr;
};

TEST_F(RectangleSelection, ARectangleSwapsTheStatesOfWhatItCoversAsOneStep) {
    Start();
    // The rectangle reaches 120 pixels past A and B in both directions and stays below C.
    Drag(ScreenOf(*a) - Vector2(120, 120), ScreenOf(*b) + Vector2(120, 120), 6);
    EXPECT_EQ(Selected(), (std::set<std::string>{"A"})) << "A joins, B (selected before) leaves";
    EXPECT_TRUE(Highlighted(*a));
    EXPECT_FALSE(Highlighted(*b));
    EXPECT_EQ(c->parent(), &root());
    EXPECT_EQ(CommandCount(), 1);
    EXPECT_FALSE(multi->_enableMultiSelection) << "one drag, then the mode is off";
    // The mode ends with the release, but the panel is hidden by the step after it.
    Step();
    EXPECT_FALSE(panel->activeSelf());
    history->GoBack();
    EXPECT_EQ(Selected(), (std::set<std::string>{"B"}));

    // Without reverse election the selected object stays selected.
    multi->enableReverseElection = false;
    // The undo left B alone selected, the same start as before, so the two results differ by the
    // setting.
    Start();
    Drag(ScreenOf(*a) - Vector2(120, 120), ScreenOf(*b) + Vector2(120, 120), 6);
    EXPECT_EQ(Selected(), (std::set<std::string>{"A", "B"}));
}

TEST_F(RectangleSelection, ShrinkingTheRectangleRestoresWhatItLeavesAndATapRecordsNothing) {
    Start();
    const Vector2 from = ScreenOf(*a) - Vector2(200, 120);
    Down(from);
    MoveTo(ScreenOf(*a) + Vector2(120, 120));
    EXPECT_EQ(Selected(), (std::set<std::string>{"A", "B"})) << "applied while the finger moves";
    // The rectangle is now 10 x 10 pixels and no longer reaches A, which gets back the state it
    // had when the drag began. The selection then equals the one at the start, so the release has
    // nothing to record.
    MoveTo(from + Vector2(10, 10));
    EXPECT_EQ(Selected(), (std::set<std::string>{"B"}));
    Up(from + Vector2(10, 10));
    EXPECT_EQ(CommandCount(), 0) << "nothing changed in the end";

    Start();
    Tap(ScreenOf(*a));
    EXPECT_EQ(Selected(), (std::set<std::string>{"B"})) << "a rectangle without area covers nothing";
    EXPECT_EQ(CommandCount(), 0);
    EXPECT_FALSE(multi->_enableMultiSelection);
}

TEST_F(RectangleSelection, ARectangleOverPartOfAGroupSelectsTheGroup) {
    auto& g = AddGroup("G");
    g.SetPosition({0, -3, 0});
    auto& left = AddShape("L", &g, {-1, 0, 0});
    AddShape("R", &g, {1, 0, 0});
    Step();
    Start();
    // The box is 60 pixels wide around L and misses R. The group moves to the pivot as a whole and
    // keeps both members.
    Drag(ScreenOf(left) - Vector2(30, 30), ScreenOf(left) + Vector2(30, 30), 4);
    EXPECT_EQ(Selected(), (std::set<std::string>{"B", "G"}));
    EXPECT_EQ(g.childCount(), 2);
}

// ---- selection frame ----

class ShapeFrame : public SelectionTools {
protected:
    // Creates the four frame styles switched off, the handle and the two size labels, and hands
    // them to the component, which decides in its step what to show. The shape is 2 x 1 x 1, so
    // its width and height can be told apart in the labels.
    ShapeFrame() {
        auto frame = [&](const char* name, host::WireFrameStyle style) {
            auto* go = scene().CreateGameObject(name);
            auto* w = go->AddComponent<host::WireFrame>();
            w->style = style;
            go->SetActive(false);
            return w;
        };
        auto* handle = host::ui::CreateWidget(scene(), "Handle", canvas);
        host::ui::RectOf(*handle)->sizeDelta = {96, 96};
        auto* text1 = host::ui::CreateWidget(scene(), "Size1", canvas);
        auto* text2 = host::ui::CreateWidget(scene(), "Size2", canvas);
        box = scene().CreateGameObject("CustomBoxSelection")->AddComponent<Basic::info::CustomBoxSelection>();
        box->boxFrame = frame("Box", host::WireFrameStyle::Box);
        box->cornerBoxFrame = frame("Corner", host::WireFrameStyle::CornerBox);
        box->dashedBoxFrame = frame("Dashed", host::WireFrameStyle::DashedBox);
        box->circleFrame = frame("Circle", host::WireFrameStyle::Circle);
        box->scaleButton = handle->AddComponent<host::ui::Image>();
        box->scaleText1 = text1->AddComponent<host::ui::Text>();
        box->scaleText2 = text2->AddComponent<host::ui::Text>();
        box->scaleOneDirectionParent = &scene().CreateGameObject("Holder")->transform();
        shape = &AddShape("S", nullptr, {0, 0, 0}, {2, 1, 1});
        StepFrames(2); // the shape measures itself
    }
    const std::string& Text(int i) { return (i == 1 ? box->scaleText1 : box->scaleText2)->text; }
    Basic::info::CustomBoxSelection* box = nullptr;
    host::Transform* shape = nullptr;
};

TEST_F(ShapeFrame, OneSelectedShapeIsFramedWithItsTwoVisibleSizes) {
    EXPECT_EQ(box->ShownFrame(), nullptr);
    Select(*shape);
    Step();
    auto* frame = box->ShownFrame();
    ASSERT_EQ(frame, box->cornerBoxFrame.Get());
    // The margin is 0.2 in total, 0.1 on each side: 2 becomes 2.2 and 1 becomes 1.2. The frame's
    // corners therefore lie at 1.1, 0.6 and 0.6 from the centre, the numbers used for the handle
    // below.
    EXPECT_TRUE(Near(frame->size(), Vector3(2.2f, 1.2f, 1.2f))) << "the shape's size plus the margin";
    EXPECT_TRUE(Near(frame->transform().position(), Vector3(0)));
    EXPECT_EQ(Text(1), "200") << "sizes in hundredths of a unit";
    EXPECT_EQ(Text(2), "100");
    // The handle sits on the front corner nearest the viewer.
    EXPECT_LT(glm::length(WidgetCentre(*box->scaleButton) - ScreenOf(Vector3(-1.1f, -0.6f, -0.6f))), 1.0f);
    // Below the shape stands its width; turned a quarter about z, its height.
    auto below = [&] {
        // Either label may be the one below, depending on how the shape is turned, so the lower
        // one on screen is picked by its y, which grows upwards.
        const float y1 = WidgetCentre(*box->scaleText1).y, y2 = WidgetCentre(*box->scaleText2).y;
        return y1 < y2 ? Text(1) : Text(2);
    };
    EXPECT_EQ(below(), "200");
    shape->SetRotation(host::math::AngleAxis(90, {0, 0, 1}));
    Step();
    EXPECT_EQ(below(), "100");

    // A second object hides everything; a group alone shows no frame.
    auto& other = AddShape("T", nullptr, {3, 0, 0});
    Select(other);
    Step();
    EXPECT_EQ(box->ShownFrame(), nullptr);
    EXPECT_FALSE(box->scaleButton->gameObject().activeSelf());
    EXPECT_FALSE(box->scaleText1->gameObject().activeSelf());
    auto& g = AddGroup("G");
    // Moving both shapes into the group empties the pivot, so the group is then the sole selected
    // object.
    shape->SetParent(&g, true);
    other.SetParent(&g, true);
    Select(g);
    Step();
    EXPECT_EQ(box->ShownFrame(), nullptr);
}

TEST_F(ShapeFrame, DraggingTheHandleStretchesTowardsItWhileTheFarCornerStays) {
    Select(*shape);
    Step();
    // The fixed corner is diagonally opposite the handle on the same front face: x and y change
    // sign against (-1.1, -0.6, -0.6) while z stays.
    const Vector3 fixed = box->_fixedScaleVertex;
    EXPECT_TRUE(Near(fixed, Vector3(1.1f, 0.6f, -0.6f)));
    const Vector2 handle = WidgetCentre(*box->scaleButton);
    Down(handle);
    EXPECT_TRUE(box->_updateScale);
    // The handle is at the lower left, so moving down and left pulls it away from the fixed corner
    // and enlarges the shape.
    MoveTo(handle - Vector2(40, 40));
    MoveTo(handle - Vector2(80, 80));
    const Vector3 grab = box->scaleOneDirectionParent->position();
    EXPECT_TRUE(Near(grab, fixed)) << "the holder sits on the fixed corner";
    Up(handle - Vector2(80, 80));
    EXPECT_EQ(shape->parent(), &pivot());
    const Vector3 s = shape->lossyScale();
    EXPECT_GT(s.x, 2.5f);
    EXPECT_GT(s.y, 1.4f);
    EXPECT_NEAR(s.z, 1, 1e-4f) << "the depth is not one of the front edges";
    // The shape grows about the frame's far corner.
    const Vector3 farCorner = shape->TransformPoint({0.5f, 0.5f, -0.5f});
    // The fixed point is the frame's corner, 0.1 outside the shape's own, so the shape's corner
    // shifts a little. Its offset from the fixed point is scaled by the growth since the start: if
    // the width goes from 2 to 3, the x offset of -0.1 becomes -0.15 and the corner moves from 1
    // to 0.95.
    const Vector3 expected = fixed + (Vector3(1, 0.5f, -0.5f) - fixed) * Vector3(s.x / 2, s.y, 1);
    EXPECT_TRUE(Near(farCorner, expected, 1e-3f));
    EXPECT_EQ(CommandCount(), 1) << "the stretch is one step";
    history->GoBack();
    EXPECT_TRUE(Near(shape->lossyScale(), Vector3(2, 1, 1)));
    EXPECT_TRUE(Near(shape->position(), Vector3(0)));
}

// ---- group tree ----

class GroupTree : public SelectionTools {
protected:
    // Sets up both group buttons and three unselected shapes in a row at x -2, 0 and 2. The tip
    // hook writes its arguments down as text, so a test can compare a whole tip at once; the
    // seconds go through to_string on both sides and so match digit for digit.
    GroupTree() {
        auto button = [&](const char* name) {
            auto* go = host::ui::CreateWidget(scene(), name, canvas);
            go->AddComponent<host::ui::Image>();
            return go->AddComponent<host::ui::Button>();
        };
        groups = scene().CreateGameObject("GroupTreeController")->AddComponent<Basic::GroupTreeController>();
        groups->portraitGroupButton = button("PortraitGroup");
        groups->landscapeGroupButton = button("LandscapeGroup");
        groups->groupSprite = "group.png";
        groups->ungroupSprite = "ungroup.png";
        groups->normalColor = host::Color(1, 1, 1, 1);
        groups->disableColor = host::Color(1, 1, 1, 0.3f);
        groups->tipError = [this](int type, int align, float seconds) {
            tips.push_back(std::to_string(type) + "/" + std::to_string(align) + "/" + std::to_string(seconds));
        };
        for (auto [n, x] : {std::pair{"A", -2.0f}, {"B", 0.0f}, {"C", 2.0f}}) shapes.push_back(&AddShape(n, nullptr, {x, 1, 0}));
    }
    host::ui::Image* Picture(bool landscape) {
        auto& b = landscape ? groups->landscapeGroupButton : groups->portraitGroupButton;
        return b->gameObject().GetComponent<host::ui::Image>();
    }
    Basic::GroupTreeController* groups = nullptr;
    std::vector<host::Transform*> shapes;
    std::vector<std::string> tips;
};

TEST_F(GroupTree, WithOneShapeTheButtonIsDisabledAndExplainsItself) {
    Select(*shapes[0]);
    Step();
    EXPECT_EQ(Picture(false)->color, groups->disableColor);
    EXPECT_EQ(Picture(true)->color, groups->disableColor);
    groups->Execute();
    EXPECT_EQ(tips, (std::vector<std::string>{"5/0/" + std::to_string(1.0f)})) << "the group instruction, at the top, 1 s";
    EXPECT_EQ(CommandCount(), 0);
    EXPECT_EQ(shapes[0]->parent(), &pivot());
}

TEST_F(GroupTree, GroupingAndUngroupingAreUndoableSteps) {
    for (auto* s : shapes) Select(*s);
    // The buttons take their picture and colour from the selection during a step, so one has to
    // run between selecting and looking.
    Step();
    EXPECT_EQ(Picture(false)->spritePath, "group.png");
    EXPECT_EQ(Picture(true)->color, groups->normalColor);
    groups->Execute();
    ASSERT_EQ(root().childCount(), 1);
    // This reference stays usable through undo and redo, because an undone group is parked in the
    // bin and not destroyed.
    host::Transform& g = *root().GetChild(0);
    EXPECT_EQ(g.name().size(), 36u);
    EXPECT_EQ(Names(g), (std::vector<std::string>{"A", "B", "C"}));
    // The members reach from -2.5 to 2.5 in x and from 0.5 to 1.5 in y, so the centre is (0, 1,
    // 0). They keep their places in the world when the group takes them in.
    EXPECT_TRUE(Near(g.position(), Vector3(0, 1, 0))) << "at the centre of the members' renderers";
    EXPECT_EQ(pivot().childCount(), 0) << "nothing is selected afterwards";
    for (auto* s : shapes) EXPECT_FALSE(Highlighted(*s));
    EXPECT_TRUE(Near(shapes[0]->position(), Vector3(-2, 1, 0)));
    ASSERT_NE(Newest<Basic::Cmd::GroupCommand>(), nullptr);

    history->GoBack();
    EXPECT_EQ(Names(pivot()), (std::vector<std::string>{"A", "B", "C"}));
    for (auto* s : shapes) EXPECT_TRUE(Highlighted(*s));
    EXPECT_EQ(g.parent(), &bin());
    history->GoAhead();
    EXPECT_EQ(g.parent(), &root());

    // The group alone: the button ungroups.
    Select(g);
    Step();
    EXPECT_EQ(Picture(true)->spritePath, "ungroup.png");
    groups->Execute();
    EXPECT_EQ(Names(root()), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(g.parent(), &bin());
    EXPECT_FALSE(g.gameObject().activeSelf());
    EXPECT_EQ(pivot().childCount(), 0);
    ASSERT_NE(Newest<Basic::Cmd::DeGroupCommand>(), nullptr);
    history->GoBack();
    // Undoing puts the same group back under the pivot, still selected and with its three members.
    EXPECT_EQ(g.parent(), &pivot());
    EXPECT_EQ(g.childCount(), 3);
    // Undone commands still count here: the grouping and the undone ungrouping make two.
    EXPECT_EQ(CommandCount(), 2);
}

TEST_F(GroupTree, GroupingASelectionWithAGroupNestsIt) {
    auto& inner = AddGroup("Inner");
    shapes[0]->SetParent(&inner, true);
    Select(inner);
    Select(*shapes[1]);
    Step();
    groups->Execute();
    ASSERT_EQ(root().childCount(), 2); // the new group and C
    // C was never selected and stays the root's first child; the new group is appended after it.
    // The inner group moves in whole, so its own member keeps its parent.
    host::Transform& outer = *root().GetChild(1);
    EXPECT_EQ(inner.parent(), &outer);
    EXPECT_EQ(shapes[0]->parent(), &inner);
}

} // namespace
} // namespace tuvo::test
