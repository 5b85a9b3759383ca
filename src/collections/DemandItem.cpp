/*
 * Runs one demand row: it loads and folds the strip of creations submitted to the demand, or sends
 * the open creation to it. A toggle change reaches SwitchToggle, which starts Expand or
 * UploadToDemand depending on the controller's mode. Strip requests leave through Send and return
 * as events to DemandController, which finds the row by its id and starts ParseDemandCreationList.
 * _isLoading covers the time between the two and holds back further paging. Routines that wait
 * keep a weak pointer to alive_ so that they can tell whether the row still exists.
 */
#include "collections/DemandItem.h"

#include <cmath>

#include "collections/ComponentPagedList.h"
#include "collections/DemandController.h"
#include "frame/OrientationController.h"
#include "frame/SettingController.h"
#include "frame/TipsController.h"
#include "host/core/Log.h"
#include "host/input/Input.h"
#include "host/tween/Tween.h"
#include "host/ui/Layout.h"
#include "net/NetEvent.h"
#include "net/NetManager.h"
#include "store/CacheController.h"
#include "store/GalleryController.h"

namespace Collections {

using Network::EventBusType;
using Network::Json;
using Network::NetEvent;

namespace {

int CreationPageSize() {
    auto* c = DemandController::Instance;
    // At least 1: with a size of 0 every reply would count as a full page and paging would not
    // end.
    return std::max(1, c ? c->creationPageSize : 10);
}

std::string OwnDeviceId() {
    auto* net = Network::NetManager::Instance;
    return net ? net->DeviceId() : std::string();
}

bool NetworkAvailable() {
    auto* net = NetEvent::Instance;
    return net && net->NetworkAvailable();
}

// Without a controller the row behaves as in collapse mode, so a tap cannot start an upload.
bool CollapseMode() {
    auto* c = DemandController::Instance;
    return !c || c->ToggleIsCollapsed();
}

host::ui::RectTransform* RectOf(host::Component* c) {
    return c ? c->gameObject().GetComponent<host::ui::RectTransform>() : nullptr;
}

// The strip's height, kept by its layout element when the row lays it out.
void SetStripHeight(host::ui::RectTransform& strip, float height) {
    // Axis 1 is the vertical one. The rect changes at once, and the preferred height below keeps
    // the next layout pass from undoing it.
    strip.SetSizeWithCurrentAnchors(1, height);
    if (auto* le = strip.gameObject().GetComponent<host::ui::LayoutElement>()) {
        le->preferredHeight = height;
    }
}

} // namespace

void DemandItem::SetSummary(const std::string& summary) {
    summary_ = summary;
    if (auto* t = summaryText.Get()) t->text = summary;
}

// A copied row starts with handles to the template's own children. Remapping points them at the
// copy's children; a handle to a child that is left out here would make the row change the
// template.
void DemandItem::OnCloned(const host::CloneMap& map) {
    summaryText = map.Remap(summaryText);
    editDemandBtn = map.Remap(editDemandBtn);
    collapseOrSelectToggle = map.Remap(collapseOrSelectToggle);
    titleImage = map.Remap(titleImage);
    selectIndicator = map.Remap(selectIndicator);
    collapseIndicator = map.Remap(collapseIndicator);
    demandCreationPanel = map.Remap(demandCreationPanel);
}

// Tiles marked for destruction are skipped, so a strip that was just cleared counts as empty.
int DemandItem::TileCount() const {
    auto* s = demandCreationPanel.Get();
    auto* content = s ? s->content.Get() : nullptr;
    if (!content) return 0;
    int n = 0;
    for (auto* c : content->transform().Children())
        if (!c->gameObject().IsDestroyPending()) ++n;
    return n;
}

// In select mode the same toggle marks the chosen demand, which is why Update and the end of
// ParseDemandCreationList also test CollapseMode.
bool DemandItem::Expanded() const {
    auto* t = collapseOrSelectToggle.Get();
    return t && t->isOn();
}

// n cells have only n - 1 gaps, so one spacing is added to the width before dividing. Width 1000,
// padding 20 on both sides, cells of 180 and spacing 20 give 980 / 200 = 4.9, so 4 cells. A row
// too narrow for one cell still gives 1.
int DemandItem::OneLineCount(float rowWidth, const host::ui::GridLayoutGroup& grid) {
    const float across = rowWidth - grid.padding.right - grid.padding.left + grid.spacing.x;
    const float step = grid.cellSize.x + grid.spacing.x;
    if (step <= 0) return 1;
    return std::max(1, static_cast<int>(std::floor(across / step)));
}

void DemandItem::EndLoading() {
    _isLoading = false;
}

// ---- requests ----

host::Task<void> DemandItem::Send(int kind, Json body) {
    // The row can be destroyed during the wait below, so its state is checked through this pointer
    // before a member is touched. After a successful send _isLoading stays set; the reply or an
    // error event clears it.
    std::weak_ptr<bool> alive = alive_;
    auto* net = NetEvent::Instance;
    if (!net) {
        // The callers set the flag before calling, and with nothing sent no event would clear it.
        _isLoading = false;
        co_return;
    }
    try {
        co_await net->SendEvent(static_cast<EventBusType>(kind), std::move(body));
    } catch (const std::exception& e) {
        host::Debug::LogWarning(std::string("a demand strip request could not be sent: ") + e.what());
        if (auto a = alive.lock(); a && *a) _isLoading = false;
    }
}

void DemandItem::Init(int pageSize) {
    // Offline nothing would go out, and the loading flag would stay set for good.
    if (!NetworkAvailable()) return;
    StartCoroutine(InitRoutine(pageSize));
}

// Chooses how many creations to ask for: a full page for an expanded row, one line of tiles for a
// folded row in landscape, and the caller's number for a folded row in portrait. It does not test
// _isLoading, so a forced refresh goes out even while another strip request is open.
host::Routine DemandItem::InitRoutine(int pageSize) {
    std::weak_ptr<bool> alive = alive_;
    int size = pageSize;
    auto* orientation = Common::OrientationController::Instance;
    const bool portrait = !orientation || orientation->ScreenPortrait();
    if (Expanded()) {
        size = CreationPageSize();
    } else if (!portrait) {
        // A row that was just built gets its width from the layout, so the width is read only
        // after the frame ends.
        co_await host::EndOfFrame();
        if (auto a = alive.lock(); !a || !*a) co_return;
        auto* s = demandCreationPanel.Get();
        auto* content = s ? s->content.Get() : nullptr;
        auto* grid = content ? content->gameObject().GetComponent<host::ui::GridLayoutGroup>() : nullptr;
        auto* row = gameObject().GetComponent<host::ui::RectTransform>();
        // Leaves before _isLoading is set, so the row can still load later.
        if (!grid || !row) co_return;
        size = OneLineCount(row->rect().width, *grid);
    }
    _isLoading = true;
    lastInitPageSize_ = size;
    // The strip does not scroll while it is refreshed. ParseDemandCreationList enables it again if
    // the row is expanded.
    if (auto* s = demandCreationPanel.Get()) s->SetEnabled(false);
    Json body = Json::object();
    body["demand_id"] = Id;
    body["device_id"] = OwnDeviceId();
    body["pageSize"] = size;
    co_await Send(static_cast<int>(EventBusType::FirstPageQueryDemandCreationList), std::move(body));
}

// Replaces the strip with a full page. It serves both the first expansion, when only the short
// preview is there, and a pull down on the open strip.
host::Task<void> DemandItem::FirstPageDemandCreation() {
    if (!NetworkAvailable() || _isLoading) co_return;
    _isLoading = true;
    if (auto* tips = Common::TipsController::Instance) StartCoroutine(tips->Loading(0.8f));
    Json body = Json::object();
    body["demand_id"] = Id;
    body["device_id"] = OwnDeviceId();
    body["pageSize"] = CreationPageSize();
    co_await Send(static_cast<int>(EventBusType::FirstPageQueryDemandCreationList), std::move(body));
}

host::Task<void> DemandItem::NextPageDemandCreation() {
    if (!NetworkAvailable() || _isLoading || !_hasNextPage) co_return;
    _isLoading = true;
    if (auto* tips = Common::TipsController::Instance) StartCoroutine(tips->Loading(0.8f));
    Json body = Json::object();
    body["demand_id"] = Id;
    body["device_id"] = OwnDeviceId();
    // The submit time of the last creation read, which marks where the next page begins.
    body["last_submit_time"] = _lastTime;
    body["pageSize"] = CreationPageSize();
    co_await Send(static_cast<int>(EventBusType::NextPageQueryDemandCreationList), std::move(body));
}

// ---- the reply ----

host::Task<void> DemandItem::ParseDemandCreationList(Json data, bool append) {
    std::weak_ptr<bool> alive = alive_;
    // Cleared before the data is checked, so a reply without usable content still frees the row
    // for its next request.
    _isLoading = false;
    if (auto* tips = Common::TipsController::Instance) tips->StopLoading();
    if (!data.is_array() || data.empty()) co_return;
    // The header is not a creation, hence the - 1. With a page size of 10, eleven elements give
    // true, while a preview of three creations has four elements and gives false.
    _hasNextPage = static_cast<int>(data.size()) - 1 >= CreationPageSize();
    auto* settings = Config::SettingController::Instance;
    // At least 1, because the row index is divided by it below.
    const int batch = std::max(1, settings ? settings->loadCountAndRefresh : 3);
    for (std::size_t k = 1; k < data.size(); ++k) {
        auto r = ReadCreationRow(data[k]);
        // A broken row ends the page there; the tiles made before it stay.
        if (!r) break;
        // Looked up again on each pass, since the loop waits between batches and the strip or the
        // controller can be gone afterwards.
        auto* s = demandCreationPanel.Get();
        auto* content = s ? s->content.Get() : nullptr;
        auto* controller = DemandController::Instance;
        if (!content || !controller) co_return;
        // The old tiles go only once the first creation has been read, so a reply whose first row
        // is broken leaves the strip as it was.
        if (!append && k == 1)
            for (auto* c : content->transform().Children()) scene().Destroy(&c->gameObject());
        LibraryCreationItem* tile = controller->MakeTile(content->transform());
        if (tile) {
            tile->Id = r->id;
            tile->DemandId = Id;
            tile->Own = r->own;
            tile->Info = r->info;
            tile->Subject = r->subject;
            tile->Price = r->price;
            const host::Color color = r->own ? tile->ownInfoColor : tile->otherInfoColor;
            if (auto* t = tile->usernameText.Get()) t->color = color;
            if (auto* t = tile->timeText.Get()) t->color = color;
            tile->SubmitTime = r->submitTime;
            tile->Username = r->deviceName;
            tile->CreationName = r->creationName;
            tile->ScreenShot = r->screenshot;
            tile->SubPath = r->path;
            tile->MeshFiles = r->meshFiles;
            // On these tiles the two labels show the subject and the price. The submitter's name
            // and the submit time are only stored in the tile.
            if (auto* t = tile->usernameText.Get()) t->text = r->subject.value_or("");
            if (auto* t = tile->timeText.Get()) t->text = ComponentCreationItem::PriceText(r->price, tile->fixedSuffix);
            // The cache is tried first, and a download starts only on a miss. It is given the
            // picture's handle because the tile may be destroyed before the picture arrives.
            if (auto* cache = Cache::CacheController::Instance; cache && !r->screenshot.empty()) {
                if (!cache->TryGetImageFromCache(tile->screenShot.Get(), r->screenshot, r->path))
                    cache->StartCoroutine(cache->DownloadImageFromNetwork(tile->DownloadPrefix(), r->screenshot, r->path,
                                                                          tile->screenShot));
            }
        }
        // Moves on even when no tile could be made, so the next page continues after this
        // creation.
        _lastTime = r->submitTime.IsoText();
        // Spreads the work over several frames: with a batch of 3 and ten creations it pauses
        // after the third, sixth and ninth.
        if (static_cast<int>(k) % batch == 0) {
            co_await host::EndOfFrame();
            if (auto a = alive.lock(); !a || !*a) co_return;
        }
    }
    // A strip refreshed while it is expanded scrolls again.
    if (Expanded() && CollapseMode())
        if (auto* s = demandCreationPanel.Get()) s->SetEnabled(true);
}

// ---- the two looks and the toggle ----

void DemandItem::SetToggleToCollapse() {
    if (auto* i = titleImage.Get()) i->color = hideColor;
    // Only the demand's owner gets the edit button, so Own must be set before this runs.
    if (auto* b = editDemandBtn.Get()) b->gameObject().SetActive(Own);
    if (auto* i = selectIndicator.Get()) i->gameObject().SetActive(false);
    if (auto* c = collapseIndicator.Get()) c->SetActive(true);
}

void DemandItem::SetToggleToSelect() {
    if (auto* i = selectIndicator.Get()) i->color = unselectColor;
    if (auto* i = titleImage.Get()) i->color = unselectColor;
    if (auto* b = editDemandBtn.Get()) b->gameObject().SetActive(false);
    if (auto* i = selectIndicator.Get()) i->gameObject().SetActive(true);
    if (auto* c = collapseIndicator.Get()) c->SetActive(false);
    // On a change from collapse mode the controller has not stored the new mode yet, so this folds
    // the strip. If select mode is already in force, it does nothing.
    SwitchToggle(false);
}

void DemandItem::SwitchToggle(bool on) {
    if (!CollapseMode()) {
        // Only switching on uploads; in select mode a toggle going off needs no action.
        if (on) StartCoroutine(UploadToDemand());
        return;
    }
    StartCoroutine(Expand(on));
}

host::Routine DemandItem::Expand(bool on) {
    std::weak_ptr<bool> alive = alive_;
    auto* controller = DemandController::Instance;
    auto* strip = demandCreationPanel.Get();
    auto* stripRect = RectOf(strip);
    if (strip) strip->SetEnabled(true);
    if (on) {
        // Called before the height changes and before the scroll, because it saves the board
        // position that folding restores.
        if (controller) controller->ShowDemandCreationPanel();
        auto* board = controller ? controller->Board() : nullptr;
        auto* boardRect = RectOf(board);
        auto* title = summaryText ? summaryText->transform().parent() : nullptr;
        auto* titleRect = title ? title->gameObject().GetComponent<host::ui::RectTransform>() : nullptr;
        // The title and the strip together fill the board: a board of 1200 with a title of 150
        // leaves 1050 for the strip.
        if (stripRect && boardRect)
            SetStripHeight(*stripRect, boardRect->rect().height - (titleRect ? titleRect->rect().height : 0));
    } else {
        if (controller) controller->HideDemandCreationPanel();
        if (stripRect) SetStripHeight(*stripRect, minHeight);
        if (strip) strip->SetEnabled(false);
    }
    if (auto* indicator = collapseIndicator.Get())
        host::tween::DOLocalRotate(indicator->transform(), on ? showRotation : hideRotation, 0.5f);
    // The rows below move when the strip's height changes. Rebuilding now gives ScrollToChild the
    // final position of this row.
    if (auto* parent = transform().parent())
        if (auto* parentRect = parent->gameObject().GetComponent<host::ui::RectTransform>())
            host::ui::LayoutRebuilder::ForceRebuildLayoutImmediate(*parentRect);
    // Folding ends here, since HideDemandCreationPanel has already put the board back where it
    // was.
    if (!on) co_return;
    controller = DemandController::Instance;
    if (controller) controller->ScrollToChild(transform());
    // Fewer than four tiles means that at most the preview of three is there, so the full page is
    // fetched. Otherwise the tiles are kept and no request goes out.
    if (TileCount() < 4) {
        auto first = FirstPageDemandCreation();
        co_await first;
    }
    (void)alive;
}

host::Routine DemandItem::UploadToDemand() {
    std::weak_ptr<bool> alive = alive_;
    if (auto* i = selectIndicator.Get()) i->color = selectedColor;
    if (auto* i = titleImage.Get()) i->color = selectedColor;
    auto* controller = DemandController::Instance;
    if (!controller) co_return;
    // Making the package can take many frames, and the controller may be gone by the time it is
    // ready.
    host::Handle<DemandController> c(controller);
    Gallery::TempCreationZip package;
    // A hook that is set takes precedence over the gallery's own package maker. With neither, the
    // package stays empty and the next check ends the upload.
    if (controller->hooks.generateTempCreationZip) {
        auto make = controller->hooks.generateTempCreationZip();
        package = co_await make;
    } else if (auto* g = Gallery::GalleryController::Instance) {
        auto make = g->GenerateTempCreationZip();
        package = co_await make;
    }
    // An empty path means there is nothing to send. Until the package is handed over, its clean-up
    // belongs to this routine, so both early exits have to run it.
    if (package.archivePath.empty()) {
        if (package.cleanUp) package.cleanUp();
        co_return;
    }
    if (!c) {
        if (package.cleanUp) package.cleanUp();
        co_return;
    }
    // The completion action captures the id and not the row, because a board reload may have
    // replaced the row by the time the upload ends.
    const std::int64_t demandId = Id;
    std::function<void()> completable = [demandId] {
        auto* d = DemandController::Instance;
        if (d) {
            // A finished upload takes the whole board out of select mode. The refresh then asks
            // for the strip again, and does nothing if no live row has this id.
            d->SetToggleIsCollapsed(true);
            d->ForceToRefreshCreation(demandId);
        }
        if (auto* tips = Common::TipsController::Instance)
            tips->TipOk(Common::LocalizedType::UploadSuccessfully, Common::Align::Center, 1);
    };
    // From here on the upload owns the clean-up and runs it on success and on failure, so this
    // routine must not call it again.
    c->MultipleFilesUpload(std::move(package.archivePath), std::move(package.picturePath), demandId,
                           std::move(package.cleanUp), std::move(completable));
    (void)alive;
}

// ---- per frame ----

void DemandItem::Update() {
    auto* g = Gallery::GalleryController::Instance;
    // Only an open strip in collapse mode pages itself; folded rows keep their preview.
    if (!g || !g->AllowDetectCreationRefreshEvent() || !Expanded() || !CollapseMode()) return;
    auto* s = demandCreationPanel.Get();
    if (!s || !s->isActiveAndEnabled() || _isLoading) return;
    if (host::Input::GetMouseButton(0) || host::Input::touchCount() > 0) return;
    auto* content = s->content.Get();
    if (!content) return;
    const float y = content->anchoredPosition.y;
    const host::Rect view = s->ViewBounds();
    const float contentHeight = content->rect().height;
    auto* settings = Config::SettingController::Instance;
    const float nextPageOn = settings ? settings->nextPageOnAnchoredPosition : host::math::SmallestFloat;
    // The strip must be pulled more than 200 units below its top before it reloads, so a small
    // overshoot has no effect.
    if (y < 0 && -y > 200) {
        StartCoroutine(FirstPageDemandCreation());
    } else if (view.height > contentHeight && y < nextPageOn) {
        StartCoroutine(EndOfList());
    } else if (contentHeight >= view.height && s->verticalNormalizedPosition() < host::math::SmallestFloat) {
        StartCoroutine(EndOfList());
    }
}

host::Routine DemandItem::EndOfList() {
    // With inertia off the strip stops gliding at its end. It comes back after the refresh
    // interval, through a handle because the row may be destroyed in the meantime.
    host::Handle<host::ui::ScrollRect> view = demandCreationPanel;
    if (auto* s = view.Get()) s->inertia = false;
    co_await NextPageDemandCreation();
    auto* settings = Config::SettingController::Instance;
    co_await host::WaitSeconds(settings ? settings->fixedRefreshInterval : 2.0f);
    if (auto* s = view.Get()) s->inertia = true;
}

} // namespace Collections
