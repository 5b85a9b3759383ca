#pragma once
// The pavilion display mode: every creation sent to the device, in a grid of
// spinning models over the visible area, highest id first; after each poll
// the server is asked which of the shown creations are no longer valid and
// those go. The grid is laid out again after every change of orientation.
#include <cstdint>
#include <map>
#include <vector>

#include "modes/DisplayMode.h"
#include "modes/GridLayout.h"

namespace Modes {

// One shown creation.
class PavilionViewModel : public ModeViewModel {
public:
    // The largest dimension the model has been scaled to.
    float Size = 1;
};

class PavilionManager final : public DisplayModeManager {
public:
    static inline PavilionManager* Instance = nullptr;

    // The mode's cache directory under the persistent data directory.
    std::string pavilionCachePath = "pavilion";
    const std::string& PavilionCacheFullPath() const { return CacheFullPath(); }

    // The shown creations in import order, and their view models.
    std::vector<std::int64_t> _pavilionCreations;
    std::map<std::int64_t, PavilionViewModel> _pavilionViewModels;

    // Places the shown models, highest id first, row by row from the top
    // left, each scaled to the cell size; nothing while none is shown.
    void UpdateLayout();
    static GridLayout CalcLayout(int num, int longer, int shorter) { return Modes::CalcLayout(num, longer, shorter); }
    static void CheckLayout(int m, int longer, int shorter, GridLayout& layout, int& squareWidth) {
        Modes::CheckLayout(m, longer, shorter, layout, squareWidth);
    }

    // Called by the device state when the mode ends.
    void ClearPavilionModels() { ClearModels(); }

    host::Task<void> DeltaQueryPavilionCreationList(bool init);
    // Kind 94 with the ids shown now, in list order, joined by ",".
    host::Task<void> SelectInvalidIDListFromIDList();
    host::Task<void> ParsePavilionCreationList(Network::Json body, std::uint64_t run);
    void ParseInvalidCreationIds(const Network::Json& body);

    void RegisterInstance() override { Instance = this; }
    void Awake() override {
        SetCacheDirectory(pavilionCachePath);
        DisplayModeManager::Awake();
    }
    void OnDestroy() override {
        DisplayModeManager::OnDestroy();
        if (Instance == this) Instance = nullptr;
    }

protected:
    const char* ModeName() const override { return "pavilion"; }
    bool OwnKind(Network::EventBusType kind) const override;
    float PollInterval() const override;
    host::Task<void> SendQueries(bool init) override;
    host::Task<void> HandleReply(Network::EventBusType kind, Network::Json body, std::uint64_t run) override;
    void ClearCollections() override;
    bool ModeFlag() const override;
};

} // namespace Modes
