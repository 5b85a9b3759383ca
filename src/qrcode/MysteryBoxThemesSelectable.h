#pragma once
// The mystery-box theme picker: a paged list of the demands whose board this
// device owns, 20 at a time, each row picked by its toggle. Confirming hands
// the picked ids, joined by "," in row order, to the QR hub, which sends them
// for whichever purpose opened the picker. It hears replies only while shown,
// and sends nothing before the device record has named this device's
// server id ("owner_device").
#include <cstdint>
#include <functional>
#include <string>

#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/scene/Scene.h"
#include "host/ui/ScrollView.h"
#include "net/EventBusType.h"
#include "net/JsonMessage.h"
#include "qrcode/DemandItemToSelect.h"

namespace Qrcode {

// Calls into the QR hub; the program connects them.
struct MysteryBoxThemesSelectableHooks {
    // QrcodeManager.SelectThemeAndConfirm with the picked ids ("3,5"). Unset: nothing happens.
    std::function<void(const std::string& themeIds)> selectThemeAndConfirm;
};

class MysteryBoxThemesSelectable final : public host::Component {
public:
    host::Handle<host::ui::ScrollRect> scrollRect;
    // A hidden row kept beside the list, copied for each demand.
    host::Handle<DemandItemToSelect> rowTemplate;
    // Rows per request.
    int pageSize = 20;
    MysteryBoxThemesSelectableHooks hooks;

    // Subscribes, opens the picker and asks for the first page.
    void Show();
    // Unsubscribes, ends the loading state and the spinner, closes the picker.
    void Hide();
    bool IsShown() const;
    // The picker's confirm button.
    void Confirm();
    void FirstPageThemeList();
    void NextPageThemeList();
    void OnCompleted(Network::EventBusType kind, const Network::Json& body);
    void OnError(Network::EventBusType kind, const std::string& message);
    // Makes the rows of a reply, all in this frame; a bad row ends the parse there.
    void ParseDemandList(const Network::Json& body);

    // The rows in list order.
    std::vector<DemandItemToSelect*> Rows() const;
    // The picked ids joined by ",", in row order; empty when none is picked.
    std::string PickedIds() const;
    bool IsLoading() const { return _isLoading; }
    bool HasNextPage() const { return _hasNextPage; }
    const std::string& LastTime() const { return _lastTime; }

    void Update() override;
    void OnDestroy() override;

private:
    bool Request(Network::EventBusType kind);
    host::Routine Finish(host::Handle<MysteryBoxThemesSelectable> self);
    void ClearRows();

    bool _isLoading = false;
    bool _hasNextPage = false;
    std::string _lastTime;
    // When the scroll view's inertia comes back after an end-of-list request; negative: it is on.
    double inertiaBackAt_ = -1;
    ReplySubscription replies_;
};

} // namespace Qrcode
