// The info panel filled from the Mine page's tiles: what each sets and
// leaves, and the second tap on a tile the panel holds.
#include <gtest/gtest.h>

#include "app/PrintOrderAssembly.h"
#include "collections/PurchaseCreationItem.h"
#include "collections/ShareCreationController.h"
#include "collections/ShareCreationItem.h"
#include "store/CreationInfoShowArea.h"
#include "support/UiFixture.h"

namespace tuvo::test {
namespace {

using Gallery::GalleryType;

// Panel and share controller live in one scene, and the controller's view hooks only append a line
// to opened. The order and number of those lines tell which taps got through, without any creation
// being loaded.
class ShareInfoPanel : public UiHost {
protected:
    ShareInfoPanel() {
        auto* panel = AddPanel("CreationListPanel", {0, 0}, {760, 1920});
        info = panel->AddComponent<Gallery::CreationInfoShowArea>();
        tuvo::app::BuildCreationInfoPanel(scene(), *info);
        shares = scene().CreateGameObject("Shares")->AddComponent<Collections::ShareCreationController>();
        shares->hooks.viewShare = [this](Collections::ShareCreationItem& t) { opened.push_back("share " + std::to_string(t.Id)); };
        shares->hooks.viewPurchase = [this](Collections::PurchaseCreationItem& t) {
            opened.push_back("purchase " + std::to_string(t.Id));
        };
        Step();
    }
    // Works for both tile kinds because each has usernameText, Id and SubmitTime. Subject, Info
    // and Price exist on purchases and are left to the caller. The text sits on an object of its
    // own, not under the tile.
    template <typename Tile>
    Tile& Make(std::int64_t id, const std::string& firstLine) {
        auto* go = scene().CreateGameObject("tile" + std::to_string(id));
        auto* tile = go->AddComponent<Tile>();
        tile->usernameText = scene().CreateGameObject("line")->AddComponent<host::ui::Text>();
        tile->usernameText->text = firstLine;
        tile->Id = id;
        tile->SubmitTime = Collections::LocalDateTime{2024, 3, 9, 12, 0, 0};
        return *tile;
    }
    // An unset handle counts as not shown. Only the object's own flag is read, so a hidden parent
    // would not make this false.
    static bool On(const host::Handle<host::ui::Text>& t) { return t && t->gameObject().activeSelf(); }

    Gallery::CreationInfoShowArea* info = nullptr;
    Collections::ShareCreationController* shares = nullptr;
    std::vector<std::string> opened;
};

TEST_F(ShareInfoPanel, SharesAndPurchasesFillWhatTheirKindSetsAndLeaveThePrice) {
    // Set by hand before any Init, so a tile kind that wrote the price would be noticed: a
    // purchase of 990 must still leave 250 here.
    info->Price = 250;
    info->priceText->text = "2.5 学习币";
    auto& share = Make<Collections::ShareCreationItem>(7, "我的设备");
    info->Init(share);
    EXPECT_EQ(info->Type, GalleryType::Share);
    EXPECT_EQ(info->Id, 7);
    EXPECT_EQ(info->Price, 250);
    EXPECT_EQ(info->priceText->text, "2.5 学习币");
    EXPECT_EQ(info->usernameText->text, "我的设备");
    EXPECT_FALSE(On(info->subjectText)) << "a share shows no subject";
    EXPECT_FALSE(On(info->infoText)) << "nor any info";
    // Month and day are padded to two digits, so 2024, 3, 9 gives 03 and 09, and the noon time is
    // dropped.
    EXPECT_EQ(info->dateText->text, "2024年03月09日");
    EXPECT_TRUE(info->Same(share));

    // Text of blanks alone counts as no info, so the second case shows the subject but hides the
    // info. With neither value set, both are hidden and the first line is empty.
    struct Case {
        std::optional<std::string> subject, text;
        bool subjectOn, infoOn;
    } cases[] = {{"小屋", "买来的", true, true}, {"小屋", "  ", true, false}, {std::nullopt, std::nullopt, false, false}};
    // The ids run 20, 21, 22, apart from the share's 7, and name the failing case in the trace.
    std::int64_t id = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(id);
        auto& bought = Make<Collections::PurchaseCreationItem>(id, c.subject.value_or(""));
        bought.Subject = c.subject;
        bought.Info = c.text;
        bought.Price = 990; // stored only: the panel's price stays
        info->Init(bought);
        EXPECT_EQ(info->Type, GalleryType::Purchase);
        EXPECT_EQ(info->Id, id);
        EXPECT_EQ(info->Price, 250);
        EXPECT_EQ(info->usernameText->text, c.subject.value_or(""));
        EXPECT_EQ(On(info->subjectText), c.subjectOn);
        EXPECT_EQ(On(info->infoText), c.infoOn);
        EXPECT_TRUE(info->Same(bought));
        EXPECT_FALSE(info->Same(share)) << "the kind decides which remembered tile counts";
        ++id;
    }
}

TEST_F(ShareInfoPanel, ASecondTapOnTheHeldTileHidesThePanelAndOpensNothing) {
    auto& share = Make<Collections::ShareCreationItem>(7, "我的设备");
    auto& bought = Make<Collections::PurchaseCreationItem>(8, "小屋");
    host::ui::PointerEventData tap;
    share.OnPointerClick(tap);
    bought.OnPointerClick(tap);
    // Neither tile has been given to Init yet, so both taps reach the hooks.
    EXPECT_EQ(opened, (std::vector<std::string>{"share 7", "purchase 8"}));
    // Held (as while its creation still downloads): the tap hides the panel instead.
    info->Init(share);
    share.OnPointerClick(tap);
    EXPECT_FALSE(info->Same(share)) << "hidden, the panel forgets the tile";
    info->Init(bought);
    bought.OnPointerClick(tap);
    EXPECT_FALSE(info->Same(bought));
    EXPECT_EQ(opened.size(), 2u);
    // Once let go, a tap fills and opens it again.
    share.OnPointerClick(tap);
    // The last entry was "purchase 8", so a swallowed tap would show here.
    EXPECT_EQ(opened.back(), "share 7");
}

} // namespace
} // namespace tuvo::test
