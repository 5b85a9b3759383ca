#include <gtest/gtest.h>

#include "CollectionsScene.h"

namespace tuvo::test {
namespace {

using Json = nlohmann::ordered_json;
using Collections::CreationComponentController;

// Builds one entry of the tree. Without a "child" key it becomes a one-level page; the owner
// "system" leaves the tab's OwnerDeviceId empty, while another owner such as "devX" makes it a
// demand page carrying that id.
Json Main(int id, const std::string& name, const std::string& owner = "system", bool own = false) {
    return Json{{"id", id}, {"name", name}, {"owner_device", owner}, {"own", own}};
}
// The "child" array is what makes the entry a tabbed page, with one sub tab for each pair in the
// given order.
Json Tabbed(int id, const std::string& name, std::vector<std::pair<int, std::string>> subs) {
    Json e = Main(id, name);
    e["child"] = Json::array();
    for (auto& [sid, sname] : subs) e["child"].push_back(Json{{"id", sid}, {"name", sname}});
    return e;
}

class ClassificationTree : public CollectionsScene {
protected:
    // Every tab's page is the page at its position.
    void ExpectTabsAndPagesTogether() {
        auto tabs = gallery->Tabs();
        auto roots = PageRoots();
        ASSERT_EQ(tabs.size(), roots.size());
        for (std::size_t i = 0; i < tabs.size(); ++i) EXPECT_EQ(tabs[i]->creationScrollRect.Get(), roots[i]) << i;
    }
    // Gives null when the classification is absent, so callers assert on it before they look at
    // its sub tabs.
    Collections::CreationComponent* Tabbed8() {
        auto* tab = MainTab(8);
        return tab ? CreationComponentController::TabbedPageOf(*tab) : nullptr;
    }
    // Opening the list is what requests the tree, so it must be set first. Hiding the list at the
    // end lets the next call open it again and fetch afresh.
    void Sync(Json tree) {
        bus.SetClassificationTree(std::move(tree));
        OpenList();
        Settle();
        gallery->HideCreationList();
    }
};

TEST_F(ClassificationTree, TheSyncKeepsSurvivingPagesAndFollowsTheServersOrder) {
    bus.SetComponents(7, Rows(3, 70));
    Sync(Json::array({Main(7, "家具"), Tabbed(8, "交通", {{81, "汽车"}, {82, "飞机"}}), Main(9, "定制", "devX", true)}));
    // The server's entries come in its order and the local tab stays behind them.
    EXPECT_EQ(TabLabels(), (std::vector<std::string>{"家具", "交通", "定制", "本地"}));
    ExpectTabsAndPagesTogether();
    auto* seven = MainTab(7);
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->type, Gallery::GalleryType::Component);
    EXPECT_TRUE(seven->OwnerDeviceId.empty());
    EXPECT_EQ(MainTab(9)->OwnerDeviceId, "devX");
    auto* demand = CreationComponentController::DemandPageOf(*MainTab(9));
    ASSERT_NE(demand, nullptr);
    EXPECT_TRUE(demand->Own);
    EXPECT_EQ(demand->OwnerDeviceId, "devX");
    ASSERT_NE(Tabbed8(), nullptr);
    EXPECT_EQ(SubLabels(*Tabbed8()), (std::vector<std::string>{"汽车", "飞机"}));
    // Kept to prove later that the page is the same object and was not rebuilt with equal content.
    auto* sevenPage = seven->creationScrollRect.Get();
    EXPECT_EQ(TileIdsOf(*sevenPage), (std::vector<std::int64_t>{70, 71, 72})) << "the first page shown loaded";

