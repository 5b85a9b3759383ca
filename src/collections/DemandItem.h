#pragma once
// One demand row of a demand board: the demand's summary over its strip of
// submitted creations. In collapse mode a tap expands the strip to the
// board's height (it then pages on its own) or collapses it back to one band;
// in select mode a tap uploads the open creation to the demand.
#include <cstdint>
#include <memory>
#include <string>

#include "collections/ComponentCreationItem.h"
#include "collections/LibraryCreationItem.h"
#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/math/Math.h"
#include "host/scene/Scene.h"
#include "host/ui/Layout.h"
#include "host/ui/ScrollView.h"
#include "host/ui/Widgets.h"
#include "net/JsonMessage.h"

namespace Collections {

class DemandItem final : public host::Cloneable<DemandItem> {
public:
    DemandItem() = default;
    DemandItem(const DemandItem& o)
        : Cloneable(o), summaryText(o.summaryText), editDemandBtn(o.editDemandBtn),
          collapseOrSelectToggle(o.collapseOrSelectToggle), titleImage(o.titleImage), selectIndicator(o.selectIndicator),
          collapseIndicator(o.collapseIndicator), hideColor(o.hideColor), unselectColor(o.unselectColor),
          selectedColor(o.selectedColor), demandCreationPanel(o.demandCreationPanel), hideRotation(o.hideRotation),
          showRotation(o.showRotation), minHeight(o.minHeight) {}

    // Scene values.
    host::Handle<host::ui::Text> summaryText;
    host::Handle<host::ui::Button> editDemandBtn;
    host::Handle<host::ui::Toggle> collapseOrSelectToggle;
    host::Handle<host::ui::Image> titleImage;
    host::Handle<host::ui::Image> selectIndicator;
    host::Handle<host::GameObject> collapseIndicator;
    host::Color hideColor{1, 1, 1, 1}, unselectColor{0.9f, 0.9f, 0.9f, 1}, selectedColor{0.6f, 0.8f, 1, 1};
    host::Handle<host::ui::ScrollRect> demandCreationPanel;
    host::Vector3 hideRotation{0, 0, 180}, showRotation{0, 0, 0};
    float minHeight = 360;

    // The record.
    std::int64_t Id = 0;
    const std::string& Summary() const { return summary_; }
    void SetSummary(const std::string& summary);
    std::string Detail;
    LocalDateTime CreateTime;
    std::string DeviceId;
    bool Own = false;
    int DemandScene = 0;

    // Asks for the strip's first page, sized by the row's state.
    void Init(int pageSize);
    // The row's toggle with its new state.
    void SwitchToggle(bool on);
    host::Task<void> FirstPageDemandCreation();
    host::Task<void> NextPageDemandCreation();
    host::Task<void> ParseDemandCreationList(Network::Json data, bool append);
    void SetToggleToCollapse();
    void SetToggleToSelect();
    // The tiles one line of the strip's grid holds across a row `rowWidth` wide (at least 1).
    static int OneLineCount(float rowWidth, const host::ui::GridLayoutGroup& grid);
    // A strip request ended without a reply to parse (an error or a failed send).
    void EndLoading();

    // The size Init chose for its last request (0: none sent).
    int LastInitPageSize() const { return lastInitPageSize_; }
    bool IsLoading() const { return _isLoading; }
    bool HasNextPage() const { return _hasNextPage; }
    const std::string& LastTime() const { return _lastTime; }
    int TileCount() const;
    bool Expanded() const;

    void Update() override;
    void OnCloned(const host::CloneMap& map) override;

private:
    host::Routine InitRoutine(int pageSize);
    host::Routine Expand(bool on);
    host::Routine UploadToDemand();
    host::Routine EndOfList();
    host::Task<void> Send(int kind, Network::Json body);

    std::string summary_;
    bool _isLoading = false;
    bool _hasNextPage = false;
    std::string _lastTime;
    int lastInitPageSize_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

public:
    ~DemandItem() override { *alive_ = false; }
};

} // namespace Collections
