/*
 * Keeps the gallery's main tabs, sub tabs and pages in step with the classification tree from the
 * server, and loads the list of the page shown. QueryClassificationTree sends the request;
 * OnCompleted hands the reply to Sync, which checks the tree, removes what is gone, updates or
 * builds the rest, settles the page views and ends in Init. _isLoading spans the request and its
 * application, syncing_ only the latter, and _allowUpdate keeps Update off the outer view
 * meanwhile. Removals wait for the frame end, so handles are tested again after such waits.
 */
#include "collections/CreationComponentController.h"

#include <algorithm>
#include <vector>

#include "frame/SettingController.h"
#include "frame/TipsController.h"
#include "host/core/Log.h"
#include "host/ui/Layout.h"
#include "net/NetEvent.h"
#include "net/NetManager.h"
#include "store/GalleryController.h"

namespace Collections {

using Gallery::GalleryToggleItem;
using Gallery::GalleryType;
using Network::EventBusType;
using Network::Json;
using Network::NetEvent;

namespace {

// The main id is part of the key, so one sub id can stand under two main entries: 12 and 7 give
// "12-7". UpdateTabbedPage takes the key apart again at the dash.
std::string SubKey(int mainId, int subId) { return std::to_string(mainId) + "-" + std::to_string(subId); }

// A null name passes the tree check and ends up here as an empty label.
std::string NameOf(const Json& entry) {
    auto it = entry.find("name");
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void SetLabel(host::Handle<host::ui::Text>& label, const std::string& text) {
    if (auto* l = label.Get()) l->text = text;
}

// Objects marked for destruction can still be among the children; counting them would shift the
// index PlaceSecondToLast computes.
std::vector<host::Transform*> LiveChildren(host::Transform& t) {
    std::vector<host::Transform*> out;
    for (auto* c : t.Children())
        if (!c->gameObject().IsDestroyPending()) out.push_back(c);
    return out;
}

} // namespace

// Returns the first problem found, or nullopt. Sync and the build methods read these fields with
// get and no test of their own, and a wrong type there would throw halfway through the changes, so
// each field they rely on is checked here first. One entry without "own" refuses the whole tree,
// while an empty array passes and removes every main tab in the dictionary.
std::optional<std::string> TreeReplyProblem(const Json& data) {
    if (!data.is_array()) return "\"data\" is not an array";
    for (const Json& e : data) {
        if (!e.is_object()) return "a main entry is not an object";
        auto id = e.find("id"), name = e.find("name"), owner = e.find("owner_device"), own = e.find("own");
        if (id == e.end() || !id->is_number_integer()) return "a main entry without an integer \"id\"";
        if (name == e.end() || !(name->is_string() || name->is_null())) return "a main entry without \"name\"";
        if (owner == e.end() || !owner->is_string() || owner->get<std::string>().empty())
            return "a main entry without \"owner_device\"";
        if (own == e.end() || !own->is_boolean()) return "a main entry without \"own\"";
        // Leaving "child" out is allowed and leads to a page without sub tabs, but a null one is
        // refused. An empty array passes and gives a tabbed page with an empty strip.
        if (auto child = e.find("child"); child != e.end()) {
            if (!child->is_array()) return "a \"child\" that is not a list";
            for (const Json& c : *child) {
                if (!c.is_object()) return "a sub entry is not an object";
                auto cid = c.find("id"), cname = c.find("name");
                if (cid == c.end() || !cid->is_number_integer()) return "a sub entry without an integer \"id\"";
                if (cname == c.end() || !(cname->is_string() || cname->is_null())) return "a sub entry without \"name\"";
            }
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- life

void CreationComponentController::Awake() {
    // This list gets no scroll view; it serves only to send deletes for tiles that
    // DeleteNetworkComponentCreation finds in no other list.
    orphanDeletes_ = std::make_unique<ComponentPagedList>(*this);
    host::Handle<CreationComponentController> self(this);
    subCompleted_ = NetEvent::onCompletedEvent.AddListener([self](EventBusType kind, const Json& body) {
        if (auto* c = self.Get()) c->OnCompleted(kind, body);
    });
    subError_ = NetEvent::onErrorEvent.AddListener([self](EventBusType kind, const std::string&) {
        if (auto* c = self.Get()) c->OnError(kind);
    });
    subSysError_ = NetEvent::onSysErrorEvent.AddListener([self](EventBusType kind, const std::optional<std::string>&) {
        if (auto* c = self.Get()) c->OnError(kind);
    });
    // A tree request that gets no reply ends as an error does, so the next opening asks again.
    subFailed_ = NetEvent::onRequestFailedEvent.AddListener([self](EventBusType kind, const std::string&) {
        if (auto* c = self.Get()) c->OnError(kind);
    });
}

void CreationComponentController::OnDestroy() {
    NetEvent::onCompletedEvent.RemoveListener(subCompleted_);
    NetEvent::onErrorEvent.RemoveListener(subError_);
    NetEvent::onSysErrorEvent.RemoveListener(subSysError_);
    NetEvent::onRequestFailedEvent.RemoveListener(subFailed_);
    orphanDeletes_.reset();
    // The slot is static and outlives the scene, so a request still noted there could hold up the
    // lists of the next one. The reset comes after orphanDeletes_ is destroyed, so that whatever
    // its end leaves in the slot is cleared too.
    ComponentPagedList::ResetSlot();
    // A controller that has meanwhile taken over Instance is left in place.
    if (Instance == this) Instance = nullptr;
}

// ---------------------------------------------------------------- scene parts

host::Transform* CreationComponentController::TabBar() const {
    // Null while the gallery, its strip or the strip's content is missing, so callers test the
    // result before they build or place anything.
    auto* g = Gallery::GalleryController::Instance;
    auto* strip = g ? g->pageScrollRect.Get() : nullptr;
    return strip && strip->content ? &strip->content->transform() : nullptr;
}

host::Transform* CreationComponentController::PageContainer() const {
    auto* g = Gallery::GalleryController::Instance;
    auto* pages = g ? g->creationPageSnap.Get() : nullptr;
    auto* scroll = pages ? pages->scrollRect() : nullptr;
    return scroll && scroll->content ? &scroll->content->transform() : nullptr;
}

host::ui::ToggleGroup* CreationComponentController::TabGroup() const {
    auto* g = Gallery::GalleryController::Instance;
    auto* strip = g ? g->pageScrollRect.Get() : nullptr;
    return strip ? strip->gameObject().GetComponent<host::ui::ToggleGroup>() : nullptr;
}

// Tabs made by this controller all have the type Component, so the kind of page is told by which
// component sits on the object of creationScrollRect. This lookup and the two after it return null
// for a page of another kind.
CreationComponent* CreationComponentController::TabbedPageOf(const GalleryToggleItem& tab) {
    auto* root = tab.creationScrollRect.Get();
    return root ? root->gameObject().GetComponent<CreationComponent>() : nullptr;
}
OneLevelComponent* CreationComponentController::OneLevelPageOf(const GalleryToggleItem& tab) {
    auto* root = tab.creationScrollRect.Get();
    return root ? root->gameObject().GetComponent<OneLevelComponent>() : nullptr;
}
DemandComponent* CreationComponentController::DemandPageOf(const GalleryToggleItem& tab) {
    auto* root = tab.creationScrollRect.Get();
    return root ? root->gameObject().GetComponent<DemandComponent>() : nullptr;
}

// An entry whose tab has been destroyed gives null just like a missing key, so UpdateTabbedPage
// builds the tab anew and overwrites the entry.
SubToggleItem* CreationComponentController::SubTab(int mainId, int subId) const {
    auto it = _subClassificationDict.find(SubKey(mainId, subId));
    return it == _subClassificationDict.end() ? nullptr : it->second.Get();
}

ComponentCreationItem* CreationComponentController::MakeTile(bool transparent, host::Transform& parent) {
    // Without a transparent template, a transparent creation gets the opaque one. The result is
    // null when the template chosen is missing.
    auto* tmpl = transparent && transparentItemTemplate ? transparentItemTemplate.Get() : opaqueItemTemplate.Get();
    if (!tmpl) return nullptr;
    host::GameObject* go = scene().Instantiate(tmpl->gameObject(), &parent);
    go->SetActive(true);
    go->transform().SetAsLastSibling();
    return go->GetComponent<ComponentCreationItem>();
}

// Keeps the last tab of the bar last. With 5 live tabs, this one included, the index is 3. Sync
// gets here for the entries in reply order, and each placement pushes the earlier ones to the
// left: from L, B, A, M, placing A and then B at index 2 gives L, A, B, M.
void CreationComponentController::PlaceSecondToLast(GalleryToggleItem& tab) {
    auto* bar = TabBar();
    if (!bar) return;
    const int n = static_cast<int>(LiveChildren(*bar).size());
    const int index = std::max(0, n - 2);
    host::Transform* tabT = tab.toggle ? &tab.toggle->transform() : &tab.transform();
    tabT->SetSiblingIndex(index);
    // The page takes the tab's index, because the outer view is sent to a page by the index of its
    // tab.
    if (auto* page = tab.creationScrollRect.Get()) page->transform().SetSiblingIndex(index);
}

GalleryToggleItem* CreationComponentController::MakeMainTab(const std::string& name, int id, const std::string& owner,
                                                            host::ui::ScrollRect* page) {
    auto* tmpl = mainToggleTemplate.Get();
    auto* bar = TabBar();
    if (!tmpl || !bar) return nullptr;
    host::GameObject* go = scene().Instantiate(tmpl->gameObject(), bar);
    go->SetActive(true);
    auto* tab = go->GetComponent<GalleryToggleItem>();
    if (!tab) return nullptr;
    tab->type = GalleryType::Component;
    SetLabel(tab->label, name);
    if (auto* l = tab->label.Get()) l->color = tab->defaultColor;
    tab->Id = id;
    // An empty owner makes Init treat the tab as a tabbed or one-level page; any other value sends
    // it to the demand hooks.
    tab->OwnerDeviceId = owner;
    tab->creationScrollRect = page;
    if (auto* t = tab->toggle.Get()) {
        t->SetGroup(TabGroup());
        // The listener keeps a handle and not the pointer, as the tab can be removed by a later
        // tree.
        host::Handle<GalleryToggleItem> h(tab);
        t->onValueChanged.AddListener([h](bool on) {
            if (h) h->SwitchToggle(on);
        });
    }
    // Writing by id also replaces an entry whose tab is gone, which Sync treats as not built yet.
    _mainClassificationDict[id] = tab;
    return tab;
}

void CreationComponentController::BuildSubTab(CreationComponent& page, int mainId, int subId, const std::string& name) {
    auto* tmpl = subToggleTemplate.Get();
    auto* pageTmpl = subPageTemplate.Get();
    auto* strip = page.tabScrollRect.Get();
    auto* inner = page.scrollSnap.Get();
    auto* innerScroll = inner ? inner->scrollRect() : nullptr;
    // Both templates and both parents are tested before the first Instantiate, so a missing one
    // does not leave a tab without its page.
    if (!tmpl || !pageTmpl || !strip || !strip->content || !innerScroll || !innerScroll->content) return;
    host::GameObject* tabGo = scene().Instantiate(tmpl->gameObject(), &strip->content->transform());
    host::GameObject* pageGo = scene().Instantiate(pageTmpl->gameObject(), &innerScroll->content->transform());
    tabGo->SetActive(true);
    pageGo->SetActive(true);
    auto* tab = tabGo->GetComponent<SubToggleItem>();
    if (!tab) return;
    tab->Id = subId;
    tab->type = GalleryType::Component;
    SetLabel(tab->label, name);
    if (auto* l = tab->label.Get()) l->color = tab->defaultColor;
    tab->componentScrollRect = pageGo->GetComponent<host::ui::ScrollRect>();
    // The link back to the page lets SwitchOn record this tab as current and move the inner view.
    tab->componentScrollSnap = &page;
    if (auto* t = tab->toggle.Get()) {
        t->SetGroup(strip->gameObject().GetComponent<host::ui::ToggleGroup>());
        host::Handle<SubToggleItem> h(tab);
        t->onValueChanged.AddListener([h](bool on) {
            if (h) h->SwitchToggle(on);
        });
    }
    _subClassificationDict[SubKey(mainId, subId)] = tab;
    (tab->toggle ? &tab->toggle->transform() : &tab->transform())->SetAsLastSibling();
    // Tab and page both go to the end, so their indices agree, which Index and ActiveToggle rely
    // on.
    pageGo->transform().SetAsLastSibling();
}

void CreationComponentController::BuildTabbedPage(int mainId, const std::string& name, const Json& children) {
    auto* tmpl = creationComponentTemplate.Get();
    auto* container = PageContainer();
    if (!tmpl || !container) return;
    host::GameObject* go = scene().Instantiate(tmpl->gameObject(), container);
    go->SetActive(true);
    auto* page = go->GetComponent<CreationComponent>();
    if (!page) return;
    page->BindPageEvents();
    for (const Json& c : children) {
        const int subId = c["id"].get<int>();
        BuildSubTab(*page, mainId, subId, NameOf(c));
        if (auto* g = Gallery::GalleryController::Instance) g->InitComponent(subId);
    }
    // The owner is passed as empty whatever the entry holds, since a tab with an owner would be
    // taken for a demand page.
    if (auto* tab = MakeMainTab(name, mainId, "", go->GetComponent<host::ui::ScrollRect>())) PlaceSecondToLast(*tab);
}

void CreationComponentController::BuildOneLevelOrDemandPage(int mainId, const std::string& name, const std::string& owner,
                                                            bool own) {
    auto* container = PageContainer();
    if (!container) return;
    host::ui::ScrollRect* list = nullptr;
    // Only the owner "system" gives a one-level page; the others give a demand page. An empty
    // owner does not get this far, as TreeReplyProblem refuses it.
    if (owner == "system") {
        auto* tmpl = oneLevelComponentTemplate.Get();
        if (!tmpl) return;
        host::GameObject* go = scene().Instantiate(tmpl->gameObject(), container);
        go->SetActive(true);
        auto* page = go->GetComponent<OneLevelComponent>();
        if (!page) return;
        page->Setup(mainId, name);
        list = page->creationPanel.Get();
    } else {
        auto* tmpl = demandComponentTemplate.Get();
        if (!tmpl) return;
        host::GameObject* go = scene().Instantiate(tmpl->gameObject(), container);
        go->SetActive(true);
        auto* page = go->GetComponent<DemandComponent>();
        if (!page) return;
        page->Id = mainId;
        page->Name = name;
        page->Own = own;
        page->OwnerDeviceId = owner;
        list = page->demandPanel.Get();
    }
    // "system" is stored as an empty owner, so this page loads through OneLevelComponent, while
    // ScrollToTarget can find a demand page by its owner being set.
    if (auto* tab = MakeMainTab(name, mainId, owner == "system" ? "" : owner, list)) PlaceSecondToLast(*tab);
}

host::Task<void> CreationComponentController::UpdateTabbedPage(GalleryToggleItem& tab, int mainId, const std::string& name,
                                                               const Json& children) {
    // RemoveSubTab waits for the frame end, and the tab or its page can be destroyed meanwhile.
    // After the loop both are therefore reached through handles, not through the references.
    host::Handle<GalleryToggleItem> tabHandle(&tab);
    SetLabel(tab.label, name);
    std::map<int, std::string> wanted;
    for (const Json& c : children) wanted[c["id"].get<int>()] = NameOf(c);
    auto* page = TabbedPageOf(tab);
    if (!page) co_return;
    host::Handle<CreationComponent> pageHandle(page);
    // A copy is walked because the loop erases entries and waits between them, when the dictionary
    // itself may change.
    const auto snapshot = _subClassificationDict;
    for (const auto& [key, sub] : snapshot) {
        const auto dash = key.find('-');
        if (dash == std::string::npos) continue;
        // For the key "12-7" the part before the dash is 12 and the part after it 7: the entry is
        // passed over unless mainId is 12, and kept if 7 is among the wanted ids.
        if (std::stoi(key.substr(0, dash)) != mainId) continue;
        if (wanted.count(std::stoi(key.substr(dash + 1)))) continue;
        if (auto* s = sub.Get(); s && pageHandle) co_await RemoveSubTab(*pageHandle.Get(), *s);
        _subClassificationDict.erase(key);
    }
    if (!pageHandle) co_return;
    for (const Json& c : children) {
        const int subId = c["id"].get<int>();
        if (auto* g = Gallery::GalleryController::Instance) g->InitComponent(subId);
        // Known and new sub tabs alike go to the end in turn, together with their pages, so after
        // the loop both stand in reply order. Known ones keep their tiles.
        if (auto* sub = SubTab(mainId, subId)) {
            SetLabel(sub->label, NameOf(c));
            (sub->toggle ? &sub->toggle->transform() : &sub->transform())->SetAsLastSibling();
            if (auto* p = sub->componentScrollRect.Get()) p->transform().SetAsLastSibling();
        } else {
            BuildSubTab(*pageHandle.Get(), mainId, subId, NameOf(c));
        }
    }
    if (tabHandle) PlaceSecondToLast(*tabHandle.Get());
}

host::Task<void> CreationComponentController::RemoveSubTab(CreationComponent& page, SubToggleItem& tab) {
    // Cleared before the tab goes, so that ResettleTabbedPage or UpdateSnap chooses another one.
    if (page.CurrentComponentToggle.Get() == &tab) page.CurrentComponentToggle.Reset();
    if (auto* p = tab.componentScrollRect.Get()) scene().Destroy(&p->gameObject());
    scene().Destroy(tab.toggle ? &tab.toggle->gameObject() : &tab.gameObject());
    // Lets the destroyed objects leave the hierarchy before the caller orders the remaining ones.
    // The tab must not be used after this wait.
    co_await host::EndOfFrame();
}

host::Task<void> CreationComponentController::RemoveTreePage(GalleryToggleItem& tab) {
    auto* g = Gallery::GalleryController::Instance;
    // When the shown page is the one removed, the empty CurrentPageType tells ResettleOuterPages
    // to choose the tab now at that position.
    if (g && g->CurrentPageType.Get() == &tab) g->CurrentPageType.Reset();
    if (auto* p = tab.creationScrollRect.Get()) scene().Destroy(&p->gameObject());
    scene().Destroy(tab.toggle ? &tab.toggle->gameObject() : &tab.gameObject());
    co_await host::EndOfFrame();
}

// ---------------------------------------------------------------- settling

void CreationComponentController::ResettleOuterPages() {
    auto* g = Gallery::GalleryController::Instance;
    auto* pages = g ? g->creationPageSnap.Get() : nullptr;
    if (!pages) return;
    // The page number is taken before the layout is updated for the new set of pages, then
    // clamped: page 5 with 4 tabs left becomes 3. It matters only when there is no current tab.
    int i = pages->CurrentPage();
    pages->UpdateLayout();
    host::ui::Canvas::ForceUpdateCanvases();
    auto tabs = g->Tabs();
    if (tabs.empty()) return;
    i = std::clamp(i, 0, static_cast<int>(tabs.size()) - 1);
    if (!g->CurrentPageType) g->CurrentPageType = tabs[static_cast<std::size_t>(i)];
    // The view follows the current tab, not the old number, so a page that moved in the new order
    // stays the one shown.
    pages->GoToScreen(g->CurrentPageType->Index());
    pages->UpdateLayout();
}

void CreationComponentController::ResettleTabbedPage(CreationComponent& page) {
    auto* inner = page.scrollSnap.Get();
    if (!inner) return;
    int i = inner->CurrentPage();
    inner->UpdateLayout();
    host::ui::Canvas::ForceUpdateCanvases();
    auto tabs = page.Tabs();
    if (tabs.empty()) return;
    i = std::clamp(i, 0, static_cast<int>(tabs.size()) - 1);
    // Same rule as for the outer pages: a tab that is still current stays so, and the old page
    // number only helps to replace a removed one.
    if (!page.CurrentComponentToggle) page.CurrentComponentToggle = tabs[static_cast<std::size_t>(i)];
    // Only the current tab shows as selected; its list loads through Init, not through the switch.
    for (auto* tab : tabs) {
        const bool current = tab == page.CurrentComponentToggle.Get();
        auto* t = tab->toggle.Get();
        if (!t || t->isOn() == current) continue;
        // No change event is raised, so the colour and scale that SwitchToggle and SwitchOn would
        // set have to be set here.
        t->SetIsOnWithoutNotify(current);
        if (auto* l = tab->label.Get()) l->color = current ? tab->activeColor : tab->defaultColor;
        t->transform().SetLocalScale(current ? host::Vector3(1.1f, 1.1f, 1.1f) : host::Vector3(1, 1, 1));
    }
    inner->GoToScreen(page.CurrentComponentToggle->Index());
    inner->UpdateLayout();
    if (auto* strip = page.tabScrollRect.Get(); strip && strip->content)
        host::ui::LayoutRebuilder::ForceRebuildLayoutImmediate(*strip->content.Get());
}

void CreationComponentController::GoToTabPage(GalleryToggleItem& tab) {
    auto* g = Gallery::GalleryController::Instance;
    auto* pages = g ? g->creationPageSnap.Get() : nullptr;
    if (!pages) return;
    // The tab's index is read before the layout update and then looked up in g->Tabs(), so
    // CurrentPageType comes from that list. An index beyond its end falls on the last tab.
    int index = tab.Index();
    pages->UpdateLayout();
    host::ui::Canvas::ForceUpdateCanvases();
    auto tabs = g->Tabs();
    if (tabs.empty()) return;
    index = std::clamp(index, 0, static_cast<int>(tabs.size()) - 1);
    g->CurrentPageType = tabs[static_cast<std::size_t>(index)];
    pages->GoToScreen(g->CurrentPageType->Index());
    pages->UpdateLayout();
    if (auto* scroll = pages->scrollRect(); scroll && scroll->content)
        host::ui::LayoutRebuilder::ForceRebuildLayoutImmediate(*scroll->content.Get());
}

host::Routine CreationComponentController::ScrollToTarget(int target) {
    auto* g = Gallery::GalleryController::Instance;
    if (!g) co_return;
    // -1 stands for the first tab that has an owner, which is a demand page. Other values are main
    // ids, and one without a live tab leaves the views as they are.
    if (target == -1) {
        for (auto* tab : g->Tabs())
            if (!tab->OwnerDeviceId.empty()) {
                GoToTabPage(*tab);
                if (hooks.demandInit) co_await hooks.demandInit(false);
                co_return;
            }
        co_return;
    }
    auto it = _mainClassificationDict.find(target);
    if (it == _mainClassificationDict.end() || !it->second) co_return;
    GoToTabPage(*it->second.Get());
    // The select mode hook runs before the demand page is loaded; the -1 case leaves it out.
    if (hooks.demandSelectMode) hooks.demandSelectMode();
    if (hooks.demandInit) co_await hooks.demandInit(false);
}

// ---------------------------------------------------------------- requests and replies

host::Task<void> CreationComponentController::QueryClassificationTree() {
    // A request made while one is under way is ignored and not queued.
    if (_isLoading) co_return;
    _allowUpdate = false;
    auto* net = NetEvent::Instance;
    if (!net || !net->NetworkAvailable()) {
        _allowUpdate = true;
        co_return;
    }
    // Set before the send is awaited, because OnCompleted and OnError ignore a tree reply unless
    // this flag is on.
    _isLoading = true;
    Json body = Json::object();
    if (auto* m = Network::NetManager::Instance) body["device_id"] = m->DeviceId();
    host::Handle<CreationComponentController> self(this);
    try {
        co_await net->SendEvent(EventBusType::QueryClassificationTreeAndUpdateLayout, std::move(body));
    } catch (const std::exception& e) {
        host::Debug::LogWarning(std::string("the classification tree could not be asked for: ") + e.what());
        // The controller may be gone after the wait. If the reply is already being applied, its
        // coroutine ends the request, and doing it here would let Update run in the middle of the
        // changes.
        if (self && !syncing_) EndRequest();
    }
}

// The common end of a reply, an error and a failed send. Both flags change together, so the next
// request and the per-frame work are allowed at the same moment.
void CreationComponentController::EndRequest() {
    _isLoading = false;
    _allowUpdate = true;
    if (auto* bar = TabBar()) {
        if (auto* rt = bar->gameObject().GetComponent<host::ui::RectTransform>())
            host::ui::LayoutRebuilder::ForceRebuildLayoutImmediate(*rt);
    }
}

void CreationComponentController::OnCompleted(EventBusType kind, const Json& body) {
    // Called for every kind and before the tests below, since a paged list that dropped its
    // request no longer listens for the reply itself.
    ComponentPagedList::OnAnyReply(kind);
    if (kind != EventBusType::QueryClassificationTreeAndUpdateLayout || !_isLoading || syncing_) return;
    host::Handle<CreationComponentController> self(this);
    // The lambda captures nothing: parameters are copied into the coroutine's frame, while
    // captures would live in the lambda object, which is gone once this statement ends.
    StartCoroutine([](host::Handle<CreationComponentController> self, Json body) -> host::Routine {
        self->syncing_ = true;
        co_await self->Sync(std::move(body));
        if (!self) co_return;
        // Reached after a refused tree as well, because Sync just returns then. The next query is
        // possible in either case.
        self->syncing_ = false;
        self->EndRequest();
        if (auto* tips = Common::TipsController::Instance) tips->StopLoading();
    }(self, body));
}

void CreationComponentController::OnError(EventBusType kind) {
    ComponentPagedList::OnAnyReply(kind);
    // While the tree is being applied, the coroutine started in OnCompleted ends the request.
    if (kind != EventBusType::QueryClassificationTreeAndUpdateLayout || !_isLoading || syncing_) return;
    EndRequest();
}

host::Task<void> CreationComponentController::Sync(Json body) {
    host::Handle<CreationComponentController> self(this);
    auto* gallery = Gallery::GalleryController::Instance;
    // One flag is enough to force the load, and both are cleared together. It is called only on
    // the ways that lead to Init, so a refused tree leaves the flags for the next reply.
    auto takeFlags = [] {
        auto* g = Gallery::GalleryController::Instance;
        if (!g || !(g->ForceRefreshPurchase || g->ForceRefreshShare)) return false;
        g->ForceRefreshPurchase = g->ForceRefreshShare = false;
        return true;
    };
    // A reply without "data" leaves tabs and pages as they are, but the views are still settled
    // and the shown list is loaded.
    if (!body.is_object() || !body.contains("data")) {
        ResettleOuterPages();
        if (auto* mine = mineCreationComponent.Get()) ResettleTabbedPage(*mine);
        co_await Init(takeFlags());
        co_return;
    }
    const Json data = body["data"];
    // A tree that cannot be applied whole changes nothing.
    if (auto problem = TreeReplyProblem(data)) {
        host::Debug::LogWarning("the classification tree is not applied: " + *problem);
        co_return;
    }
    std::map<int, const Json*> byId;
    for (const Json& e : data) byId[e["id"].get<int>()] = &e;

    // Copied for the same reason as in UpdateTabbedPage. With 3 and 5 in the dictionary and 5 and
    // 8 in the reply, this loop removes 3; the next one updates 5 and builds 8.
    const auto snapshot = _mainClassificationDict;
    for (const auto& [id, tab] : snapshot) {
        if (byId.count(id)) continue;
        if (auto* t = tab.Get()) co_await RemoveTreePage(*t);
        if (!self) co_return;
        _mainClassificationDict.erase(id);
    }
    for (const Json& e : data) {
        const int id = e["id"].get<int>();
        const std::string name = NameOf(e);
        const std::string owner = e["owner_device"].get<std::string>();
        const bool own = e["own"].get<bool>();
        auto existing = _mainClassificationDict.find(id);
        // An entry with an empty handle counts as not built, so its page is made again.
        GalleryToggleItem* tab = existing != _mainClassificationDict.end() ? existing->second.Get() : nullptr;
        if (e.contains("child")) {
            // A page keeps the kind it was built with.
            if (tab && TabbedPageOf(*tab)) co_await UpdateTabbedPage(*tab, id, name, e["child"]);
            else if (!tab) BuildTabbedPage(id, name, e["child"]);
            else PlaceSecondToLast(*tab);
        } else {
            if (gallery) gallery->InitComponent(id);
            if (tab) {
                SetLabel(tab->label, name);
                if (owner != "system")
                    if (auto* demand = DemandPageOf(*tab)) demand->Own = own;
                if (auto* one = OneLevelPageOf(*tab)) one->SetName(name);
                PlaceSecondToLast(*tab);
            } else {
                BuildOneLevelOrDemandPage(id, name, owner, own);
            }
        }
        if (!self) co_return;
    }
    // Gives the objects made and destroyed above a frame to settle before the layouts are
    // measured.
    co_await host::EndOfFrame();
    if (!self) co_return;
    // 0 means no target. With a target, GoToTabPage does the settling of the outer pages instead.
    if (ShouldScrollToComponentId != 0) StartCoroutine(ScrollToTarget(ShouldScrollToComponentId));
    else ResettleOuterPages();
    for (auto& [id, tab] : _mainClassificationDict)
        if (auto* t = tab.Get(); t && t->type == GalleryType::Component)
            if (auto* page = TabbedPageOf(*t)) ResettleTabbedPage(*page);
    // The Mine page is not in the dictionary, so the loop above does not reach it.
    if (auto* mine = mineCreationComponent.Get()) ResettleTabbedPage(*mine);
    co_await Init(takeFlags());
}

// Works on the gallery's current tab. Without force, a sub tab whose list already has tiles keeps
// them; a tab of any other type does nothing here.
host::Task<void> CreationComponentController::Init(bool force) {
    auto* g = Gallery::GalleryController::Instance;
    auto* tab = g ? g->CurrentPageType.Get() : nullptr;
    if (!tab) co_return;
    if (tab->type == GalleryType::Component && tab->OwnerDeviceId.empty()) {
        if (auto* page = TabbedPageOf(*tab)) {
            auto* sub = page->CurrentComponentToggle ? page->CurrentComponentToggle.Get() : page->FirstTab();
            if (sub) co_await sub->Init(force);
        } else if (auto* one = OneLevelPageOf(*tab)) {
            co_await one->Init(force);
        }
    } else if (tab->type == GalleryType::Component) {
        if (hooks.setCurrentDemandComponent) hooks.setCurrentDemandComponent(DemandPageOf(*tab));
        // Demand pages are loaded with false whatever force says; only InitPageOfTab passes a
        // reload on to them.
        if (hooks.demandInit) co_await hooks.demandInit(false);
    } else if (tab->type == GalleryType::Mine) {
        if (auto* page = TabbedPageOf(*tab)) {
            auto* sub = page->CurrentComponentToggle ? page->CurrentComponentToggle.Get() : page->FirstTab();
            if (sub) co_await sub->Init(force);
        }
    }
}

// Loads by way of Init, which looks at CurrentPageType and not at this tab, so the caller has to
// make the tab current first. Opening the same tab again forces a reload.
host::Task<void> CreationComponentController::InitPageOfTab(GalleryToggleItem& tab, bool same) {
    auto* g = Gallery::GalleryController::Instance;
    if (!g) co_return;
    if (tab.type == GalleryType::Component && tab.OwnerDeviceId.empty()) {
        if (hooks.setCurrentDemandComponent) hooks.setCurrentDemandComponent(nullptr);
        int id = 0;
        if (auto* page = TabbedPageOf(tab)) {
            // UpdateSnap chooses the first sub tab when none is current, so that there is an id to
            // ask the refresh mark for. Without any sub tab the id stays 0.
            if (!page->CurrentComponentToggle) page->UpdateSnap();
            if (auto* sub = page->CurrentComponentToggle.Get()) id = sub->Id;
        } else if (auto* one = OneLevelPageOf(tab)) {
            id = one->Id();
        }
        bool force = same;
        if (g->IfToRefreshComponent(id)) {
            g->HasRefreshComponent(id);
            force = true;
        }
        co_await Init(force);
    } else if (tab.type == GalleryType::Component) {
        if (hooks.setCurrentDemandComponent) hooks.setCurrentDemandComponent(DemandPageOf(tab));
        if (hooks.demandInit) co_await hooks.demandInit(same);
    } else if (tab.type == GalleryType::Mine) {
        if (hooks.setCurrentDemandComponent) hooks.setCurrentDemandComponent(nullptr);
        co_await Init(same);
    }
}

// Climbs from the tile through its parents until one carries a OneLevelComponent or is the scroll
// view of a known sub tab, and stops at the first match, so one list sends the delete.
host::Task<void> CreationComponentController::DeleteNetworkComponentCreation(ComponentCreationItem* creationItem) {
    if (!creationItem) co_return;
    // The delete goes to the list that holds the tile, whatever page is shown:
    // the gallery resets the scene either way, so the server must hear it.
    for (host::Transform* t = creationItem->transform().parent(); t; t = t->parent()) {
        if (auto* one = t->gameObject().GetComponent<OneLevelComponent>()) {
            co_await one->DeleteNetworkComponentCreation(creationItem);
            co_return;
        }
        for (auto& [key, sub] : _subClassificationDict)
            if (auto* s = sub.Get(); s && s->componentScrollRect.Get() && &s->componentScrollRect->transform() == t) {
                co_await s->DeleteNetworkComponentCreation(creationItem);
                co_return;
            }
    }
    // No parent belongs to a known list, so the spare list made in Awake sends the delete.
    if (orphanDeletes_) co_await orphanDeletes_->Delete(creationItem);
}

void CreationComponentController::Update() {
    auto* g = Gallery::GalleryController::Instance;
    // From the tree request until EndRequest the outer view is left alone, as tabs and pages may
    // be changing.
    if (!g || !g->AllowDetectCreationRefreshEvent() || !_allowUpdate) return;
    auto* pages = g->creationPageSnap.Get();
    if (auto* outer = pages ? pages->scrollRect() : nullptr) {
        // Opened anew in each frame, then narrowed by UpdateSnap, so the order matters: the other
        // way round, the inner pages could not hold a swipe. A page without sub tabs keeps the
        // outer view open.
        outer->horizontal = true;
        outer->inertia = true;
    }
    if (auto* tab = g->CurrentPageType.Get())
        if (auto* page = TabbedPageOf(*tab)) page->UpdateSnap();
}

} // namespace Collections
