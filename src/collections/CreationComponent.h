#pragma once
// The page of a main classification with sub-classifications (and the Mine
// page): a strip of sub tabs over an inner snapping page view with one paged
// list per tab. UpdateSnap decides, frame by frame, whether a horizontal swipe
// moves the inner pages or the creation list's outer pages.
#include <memory>
#include <vector>

#include "collections/ComponentPagedList.h"
#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/math/Math.h"
#include "host/scene/Scene.h"
#include "host/ui/ScrollView.h"
#include "host/ui/Widgets.h"
#include "scene/GalleryType.h"

namespace Collections {

class CreationComponent;

class SubToggleItem final : public host::Cloneable<SubToggleItem> {
public:
    SubToggleItem() = default;
    SubToggleItem(const SubToggleItem& o)
        : Cloneable(o), toggle(o.toggle), label(o.label), defaultColor(o.defaultColor), activeColor(o.activeColor),
          componentScrollRect(o.componentScrollRect), componentScrollSnap(o.componentScrollSnap), type(o.type), Id(o.Id) {}

    host::Handle<host::ui::Toggle> toggle;
    host::Handle<host::ui::Text> label;
    host::Color defaultColor{0, 0, 0, 1};
    host::Color activeColor{1, 1, 1, 1};
    host::Handle<host::ui::ScrollRect> componentScrollRect;
    host::Handle<CreationComponent> componentScrollSnap;
    Gallery::GalleryType type = Gallery::GalleryType::Component;
    int Id = 0;

    int Index() const;
    // Bound to the toggle's change event.
    void SwitchToggle(bool on);
    host::Task<void> SwitchOn();
    host::Task<void> Init(bool force);
    host::Task<void> FirstPageComponentCreation();
    host::Task<void> NextPageComponentCreation();
    host::Task<void> DeleteNetworkComponentCreation(ComponentCreationItem* creationItem);
    ComponentPagedList& list();
    const ComponentPagedList* listIfMade() const { return list_.get(); }
    // This tab is the current tab of the creation list's shown page.
    bool CurrentOfShownPage() const;

    void Update() override;
    void OnCloned(const host::CloneMap& map) override {
        toggle = map.Remap(toggle);
        label = map.Remap(label);
        componentScrollRect = map.Remap(componentScrollRect);
        componentScrollSnap = map.Remap(componentScrollSnap);
    }

private:
    std::unique_ptr<ComponentPagedList> list_;
};

class CreationComponent final : public host::Cloneable<CreationComponent> {
public:
    CreationComponent() = default;
    CreationComponent(const CreationComponent& o)
        : Cloneable(o), scrollSnap(o.scrollSnap), tabScrollRect(o.tabScrollRect) {}

    host::Handle<host::ui::PageView> scrollSnap;
    host::Handle<host::ui::ScrollRect> tabScrollRect;
    host::Handle<SubToggleItem> CurrentComponentToggle;

    // The tabs of the strip, in order.
    std::vector<SubToggleItem*> Tabs() const;
    SubToggleItem* FirstTab() const;
    void UpdateSnap();
    void ActiveToggle();
    // Binds the inner page view's events (a copy keeps none of the template's listeners).
    void BindPageEvents();

    void OnCloned(const host::CloneMap& map) override {
        scrollSnap = map.Remap(scrollSnap);
        tabScrollRect = map.Remap(tabScrollRect);
        CurrentComponentToggle = map.Remap(CurrentComponentToggle);
    }
};

} // namespace Collections
