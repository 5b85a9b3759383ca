#pragma once
// The shop's publishing side: the upload form in which the open creation is
// published to a classification of the component library (or to the library's
// demand board), or in which a network creation open in the scene gets a new
// subject, info and price; the price options of that form; the move panel that
// moves such a creation to another classification or to the library; the
// deletion of a shared creation; and the one reply handler of the shop, which
// also hands the print-order replies to their owner.
//
// Requests and replies are matched by kind alone: every reply of the request
// layer reaches the handlers, which act on the shop's kinds only.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "collections/CreationUpload.h"
#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"
#include "net/EventBusType.h"
#include "net/JsonMessage.h"
#include "shop/MoveTargets.h"
#include "shop/UploadTargetItem.h"
#include "store/GalleryController.h"

namespace Shop {

class UploadCreationInfo;

// One price option of the upload form.
struct CreationPriceItem {
    std::string name;
    int price = 0; // hundredths of a learning coin
};

// What the shop reads of a network tile the device may manage (a component
// tile or a library tile). The tiles belong to the creation lists; the program
// tells the shop how to read them.
struct ManagedCreation {
    std::int64_t Id = 0;
    int ComponentId = 0;       // the classification a component tile is listed in
    std::int64_t DemandId = 0; // the demand a library tile belongs to
    int Price = 0;             // hundredths
    std::string Info, Subject;
};

// The price options of a "fetch_creation_price_items" reply's "data" (learning
// coins, possibly fractional), and the position to select for `current`: the
// last option of that price, else 0. Reading stops at the first entry that is
// not a number from 0 up to what hundredths in an int can hold.
struct PriceOptions {
    std::vector<CreationPriceItem> items;
    int selected = 0;
};
PriceOptions ParsePriceOptions(const Network::Json& data, int current);

// Calls into areas built elsewhere; the program connects them. Unset hooks do
// what their comment says.
struct ShopHooks {
    // The fields of a component or library tile. Unset, or none: the tile is treated as absent.
    std::function<std::optional<ManagedCreation>(host::Component&)> componentTile, libraryTile;
    // Publishing to the library's demand board: the list opens with the board in
    // select mode (DemandController). Unset: nothing happens.
    std::function<host::Task<void>()> publishToDemandBoard;
    // Publishing to a device-owned classification: its demand page opens
    // (GalleryController.ShowAndScrollToDemandComponent). Unset: nothing happens.
    std::function<host::Task<void>(int componentId)> publishToOwnedClassification;
    // DemandController.ForceToRefreshCreation(demandId) after a library creation's edit.
    std::function<void(std::int64_t)> forceToRefreshDemandCreation;
    // The open creation's upload package. Unset: GalleryController.GenerateTempCreationZip.
    std::function<host::Task<Gallery::TempCreationZip>()> generateTempCreationZip;
    // The print-order form's values for the printable upload (PrintOrderForm).
    std::function<Gallery::Components::PrintOrderValues()> readPrintOrderForm;
    // The print-order replies (kinds 22, 46, 57 and 81), completed and failed.
    std::function<void(Network::EventBusType, const Network::Json&)> printOrderCompleted;
    std::function<void(Network::EventBusType, const std::string&)> printOrderFailed;
    // The nickname panel, shown instead of the form while the device has no nickname.
    // Unset: NetManager.nicknameSettingPanel is shown.
    std::function<void()> showNicknamePanel;
};

class ShopController final : public host::Component {
public:
    static inline ShopController* Instance = nullptr;

    // ---- scene-set ----
    host::Handle<UploadCreationInfo> uploadCreationForm;
    std::vector<UploadTargetItem> fixedUploadTargetItems;
    host::Handle<host::ui::RectTransform> moveCreationPanel;
    host::Handle<host::ui::Dropdown> moveMainClassificationDropdown, moveChildClassificationDropdown;
    ShopHooks hooks;

