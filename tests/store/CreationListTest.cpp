#include <gtest/gtest.h>

#include <fstream>

#include "host/ui/Layout.h"
#include "host/ui/ScrollView.h"
#include "host/ui/Widgets.h"
#include "scene/SaveModel.h"
#include "store/CreationInfoShowArea.h"
#include "store/GalleryController.h"
#include "store/GalleryToggleItem.h"
#include "store/StoreScene.h"

namespace {

namespace fs = std::filesystem;
using host::ui::RectOf;

// The store scene with the list's tab strip over five snapping pages; the
// first page is the local list with a grid of 100 × 100 cells.
class CreationList : public tuvo::test::StoreScene {
protected:
    void AddObjects(host::Scene& s) override {
        tabs.clear();
        auto* panel = &gallery->creationListContainer->gameObject();
        auto* stripGo = host::ui::CreateWidget(s, "Tabs", panel);
        strip = stripGo->AddComponent<host::ui::ScrollRect>();
        strip->vertical = false;
        auto* stripContent = host::ui::CreateWidget(s, "Content", stripGo);
        strip->content = RectOf(*stripContent);
        RectOf(*stripContent)->sizeDelta = {1000, 60};
        auto* group = stripGo->AddComponent<host::ui::ToggleGroup>();

        auto* pagesGo = host::ui::CreateWidget(s, "Pages", panel);
        RectOf(*pagesGo)->sizeDelta = {450, 230};
        auto* pagesScroll = pagesGo->AddComponent<host::ui::ScrollRect>();
        pagesScroll->vertical = false;
        auto* pagesContent = host::ui::CreateWidget(s, "Content", pagesGo);
        pagesScroll->content = RectOf(*pagesContent);
        pages = pagesGo->AddComponent<host::ui::PageView>();
        gallery->creationPageSnap = pages;
        gallery->pageScrollRect = strip;

        // The local page is the store's list, moved into the page view.
        list->transform().SetParent(&pagesContent->transform(), false);
        auto* grid = list->content->gameObject().AddComponent<host::ui::GridLayoutGroup>();
        grid->cellSize = {100, 100};
        const Gallery::GalleryType kinds[] = {Gallery::GalleryType::Local, Gallery::GalleryType::Library,
                                              Gallery::GalleryType::Component, Gallery::GalleryType::Order,
                                              Gallery::GalleryType::Mine};
        for (int i = 0; i < 5; ++i) {
            host::ui::ScrollRect* page = list;
            if (i > 0) {
                auto* pageGo = host::ui::CreateWidget(s, "Page" + std::to_string(i), pagesContent);
                page = pageGo->AddComponent<host::ui::ScrollRect>();
                auto* c = host::ui::CreateWidget(s, "Content", pageGo);
                page->content = RectOf(*c);
                // A server page with a grid of its own: the local page size must not follow it.
                c->AddComponent<host::ui::GridLayoutGroup>()->cellSize = {50, 50};
            }
            auto* tabGo = host::ui::CreateWidget(s, "Tab" + std::to_string(i), stripContent);
            auto* toggle = tabGo->AddComponent<host::ui::Toggle>();
            toggle->SetGroup(group);
            auto* label = host::ui::CreateWidget(s, "Label", tabGo)->AddComponent<host::ui::Text>();
            auto* tab = tabGo->AddComponent<Gallery::GalleryToggleItem>();
            tab->toggle = toggle;
            tab->label = label;
            label->color = tab->defaultColor;
            tab->type = kinds[i];
            tab->creationScrollRect = page;
            host::Handle<Gallery::GalleryToggleItem> h(tab);
            toggle->onValueChanged.AddListener([h](bool on) {
                if (h) h->SwitchToggle(on);
            });
            tabs.push_back(tab);
        }
    }
    // Stored creations written straight into the store.
    void StoreCreations(int n) {
        for (int i = 0; i < n; ++i) {
            Creation::Model::SaveModel m;
            m.id = "202401011200" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "123";
            m.modelPlayer = Basic::PlayerModel{};
            m.modelPlayer->name = "Player";
            ASSERT_TRUE(gallery->SaveCreation(m));
        }
        ResetScene();
        BuildScene();
    }
    int Tiles() const { return list->content->transform().childCount(); }

