/*
 * Builds the scene that the collection tests share and gives them helpers to drive and read it.
 * AddObjects extends the store scene with a tab strip, a page view holding the local list, and the
 * controller, which it joins to the gallery last. A test then fills the bus peer, calls OpenList
 * to fetch the tree, and uses Settle before it reads tiles through the label and id helpers. Row
 * and Rows make server rows that are valid until a test spoils a field.
 */
#pragma once
// The store scene with the creation list's tab strip and snapping pages (the
// local page last), the classification controller with the program's
// templates, and the event-bus and HTTPS peers on loopback.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/CollectionsAssembly.h"
#include "collections/CreationComponentController.h"
#include "host/ui/Layout.h"
#include "host/ui/ScrollView.h"
#include "host/ui/Widgets.h"
#include "NetStoreScene.h"

namespace tuvo::test {

class CollectionsScene : public NetStoreScene {
protected:
    // The base goes first because the code below hangs its widgets on the gallery and the list.
    // The fields at the end of the class are set here, so they are null until the scene is built.
    void AddObjects(host::Scene& s) override {
        NetStoreScene::AddObjects(s);
        using host::ui::RectOf;
        auto* panel = &gallery->creationListContainer->gameObject();
        auto* stripGo = host::ui::CreateWidget(s, "Tabs", panel);
        strip = stripGo->AddComponent<host::ui::ScrollRect>();
        strip->vertical = false;
        auto* stripContent = host::ui::CreateWidget(s, "Content", stripGo);
        strip->content = RectOf(*stripContent);
        stripGo->AddComponent<host::ui::ToggleGroup>();
        auto* pagesGo = host::ui::CreateWidget(s, "Pages", panel);
        RectOf(*pagesGo)->sizeDelta = {760, 300};
        auto* pagesScroll = pagesGo->AddComponent<host::ui::ScrollRect>();
        pagesScroll->vertical = false;
        auto* pagesContent = host::ui::CreateWidget(s, "Content", pagesGo);
        pagesScroll->content = RectOf(*pagesContent);
        pages = pagesGo->AddComponent<host::ui::PageView>();
        gallery->creationPageSnap = pages;
        // Despite its name, pageScrollRect gets the tab strip's scroll, not the one of the pages;
        // the pages are reached through creationPageSnap.
        gallery->pageScrollRect = strip;
        list->transform().SetParent(&pagesContent->transform(), false);
        list->content->gameObject().AddComponent<host::ui::GridLayoutGroup>()->cellSize = {100, 100};

        auto* tabGo = host::ui::CreateWidget(s, "LocalTab", stripContent);
        auto* toggle = tabGo->AddComponent<host::ui::Toggle>();
        toggle->SetGroup(stripGo->GetComponent<host::ui::ToggleGroup>());
        localTab = tabGo->AddComponent<Gallery::GalleryToggleItem>();
        localTab->toggle = toggle;
        localTab->label = host::ui::CreateWidget(s, "Label", tabGo)->AddComponent<host::ui::Text>();
        localTab->label->text = "本地";
        localTab->creationScrollRect = list;
        // The listener holds a handle instead of the raw pointer, so a toggle that fires after the
        // tab is gone does nothing.
        host::Handle<Gallery::GalleryToggleItem> h(localTab);
        toggle->onValueChanged.AddListener([h](bool on) {
            if (h) h->SwitchToggle(on);
        });

        controller = s.CreateGameObject("CreationComponentController")->AddComponent<Collections::CreationComponentController>();
        auto* holder = host::ui::CreateWidget(s, "Templates", panel);
        tuvo::app::BuildCollectionTemplates(s, holder, *controller);
        // Switching off the holder hides the templates under it without touching the active flag
        // of the templates themselves.
        holder->SetActive(false);
        tuvo::app::ConnectCollections(*gallery, *controller);
    }

public:
    // Opens the list and steps until the tree reply has been applied.
    void OpenList() {
        // The count is taken before opening, so a tree request from an earlier opening can't end
        // the wait. IsLoading alone isn't enough either, as it may still be false before the
        // request has gone out.
        const std::size_t before = bus.Count("query_classification_tree_new");
        Run(gallery->ShowCreationList());
        ASSERT_TRUE(StepUntil([&] {
            return bus.Count("query_classification_tree_new") > before && !controller->IsLoading();
        }));
        StepFrames(3);
    }
    // Steps until no component request is outstanding.
    bool Settle() {
        // The check is static and so covers the lists of several pages at once. The extra frames
        // let work that is spread over frames finish before a test counts tiles. The result is
        // false if the wait gave up, so wrap the call in ASSERT_TRUE.
        const bool done = StepUntil([&] { return !Collections::ComponentPagedList::AnyOutstanding(); });
        StepFrames(3);
        return done;
    }
    // The tab labels of the strip, in order.
    std::vector<std::string> TabLabels() const {
        std::vector<std::string> out;
        // A tab without a label gives "?" instead of being left out, so positions still match the
        // strip.
        for (auto* t : gallery->Tabs()) out.push_back(t->label ? t->label->text : "?");
        return out;
    }
    static std::vector<std::string> SubLabels(const Collections::CreationComponent& page) {
        std::vector<std::string> out;
        for (auto* t : page.Tabs()) out.push_back(t->label ? t->label->text : "?");
        return out;
    }
    // Gives nullptr for an id that has no main tab.
    Gallery::GalleryToggleItem* MainTab(int id) const {
        auto it = controller->MainTabs().find(id);
        return it == controller->MainTabs().end() ? nullptr : it->second.Get();
    }
    // The page roots under the page view, in order.
    std::vector<host::ui::ScrollRect*> PageRoots() const {
        std::vector<host::ui::ScrollRect*> out;
        // Objects waiting to be destroyed are still children, so they are skipped. A page without
        // a ScrollRect adds a null, which keeps the order and count right.
        for (auto* c : pages->scrollRect()->content->transform().Children())
            if (!c->gameObject().IsDestroyPending()) out.push_back(c->gameObject().GetComponent<host::ui::ScrollRect>());
        return out;
    }
    static std::vector<std::int64_t> TileIdsOf(const host::ui::ScrollRect& scroll) {
        std::vector<std::int64_t> out;
        for (auto* c : scroll.content->transform().Children())
            if (!c->gameObject().IsDestroyPending())
                if (auto* t = c->gameObject().GetComponent<Collections::ComponentCreationItem>()) out.push_back(t->Id);
        return out;
    }
    // A row of the server's list.
    static nlohmann::ordered_json Row(std::int64_t id, const std::string& time, const std::string& path = "p") {
        return nlohmann::ordered_json{{"id", id},
                                      {"submit_time", time},
                                      {"creation_name", "c" + std::to_string(id) + ".es.creation"},
                                      {"screenshot", "s.png"},
                                      {"meshFiles", nlohmann::ordered_json::array()},
                                      {"path", path},
                                      {"device_name", "dev"}};
    }
    // Newest first, one day apart: Rows(4) runs from 28 down to 25 January with ids 1 to 4, so the
    // paging cursor after it is "2024-01-25T10:00:00". Keep n at 28 or below, or the day drops to
    // 00.
    static std::vector<nlohmann::ordered_json> Rows(int n, std::int64_t firstId = 1) {
        std::vector<nlohmann::ordered_json> out;
        for (int i = 0; i < n; ++i) {
            char time[32];
            std::snprintf(time, sizeof time, "2024-01-%02dT10:00:00", 28 - i);
            out.push_back(Row(firstId + i, time));
        }
        return out;
    }

    host::ui::ScrollRect* strip = nullptr;
    host::ui::PageView* pages = nullptr;
    Gallery::GalleryToggleItem* localTab = nullptr;
    Collections::CreationComponentController* controller = nullptr;
};

} // namespace tuvo::test
