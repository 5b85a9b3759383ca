#pragma once
// The blessing display mode: visitors send orders, each naming a creation
// sent to this device and carrying a blessing name. Every order gets its own
// spinning copy of the creation with the name beside it; a new order first
// crosses the screen on its own path (doubled in landscape) a few times,
// then joins the old orders, which take turns through randomly drawn lanes.
//
// Bounded for an unattended device: past `maxOldOrders` the oldest old order
// not in motion goes with its model; a new order whose creation never
// arrives is moved on after `newOrderImportTries` tries.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "host/tween/Tween.h"
#include "modes/BlessingDecoration.h"
#include "modes/DisplayMode.h"

namespace Modes {

class BlessingViewModel : public ModeViewModel {
public:
    std::string BlessingName;
    bool IsShowing = false; // moving as an old order
};

class BlessingManager final : public DisplayModeManager {
public:
    static inline BlessingManager* Instance = nullptr;

    // ---- scene-set values ----
    std::string blessingCachePath = "blessing";
    int maxOldOrders = 200;
    int newOrderImportTries = 3;
    // The overlay canvas the name labels are drawn on; none draws no text.
    host::Handle<host::ui::Canvas> labelCanvas;
    int labelFontSize = 40;
    // The lane draw's source; tests seed it.
    std::mt19937 random{std::random_device{}()};

    const std::string& BlessingCacheFullPath() const { return CacheFullPath(); }

    // ---- run state ----
    std::map<std::int64_t, Creation::Model::SaveModel> _blessingCreationCache;
    std::deque<std::shared_ptr<BlessingViewModel>> _newOrderCache;
    std::vector<std::shared_ptr<BlessingViewModel>> _oldOrderCache;
    bool _checkNextNewer = true;
    int _oldIndex = 0;
    int _lastOldChannel = 0;

    int PlayableChannelNum() const;
    float GetBlessingModeSize() const;
    // The x of lane n (1 at the left) and of the new-order path.
    float LaneX(int n) const;
    float NewOrderPathX() const;
    // A lane from 1 to lanes other than the last drawn (uniform), stored as the last.
    int DrawLane(int lanes);

    void ClearBlessingModels();

    host::Task<void> DeltaQueryBlessingCreationList(bool init);
    host::Task<void> DeltaQueryBlessingOrderList(bool init);
    host::Task<void> ParseBlessingCreationList(Network::Json body, std::uint64_t run);
    host::Task<void> ParseBlessingOrderList(Network::Json body, std::uint64_t run);
    host::Task<void> ShowBlessingNewOrderInScene();
    host::Task<void> ShowBlessingOrderInScene();

    void RegisterInstance() override { Instance = this; }
    void Awake() override {
        SetCacheDirectory(blessingCachePath);
        DisplayModeManager::Awake();
    }
    void OnDestroy() override;

protected:
    const char* ModeName() const override { return "blessing"; }
    bool OwnKind(Network::EventBusType kind) const override;
    float PollInterval() const override;
    bool TestsReachability() const override { return false; }
    host::Task<void> SendQueries(bool init) override;
    host::Task<void> HandleReply(Network::EventBusType kind, Network::Json body, std::uint64_t run) override;
    host::Task<void> ShowSteps() override;
    void ClearCollections() override;
    bool ModeFlag() const override;

private:
    // Builds the order's model with its label when its creation is known; false without a model.
    host::Task<bool> ImportOrder(std::shared_ptr<BlessingViewModel> order, std::uint64_t run);
    void MakeLabel(host::Transform& modelNode, const host::Bounds& box, const std::string& name);
    void BoundOldOrders();
    void KillMotions();
    int headTries_ = 0;
    std::vector<host::tween::TweenPtr> motions_;
};

} // namespace Modes
