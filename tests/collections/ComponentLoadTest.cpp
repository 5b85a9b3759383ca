/*
 * Tests what happens when a creation tile on a component page is tapped or loaded: viewing it,
 * importing it into the open model, a failed download, a priced creation and deletion. The fixture
 * packs a small scene, serves the bytes at one path per folder, and then builds a fresh scene
 * whose list shows rows pointing at them. The tests find tiles by id, start a load, step frames
 * until it ends, and compare the shape names under the root and the links the gallery keeps.
 */
#include <gtest/gtest.h>

#include "host/ui/Pointer.h"
#include "net/AuthManager.h"
#include "store/CreationInfoShowArea.h"
#include "CollectionsScene.h"

namespace tuvo::test {
namespace {

using Json = nlohmann::ordered_json;
using Collections::ComponentCreationItem;

// A server page whose rows name one packed creation (two shapes) under
// several folders: "free", "own", "priced" and "gone" (not served).
class ComponentLoad : public CollectionsScene {
protected:
    void SetUp() override {
        CollectionsScene::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        AddShape("S1", {0, 1, 0});
        AddShape("S2", {2, 0, 0});
        auto packed = PackScene();
        creationName = packed.second;
        const std::string zip = creationName.substr(0, creationName.size() - 9) + ".zip";
        for (const char* folder : {"free", "own", "priced"}) {
            zipPath[folder] = "/component/7/" + std::string(folder) + "/" + zip;
            https.Serve(zipPath[folder], packed.first);
        }
        // The scene that was packed is thrown away and "Mine" takes its place. S1 and S2 can
        // therefore appear later only by way of a download or the cache, and "Mine" tells whether
        // the open model was kept or replaced.
        ResetScene();
        BuildScene();
        AddShape("Mine");
        auto row = [&](int id, const char* folder, const char* time) {
            Json r = Row(id, time, folder);
            r["creation_name"] = creationName;
            return r;
        };
        Json own = row(2, "own", "2024-01-04T10:00:00");
        own["own"] = true;
        Json priced = row(3, "priced", "2024-01-03T10:00:00");
        priced["price"] = 150;
        bus.SetComponents(7, {row(1, "free", "2024-01-05T10:00:00"), own, priced, row(4, "gone", "2024-01-02T10:00:00")});
        bus.SetClassificationTree(Json::array({Json{{"id", 7}, {"name", "家具"}, {"owner_device", "system"}, {"own", false}},
                                               Json{{"id", 9}, {"name", "玩具"}, {"owner_device", "system"}, {"own", false}}}));
        OpenList();
        ASSERT_TRUE(Settle());
        info = Gallery::CreationInfoShowArea::Instance;
        ASSERT_NE(info, nullptr);
        // The callback reads the member at each call, so a test can switch from viewing to
        // importing after set-up.
        info->onlyViewCreation = [this] { return onlyView; };
    }
    // Searches the tab of classification 7 afresh on each call. Tiles marked for destruction may
    // still be in the child list and are passed over, so a removed tile gives nullptr.
    ComponentCreationItem* Tile(std::int64_t id) {
        auto* tab = MainTab(7);
        for (auto* c : tab->creationScrollRect->content->transform().Children())
            if (auto* t = c->gameObject().GetComponent<ComponentCreationItem>(); t && t->Id == id && !c->gameObject().IsDestroyPending())
                return t;
        return nullptr;
    }
    void Tap(ComponentCreationItem& tile) {
        host::ui::PointerEventData tap;
        tile.OnPointerClick(tap);
    }
    // When the wait runs out, && stops there and the result is false. Otherwise the comma operator
    // runs twenty more frames for late follow-up work and yields true. The download check names
    // the folder "free"; a load from "own" is followed through Busy.
    bool Loaded() {
        return StepUntil([&] { return !gallery->Busy() && !cache->Downloading(creationName, "free"); }) && (StepFrames(20), true);
    }

