#pragma once
// Mirrors the server's classification tree into the creation list's pages and
// tabs each time the list opens, keeping the pages that still exist with
// their rows and sub tab; initialises the shown page's list, forwards the
// delete of the open component creation, scrolls to a requested page after a
// sync, and lets a tabbed page take horizontal swipes over once per frame.
#include <functional>
#include <map>
#include <string>

#include "collections/ComponentCreationItem.h"
#include "collections/CreationComponent.h"
#include "collections/DemandComponent.h"
#include "collections/OneLevelComponent.h"
#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/scene/Scene.h"
#include "net/EventBusType.h"
#include "net/JsonMessage.h"
#include "store/GalleryToggleItem.h"

namespace Collections {

// What the collections need of controllers built elsewhere; unset: nothing.
struct CollectionHooks {
    // ToolsManager.ViewCreation(tile): the info panel filled from the tile, shown as owned.
    std::function<void(ComponentCreationItem&)> viewCreation;
    // ToolsManager.InitCreationInfo(tile): the panel filled, then the purchase check.
    std::function<void(ComponentCreationItem&)> initCreationInfo;
    // DemandController.CurrentDemandComponent = page (null: none) and DemandController.Init(force).
    std::function<void(DemandComponent*)> setCurrentDemandComponent;
    std::function<host::Task<void>(bool)> demandInit;
    // DemandController.SetAllToggleToSelect() (the collapsed flag false).
    std::function<void()> demandSelectMode;
};

class CreationComponentController final : public host::Component {
public:
    static inline CreationComponentController* Instance = nullptr;

    // Scene values.
    host::Handle<CreationComponent> mineCreationComponent;
    host::Handle<CreationComponent> creationComponentTemplate;
    host::Handle<OneLevelComponent> oneLevelComponentTemplate;
    host::Handle<DemandComponent> demandComponentTemplate;
    host::Handle<Gallery::GalleryToggleItem> mainToggleTemplate;
    host::Handle<SubToggleItem> subToggleTemplate;
    host::Handle<host::ui::ScrollRect> subPageTemplate;
    host::Handle<ComponentCreationItem> opaqueItemTemplate, transparentItemTemplate;
    int creationPageSize = 4;

    CollectionHooks hooks;

    int ShouldScrollToComponentId = 0;

    host::Task<void> QueryClassificationTree();
    host::Task<void> Init(bool force);
    host::Task<void> DeleteNetworkComponentCreation(ComponentCreationItem* creationItem);
    // The main tab's switch-on for classification and Mine pages (GalleryToggleItem.SwitchToggle).
    host::Task<void> InitPageOfTab(Gallery::GalleryToggleItem& tab, bool same);

    void OnCompleted(Network::EventBusType kind, const Network::Json& body);
    void OnError(Network::EventBusType kind);
    host::Task<void> Sync(Network::Json body);

    // A copy of a tile template as the last child of `parent`.
    ComponentCreationItem* MakeTile(bool transparent, host::Transform& parent);

    bool AllowUpdate() const { return _allowUpdate; }
    bool IsLoading() const { return _isLoading; }
    const std::map<int, host::Handle<Gallery::GalleryToggleItem>>& MainTabs() const { return _mainClassificationDict; }
    SubToggleItem* SubTab(int mainId, int subId) const;
    std::size_t SubTabCount() const { return _subClassificationDict.size(); }
    // The page components on a tab's page root.
    static CreationComponent* TabbedPageOf(const Gallery::GalleryToggleItem& tab);
    static OneLevelComponent* OneLevelPageOf(const Gallery::GalleryToggleItem& tab);
    static DemandComponent* DemandPageOf(const Gallery::GalleryToggleItem& tab);

    void RegisterInstance() override { Instance = this; }
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    // The tab bar and the page container of the creation list; null when it has none.
    host::Transform* TabBar() const;
    host::Transform* PageContainer() const;
    host::ui::ToggleGroup* TabGroup() const;
    void PlaceSecondToLast(Gallery::GalleryToggleItem& tab);
    Gallery::GalleryToggleItem* MakeMainTab(const std::string& name, int id, const std::string& owner,
                                            host::ui::ScrollRect* page);
    host::Task<void> UpdateTabbedPage(Gallery::GalleryToggleItem& tab, int mainId, const std::string& name,
                                      const Network::Json& children);
    void BuildTabbedPage(int mainId, const std::string& name, const Network::Json& children);
    void BuildSubTab(CreationComponent& page, int mainId, int subId, const std::string& name);
    void BuildOneLevelOrDemandPage(int mainId, const std::string& name, const std::string& owner, bool own);
    host::Task<void> RemoveSubTab(CreationComponent& page, SubToggleItem& tab);
    host::Task<void> RemoveTreePage(Gallery::GalleryToggleItem& tab);
    void ResettleOuterPages();
    static void ResettleTabbedPage(CreationComponent& page);
    void GoToTabPage(Gallery::GalleryToggleItem& tab);
    host::Routine ScrollToTarget(int target);
    void EndRequest();

    std::map<int, host::Handle<Gallery::GalleryToggleItem>> _mainClassificationDict;
    std::map<std::string, host::Handle<SubToggleItem>> _subClassificationDict;
    bool _allowUpdate = false;
    bool _isLoading = false;
    bool syncing_ = false;
    std::uint64_t subCompleted_ = 0, subError_ = 0, subSysError_ = 0, subFailed_ = 0;
    // Deletes of tiles whose page is gone go through a list of their own.
    std::unique_ptr<ComponentPagedList> orphanDeletes_;
};

// Whether a tree reply's "data" can be applied whole: every main entry with
// "id", "name", "owner_device" and "own" of their types, a "child" (when
// present) an array of {"id", "name"}. The reason otherwise.
std::optional<std::string> TreeReplyProblem(const Network::Json& data);

} // namespace Collections