    // ---- run-time state ----
    std::optional<UploadTargetItem> CurrentItem;
    // Cleared by every move-list build; the first movable target then sets it.
    std::optional<UploadTargetItem> CurrentMoveTarget;
    int LastMainClassificationIndex = 0, LastChildClassificationIndex = 0;
    int FreeTimesOfExportStl = 0;

    // The publish button: opens the upload form for the creation in the scene.
    host::Task<void> Upload();
    // Resets the targets to the fixed ones and sends the tree request.
    host::Task<void> InitMainClassification();
    host::Task<void> QueryClassificationTree();
    void ChangeMainClassification(int index);
    void ChangeChildClassification(int index);
    host::Task<void> FetchCreationPriceItems();
    // The selected price in hundredths; 0 when the selection is past the options.
    int GetCreationPrice() const;
    // The upload form's values as the uploads read them.
    Gallery::Components::UploadFormValues UploadFormValues() const;
    // Sends the open creation to CurrentItem (the form's confirm, after it hid the form).
    host::Task<void> Publish();
    // Deletes a shared creation on the server; its tile goes with the reply.
    host::Task<void> DeleteNetworkShareCreation(host::Component* tile, std::int64_t id);
    // The printable-creation upload; it reads the print-order form at its first step.
    Gallery::Components::CreationUpload MultipleFilesUpload(std::string zipFile, std::string screenshot, bool exportStl,
                                                            std::string targetDeviceId, std::function<void()> callback,
                                                            std::function<void(const std::string&)> completable);

    // ---- the move panel ----
    host::Task<void> ShowMoveCreationPanel();
    void InitMovableClassification();
    void ChangeMoveMainClassification(int index);
    void ChangeMoveChildClassification(int index);
    host::Task<void> MoveCreationToTarget();
    void HideMoveCreationPanel();
    bool MoveCreationPanelShown() const;

    // ---- what the open creation is ----
    // The component or library tile of the network creation open in the scene, when it is one.
    std::optional<ManagedCreation> OpenComponentCreation() const;
    std::optional<ManagedCreation> OpenLibraryCreation() const;

    // ---- for the form and tests ----
    const std::vector<UploadTargetItem>& UploadTargetItems() const { return _uploadTargetItems; }
    const std::map<int, int>& SubToParentIdDict() const { return _subToParentIdDict; }
    const std::map<int, std::vector<UploadTargetItem>>& ComponentDict() const { return _componentDict; }
    const std::vector<CreationPriceItem>& CreationPriceItems() const { return _creationPriceItems; }
    const std::vector<UploadTargetItem>& MovableTargetItems() const { return _movableTargetItems; }
    const std::map<int, std::vector<UploadTargetItem>>& MovableComponentDict() const { return _movableComponentDict; }

    // Reply handlers, joined to the request layer's events when the controller is made.
    void OnCompleted(Network::EventBusType kind, const Network::Json& body);
    void OnError(Network::EventBusType kind, const std::string& message);

    void RegisterInstance() override { Instance = this; }
    void Awake() override;
    void OnDestroy() override;

private:
    friend class UploadCreationInfo;
    void ParseClassificationTree(const Network::Json& body);
    void ApplyPriceItems(const Network::Json& body);
    void EditSucceeded(bool library);
    void NetworkErrorReport(const std::string& message);
    void EditFailedReport();
    // Sends one request; false when it could not be sent (the failure report comes as a request without reply).
    host::Task<bool> Send(Network::EventBusType kind, Network::Json body);
    std::string DeviceId() const;

    std::vector<UploadTargetItem> _uploadTargetItems;
    std::map<int, int> _subToParentIdDict;
    std::map<int, std::vector<UploadTargetItem>> _componentDict;
    std::vector<CreationPriceItem> _creationPriceItems;
    std::vector<UploadTargetItem> _movableTargetItems;
    std::map<int, std::vector<UploadTargetItem>> _movableComponentDict;
    host::Handle<host::Component> _deleted;
    std::uint64_t subCompleted_ = 0, subError_ = 0, subSysError_ = 0, subFailed_ = 0;
};

} // namespace Shop
