#pragma once
// The competition board's records and rows: one competition, its row in the
// switch panel, and one entry tile. A tap on a row makes its competition the
// current one; a tap on an entry views or imports its creation at once.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "collections/ShopOrderItem.h"
#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/math/Math.h"
#include "host/scene/Scene.h"
#include "host/ui/Pointer.h"
#include "host/ui/Widgets.h"
#include "net/JsonMessage.h"

namespace Collections {

struct CompetitionInfo {
    std::int64_t Id = 0;
    bool AutoRank = false;
    bool RankShow = false;
    // The largest date-time when the row has none.
    LocalDateTime Deadline{9999, 12, 31, 23, 59, 59};
    std::string Title, SubTitle, Description;
    int Limits = 0;

    // A competition row of a reply; nullopt (with the reason) when a required key is missing or of another type.
    static std::optional<CompetitionInfo> Parse(const Network::Json& row, std::string* why = nullptr);
};

class CompetitionItem final : public host::Cloneable<CompetitionItem>, public host::ui::PointerHandler {
public:
    CompetitionItem() = default;
    CompetitionItem(const CompetitionItem& o)
        : Cloneable(o), competitionTitleShowArea(o.competitionTitleShowArea), selectedIndicator(o.selectedIndicator) {}

    host::Handle<host::ui::Text> competitionTitleShowArea;
    host::Handle<host::ui::Image> selectedIndicator;
    CompetitionInfo DataModel;

    void SetSelected(bool on) {
        if (auto* i = selectedIndicator.Get()) i->SetEnabled(on);
    }
    bool Selected() const { return selectedIndicator && selectedIndicator->enabled(); }

    unsigned PointerEventMask() const override {
        return host::ui::kPointerDown | host::ui::kPointerUp | host::ui::kPointerClick;
    }
    void OnPointerClick(host::ui::PointerEventData&) override;
    void OnCloned(const host::CloneMap& map) override {
        competitionTitleShowArea = map.Remap(competitionTitleShowArea);
        selectedIndicator = map.Remap(selectedIndicator);
    }
};

class CompetitionCreationItem final : public host::Cloneable<CompetitionCreationItem>, public host::ui::PointerHandler {
public:
    CompetitionCreationItem() = default;
    CompetitionCreationItem(const CompetitionCreationItem& o)
        : Cloneable(o), usernameText(o.usernameText), timeText(o.timeText), screenShot(o.screenShot),
          rankPanel(o.rankPanel), rankText(o.rankText), firstRank(o.firstRank), secondRank(o.secondRank),
          thirdRank(o.thirdRank), otherRank(o.otherRank), ownInfoColor(o.ownInfoColor), otherInfoColor(o.otherInfoColor) {}

    // Scene values.
    host::Handle<host::ui::Text> usernameText, timeText;
    host::Handle<host::ui::Image> screenShot, rankPanel;
    host::Handle<host::ui::Text> rankText;
    host::Color firstRank{0.95f, 0.75f, 0.1f, 1}, secondRank{0.7f, 0.72f, 0.78f, 1}, thirdRank{0.8f, 0.5f, 0.25f, 1},
        otherRank{0.35f, 0.45f, 0.6f, 1};
    host::Color ownInfoColor{0.1f, 0.5f, 0.9f, 1}, otherInfoColor{0.2f, 0.2f, 0.2f, 1};

    // Filled from the row.
    std::int64_t CompetitionId = 0;
    std::string SubPath, CreationName, ScreenShot;
    std::vector<std::string> MeshFiles;
    LocalDateTime AnswerTime; // as written
    int Weights = 0;

    // The badge colour of a weight.
    host::Color RankColor(int weight) const;
    // The competition download address of the current server type, "/" and CompetitionId.
    std::string DownloadPrefix() const;
    host::Task<void> LoadCreationInScene();

    unsigned PointerEventMask() const override {
        return host::ui::kPointerDown | host::ui::kPointerUp | host::ui::kPointerClick;
    }
    void OnPointerClick(host::ui::PointerEventData&) override;
    void OnCloned(const host::CloneMap& map) override {
        usernameText = map.Remap(usernameText);
        timeText = map.Remap(timeText);
        screenShot = map.Remap(screenShot);
        rankPanel = map.Remap(rankPanel);
        rankText = map.Remap(rankText);
    }
};

} // namespace Collections
