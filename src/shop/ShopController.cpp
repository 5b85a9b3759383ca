/*
 * Drives the shop's upload form: where a creation is published, at what price, and what happens
 * once the server has answered. Requests leave through Send, while their replies arrive separately
 * through the NetEvent listeners added in Awake and are sorted by kind in OnCompleted and OnError.
 * The shared state is CurrentItem, set by the classification reply and the two dropdown handlers
 * and read by Publish, which does nothing while it is unset. The price list works the same way:
 * until its reply has been applied, GetCreationPrice has nothing to look up and gives 0.
 */
#include "shop/ShopController.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "frame/TipsController.h"
#include "host/core/Log.h"
#include "net/NetEvent.h"
#include "net/NetManager.h"
#include "shop/UploadCreationInfo.h"
#include "store/GalleryController.h"

namespace Shop {

using Common::Align;
using Common::LocalizedType;
using Network::EventBusType;
using Network::Json;

namespace {

// Without a TipsController the tip is dropped silently, so callers need no check of their own;
// TipError below behaves the same.
void TipOk(LocalizedType t, Align a = Align::Top) {
    if (auto* tips = Common::TipsController::Instance) tips->TipOk(t, a, 1);
}
void TipError(LocalizedType t, Align a = Align::Top) {
    if (auto* tips = Common::TipsController::Instance) tips->TipError(t, a, 1);
}

// The number in its shortest general form, as the price names show it ("2", "0.5").
std::string ShortestNumber(float x) {
    // The caller narrows the price to float first, so the shortest form that reads back as the
    // same float is printed and no digits of the double's binary fraction show up.
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

} // namespace

// ---- free helpers ----

PriceOptions ParsePriceOptions(const Json& data, int current) {
    // Turns the server's coin amounts into dropdown entries priced in hundredths and finds the one
    // equal to the current price. With [0, 0.5, 2] and a current price of 50, the entries cost 0,
    // 50 and 200 and the selected index is 1. Data that is not an array gives an empty list.
    PriceOptions out;
    if (!data.is_array()) return out;
    for (const auto& x : data) {
        // The first unusable entry ends the list instead of being skipped: the entries before it
        // stay on offer and the ones after it are dropped.
        if (!x.is_number()) break;
        const double coins = x.get<double>();
        // Hundredths must fit an int: the headers and the edit body carry them as one.
        if (!std::isfinite(coins) || coins * 100.0 > std::numeric_limits<int>::max()) break;
        CreationPriceItem item;
        // A negative amount counts as free too, so no entry has a price below 0.
        if (coins <= 0) {
            item.name = "免费";
            item.price = 0;
        } else {
            item.name = ShortestNumber(static_cast<float>(coins)) + " 学习币";
            // Rounded, not truncated: 0.53 coins are 53 hundredths, whatever the binary fraction says.
            item.price = static_cast<int>(std::lround(coins * 100.0));
        }
        // The size is read before the push, so it is the index this entry is about to get. If two
        // entries have the current price, the later one is selected.
        if (item.price == current) out.selected = static_cast<int>(out.items.size());
        out.items.push_back(std::move(item));
    }
    return out;
}

namespace {

// Replaces the options and then sets the selection without notifying, so that filling a list from
// a reply is not taken for a choice made by the user. A null dropdown is accepted, which lets
// callers pass on a missing form part unchecked.
void Fill(host::ui::Dropdown* dropdown, const std::vector<std::string>& names, int selected) {
    if (!dropdown) return;
    dropdown->ClearOptions();
    dropdown->AddOptions(names);
    dropdown->SetValueWithoutNotify(selected);
}

void SetShown(host::ui::Dropdown* dropdown, bool shown) {
    if (dropdown) dropdown->gameObject().SetActive(shown);
}

} // namespace

// ---- lifecycle ----

void ShopController::Awake() {
    using Network::NetEvent;
    // The listeners capture this, so the ids they return must be kept for OnDestroy to remove
    // them. The three failure events all end in OnError; a system error without a message arrives
    // there as an empty string.
    subCompleted_ = NetEvent::onCompletedEvent.AddListener([this](EventBusType k, const Json& b) { OnCompleted(k, b); });
    subError_ = NetEvent::onErrorEvent.AddListener([this](EventBusType k, const std::string& m) { OnError(k, m); });
    subSysError_ = NetEvent::onSysErrorEvent.AddListener(
        [this](EventBusType k, const std::optional<std::string>& m) { OnError(k, m.value_or("")); });
    // A request that gets no reply at all (refused, closed, timed out) ends like an error reply.
    subFailed_ = NetEvent::onRequestFailedEvent.AddListener([this](EventBusType k, const std::string& why) { OnError(k, why); });
}

void ShopController::OnDestroy() {
    using Network::NetEvent;
    NetEvent::onCompletedEvent.RemoveListener(subCompleted_);
    NetEvent::onErrorEvent.RemoveListener(subError_);
    NetEvent::onSysErrorEvent.RemoveListener(subSysError_);
    NetEvent::onRequestFailedEvent.RemoveListener(subFailed_);
    // Another controller may have registered itself since; its Instance must not be cleared by
    // this one's end.
    if (Instance == this) Instance = nullptr;
}

std::string ShopController::DeviceId() const {
    auto* net = Network::NetManager::Instance;
    return net ? net->DeviceId() : std::string();
}

// None when there is no gallery, no open tile or no hook to read the tile. Callers can't tell
// these cases apart and treat each as no component creation being open.
std::optional<ManagedCreation> ShopController::OpenComponentCreation() const {
    auto* gallery = Gallery::GalleryController::Instance;
    auto* tile = gallery ? gallery->NetworkComponentCreationItem.Get() : nullptr;
    if (!tile || !hooks.componentTile) return std::nullopt;
    return hooks.componentTile(*tile);
}

std::optional<ManagedCreation> ShopController::OpenLibraryCreation() const {
    auto* gallery = Gallery::GalleryController::Instance;
    auto* tile = gallery ? gallery->NetworkLibraryCreationItem.Get() : nullptr;
    if (!tile || !hooks.libraryTile) return std::nullopt;
    return hooks.libraryTile(*tile);
}

// True means only that SendEvent finished without throwing; what the server answered is handled in
// OnCompleted and OnError. An exception is caught here and turned into false, so it doesn't reach
// the coroutine that awaits the send.
host::Task<bool> ShopController::Send(EventBusType kind, Json body) {
    auto* net = Network::NetEvent::Instance;
    if (!net) co_return false;
    host::Handle<ShopController> self(this);
    std::string failure;
    try {
        co_await net->SendEvent(kind, std::move(body));
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (failure.empty()) co_return true;
    // The request layer also reports it as a request without a reply, which the handlers take.
    host::Debug::Log("shop request not sent: " + failure);
    co_return false;
}

// ---- the upload form ----

host::Task<void> ShopController::Upload() {
    // The checks run in a fixed order and the first that fails ends the call: a valid user, the
    // network, a creation in the scene, and the right to publish it. The handle is taken before
    // the first await, because the controller may be destroyed while the form is opening.
    host::Handle<ShopController> self(this);
    auto* manager = Network::NetManager::Instance;
    if (!manager || !manager->IsValid) {
        if (hooks.showNicknamePanel) hooks.showNicknamePanel();
        else if (manager && manager->nicknameSettingPanel) manager->nicknameSettingPanel->gameObject().SetActive(true);
        co_return;
    }
    auto* net = Network::NetEvent::Instance;
    if (!net || !net->NetworkAvailable()) co_return;
    auto* gallery = Gallery::GalleryController::Instance;
    if (!gallery || gallery->CountInScene() == 0) {
        TipError(LocalizedType::EmptyCreation);
        co_return;
    }
    const auto library = OpenLibraryCreation();
    const auto component = OpenComponentCreation();
    // A creation opened from a server list is someone's published work: it is
    // edited through its own tile, never published again as new.
    if (!library && !component && !gallery->AllowToPublish) {
        TipError(LocalizedType::DisablePurchasedTips);
        co_return;
    }
    auto* form = uploadCreationForm.Get();
    if (!form) co_return;
    // An open library creation takes precedence over an open component creation; with neither, the
    // form opens for a new publication.
    if (library) {
        auto show = form->Show(*library, Gallery::GalleryType::Library);
        co_await show;
    } else if (component) {
        auto show = form->Show(*component, Gallery::GalleryType::Component);
        co_await show;
    } else {
        auto show = form->Show();
        co_await show;
    }
    // FetchCreationPriceItems runs on this object, so it may only be called if the controller
    // outlived the wait for the form.
    if (!self) co_return;
    auto prices = FetchCreationPriceItems();
    co_await prices;
}

// Drops the children of the previous tree and falls back to the fixed targets before asking, so
// that until the reply arrives no classification of an older tree can be looked up.
host::Task<void> ShopController::InitMainClassification() {
    _subToParentIdDict.clear();
    _uploadTargetItems = fixedUploadTargetItems;
    _componentDict.clear();
    auto query = QueryClassificationTree();
    co_await query;
}

host::Task<void> ShopController::QueryClassificationTree() {
    Json body = Json::object();
    body["device_id"] = DeviceId();
    body["publish"] = true;
    auto sent = Send(EventBusType::QueryClassificationTreeAndSelect, std::move(body));
    co_await sent;
}

void ShopController::ParseClassificationTree(const Json& body) {
    // Rebuilds the target lists from the reply and then chooses the selection in one of three
    // ways: the child classification of the open component creation, its top-level classification,
    // or, with no component creation open, the last remembered indexes. A reply without "data"
    // hides the form and leaves the lists as they were.
    auto* form = uploadCreationForm.Get();
    auto data = body.is_object() ? body.find("data") : body.end();
    if (!body.is_object() || data == body.end()) {
        if (form) form->Hide();
        return;
    }
    UploadTargets targets = ParseUploadTargets(*data, fixedUploadTargetItems);
    _uploadTargetItems = std::move(targets.items);
    _subToParentIdDict = std::move(targets.subToParent);
    _componentDict = std::move(targets.components);

    host::ui::Dropdown* mainDropdown = form ? form->mainClassificationDropdown.Get() : nullptr;
    host::ui::Dropdown* subDropdown = form ? form->childClassificationDropdown.Get() : nullptr;
    // Index 0 is only a starting value; the branches below move it when they find a better match.
    Fill(mainDropdown, TargetNames(_uploadTargetItems), 0);

    // Gives the position in the main dropdown, which differs from the component id because other
    // targets share the list. It is -1 when the id is not there, and the callers then leave the
    // main dropdown at 0.
    auto firstComponent = [this](int id) -> int {
        for (std::size_t i = 0; i < _uploadTargetItems.size(); ++i)
            if (_uploadTargetItems[i].type == Gallery::GalleryType::Component && _uploadTargetItems[i].ComponentId == id)
                return static_cast<int>(i);
        return -1;
    };

    if (const auto component = OpenComponentCreation()) {
        const int key = component->ComponentId;
        // The id is a child's if it has a parent entry. For a creation in 12 whose parent 5 has
        // the children 11 and 12, the main dropdown goes to the entry of 5, the child dropdown to
        // index 1, and CurrentItem becomes child 12.
        if (auto parent = _subToParentIdDict.find(key); parent != _subToParentIdDict.end()) {
            SetShown(subDropdown, true);
            if (int i = firstComponent(parent->second); i >= 0 && mainDropdown) mainDropdown->SetValueWithoutNotify(i);
            // Indexing adds an empty list if the parent has none, so the child dropdown is then
            // shown empty and CurrentItem keeps its value.
            const auto& subs = _componentDict[parent->second];
            Fill(subDropdown, TargetNames(subs), 0);
            for (std::size_t i = 0; i < subs.size(); ++i) {
                if (subs[i].ComponentId != key) continue;
                CurrentItem = subs[i];
                if (subDropdown) subDropdown->SetValueWithoutNotify(static_cast<int>(i));
                break;
            }
        } else {
            SetShown(subDropdown, false);
            if (int i = firstComponent(key); i >= 0) {
                CurrentItem = _uploadTargetItems[static_cast<std::size_t>(i)];
                if (mainDropdown) mainDropdown->SetValueWithoutNotify(i);
            }
        }
        return;
    }

    if (_uploadTargetItems.empty()) {
        SetShown(subDropdown, false);
        return;
    }
    const int count = static_cast<int>(_uploadTargetItems.size());
    // The new tree may be shorter than the one the index was remembered for. With 3 targets, a
    // remembered 5 becomes 0, and the corrected value is stored back.
    const int i = LastMainClassificationIndex >= 0 && LastMainClassificationIndex < count ? LastMainClassificationIndex : 0;
    LastMainClassificationIndex = i;
    const UploadTargetItem& t = _uploadTargetItems[static_cast<std::size_t>(i)];
    // Only component targets can have children; end() stands for none, both for other types and
    // for ids that are not in the map.
    auto subs = t.type == Gallery::GalleryType::Component ? _componentDict.find(t.ComponentId) : _componentDict.end();
    if (subs != _componentDict.end() && !subs->second.empty()) {
        if (mainDropdown) mainDropdown->SetValueWithoutNotify(i);
        const int subCount = static_cast<int>(subs->second.size());
        // The child index is checked against this parent's list only, since the number of children
        // differs between parents: 4 with two children becomes 0.
        if (LastChildClassificationIndex < 0 || LastChildClassificationIndex >= subCount) LastChildClassificationIndex = 0;
        SetShown(subDropdown, true);
        CurrentItem = subs->second[static_cast<std::size_t>(LastChildClassificationIndex)];
        Fill(subDropdown, TargetNames(subs->second), LastChildClassificationIndex);
    } else {
        SetShown(subDropdown, false);
        CurrentItem = t;
        if (mainDropdown) mainDropdown->SetValueWithoutNotify(i);
    }
}

// A main entry with children is not itself the target: its first child becomes CurrentItem,
// matching index 0 in the refilled child dropdown. An index outside the list is ignored and leaves
// the target as it was.
void ShopController::ChangeMainClassification(int index) {
    if (index < 0 || index >= static_cast<int>(_uploadTargetItems.size())) return;
    auto* form = uploadCreationForm.Get();
    host::ui::Dropdown* subDropdown = form ? form->childClassificationDropdown.Get() : nullptr;
    const UploadTargetItem t = _uploadTargetItems[static_cast<std::size_t>(index)];
    auto subs = t.type == Gallery::GalleryType::Component ? _componentDict.find(t.ComponentId) : _componentDict.end();
    if (subs != _componentDict.end() && !subs->second.empty()) {
        SetShown(subDropdown, true);
        Fill(subDropdown, TargetNames(subs->second), 0);
        CurrentItem = subs->second.front();
    } else {
        SetShown(subDropdown, false);
        CurrentItem = t;
    }
}

void ShopController::ChangeChildClassification(int index) {
    if (!CurrentItem) return;
    // The siblings are found through the parent id of the current item, so this relies on
    // CurrentItem already being a child, as ChangeMainClassification leaves it. If that id has no
    // list, the choice is ignored.
    auto subs = _componentDict.find(CurrentItem->ParentComponentId);
    if (subs == _componentDict.end() || index < 0 || index >= static_cast<int>(subs->second.size())) return;
    CurrentItem = subs->second[static_cast<std::size_t>(index)];
}

// ---- prices ----

host::Task<void> ShopController::FetchCreationPriceItems() {
    auto sent = Send(EventBusType::FetchCreationPriceItems, Json::object());
    co_await sent;
}

void ShopController::ApplyPriceItems(const Json& body) {
    if (!body.is_object() || !body.contains("data")) return;
    // The price of the open creation is preselected. With nothing open it stays 0, which matches a
    // free entry if the server offers one.
    int current = 0;
    if (auto library = OpenLibraryCreation()) current = library->Price;
    if (auto component = OpenComponentCreation()) current = component->Price;
    PriceOptions options = ParsePriceOptions(body["data"], current);
    // The stored items and the dropdown names must keep the same order, because GetCreationPrice
    // uses the dropdown's index to look up the item.
    _creationPriceItems = std::move(options.items);
    std::vector<std::string> names;
    for (const auto& item : _creationPriceItems) names.push_back(item.name);
    auto* form = uploadCreationForm.Get();
    Fill(form ? form->priceSelectArea.Get() : nullptr, names, options.selected);
}

// The result is in hundredths of a coin, so half a coin is 50. Without a dropdown the first item
// counts, and an index outside the list, as with an empty list, gives 0.
int ShopController::GetCreationPrice() const {
    auto* form = uploadCreationForm.Get();
    auto* dropdown = form ? form->priceSelectArea.Get() : nullptr;
    const int index = dropdown ? dropdown->value() : 0;
    if (index < 0 || index >= static_cast<int>(_creationPriceItems.size())) return 0;
    return _creationPriceItems[static_cast<std::size_t>(index)].price;
}

Gallery::Components::UploadFormValues ShopController::UploadFormValues() const {
    // A missing form or input leaves its field at the default, while the price is filled in every
    // time.
    Gallery::Components::UploadFormValues v;
    if (auto* form = uploadCreationForm.Get()) {
        if (auto* info = form->creationInfoInput.Get()) v.info = info->text();
        if (auto* subject = form->creationSubjectInput.Get()) v.subject = subject->text();
    }
    v.price = GetCreationPrice();
    return v;
}

// ---- publishing ----

host::Task<void> ShopController::Publish() {
    if (!CurrentItem) co_return;
    host::Handle<ShopController> self(this);
    // The target is copied because a dropdown change or a classification reply during the waits
    // below may replace CurrentItem; the upload has to go where the user pointed when publishing
    // began.
    const UploadTargetItem target = *CurrentItem;
    if (target.type == Gallery::GalleryType::Library) {
        if (hooks.publishToDemandBoard) {
            auto open = hooks.publishToDemandBoard();
            co_await open;
        }
        co_return;
    }
    if (target.type != Gallery::GalleryType::Component) co_return;
    // A classification with an owner isn't uploaded to from here; the hook takes over with its id,
    // and without a hook nothing happens.
    if (target.OwnerDeviceId) {
        if (hooks.publishToOwnedClassification) {
            auto open = hooks.publishToOwnedClassification(target.ComponentId);
            co_await open;
        }
        co_return;
    }

    // Declared outside the try block so that it is still there after it. If there is neither a
    // hook nor a gallery it keeps its empty path, and the check below ends the call without a tip.
    Gallery::TempCreationZip package;
    try {
        if (hooks.generateTempCreationZip) {
            auto make = hooks.generateTempCreationZip();
            package = co_await make;
        } else if (auto* gallery = Gallery::GalleryController::Instance) {
            auto make = gallery->GenerateTempCreationZip();
            package = co_await make;
        }
    } catch (const std::exception& e) {
        host::Debug::LogWarning(std::string("nothing was published: ") + e.what());
        TipError(LocalizedType::UploadFailed, Align::Center);
        co_return;
    }
    if (package.archivePath.empty()) co_return;
    // Past this point the upload is given the cleanup function. If the controller has gone during
    // packaging no upload will start, so the cleanup has to be run here.
    if (!self) {
        if (package.cleanUp) package.cleanUp();
        co_return;
    }
    const int componentId = target.ComponentId;
    // Runs later than Publish, so it holds a handle and a copy of the id instead of references to
    // locals. The gallery refresh and the tip don't depend on the controller; only hiding the form
    // does.
    auto completed = [self, componentId] {
        if (auto* gallery = Gallery::GalleryController::Instance) gallery->ForceRefreshComponent(componentId);
        if (self)
            if (auto* form = self->uploadCreationForm.Get()) form->Hide();
        TipOk(LocalizedType::UploadSuccessfully, Align::Center);
    };
    auto upload = Gallery::Components::ComponentUpload(package.archivePath, package.picturePath, componentId,
                                                       package.cleanUp, completed);
    // The upload continues as a routine of this component, and Publish returns without waiting for
    // it to end.
    StartCoroutine(Gallery::Components::CreationUpload::Run(std::move(upload)));
}

Gallery::Components::CreationUpload ShopController::MultipleFilesUpload(std::string zipFile, std::string screenshot,
                                                                        bool exportStl, std::string targetDeviceId,
                                                                        std::function<void()> callback,
                                                                        std::function<void(const std::string&)> completable) {
    auto upload = Gallery::Components::PrintableUpload(std::move(zipFile), std::move(screenshot), exportStl,
                                                       std::move(targetDeviceId), std::move(callback),
                                                       std::move(completable));
    // The order values are fetched through a function when the upload asks for them, not copied
    // now. The handle covers a controller destroyed in between: default values are returned then,
    // as they are when the hook is unset. This method only builds the upload; starting it is left
    // to the caller.
    upload.readPrintOrder = [self = host::Handle<ShopController>(this)] {
        if (self && self->hooks.readPrintOrderForm) return self->hooks.readPrintOrderForm();
        return Gallery::Components::PrintOrderValues{};
    };
    return upload;
}

// ---- shared creations ----

host::Task<void> ShopController::DeleteNetworkShareCreation(host::Component* tile, std::int64_t id) {
    auto* net = Network::NetEvent::Instance;
    if (!net || !net->NetworkAvailable() || !tile) co_return;
    // Must be set before sending, because the reply handler has only the kind and body to go by
    // and finds the tile to destroy here.
    _deleted = host::Handle<host::Component>(tile);
    Json body = Json::object();
    body["device_id"] = DeviceId();
    body["id"] = id;
    auto sent = Send(EventBusType::DeleteSharedCreation, std::move(body));
    co_await sent;
}

// ---- edits ----

void ShopController::EditSucceeded(bool library) {
    // The demand or component id is read from the form, so the refresh comes before the form is
    // hidden. The flag decides which of the two is refreshed; the rest is the same for both kinds
    // of edit.
    auto* form = uploadCreationForm.Get();
    auto* gallery = Gallery::GalleryController::Instance;
    if (library) {
        // The strip of the edited creation's demand reloads, even when its tile has gone meanwhile.
        if (form && hooks.forceToRefreshDemandCreation) hooks.forceToRefreshDemandCreation(form->EditedDemandId());
    } else if (gallery && form) {
        gallery->ForceRefreshComponent(form->EditedComponentId());
    }
    if (gallery) gallery->MarkCreationCannotBeDeleted();
    if (form) form->Hide();
    TipOk(LocalizedType::ModifyPublishSuccessfully);
}

// The server's message goes only to the log; the user gets the general connection tip. The spinner
// is stopped here because a failed request has no completion to stop it.
void ShopController::NetworkErrorReport(const std::string& message) {
    host::Debug::Log("shop request failed: " + message);
    if (auto* tips = Common::TipsController::Instance) tips->StopLoading();
    TipError(LocalizedType::NetConnectError);
}

void ShopController::EditFailedReport() { TipError(LocalizedType::ModifyPublicCreationFailed); }

// ---- replies ----

void ShopController::OnCompleted(EventBusType kind, const Json& body) {
    // The events deliver replies of every kind, including those meant for other listeners, so
    // unknown kinds are ignored.
    switch (kind) {
    case EventBusType::QueryClassificationTreeAndSelect:
        ParseClassificationTree(body);
        InitMovableClassification();
        break;
    case EventBusType::FetchCreationPriceItems: ApplyPriceItems(body); break;
    case EventBusType::MoveCreationToTarget:
        HideMoveCreationPanel();
        if (auto* gallery = Gallery::GalleryController::Instance) gallery->MarkCreationCannotBeDeleted();
        TipOk(LocalizedType::MoveCreationSuccessfully);
        break;
    case EventBusType::ModifyUploadedComponent: EditSucceeded(false); break;
    case EventBusType::ModifyUploadedDemandCreation: EditSucceeded(true); break;
    case EventBusType::DeleteSharedCreation:
        if (auto* tile = _deleted.Get()) {
            // The slot is emptied before the tile is destroyed, so a repeated reply finds nothing
            // to delete. If the tile has already gone, there is no tip either.
            _deleted.Reset();
            scene().Destroy(&tile->gameObject());
            TipOk(LocalizedType::CreationHasDeleted);
        }
        break;
    case EventBusType::PersonalPrintQueryShopList:
    case EventBusType::FetchTimesOfExportStlFree:
    case EventBusType::CreatePrintAlipayOrder:
    case EventBusType::QueryPrintSpecList:
        // Replies of the print order and the STL export are handed on unread, and dropped when the
        // hook is unset.
        if (hooks.printOrderCompleted) hooks.printOrderCompleted(kind, body);
        break;
    default: break;
    }
}

void ShopController::OnError(EventBusType kind, const std::string& message) {
    // Decides how loud a failure is: classification, price and move requests show the connection
    // tip, and edits show their own.
    switch (kind) {
    case EventBusType::QueryClassificationTreeAndSelect:
    case EventBusType::FetchCreationPriceItems:
    case EventBusType::MoveCreationToTarget: NetworkErrorReport(message); break;
    case EventBusType::ModifyUploadedComponent:
    case EventBusType::ModifyUploadedDemandCreation: EditFailedReport(); break;
    // Forgetting the tile leaves it in the scene, since the creation was not deleted.
    case EventBusType::DeleteSharedCreation: _deleted.Reset(); break;
    case EventBusType::CreatePrintAlipayOrder:
    case EventBusType::QueryPrintSpecList:
        // These two print requests show the general tip before the hook is told; the two below go
        // to the hook alone, so no tip comes from here.
        NetworkErrorReport(message);
        if (hooks.printOrderFailed) hooks.printOrderFailed(kind, message);
        break;
    case EventBusType::PersonalPrintQueryShopList:
    case EventBusType::FetchTimesOfExportStlFree:
        if (hooks.printOrderFailed) hooks.printOrderFailed(kind, message);
        break;
    default: break;
    }
}

} // namespace Shop