    // The demand page is shown when the server drops it; a sub tab goes and one comes.
    MainTab(9)->toggle->SetIsOn(true);
    StepFrames(2);
    ASSERT_EQ(gallery->CurrentPageType.Get(), MainTab(9));
    // The sub tab with id 82, which stays at index 1 through the next sync while its neighbour 81
    // is replaced by 83.
    auto* keptSub = Tabbed8()->Tabs()[1];
    // One reply with every kind of change: 8 and 7 trade places and get new names, 9 disappears,
    // and below 8 sub tab 81 goes, 83 comes and 82 is renamed.
    Sync(Json::array({Tabbed(8, "出行", {{83, "船"}, {82, "飞机2"}}), Main(7, "家居")}));
    EXPECT_EQ(TabLabels(), (std::vector<std::string>{"出行", "家居", "本地"}));
    ExpectTabsAndPagesTogether();
    EXPECT_EQ(MainTab(9), nullptr);
    EXPECT_EQ(MainTab(7)->creationScrollRect.Get(), sevenPage) << "the same page object";
    EXPECT_EQ(TileIdsOf(*sevenPage), (std::vector<std::int64_t>{70, 71, 72})) << "with its rows";
    EXPECT_EQ(CreationComponentController::OneLevelPageOf(*MainTab(7))->Name(), "家居");
    EXPECT_EQ(SubLabels(*Tabbed8()), (std::vector<std::string>{"船", "飞机2"}));
    EXPECT_EQ(Tabbed8()->Tabs()[1], keptSub);
    EXPECT_EQ(controller->SubTab(8, 81), nullptr);
    // The tabs were 7, 8, 9, local with 9 shown at position 2. They are now 8, 7, local, so
    // position 2 belongs to the local tab.
    EXPECT_EQ(gallery->CurrentPageType.Get(), localTab) << "the tab now at the page view's position";
    // The one-level id and the sub ids are registered; the tabbed page's own id is not.
    gallery->SetAllComponentForceToRefresh();
    EXPECT_TRUE(gallery->IfToRefreshComponent(7));
    EXPECT_TRUE(gallery->IfToRefreshComponent(83));
    EXPECT_FALSE(gallery->IfToRefreshComponent(8));
}

TEST_F(ClassificationTree, ARemovedCurrentSubTabGivesWayToTheOneAtTheInnerPosition) {
    Sync(Json::array({Tabbed(8, "交通", {{81, "汽车"}, {82, "飞机"}, {83, "船"}})}));
    auto* page = Tabbed8();
    page->Tabs()[1]->toggle->SetIsOn(true);
    // Gives the inner page view a second of frames to come to rest on page 1.
    StepFrames(60);
    ASSERT_EQ(page->CurrentComponentToggle.Get(), page->Tabs()[1]);
    ASSERT_EQ(page->scrollSnap->CurrentPage(), 1);
    Sync(Json::array({Tabbed(8, "交通", {{81, "汽车"}, {83, "船"}})}));
    ASSERT_EQ(page->Tabs().size(), 2u);
    // Index 1 held 82, which the sync removed; 83 moves up from index 2 and takes over as current.
    EXPECT_EQ(page->CurrentComponentToggle.Get(), page->Tabs()[1]);
    EXPECT_EQ(page->CurrentComponentToggle->Id, 83);
}

TEST_F(ClassificationTree, TargetsAndRepliesThatCannotBeApplied) {
    Sync(Json::array({Main(7, "家具"), Main(10, "甲", "devA"), Main(11, "乙", "devB")}));
    // -1: the first device-owned page in tab order.
    int demandInits = 0;
    // Counts the initialisation of demand pages in place of the real work. The count is only
    // checked from below, since it may run more than once.
    controller->hooks.demandInit = [&](bool) -> host::Task<void> {
        ++demandInits;
        co_return;
    };
    Run(gallery->ShowAndScrollToDemandComponent(-1));
    ASSERT_TRUE(StepUntil([&] { return !controller->IsLoading(); }));
    StepFrames(5);
    EXPECT_EQ(gallery->CurrentPageType.Get(), MainTab(10));
    EXPECT_GE(demandInits, 1);
    gallery->HideCreationList();
    // The target is used up, so a later opening does not scroll there again.
    EXPECT_EQ(controller->ShouldScrollToComponentId, 0);

    // No "data": the pages stay and the shown page is initialised with the refresh flags.
    gallery->ForceRefreshShare = true;
    const auto before = TabLabels();
    bus.SetClassificationTree(std::nullopt);
    OpenList();
    EXPECT_EQ(TabLabels(), before);
    // Initialising the shown page consumes the flag even though the reply brought no tree.
    EXPECT_FALSE(gallery->ForceRefreshShare);
    gallery->HideCreationList();

    // An entry without a key, or with a null "child", changes nothing and ends idle.
    Json missing = Json::array({Main(7, "家具")});
    missing[0].erase("own");
    Json nullChild = Json::array({Main(12, "新")});
    nullChild[0]["child"] = nullptr;
    // Had one been applied, the labels would tell: the first would drop 10 and 11, the second
    // would add 12. The third has its id as a string and lacks the other keys.
    for (const Json& tree : {missing, nullChild, Json::array({Json{{"id", "7"}}})}) {
        SCOPED_TRACE(tree.dump());
        bus.SetClassificationTree(tree);
        OpenList();
        EXPECT_EQ(TabLabels(), before);
        EXPECT_FALSE(controller->IsLoading());
        // A failed reply must leave the controller ready, or the next round could not ask again.
        EXPECT_TRUE(controller->AllowUpdate());
        gallery->HideCreationList();
    }
    // An error reply: idle again, pages unchanged.
    bus.SetAnswer("query_classification_tree_new", DeviceServerPeer::Answer::Error);
    OpenList();
    EXPECT_EQ(TabLabels(), before);
    EXPECT_TRUE(controller->AllowUpdate());
}

TEST_F(ClassificationTree, UpdateSnapHandsSwipesToTheOuterPagesOnlyPastTheEnds) {
    Sync(Json::array({Tabbed(8, "交通", {{81, "汽车"}, {82, "飞机"}, {83, "船"}}), Tabbed(5, "单", {{51, "一"}})}));
    auto* outer = pages->scrollRect();
    std::optional<float> restX; // the one-page inner content at rest
    struct Case {
        int main, tab;
        float x;
        bool outerOn;
    };
    // x: the inner position; for the one-page classification 5, -1 and 2 stand for the content pulled right or left.
    for (const Case c : {Case{8, 1, 0.5f, false}, Case{8, 1, -0.2f, false}, Case{8, 0, -0.2f, true}, Case{8, 0, 0.3f, false},
                         Case{8, 2, 1.2f, true}, Case{8, 2, 0.9f, false}, Case{5, 0, -1, true}, Case{5, 0, 2, true},
                         Case{5, 0, 0.5f, false}}) {
        SCOPED_TRACE(std::to_string(c.main) + "/" + std::to_string(c.tab) + " at " + std::to_string(c.x));
        auto* page = CreationComponentController::TabbedPageOf(*MainTab(c.main));
        auto* tab = page->Tabs()[static_cast<std::size_t>(c.tab)];
        // Set directly, so that UpdateSnap finds the current tab and the inner position in
        // agreement before the content is moved.
        page->CurrentComponentToggle = tab;
        page->scrollSnap->GoToScreen(c.tab);
        StepFrames(60);
        auto* inner = page->scrollSnap->scrollRect();
        if (c.main == 5) {
            auto& content = *inner->content.Get();
            // Taken once, before the content is first moved, so that each offset is measured from
            // the same place and they do not add up.
            if (!restX) restX = content.anchoredPosition.x;
            // A single page has no travel for a normalised position to describe, so the content
            // itself is moved: -1 gives +60, 2 gives -60 and 0.5 leaves it at rest.
            content.anchoredPosition = {*restX + (c.x < 0 ? 60.0f : c.x > 1 ? -60.0f : 0.0f), content.anchoredPosition.y};
        } else {
            inner->SetHorizontalNormalizedPosition(c.x);
        }
        // Both start switched on, so each outcome shows: inside the range UpdateSnap must turn the
        // outer scrolling off, and past an end it must leave it on but stop the inertia.
        outer->horizontal = true;
        outer->inertia = true;
        page->UpdateSnap();
        EXPECT_EQ(outer->horizontal, c.outerOn);
        if (c.outerOn) EXPECT_FALSE(outer->inertia);
    }

    // ActiveToggle, with the list open: the tab of the inner page, the strip at (j + 1) / n from the middle on.
    bus.SetClassificationTree(Json::array({Tabbed(8, "交通", {{81, "汽车"}, {82, "飞机"}, {83, "船"}, {84, "车"}})}));
    OpenList();
    auto* page = Tabbed8();
    // With four tabs, 0 and 1 lie before the middle and give j / n, that is 0 and 0.25; 2 and 3
    // give 3 / 4 = 0.75 and 4 / 4 = 1.
    for (const auto [j, position] : {std::pair{0, 0.0f}, {1, 0.25f}, {2, 0.75f}, {3, 1.0f}}) {
        SCOPED_TRACE(j);
        page->scrollSnap->GoToScreen(j);
        StepFrames(60);
        page->ActiveToggle();
        StepFrames(1);
        EXPECT_TRUE(page->Tabs()[static_cast<std::size_t>(j)]->toggle->isOn());
        EXPECT_EQ(page->CurrentComponentToggle.Get(), page->Tabs()[static_cast<std::size_t>(j)]);
        EXPECT_NEAR(page->tabScrollRect->horizontalNormalizedPosition(), position, 1e-4);
    }
}

TEST_F(ClassificationTree, ASubTabSwitchedOffDropsItsRequest) {
    bus.SetComponents(81, Rows(2, 810));
    bus.SetComponents(82, Rows(3, 820));
    Sync(Json::array({Tabbed(8, "交通", {{81, "汽车"}, {82, "飞机"}})}));
    Run(gallery->ShowCreationList());
    ASSERT_TRUE(StepUntil([&] { return !controller->IsLoading(); }));
    MainTab(8)->toggle->SetIsOn(true);
    ASSERT_TRUE(Settle());
    auto* page = Tabbed8();
    auto* first = page->Tabs()[0];
    auto* second = page->Tabs()[1];
    ASSERT_EQ(page->CurrentComponentToggle.Get(), first);
    EXPECT_EQ(TileIdsOf(*first->componentScrollRect), (std::vector<std::int64_t>{810, 811}));
    // A reload of the first tab in flight when the second is switched on.
    bus.SetComponents(81, Rows(1, 900));
    // Long enough for the reload to be still under way when the other tab is switched on.
    bus.SetComponentDelay(std::chrono::milliseconds(200));
    first->SwitchToggle(false);
    first->SwitchToggle(true); // re-selected: forced
    ASSERT_TRUE(first->list().IsLoading());
    second->toggle->SetIsOn(true);
    // Checked without stepping a frame: the switch itself drops the request.
    EXPECT_FALSE(first->list().IsLoading()) << "dropped";
    ASSERT_TRUE(StepUntil([&] { return TileIdsOf(*second->componentScrollRect).size() == 3; }));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(TileIdsOf(*second->componentScrollRect), (std::vector<std::int64_t>{820, 821, 822}))
        << "the dropped reply went to nobody";
    // The first tab keeps its earlier tiles; dropping a reload does not clear the page.
    EXPECT_EQ(TileIdsOf(*first->componentScrollRect), (std::vector<std::int64_t>{810, 811}));
}

} // namespace
} // namespace tuvo::test