    host::ui::ScrollRect* strip = nullptr;
    host::ui::PageView* pages = nullptr;
    std::vector<Gallery::GalleryToggleItem*> tabs;
};

TEST_F(CreationList, TheStripFollowsThePageAndATabSwitchShowsItsPage) {
    ASSERT_EQ(gallery->Tabs().size(), 5u);
    Run(gallery->ShowCreationList());
    StepFrames(2);
    struct Case {
        int page;
        float position; // (i + 1) / n from the middle on, i / n before it
    };
    for (const Case c : {Case{2, 0.6f}, Case{1, 0.2f}, Case{4, 1.0f}, Case{0, 0.0f}}) {
        SCOPED_TRACE(c.page);
        pages->GoToScreen(c.page);
        StepFrames(60);
        ASSERT_EQ(pages->CurrentPage(), c.page);
        gallery->ActiveToggle();
        EXPECT_TRUE(tabs[static_cast<std::size_t>(c.page)]->toggle->isOn());
        EXPECT_EQ(gallery->CurrentPageType.Get(), tabs[static_cast<std::size_t>(c.page)]);
        EXPECT_NEAR(strip->horizontalNormalizedPosition(), c.position, 1e-4);
        for (std::size_t i = 0; i < tabs.size(); ++i)
            EXPECT_EQ(tabs[i]->label->color, i == static_cast<std::size_t>(c.page) ? tabs[i]->activeColor : tabs[i]->defaultColor);
    }
    EXPECT_NEAR(Gallery::GalleryController::TabStripPosition(2, 5), 0.6f, 1e-6);
    EXPECT_NEAR(Gallery::GalleryController::TabStripPosition(1, 5), 0.2f, 1e-6);

    // A tap on a tab: the page view goes there, and the server page is asked to load, "same" on a re-tap.
    std::vector<std::pair<Gallery::GalleryType, bool>> inits;
    gallery->hooks.initServerPage = [&](Gallery::GalleryToggleItem& tab, bool same) -> host::Task<void> {
        inits.emplace_back(tab.type, same);
        co_return;
    };
    tabs[3]->toggle->SetIsOn(true);
    StepFrames(60);
    EXPECT_EQ(pages->CurrentPage(), 3);
    tabs[3]->SwitchToggle(true);
    tabs[0]->toggle->SetIsOn(true);
    StepFrames(60);
    EXPECT_EQ(pages->CurrentPage(), 0);
    EXPECT_EQ(inits, (std::vector<std::pair<Gallery::GalleryType, bool>>{{Gallery::GalleryType::Order, false},
                                                                          {Gallery::GalleryType::Order, true}}))
        << "the local page loads nothing from the server";
    EXPECT_TRUE(gallery->AllowDetectCreationRefreshEvent());
    gallery->HideCreationList();
    EXPECT_FALSE(gallery->AllowDetectCreationRefreshEvent());
}

TEST_F(CreationList, ThePageSizeFollowsTheLayoutAndNeverStopsPaging) {
    Run(gallery->ShowCreationList());
    tabs[0]->toggle->SetIsOn(true);
    auto* rect = pages->gameObject().GetComponent<host::ui::RectTransform>();
    gallery->UpdateLayout(); // 450 × 230: 4 columns, 2.3 rows
    EXPECT_EQ(gallery->loadCreationCount, 12);
    rect->sizeDelta = {230, 450}; // turned: 2 columns, 4.5 rows
    gallery->UpdateLayout();
    EXPECT_EQ(gallery->loadCreationCount, 10);
    // A classification page keeps the size; a panel not laid out yet gives at least one.
    tabs[2]->toggle->SetIsOn(true);
    gallery->UpdateLoadPageSize(*rect);
    EXPECT_EQ(gallery->loadCreationCount, 10);
    tabs[0]->toggle->SetIsOn(true);
    rect->sizeDelta = {0, 0};
    gallery->UpdateLoadPageSize(*rect);
    EXPECT_EQ(gallery->loadCreationCount, 1);
    // Closed, the list keeps its size until it opens again.
    rect->sizeDelta = {450, 230};
    gallery->HideCreationList();
    gallery->UpdateLayout();
    EXPECT_EQ(gallery->loadCreationCount, 1);
}

TEST_F(CreationList, AForcedReinitialisationPagesInOnlyUnderOneGridPage) {
    StoreCreations(20);
    tabs[0]->toggle->SetIsOn(true);
    // The page view lays the local page out at its own size, 450 × 230: a grid page is 4 × 3 cells of 100.
    ASSERT_EQ(RectOf(list->gameObject())->size(), host::Vector2(450, 230));
    auto reinit = [&] {
        if (!gallery->HasInitialized(*list)) Run(gallery->LoadCreation(list));
    };
    gallery->loadCreationCount = 8;
    reinit();
    EXPECT_EQ(Tiles(), 8);
    reinit();
    EXPECT_EQ(Tiles(), 16) << "under one grid page: another page";
    reinit();
    EXPECT_EQ(Tiles(), 16) << "a full grid page is there: nothing";
    gallery->loadCreationCount = 0; // as from a panel not laid out yet
    Run(gallery->LoadCreation(list));
    EXPECT_EQ(Tiles(), 17) << "a page size below one still pages in";
}

} // namespace
