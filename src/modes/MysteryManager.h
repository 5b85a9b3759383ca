#pragma once
// The mystery-box display mode: the most recently listed `maxCount`
// creations in a grid of spinning models; older ones are hidden and shown
// again when a later reply lists them. Hidden models are bounded: past
// `maxHiddenModels` the one hidden longest is destroyed.
#include <cstdint>
#include <deque>
#include <list>
#include <map>

#include "modes/DisplayMode.h"
#include "modes/GridLayout.h"

namespace Modes {

class MysteryBoxViewModel : public ModeViewModel {
public:
    float Size = 1;
};

class MysteryManager final : public DisplayModeManager {
public:
    static inline MysteryManager* Instance = nullptr;

    // ---- scene-set values ----
    std::string mysteryCachePath = "mystery";
    int maxCount = 8;           // most creations shown at once
    int requestDuration = 600;  // poll interval, seconds
    // Hidden models kept for a later listing; an unattended device would
    // otherwise keep every creation it ever received.
    int maxHiddenModels = 64;

    const std::string& MysteryBoxCacheFullPath() const { return CacheFullPath(); }

    // The shown creations, most recently listed first, and every imported one (shown or hidden).
    std::list<std::int64_t> _mysteryBoxCreations;
    std::map<std::int64_t, MysteryBoxViewModel> _mysteryBoxViewModels;

    void UpdateLayout();
    // The recency update of one shown or hidden creation.
    void UpdateCreationsInScene(std::int64_t creationId);
    void ClearMysteryBoxModels() { ClearModels(); }

    host::Task<void> DeltaQueryMysteryCreationList(bool init);
    host::Task<void> ParseMysteryCreationList(Network::Json body, std::uint64_t run);

    void RegisterInstance() override { Instance = this; }
    void Awake() override {
        SetCacheDirectory(mysteryCachePath);
        DisplayModeManager::Awake();
    }
    void OnDestroy() override {
        DisplayModeManager::OnDestroy();
        if (Instance == this) Instance = nullptr;
    }

protected:
    const char* ModeName() const override { return "mystery box"; }
    bool OwnKind(Network::EventBusType kind) const override {
        return kind == Network::EventBusType::DeltaQueryMysteryCreationList;
    }
    float PollInterval() const override { return static_cast<float>(requestDuration); }
    host::Task<void> SendQueries(bool init) override { return DeltaQueryMysteryCreationList(init); }
    host::Task<void> HandleReply(Network::EventBusType, Network::Json body, std::uint64_t run) override {
        return ParseMysteryCreationList(std::move(body), run);
    }
    void ClearCollections() override {
        _mysteryBoxCreations.clear();
        _mysteryBoxViewModels.clear();
        hidden_.clear();
    }
    bool ModeFlag() const override;

private:
    void Hide(std::int64_t id);
    std::deque<std::int64_t> hidden_; // hidden ids, longest hidden first
};

} // namespace Modes
