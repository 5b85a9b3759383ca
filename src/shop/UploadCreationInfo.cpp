/*
 * Opens the form in one of two modes and sends its values on confirm. Both Show overloads first
 * record the mode and set which dropdowns respond, then wait for RequestTree, and only then fill
 * the inputs and activate the object. Ok reads the recorded mode: an edit goes out as one request
 * built here, anything else goes through ShopController::Publish. Hide hands the dropdown
 * positions back to the shop.
 */
#include "shop/UploadCreationInfo.h"

#include "net/NetManager.h"

namespace Shop {

using Network::EventBusType;
using Network::Json;

void UploadCreationInfo::SetText(host::Handle<host::ui::InputField>& field, const std::string& text) {
    if (auto* f = field.Get()) f->SetTextWithoutNotify(text);
}

// The form may be destroyed during the wait, so a handle taken beforehand decides the result. On
// false the callers must return without touching a member.
host::Task<bool> UploadCreationInfo::RequestTree() {
    auto* shop = ShopController::Instance;
    if (!shop) co_return false;
    host::Handle<UploadCreationInfo> self(this);
    auto init = shop->InitMainClassification();
    co_await init;
    co_return static_cast<bool>(self);
}

host::Task<void> UploadCreationInfo::Show() {
    _modify = false;
    // An earlier edit may have left these locked, since the form object is reused.
    for (auto* d : {mainClassificationDropdown.Get(), childClassificationDropdown.Get(), priceSelectArea.Get()})
        if (d) d->interactable = true;
    auto tree = RequestTree();
    if (!co_await tree) co_return;
    SetText(creationSubjectInput, "");
    SetText(creationInfoInput, "");
    gameObject().SetActive(true);
}

host::Task<void> UploadCreationInfo::Show(ManagedCreation tile, Gallery::GalleryType type) {
    _modify = true;
    _modifyType = type;
    _creationId = tile.Id;
    _editedComponentId = tile.ComponentId;
    _editedDemandId = tile.DemandId;
    if (auto* d = mainClassificationDropdown.Get()) d->interactable = false;
    // A component edit locks both target dropdowns; a library edit locks only the main one.
    if (auto* d = childClassificationDropdown.Get()) d->interactable = type != Gallery::GalleryType::Component;
    if (auto* d = priceSelectArea.Get()) d->interactable = true;
    if (type == Gallery::GalleryType::Library)
        if (auto* shop = ShopController::Instance) shop->LastMainClassificationIndex = 0;
    auto tree = RequestTree();
    if (!co_await tree) co_return;
    SetText(creationInfoInput, tile.Info);
    SetText(creationSubjectInput, tile.Subject);
    gameObject().SetActive(true);
}

host::Task<void> UploadCreationInfo::Ok() {
    auto* shop = ShopController::Instance;
    if (!shop) co_return;
    const std::string subject = creationSubjectInput ? creationSubjectInput->text() : std::string();
    if (_modify && (_modifyType == Gallery::GalleryType::Component || _modifyType == Gallery::GalleryType::Library)) {
        Json body = Json::object();
        auto* net = Network::NetManager::Instance;
        body["device_id"] = net ? net->DeviceId() : std::string();
        body["id"] = _creationId;
        body["subject"] = subject;
        body["info"] = creationInfoInput ? creationInfoInput->text() : std::string();
        // The price travels in hundredths: 250 stands for 2.5 coins.
        body["price"] = shop->GetCreationPrice();
        const EventBusType kind = _modifyType == Gallery::GalleryType::Component ? EventBusType::ModifyUploadedComponent
                                                                                 : EventBusType::ModifyUploadedDemandCreation;
        // The form stays open until the reply.
        auto sent = shop->Send(kind, std::move(body));
        co_await sent;
        co_return;
    }
    // Started on the shop rather than on this form, because Hide deactivates the form's object
    // next.
    shop->StartCoroutine(shop->Publish());
    Hide();
}

void UploadCreationInfo::Hide() {
    // Without a shop the positions are dropped, but the form still closes.
    if (auto* shop = ShopController::Instance) {
        if (auto* d = mainClassificationDropdown.Get()) shop->LastMainClassificationIndex = d->value();
        if (auto* d = childClassificationDropdown.Get()) shop->LastChildClassificationIndex = d->value();
    }
    gameObject().SetActive(false);
}

} // namespace Shop
