/*
 * Switches between sub tabs, loads the list under the current one, and hands a horizontal drag to
 * the outer pages at the ends of the inner view. A toggle change enters SwitchToggle, which starts
 * SwitchOn; that records the tab as current, aligns the inner view and lets Init load by gallery
 * type. A finished swipe arrives from the other side, through ActiveToggle, which sets the toggle
 * and so joins the same path. CurrentComponentToggle ties these together and must be set before a
 * component first page is requested, as a tab that is not current sends nothing.
 */
#include "collections/CreationComponent.h"

#include "collections/ShareCreationController.h"
#include "store/CreationInfoShowArea.h"
#include "store/GalleryController.h"

namespace Collections {

using Gallery::GalleryType;

// ---------------------------------------------------------------- the tab

int SubToggleItem::Index() const {
    // The toggle's object is the one that sits in the strip when there is one. The result must
    // equal the tab's page number, since SwitchOn hands it to GoToScreen.
    auto* t = toggle.Get();
    return t ? t->transform().GetSiblingIndex() : transform().GetSiblingIndex();
}

// Scroll view and id are written again on each call, so a change made after the list was created
// still reaches it. A cloned tab has no list_, as the copy constructor leaves it out, and makes
// its own here.
ComponentPagedList& SubToggleItem::list() {
    if (!list_) list_ = std::make_unique<ComponentPagedList>(*this);
    list_->scroll = componentScrollRect;
    list_->classificationId = Id;
    return *list_;
}

bool SubToggleItem::CurrentOfShownPage() const {
    auto* gallery = Gallery::GalleryController::Instance;
    auto* tab = gallery ? gallery->CurrentPageType.Get() : nullptr;
    auto* root = tab ? tab->creationScrollRect.Get() : nullptr;
    auto* page = root ? root->gameObject().GetComponent<CreationComponent>() : nullptr;
    return page && page->CurrentComponentToggle.Get() == this;
}

void SubToggleItem::SwitchToggle(bool on) {
    host::Transform* scaled = toggle ? &toggle->transform() : &transform();
    // With the toggle on its own object, that object is scaled, not the tab's.
    if (!on) {
        if (auto* l = label.Get()) l->color = defaultColor;
        scaled->SetLocalScale({1, 1, 1});
        // A request still in flight is dropped: its reply is not heard, and the tab can load again.
        if (type == GalleryType::Component && list_) list_->Drop();
        return;
    }
    StartCoroutine(SwitchOn());
}

host::Task<void> SubToggleItem::SwitchOn() {
    if (auto* info = Gallery::CreationInfoShowArea::Instance) info->Hide();
    if (auto* l = label.Get()) l->color = activeColor;
    (toggle ? &toggle->transform() : &transform())->SetLocalScale({1.1f, 1.1f, 1.1f});
    auto* page = componentScrollSnap.Get();
    // Read before the assignment below, which would make it true for any tab. Switching on the tab
    // that is already current reloads its list even when it holds tiles.
    const bool same = page && page->CurrentComponentToggle.Get() == this;
    if (page) {
        page->CurrentComponentToggle = this;
        // After a tap on tab 2 with page 0 in view this moves to screen 2; after a swipe
        // CurrentPage already gives 2 and no move is started.
        if (auto* pv = page->scrollSnap.Get(); pv && pv->CurrentPage() != Index()) pv->GoToScreen(Index());
    }
    bool force = same;
    if (auto* gallery = Gallery::GalleryController::Instance; gallery && gallery->IfToRefreshComponent(Id)) {
        gallery->HasRefreshComponent(Id);
        force = true;
    }
    co_await Init(force);
}

host::Task<void> SubToggleItem::Init(bool force) {
    auto* scroll = componentScrollRect.Get();
    // A missing view or content counts as empty, which is why the Local case tests scroll again.
    const bool empty = !scroll || !scroll->content || scroll->content->transform().childCount() == 0;
    if (!force && !empty) co_return;
    auto* gallery = Gallery::GalleryController::Instance;
    switch (type) {
    case GalleryType::Local:
        // Force does not get past HasInitialized: a view the gallery reports as initialized is not
        // loaded again from here.
        if (gallery && scroll && !gallery->HasInitialized(*scroll)) co_await gallery->LoadCreation(scroll);
        break;
    case GalleryType::Component: co_await FirstPageComponentCreation(); break;
    case GalleryType::Share:
        if (auto* shares = ShareCreationController::Instance) co_await shares->FirstPageShareCreation();
        break;
    case GalleryType::Purchase:
        if (auto* shares = ShareCreationController::Instance) co_await shares->FirstPagePurchaseCreation();
        break;
    default: break;
    }
}

host::Task<void> SubToggleItem::FirstPageComponentCreation() {
    // A tab that has lost its place as current by now sends nothing. NextPageComponentCreation has
    // no such test.
    if (!CurrentOfShownPage()) co_return;
    if (type == GalleryType::Local) {
        if (auto* gallery = Gallery::GalleryController::Instance; gallery && componentScrollRect)
            co_await gallery->LoadCreation(componentScrollRect.Get());
        co_return;
    }
    if (type == GalleryType::Share || type == GalleryType::Purchase) {
        if (auto* shares = ShareCreationController::Instance) {
            auto page = type == GalleryType::Share ? shares->FirstPageShareCreation() : shares->FirstPagePurchaseCreation();
            co_await page;
        }
        co_return;
    }
    if (type != GalleryType::Component) co_return;
    co_await list().FirstPage();
}

host::Task<void> SubToggleItem::NextPageComponentCreation() {
    if (type == GalleryType::Local) {
        // Local creations have no paging of their own: first and next page make the same
        // LoadCreation call.
        if (auto* gallery = Gallery::GalleryController::Instance; gallery && componentScrollRect)
            co_await gallery->LoadCreation(componentScrollRect.Get());
        co_return;
    }
    if (type == GalleryType::Share || type == GalleryType::Purchase) {
        if (auto* shares = ShareCreationController::Instance) {
            auto page = type == GalleryType::Share ? shares->NextPageShareCreation() : shares->NextPagePurchaseCreation();
            co_await page;
        }
        co_return;
    }
    if (type != GalleryType::Component) co_return;
    co_await list().NextPage();
}

host::Task<void> SubToggleItem::DeleteNetworkComponentCreation(ComponentCreationItem* creationItem) {
    co_await list().Delete(creationItem);
}

void SubToggleItem::Update() {
    if (type == GalleryType::Share || type == GalleryType::Purchase) {
        // The share controller pages these lists; the tab only runs the tests.
        auto* shares = ShareCreationController::Instance;
        auto* gallery = Gallery::GalleryController::Instance;
        auto* tab = gallery ? gallery->CurrentPageType.Get() : nullptr;
        if (shares)
            shares->PerFrame(type, gallery && gallery->AllowDetectCreationRefreshEvent() && tab &&
                                       tab->type == GalleryType::Mine && CurrentOfShownPage());
        return;
    }
    // No list is made just to be tested; it appears with the tab's first page, next page or delete
    // request.
    if (type != GalleryType::Component || !list_) return;
    auto* gallery = Gallery::GalleryController::Instance;
    auto* tab = gallery ? gallery->CurrentPageType.Get() : nullptr;
    const bool shown = gallery && gallery->AllowDetectCreationRefreshEvent() && tab &&
                       (tab->type == GalleryType::Component || tab->type == GalleryType::Mine) && CurrentOfShownPage();
    list_->PerFrame(shown);
}

// ---------------------------------------------------------------- the page

namespace {
// The normalised horizontal position, also for a content no wider than its
// view (one page), where it reads below 0 or above 1 only while pulled past an end.
float PulledPosition(const host::ui::ScrollRect& scroll) {
    const host::Rect view = scroll.ViewBounds(), cb = scroll.ContentBounds();
    if (cb.width > view.width) return scroll.horizontalNormalizedPosition();
    // The position cannot come from the scrollable width here, as that is zero or less. With
    // view.x 0, a content pulled right to 10 gives -10 and so -1, past the first page; pulled left
    // to -10 it gives 2. Half a unit either way counts as rest.
    const float offset = view.x - cb.x;
    if (offset < -0.5f) return -1;
    if (offset > 0.5f) return 2;
    return 0.5f;
}
} // namespace

std::vector<SubToggleItem*> CreationComponent::Tabs() const {
    std::vector<SubToggleItem*> out;
    auto* strip = tabScrollRect.Get();
    auto* content = strip ? strip->content.Get() : nullptr;
    if (!content) return out;
    for (auto* c : content->transform().Children())
        if (!c->gameObject().IsDestroyPending())
            if (auto* t = c->gameObject().GetComponent<SubToggleItem>()) out.push_back(t);
    return out;
}

SubToggleItem* CreationComponent::FirstTab() const {
    auto tabs = Tabs();
    return tabs.empty() ? nullptr : tabs.front();
}

// Expects the outer view to have been opened for this frame by the controller's Update; what is
// not closed here stays open.
void CreationComponent::UpdateSnap() {
    if (!CurrentComponentToggle) {
        auto* first = FirstTab();
        if (!first) return;
        CurrentComponentToggle = first;
        if (auto* t = first->toggle.Get()) {
            // A toggle that is already on has no change left to report, so the switch is called
            // directly.
            if (t->isOn()) first->SwitchToggle(true);
            else t->SetIsOn(true);
        }
    }
    auto* inner = scrollSnap.Get();
    auto* gallery = Gallery::GalleryController::Instance;
    auto* outerView = gallery ? gallery->creationPageSnap.Get() : nullptr;
    auto* outer = outerView ? outerView->scrollRect() : nullptr;
    auto* current = CurrentComponentToggle.Get();
    if (!inner || !outer || !current) return;
    const int n = inner->pageCount();
    const int last = n - 1;
    const int p = inner->CurrentPage();
    const int i = current->Index();
    // With 4 tabs last is 3, so tabs 1 and 2 keep the swipe inside.
    if (i >= 1 && i < last) {
        outer->horizontal = false;
        outer->inertia = true;
        return;
    }
    if (i == 0 || i == last) outer->horizontal = false;
    auto* innerScroll = inner->scrollRect();
    const float x = innerScroll ? PulledPosition(*innerScroll) : 0.5f;
    // Both the selected tab and the page in view must be at the end being pulled. With a single
    // page, i and last are both 0, so a pull to either side opens the outer view.
    if ((x < 0 && p <= 0 && i == 0) || (x > 1 && i == last && p >= last)) {
        outer->horizontal = true;
        outer->inertia = false;
    }
}

void CreationComponent::ActiveToggle() {
    auto* inner = scrollSnap.Get();
    auto* strip = tabScrollRect.Get();
    if (!inner || !strip || !strip->content) return;
    const int j = inner->CurrentPage();
    const int n = strip->content->transform().childCount();
    // The page number serves as a child index in the strip, so tabs and pages have to stand in the
    // same order.
    if (j < 0 || j >= n) return;
    auto* tab = strip->content->transform().GetChild(j)->gameObject().GetComponent<SubToggleItem>();
    if (tab && tab->toggle) tab->toggle->SetIsOn(true);
    strip->SetHorizontalNormalizedPosition(Gallery::GalleryController::TabStripPosition(j, n));
}

void CreationComponent::BindPageEvents() {
    auto* inner = scrollSnap.Get();
    if (!inner) return;
    // The listener holds a handle, so an event that comes after the page is destroyed does
    // nothing.
    host::Handle<CreationComponent> self(this);
    inner->onSelectionChangeStartEvent.AddListener([] {
        if (auto* info = Gallery::CreationInfoShowArea::Instance) info->Hide();
    });
    inner->onSelectionChangeEndEvent.AddListener([self](int) {
        if (self) self->ActiveToggle();
    });
}

} // namespace Collections
