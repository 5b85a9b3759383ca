/*
 * Taps a palette button in an editor scene and checks which shapes end up under the pivot, which
 * go to the bin, and what an undo brings back. Whatever hangs under the pivot counts as selected,
 * so a case either leaves the pivot empty to get an added shape or fills it first to get
 * replacements. Sizes are compared through renderer bounds, which measure a shape and a group
 * alike.
 */
#include <gtest/gtest.h>

#include "scene/ModelUI.h"
#include "support/EditorScene.h"

using Gallery::BasicModel::ModelUI;

namespace {

class Palette : public tuvo::test::EditorScene {
protected:
    ModelUI* Button(Basic::BasicShapeType type = Basic::BasicShapeType::Cube) {
        auto* ui = scene().CreateGameObject("button")->AddComponent<ModelUI>();
        ui->type = type;
        Step();
        return ui;
    }
    float LargestSide(host::Transform& t) {
        auto s = Basic::BasicInputController::Bounds(Basic::BasicInputController::RenderersOf(t)).size();
        return std::max({s.x, s.y, s.z});
    }
};

TEST_F(Palette, ATapWithNothingSelectedAddsOneSelectedShape) {
    auto* button = Button();
    int resets = 0;
    auto id = ModelUI::ToolsReset.AddListener([&] { ++resets; });
    button->OnSimpleTap(true, &button->gameObject());
    // ToolsReset is shared by all buttons and the listener holds a reference to a local, so it is
    // removed before the first ASSERT can leave the test.
    ModelUI::ToolsReset.RemoveListener(id);
    ASSERT_EQ(pivot().childCount(), 1);
    auto* shape = pivot().GetChild(0);
    EXPECT_EQ(shape->position(), host::Vector3(0, 0.5f, 0));
    EXPECT_TRUE(Highlighted(*shape));
    EXPECT_EQ(shape->name().size(), 36u);
    EXPECT_EQ(resets, 1);
    history->GoBack();
    EXPECT_EQ(pivot().childCount(), 0);
    EXPECT_EQ(Names(bin()), (std::vector<std::string>{shape->name()}));
}

TEST_F(Palette, TapsElsewhereChangeNothing) {
    auto* button = Button();
    auto* other = scene().CreateGameObject("other");
    // A tap counts when its flag is true and it hits the button's own object; these two taps break
    // one condition each.
    button->OnSimpleTap(true, other);
    button->OnSimpleTap(false, &button->gameObject());
    EXPECT_EQ(pivot().childCount(), 0);
    EXPECT_FALSE(history->CanGoBack());
}

TEST_F(Palette, SelectedObjectsAreReplacedInPlaceAtTheirLargestSide) {
    auto* button = Button();
    AddShape("a", &pivot(), {3, 0, 0}, {2, 1, 1});
    AddShape("b", &pivot(), {-3, 1, 0});
    auto& g = AddGroup("g", &pivot());
    g.SetLocalPosition({0, 0, 4});
    AddShape("g1", &g, {0, 0, 0});
    AddShape("g2", &g, {3, 0, 0});
    button->AddOrReplace();
    ASSERT_EQ(pivot().childCount(), 3);
    EXPECT_EQ(Names(bin()), (std::vector<std::string>{"a", "b", "g"}));
    auto* first = pivot().GetChild(0);
    EXPECT_NEAR(first->position().x, 3, 1e-4);
    EXPECT_NEAR(LargestSide(*first), 2, 1e-4);
    // The members are 1 wide at x 0 and 3, so the group spans -0.5 to 3.5: width 4, centre 1.5.
    auto* third = pivot().GetChild(2);
    EXPECT_NEAR(LargestSide(*third), 4, 1e-4) << "a group is replaced by one shape as wide as the group";
    EXPECT_NEAR(third->position().x, 1.5f, 1e-4);
    history->GoBack();
    EXPECT_EQ(Names(pivot()), (std::vector<std::string>{"a", "b", "g"}));
    EXPECT_TRUE(pivot().GetChild(0)->gameObject().activeSelf());
}

TEST_F(Palette, AnEmptyGroupIsReplacedByAShapeOfItsOwnSize) {
    auto* button = Button();
    auto& g = AddGroup("empty", &pivot());
    g.SetLocalPosition({2, 2, 2});
    button->AddOrReplace();
    ASSERT_EQ(pivot().childCount(), 1);
    auto* shape = pivot().GetChild(0);
    EXPECT_EQ(shape->localScale(), host::Vector3(1)) << "never scale 0";
    EXPECT_NEAR(glm::distance(shape->position(), host::Vector3(2, 2, 2)), 0, 1e-4);
}

} // namespace
