/*
 * Checks how the editor moves shapes between the model root, the selection pivot and the bin, and
 * the helpers used on the way for bounds, scaling, highlighting, naming and comparing selections.
 * The fixture adds nothing to the editor scene it derives from. Each test builds a small tree,
 * calls the controller or a helper directly instead of through gestures, and reads back parents,
 * names and transforms.
 */
#include <gtest/gtest.h>

#include "scene/BasicShape.h"
#include "support/EditorScene.h"
#include "tools/ExtensionHelper.h"

using Basic::BasicInputController;
using Common::ExtensionHelper;

namespace {

class Holders : public tuvo::test::EditorScene {};

TEST_F(Holders, RevertPlayerBringsBackSelectedAndActiveBinObjectsOnly) {
    int released = 0;
    // The event is static and outlives the test, while the listener refers to a local counter, so
    // it has to be removed before the test ends.
    auto id = BasicInputController::SelectionReleased.AddListener([&] { ++released; });
    input->RevertPlayer();
    // The release is announced even when nothing was selected.
    EXPECT_EQ(released, 1);
    EXPECT_TRUE(Names(root()).empty());

    auto& s = AddShape("s", &pivot());
    ExtensionHelper::EnableHighlight(s);
    AddShape("active", &bin());
    AddShape("inactive", &bin()).gameObject().SetActive(false);
    AddShape("active2", &bin());
    input->RevertPlayer();
    BasicInputController::SelectionReleased.RemoveListener(id);
    EXPECT_EQ(Names(root()), (std::vector<std::string>{"active", "active2", "s"}));
    // An object switched off in the bin stays there.
    EXPECT_EQ(Names(bin()), (std::vector<std::string>{"inactive"}));
    EXPECT_FALSE(Highlighted(s));
}

TEST_F(Holders, BoundsSkipFlatRenderersAndStartFromTheFirstKept) {
    EXPECT_EQ(BasicInputController::Bounds({}).size(), host::Vector3(0));
    // With no depth this one is skipped. If it counted, its place at x = 5 would push the maximum
    // to 5.5.
    auto& flat = AddShape("flat", nullptr, {5, 5, 5}, {1, 1, 0});
    auto& a = AddShape("a", nullptr, {2, 0, 0});
    auto& b = AddShape("b", nullptr, {4, 0, 0}, {1, 2, 1});
    auto r = [](host::Transform& t) { return t.gameObject().GetComponent<host::MeshRenderer>(); };
    // With nothing but flat renderers the result is the same zero as for an empty list.
    EXPECT_EQ(BasicInputController::Center({r(flat)}), host::Vector3(0));
    // a covers x 1.5 to 2.5 and b 3.5 to 4.5, so the union runs from 1.5 to 4.5 with its centre at
    // 3. Its height of 2 comes from b.
    const host::Bounds u = BasicInputController::Bounds({r(flat), r(a), r(b)});
    EXPECT_NEAR(u.min().x, 1.5f, 1e-5) << "the origin is not part of the union";
    EXPECT_NEAR(u.max().x, 4.5f, 1e-5);
    EXPECT_NEAR(u.size().y, 2, 1e-5);
    EXPECT_NEAR(BasicInputController::Center({r(flat), r(a), r(b)}).x, 3, 1e-5);
}

TEST_F(Holders, ScaleAroundMovesByTheXRatioAndSelectAllNeedsTwo) {
    auto& t = AddShape("t", nullptr, {3, 1, 0}, {1, 1, 1});
    // The x scale goes from 1 to 2, so the offset from the point doubles: (3, 1, 0) lies (2, 0, 0)
    // away and ends (4, 0, 0) away, at (5, 1, 0).
    BasicInputController::ScaleAround(t, {1, 1, 0}, {2, 4, 1});
    EXPECT_EQ(t.localScale(), host::Vector3(2, 4, 1));
    EXPECT_EQ(t.localPosition(), host::Vector3(5, 1, 0));
    t.SetParent(&pivot(), true);
    EXPECT_FALSE(input->SelectAll()) << "one selected object is not everything";
    EXPECT_FALSE(input->SelectedTargetModel());
    AddShape("u", &pivot());
    EXPECT_TRUE(input->SelectAll());
}

TEST_F(Holders, HighlightSwitchesOnlyTheOutermostShapes) {
    auto& g = AddGroup("g");
    auto& outer = AddShape("outer", &g);
    auto& nested = AddShape("nested", &outer);
    // A group is passed through, so the shape inside it still counts as outermost, while a shape
    // below another shape does not.
    auto& sub = AddGroup("sub", &g);
    auto& deep = AddShape("deep", &sub);
    ExtensionHelper::EnableHighlight(g);
    EXPECT_TRUE(Highlighted(outer));
    EXPECT_FALSE(Highlighted(nested));
    EXPECT_TRUE(Highlighted(deep));
    ExtensionHelper::DisableHighlight(g);
    EXPECT_FALSE(Highlighted(outer));
    EXPECT_FALSE(Highlighted(deep));
}

TEST_F(Holders, RenamingKeepsWhatItShould) {
    auto& g = AddGroup("g");
    auto& sub = AddGroup("sub", &g);
    auto& shape = AddShape("shape", &sub);
    auto& shapeChild = AddGroup("under-shape", &shape);
    ExtensionHelper::RenameParent(shape);
    EXPECT_EQ(shape.name(), "shape") << "a shape stops the renaming";
    ExtensionHelper::RenameParent(g);
    EXPECT_NE(g.name(), "g");
    EXPECT_NE(sub.name(), "sub");
    EXPECT_EQ(shape.name(), "shape");
    EXPECT_EQ(shapeChild.name(), "under-shape");
    const std::string keep = g.name();
    // Leaves the given object's own name alone and, unlike RenameParent, goes on to shapes.
    ExtensionHelper::RenameChildren(g);
    EXPECT_EQ(g.name(), keep);
    EXPECT_NE(shape.name(), "shape");
    EXPECT_EQ(shape.name().size(), 36u);
}

TEST_F(Holders, SmallGeometry) {
    host::Rect area;
    EXPECT_FALSE(ExtensionHelper::Intersects({0, 0, 10, 10}, {10, 0, 5, 5}, area)) << "touching only";
    // Without an overlap the output keeps its default value.
    EXPECT_EQ(area, host::Rect{});
    EXPECT_TRUE(ExtensionHelper::Intersects({0, 0, 10, 10}, {2, 3, 4, 5}, area));
    EXPECT_EQ(area, (host::Rect{2, 3, 4, 5}));
    EXPECT_TRUE(ExtensionHelper::Intersects({0, 0, 10, 10}, {5, -5, 10, 10}, area));
    // x overlaps from 5 to 10, and y from 0 to 5, as the part below 0 is cut off.
    EXPECT_EQ(area, (host::Rect{5, 0, 5, 5}));
    EXPECT_FALSE(ExtensionHelper::IsZeroVector({-1, -1, -1}));
    EXPECT_TRUE(ExtensionHelper::IsZeroVector({0, 0, 0}));
    auto& parent = AddGroup("p");
    parent.SetLocalScale({2, 4, 0.5f});
    auto& child = AddShape("c", &parent);
    // The local scale is the wanted one divided by the parent's, so z becomes 1 / 0.5 = 2.
    ExtensionHelper::SetGlobalScale(child, {1, 1, 1});
    EXPECT_NEAR(child.lossyScale().y, 1, 1e-6);
    EXPECT_NEAR(child.localScale().z, 2, 1e-6);
    host::ui::Toggle toggle;
    int calls = 0;
    toggle.onValueChanged.AddListener([&](bool) { ++calls; });
    // The last argument says whether listeners are told: the first change is silent, the second
    // makes the single call counted.
    ExtensionHelper::Set(toggle, true, false);
    ExtensionHelper::Set(toggle, false, true);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(toggle.isOn());
}

TEST_F(Holders, SelectSnapshotsCompareAsSets) {
    // b has the same two lists in another order. c holds the same three names but divides them
    // differently, so it is not equal.
    Common::SelectData a{{"x", "y"}, {"z"}}, b{{"y", "x"}, {"z"}}, c{{"x"}, {"y", "z"}};
    EXPECT_TRUE(a.Equal(&b));
    EXPECT_FALSE(a.Equal(&c));
    EXPECT_FALSE(a.Equal(nullptr));
}

} // namespace