    std::string creationName;
    std::map<std::string, std::string> zipPath;
    Gallery::CreationInfoShowArea* info = nullptr;
    bool onlyView = true;
};

TEST_F(ComponentLoad, AFreeTileViewsAndACachedOneNeedsNoDownload) {
    ASSERT_NE(Tile(1), nullptr);
    EXPECT_EQ(Tile(1)->timeText->text, "免费");
    Tap(*Tile(1));
    ASSERT_TRUE(StepUntil([&] { return Names(root()) == std::vector<std::string>{"S1", "S2"}; }));
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(gallery->CurrentCreationType, Gallery::GalleryType::Component);
    ASSERT_TRUE(gallery->CurrentSaveModel.has_value());
    EXPECT_EQ(gallery->CurrentSaveModel->Type, Gallery::GalleryType::Component);
    EXPECT_FALSE(gallery->NetworkComponentCreationItem) << "another device's creation, no delete right";
    EXPECT_FALSE(gallery->AllowToPublish);
    EXPECT_FALSE(gallery->CanDeleteCreation());
    EXPECT_EQ(https.Requests(zipPath["free"]), 1);

    // Again: from the cache.
    Run(gallery->NewCreation());
    // NewCreation has replaced the scene, so the shapes must come from this second load while the
    // request count stays at 1.
    Run(Tile(1)->LoadCreationInScene());
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(Names(root()), (std::vector<std::string>{"S1", "S2"}));
    EXPECT_EQ(https.Requests(zipPath["free"]), 1);
}

TEST_F(ComponentLoad, ImportAddsToTheOpenModelAndKeepsItsRecord) {
    Run(gallery->ShowCreationList(true));
    onlyView = false;
    Tap(*Tile(1));
    // An import goes under the pivot as one child, beside the open model: the root keeps just
    // "Mine", and the gallery still has type Local and no save record.
    ASSERT_TRUE(StepUntil([&] { return pivot().childCount() == 1 && !gallery->Busy(); }));
    StepFrames(10);
    EXPECT_EQ(Names(root()), (std::vector<std::string>{"Mine"}));
    EXPECT_EQ(gallery->CurrentCreationType, Gallery::GalleryType::Local);
    EXPECT_FALSE(gallery->CurrentSaveModel.has_value());
    EXPECT_FALSE(gallery->CreationListShown());
}

TEST_F(ComponentLoad, AFailedDownloadKeepsTheOpenCreationsLinks) {
    auto* own = Tile(2);
    Run(own->LoadCreationInScene());
    ASSERT_TRUE(Loaded());
    ASSERT_EQ(gallery->NetworkComponentCreationItem.Get(), own) << "an own creation keeps its tile";
    ASSERT_TRUE(gallery->CanDeleteCreation());
    // Nothing is served for the folder of tile 4. The own creation's link and shapes must outlive
    // the failed load, so they may be replaced only once a download has succeeded.
    Run(Tile(4)->LoadCreationInScene());
    StepFrames(10);
    EXPECT_EQ(gallery->NetworkComponentCreationItem.Get(), own);
    EXPECT_EQ(Names(root()), (std::vector<std::string>{"S1", "S2"}));
}

TEST_F(ComponentLoad, TheTapOpensFreeAndOwnTilesAndAsksAboutPricedOnes) {
    std::vector<std::int64_t> asked;
    // With this hook in place the tap only records the id, which is why the panel is filled by
    // hand with Init further down.
    controller->hooks.initCreationInfo = [&](ComponentCreationItem& t) { asked.push_back(t.Id); };
    Tap(*Tile(3));
    StepFrames(5);
    EXPECT_EQ(asked, (std::vector<std::int64_t>{3}));
    EXPECT_EQ(Names(root()), (std::vector<std::string>{"Mine"})) << "a priced creation waits for the purchase check";
    // A second tap on the tile the panel shows closes it.
    info->Init(*Tile(3), false);
    ASSERT_TRUE(info->Same(*Tile(3)));
    EXPECT_EQ(info->Type, Gallery::GalleryType::Component);
    EXPECT_EQ(info->Price, 150);
    Tap(*Tile(3));
    EXPECT_FALSE(info->Same(*Tile(3)));
    EXPECT_EQ(asked.size(), 1u);
    // Own: opened at once, and linked.
    Tap(*Tile(2));
    ASSERT_TRUE(StepUntil([&] { return gallery->NetworkComponentCreationItem.Get() == Tile(2); }));
}

TEST_F(ComponentLoad, DeletingTheOpenOwnCreationReachesTheServerWhateverPageIsShown) {
    auto* own = Tile(2);
    Run(own->LoadCreationInScene());
    ASSERT_TRUE(Loaded());
    ASSERT_TRUE(gallery->CanDeleteCreation());
    // Another page is shown meanwhile.
    Run(gallery->ShowCreationList());
    // Tab 9 replaces tab 7 as the shown page, so the delete has to work from the gallery's link
    // and not from the visible list.
    MainTab(9)->toggle->SetIsOn(true);
    ASSERT_TRUE(Settle());
    gallery->HideCreationList();
    Run(gallery->DeleteSaveCreation());
    ASSERT_TRUE(StepUntil([&] { return bus.DeletedComponents().size() == 1; }));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(bus.DeletedComponents(), (std::vector<std::int64_t>{2}));
    EXPECT_EQ(Tile(2), nullptr) << "the tile goes with the reply";
    EXPECT_TRUE(Names(root()).empty());
    EXPECT_FALSE(gallery->CanDeleteCreation());
}

} // namespace
} // namespace tuvo::test
