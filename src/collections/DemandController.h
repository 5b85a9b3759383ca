#pragma once
// The one controller of every demand board: the board of the demand page
// that is current, else the library's. It pages the board's demand rows,
// switches every row between collapse mode (a tap expands the row's strip of
// submitted creations) and select mode (a tap uploads the open creation to
// the demand), routes the strip replies to their rows by the header row's
// demand id, and deletes a submitted creation.
//
// The board and its add button are resolved each time an operation runs. A
// demand-list reply fills the board that asked for it; one whose board is
// gone is dropped. Rows that were destroyed count as absent in the row map.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "collections/DemandComponent.h"
#include "collections/DemandItem.h"
#include "collections/LibraryCreationItem.h"
#include "collections/CreationUpload.h"
#include "store/GalleryController.h"
#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/scene/Scene.h"
#include "host/ui/ScrollView.h"
#include "host/ui/Widgets.h"
#include "net/EventBusType.h"
#include "net/JsonMessage.h"

namespace Collections {

// What the board needs of controllers built elsewhere; unset: nothing.
struct DemandHooks {
    // ToolsManager.ViewCreation(tile) / InitCreationInfo(tile) for a strip tile.
    std::function<void(LibraryCreationItem&)> viewCreation, initCreationInfo;
    // The open creation's upload package. Unset: GalleryController.GenerateTempCreationZip.
    std::function<host::Task<Gallery::TempCreationZip>()> generateTempCreationZip;
    // The upload form's values read by a demand upload. Unset: the shop's form.
    std::function<Gallery::Components::UploadFormValues()> readUploadForm;
};

class DemandController final : public host::Component {
public:
    static inline DemandController* Instance = nullptr;

    // Scene values.
    int demandPageSize = 5;
    int creationPageSize = 10;
    host::Handle<host::ui::ScrollRect> libraryCreationShowArea;
    host::Handle<host::ui::Button> addDemandButton;
    host::Handle<host::GameObject> demandUploadMask;
    host::Handle<DemandItem> demandItemTemplate;
    host::Handle<LibraryCreationItem> creationItemTemplate;

    DemandHooks hooks;

    DemandComponent* CurrentDemandComponent() const { return current_.Get(); }
    void SetCurrentDemandComponent(DemandComponent* page) { current_ = host::Handle<DemandComponent>(page); }
    bool ToggleIsCollapsed() const { return _toggleIsCollapsed; }
    // The rows switch first, then the mode is stored.
    void SetToggleIsCollapsed(bool collapsed);

    host::Task<void> Init(bool force);
    host::Task<void> FirstPageDemand();
    host::Task<void> NextPageDemand();
    host::Task<void> DeleteNetworkDemandCreation(LibraryCreationItem* creationItem);
    void ForceToRefreshCreation(std::int64_t demandId);
    void ClearDict(std::int64_t demandId);
    // The demand upload, run on this controller: a board reload that destroys
    // the row does not abandon it.
    void MultipleFilesUpload(std::string zipFile, std::string screenshot, std::int64_t demandId,
                             std::function<void()> callback, std::function<void()> completable);

    void OnCompleted(Network::EventBusType kind, const Network::Json& body);
    void OnError(Network::EventBusType kind);
    // Makes the rows of a reply on `board`.
    void ParseDemandList(const Network::Json& body, host::ui::ScrollRect& board);

    void SetAllToggleToCollapse();
    void SetAllToggleToSelect();
    void ShowDemandCreationPanel();
    void HideDemandCreationPanel();
    void ScrollToChild(host::Transform& child);

    // The board and add button of the moment.
    host::ui::ScrollRect* Board() const;
    host::ui::Button* AddButton() const;
    // The live row of a demand, or none.
    DemandItem* Row(std::int64_t demandId) const;
    // The live rows of the current board, in order.
    std::vector<DemandItem*> Rows() const;
    // A strip tile made from the template as the last child of `parent`.
    LibraryCreationItem* MakeTile(host::Transform& parent);

    bool IsLoading() const { return _isLoading; }
    bool HasNextPage() const { return _hasNextPage; }
    const std::string& LastTime() const { return _lastTime; }

    void RegisterInstance() override { Instance = this; }
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    host::Task<void> SendPage(Network::EventBusType kind, Network::Json body);
    host::Routine TakePage(Network::EventBusType kind, Network::Json body, host::Handle<host::ui::ScrollRect> board);
    host::Routine EndOfList();
    void EndLoading();
    bool ShowsAddButton() const;

    host::Handle<DemandComponent> current_;
    bool _toggleIsCollapsed = true;
    bool _isLoading = false;
    bool _hasNextPage = false;
    std::string _lastTime;
    host::Handle<LibraryCreationItem> _deleted;
    std::map<std::int64_t, host::Handle<DemandItem>> _unloadedCreationDemandDict;
    host::Vector2 _posBeforeDemandCollapsed{0, 0};
    // The board the request in flight asked for.
    host::Handle<host::ui::ScrollRect> requestBoard_;
    std::uint64_t subCompleted_ = 0, subError_ = 0, subSysError_ = 0, subFailed_ = 0;
};

} // namespace Collections
