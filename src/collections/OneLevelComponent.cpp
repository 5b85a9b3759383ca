/*
 * Feeds a single paged list with this page's classification id and scroll panel, creating the list
 * on first use and driving it each frame.
 */
#include "collections/OneLevelComponent.h"

#include "store/GalleryController.h"

namespace Collections {

void OneLevelComponent::Setup(int id, std::string name) {
    id_ = id;
    name_ = std::move(name);
    list().classificationId = id;
}

ComponentPagedList& OneLevelComponent::list() {
    if (!list_) {
        list_ = std::make_unique<ComponentPagedList>(*this);
        list_->classificationId = id_;
    }
    // Reassigned on each call because the panel is a public field that cloning remaps.
    list_->scroll = creationPanel;
    return *list_;
}

host::Task<void> OneLevelComponent::Init(bool force) {
    if (force || list().TileCount() == 0) co_await FirstPageComponentCreation();
}

void OneLevelComponent::Update() {
    if (!list_) return;
    auto* gallery = Gallery::GalleryController::Instance;
    auto* tab = gallery ? gallery->CurrentPageType.Get() : nullptr;
    // The list counts as shown only while the current component tab scrolls this very panel.
    const bool shown = gallery && gallery->AllowDetectCreationRefreshEvent() && tab && tab->type == Gallery::GalleryType::Component && tab->creationScrollRect.Get() &&
                       tab->creationScrollRect.Get() == creationPanel.Get();
    list_->PerFrame(shown);
}

} // namespace Collections
