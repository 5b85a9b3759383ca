/*
 * Declares the controller that keeps the board's paging state and turns server replies into copies
 * of scene templates. The page methods start requests and return without results; replies come
 * back through OnCompleted or OnError, and the parse methods add the rows. The cursors and
 * next-page flags left by one page shape the request for the next. The scene handles must be set
 * before any rows can appear, and code elsewhere reaches the controller through Instance.
 */
#pragma once
// The competition board, one page of the creation list: the current
// competition's title, subtitle and description, its entries (ranked by the
// server's weights or by answer time, paged), and a switch panel listing every
// competition. One loading flag serves both lists, so only one page request of
// either is in flight at a time. The board only reads.
#include <cstdint>
#include <optional>
#include <string>

#include "collections/CompetitionItem.h"
#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/scene/Scene.h"
#include "host/ui/ScrollView.h"
#include "host/ui/Widgets.h"
#include "net/EventBusType.h"
#include "net/JsonMessage.h"

namespace Collections {

class CompetitionController final : public host::Component {
public:
    // Set by RegisterInstance and cleared in OnDestroy, so callers must expect null. If two
    // controllers register, the later one wins.
    static inline CompetitionController* Instance = nullptr;

    // Scene values.
    host::Handle<host::GameObject> infoShowArea, operationArea;
    host::Handle<host::ui::Text> titleShowArea, subTitleShowArea, descShowArea;
    host::Handle<host::ui::Button> submit;
    host::Handle<host::ui::ScrollRect> competitionCreationShowPanel;
    host::Handle<host::ui::ScrollRect> competitionSwitchPanel;
    // These are copied for each row or tile and are never filled themselves. Without its template
    // a list stays empty.
    host::Handle<CompetitionItem> competitionItemTemplate;
    host::Handle<CompetitionCreationItem> transparentItemTemplate, opaqueItemTemplate;
    // Each size is sent with the request and also compared with the number of rows returned, so
    // changing it while a reply is pending can misjudge whether more pages follow.
    int pageSize = 10;
    int creationPageSize = 4;

    host::Task<void> Init();
    host::Task<void> OpenLatestCompetition();
    host::Task<void> FirstPageCompetition();
    host::Task<void> NextPageCompetition();
    host::Task<void> FirstPageCreation();
    host::Task<void> NextPageCreation();
    void ShowCompetitionSwitchPanel();
    void CloseCompetitionSwitchPanel();
    host::Task<void> SwitchCompetition(CompetitionItem* clicked);
    void ShowCompetitionInfo(const CompetitionInfo& info);
    void Submit();
    void ShowAllSubmit();
    void HideAllSubmit();

    void OnCompleted(Network::EventBusType kind, const Network::Json& data);
    void OnError(Network::EventBusType kind);
    // This one finishes without waiting, so a reference is enough. The two creation parsers wait
    // between tiles and take their data by value to keep it alive.
    void ParseCompetitionList(const Network::Json& data);
    host::Task<void> ParseCompetitionCreationOrderList(Network::Json data);
    host::Task<void> ParseCompetitionCreationList(Network::Json data);

    const std::optional<CompetitionInfo>& CurrentCompetition() const { return _currentCompetition; }
    // Stores the value alone: the title area is not refreshed and no entries are requested.
    // SwitchCompetition does both.
    void SetCurrentCompetition(std::optional<CompetitionInfo> info) { _currentCompetition = std::move(info); }
    CompetitionItem* SelectedCompetition() const { return _selectedCompetition.Get(); }
    void SetSelectedCompetition(CompetitionItem* item) { _selectedCompetition = item; }

    bool IsLoading() const { return _isLoading; }
    bool HasNextPageCompetition() const { return _hasNextPageCompetition; }
    bool HasNextPageCreation() const { return _hasNextPageCreation; }
    std::int64_t LastId() const { return _lastId; }
    int LastWeights() const { return _lastWeights; }
    const std::optional<std::string>& LastTime() const { return _lastTime; }

    void RegisterInstance() override { Instance = this; }
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    bool Sendable() const;
    host::Task<void> Send(Network::EventBusType kind, Network::Json body);
    host::Routine TakeReply(Network::EventBusType kind, Network::Json data);
    host::Task<void> ParseEntries(Network::Json data, bool ranked);
    void ListenToCompetitionListRefreshEvent();
    void ListenToCompetitionCreationRefreshEvent();
    host::Routine EndOfEntries();
    Network::Json EntryBody() const;

    // Raised before a page request and lowered when its rows are built or the request fails. A
    // path that misses the lowering would block further pages of both lists.
    bool _isLoading = false;
    std::int64_t _lastId = 0;
    bool _hasNextPageCompetition = false;
    bool _hasNextPageCreation = false;
    // _lastTime and _lastWeights are the two creation cursors; AutoRank decides which one is sent.
    std::optional<std::string> _lastTime;
    int _lastWeights = 0;
    std::optional<CompetitionInfo> _currentCompetition;
    host::Handle<CompetitionItem> _selectedCompetition;
    // False means the list's content changed and its layout must be rebuilt before the next scroll
    // test.
    bool entriesMeasured_ = false, rowsMeasured_ = false;
    std::uint64_t subCompleted_ = 0, subError_ = 0, subSysError_ = 0, subFailed_ = 0;
    // Listeners and coroutines keep weak references to this. An expired reference means the
    // controller was freed, and false means it was destroyed but may still be in memory, so both
    // are tested.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace Collections
