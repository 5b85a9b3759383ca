/*
 * Runs the editing screen's tool bars, the creation menu and the creation info panel. A tool
 * toggle opens or closes its own area and reports its type to ToolsManager, whose Type then tells
 * other code which mode is active. Each bar exists once per orientation, and UpdateLayout carries
 * the open tool from one to the other. Menu opening and purchase checks are coroutines: they hold
 * a handle to the manager and test it after waiting, since it may be gone. Purchase answers arrive
 * through network events and are matched to requests by counting, as they carry no creation id.
 */
#include "collections/ComponentCreationItem.h"
#include "collections/PurchaseCreationItem.h"
#include "collections/ShareCreationItem.h"
#include "tools/ToolsManager.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "frame/LocalizedType.h"
#include "frame/OrientationController.h"
#include "frame/TipsController.h"
#include "history/SceneHistoryManager.h"
#include "history/SelectionCommands.h"
#include "host/core/Log.h"
#include "host/tween/Tween.h"
#include "host/ui/Layout.h"
#include "input/BasicInputController.h"
#include "net/AuthManager.h"
#include "net/EventBusType.h"
#include "net/NetEvent.h"
#include "net/NetManager.h"
#include "scene/PlayerController.h"
#include "store/CreationInfoShowArea.h"
#include "store/GalleryController.h"
#include "tools/ExtensionHelper.h"
#include "tools/PaintController.h"

namespace Manual {

using Common::ExtensionHelper;
using Network::EventBusType;

namespace {

void SetActive(const host::Handle<host::GameObject>& go, bool on) {
    if (auto* g = go.Get()) g->SetActive(on);
}

// Asks for activity in the hierarchy, so an object under a hidden parent counts as closed.
bool Active(const host::Handle<host::GameObject>& go) { return go && go->activeInHierarchy(); }

bool AreaActive(const host::Handle<ToolToggleItem>& item) {
    auto* i = item.Get();
    return i && i->operationArea && i->operationArea->gameObject().activeInHierarchy();
}

} // namespace

// ---- ToolToggleItem ----

void ToolToggleItem::Awake() {
    if (auto* t = toolToggle.Get()) {
        bound_ = t;
        host::Handle<ToolToggleItem> self(this);
        listener_ = t->onValueChanged.AddListener([self](bool on) {
            if (auto* s = self.Get()) s->SwitchToggle(on);
        });
    }
}

void ToolToggleItem::OnDestroy() {
    if (auto* t = bound_.Get()) t->onValueChanged.RemoveListener(listener_);
}

void ToolToggleItem::SwitchToggle(bool on) {
    auto* tools = ToolsManager::Instance;
    auto* area = operationArea.Get();
    if (!on) {
        if (area) area->gameObject().SetActive(false);
        auto* toggle = toolToggle.Get();
        // When the user goes from one tool to another, the old toggle's off event must not wipe
        // the new mode. The type falls back to None only if no toggle in the group is on.
        if (tools && toggle && toggle->group() && !toggle->group()->AnyTogglesOn()) tools->Type = ToolOperationType::None;
        return;
    }
    auto show = [area] {
        if (area) area->gameObject().SetActive(true);
    };
    switch (type) {
    case ToolOperationType::Paint: {
        // Painting works on shapes tapped one by one, so the selection is released,
        // as one undoable step. Nothing selected: nothing to record (recording
        // would only cut off the redo steps).
        auto* input = Basic::BasicInputController::Instance;
        auto* player = Basic::PlayerController::Instance;
        host::Transform* pivot = input ? input->auxiliaryObject.Get() : nullptr;
        host::Transform* root = player ? player->ModelTransform() : nullptr;
        if (pivot && root && pivot->childCount() > 0) {
            // The hierarchy is captured before and after the move, and the two snapshots make up
            // the undo step. The highlight is cleared while the shapes still hang under the pivot,
            // because that call works on the pivot.
            auto before = ExtensionHelper::Hierarchy();
            ExtensionHelper::DisableHighlight(*pivot);
            for (auto* c : pivot->Children()) c->SetParent(root, true);
            auto cmd = std::make_unique<Basic::Cmd::SelectCommand>();
            cmd->OldSelectedData = std::move(before);
            cmd->NewSelectData = ExtensionHelper::Hierarchy();
            if (auto* h = Basic::SceneHistoryManager::Instance) h->AddCommand(std::move(cmd));
            input->ReCalcRotateCenter();
        }
        show();
        break;
    }
    case ToolOperationType::Animation:
        if (tools && tools->hooks.onAnimationPanelShow) tools->hooks.onAnimationPanelShow();
        show();
        break;
    case ToolOperationType::More:
        show();
        if (area) {
            // The height is only reliable once the area is active and laid out, so show() and the
            // forced rebuild come before it is read. A height of 400 gives y = 400 * 0.5 + 180 =
            // 380; x stays as it was.
            host::ui::LayoutRebuilder::ForceRebuildLayoutImmediate(*area);
            area->anchoredPosition = {area->anchoredPosition.x, area->rect().height * 0.5f + 180};
        }
        break;
    default:
        show();
        break;
    }
    // Runs after the area has been opened and also hides the creation menu, so a tool and the menu
    // are not left open together.
    if (tools) tools->SwitchOperation(type);
}

// ---- CreationMenuPanel ----

void CreationMenuPanel::Show() {
    // Decides each button from the state at the moment of opening and reveals the panel last.
    // Export, publish and save need at least one creation in the scene and a user who has started
    // editing at some point; publishing also needs the network manager's permission flag.
    auto* tools = ToolsManager::Instance;
    auto* gallery = Gallery::GalleryController::Instance;
    auto* net = Network::NetManager::Instance;
    const int n = gallery ? gallery->CountInScene() : 0;
    const bool letOut = tools && tools->HasClickedLetDoIt();
    SetActive(exportStlButton, n >= 1 && letOut);
    SetActive(publishCreationButton, n >= 1 && letOut && net && net->AllowToShowPublishButton);
    SetActive(saveCreationButton, n >= 1 && letOut);
    SetActive(shareVideoButton, tools && tools->hooks.canPlay && tools->hooks.canPlay());
    SetActive(deleteCreationButton, gallery && gallery->CanDeleteCreation());
    gameObject().SetActive(true);
}

void CreationMenuPanel::Hide() { gameObject().SetActive(false); }

void CreationMenuPanel::ExpandSubmitDrawer() {
    auto* rt = host::ui::RectOf(gameObject());
    if (!rt) return;
    // Starts from the collapsed size each time, so the drawer animates even if it was left
    // expanded.
    rt->sizeDelta = collapsedSizeData;
    host::tween::DOSizeDelta(*rt, expandedSizeData, duration);
}

// ---- ToolsManager ----

void ToolsManager::Awake() {
    // The network events are static and can outlive this object, so the listeners capture a handle
    // and OnDestroy removes all four by their ids.
    host::Handle<ToolsManager> self(this);
    completedListener_ = Network::NetEvent::onCompletedEvent.AddListener([self](EventBusType kind, const nlohmann::json& body) {
        if (auto* s = self.Get()) s->OnCompleted(kind, body);
    });
    errorListener_ = Network::NetEvent::onErrorEvent.AddListener([self](EventBusType kind, const std::string&) {
        if (auto* s = self.Get()) s->OnFailed(kind);
    });
    sysErrorListener_ =
        Network::NetEvent::onSysErrorEvent.AddListener([self](EventBusType kind, const std::optional<std::string>&) {
            if (auto* s = self.Get()) s->OnFailed(kind);
        });
    // A check whose connection failed gets no reply at all; it must not hold back the next one.
    failedListener_ = Network::NetEvent::onRequestFailedEvent.AddListener([self](EventBusType kind, const std::string&) {
        auto* s = self.Get();
        // The result is ignored: this path only settles the count and shows no tip.
        if (s && kind == EventBusType::CheckCreationHasPurchased) s->PurchaseReplyCounts();
    });
}

void ToolsManager::OnDestroy() {
    Network::NetEvent::onCompletedEvent.RemoveListener(completedListener_);
    Network::NetEvent::onErrorEvent.RemoveListener(errorListener_);
    Network::NetEvent::onSysErrorEvent.RemoveListener(sysErrorListener_);
    Network::NetEvent::onRequestFailedEvent.RemoveListener(failedListener_);
    if (Instance == this) Instance = nullptr;
}

// Without an orientation controller the screen size decides, and a square screen counts as
// portrait.
bool ToolsManager::Portrait() {
    auto* o = Common::OrientationController::Instance;
    return o ? o->ScreenPortrait() : host::Screen::height >= host::Screen::width;
}

// A tap may paint only while the tools panel is visible, the paint tool is the active mode and a
// colour is available. Under paint-on-select SelectedColor() is true even with no chosen swatch.
bool ToolsManager::AllowPainting() const {
    auto* paint = PaintController::Instance;
    return Active(toolsPanel) && Type == ToolOperationType::Paint && paint && paint->SelectedColor();
}

void ToolsManager::SwitchOperation(ToolOperationType type) {
    Type = type;
    HideCreationMenuList();
}

host::ui::ToggleGroup* ToolsManager::CurrentToolsGroup() const {
    return Portrait() ? portraitToolsGroup.Get() : landscapeToolsGroup.Get();
}

void ToolsManager::ResetToolsSetting() {
    if (auto* g = CurrentToolsGroup()) g->SetAllTogglesOff(true);
    HideTransformModifier();
    if (hooks.stopPlay) hooks.stopPlay(false);
}

void ToolsManager::LetDotIt(bool doIt) {
    // This flag is set once and not cleared here, unlike _letDotIt, which follows the argument.
    // The creation menu relies on that: closing the tools must not take its export and save
    // buttons away.
    if (doIt) _hasClickedLetDoIt = true;
    _letDotIt = doIt;
    const bool portrait = Portrait();
    SetActive(portraitFixedToolsPanel, doIt && portrait);
    SetActive(landscapeFixedToolsPanel, doIt && !portrait);
}

void ToolsManager::UpdateLayout(host::ScreenOrientation orientation) {
    // While the tools are put away a rotation changes nothing; LetDotIt picks the right bar when
    // they come back.
    if (!_letDotIt) return;
    const bool portrait = orientation == host::ScreenOrientation::Portrait;
    // Only portrait and landscape-left have a layout here; other orientations leave the bars as
    // they are.
    if (!portrait && orientation != host::ScreenOrientation::LandscapeLeft) return;
    auto* from = portrait ? landscapeToolsGroup.Get() : portraitToolsGroup.Get();
    auto* to = portrait ? portraitToolsGroup.Get() : landscapeToolsGroup.Get();
    // The open tool stays open in the other bar. The old bar closes first:
    // both bars' Animation tools show one panel.
    std::vector<ToolOperationType> open;
    // The open tools have to be noted before the old group is switched off, as the toggles are the
    // only record used to reopen them.
    if (from)
        for (auto* item : from->gameObject().GetComponentsInChildren<ToolToggleItem>(true))
            if (item->toolToggle && item->toolToggle->isOn()) open.push_back(item->type);
    if (from && from != to) from->SetAllTogglesOff(true);
    SetActive(portrait ? landscapeFixedToolsPanel : portraitFixedToolsPanel, false);
    SetActive(portrait ? portraitFixedToolsPanel : landscapeFixedToolsPanel, true);
    if (to)
        for (auto* item : to->gameObject().GetComponentsInChildren<ToolToggleItem>(true))
            if (item->toolToggle && std::find(open.begin(), open.end(), item->type) != open.end())
                item->toolToggle->SetIsOn(true);
}

void ToolsManager::ShowTransformModifier() { SetActive(transformModifier, true); }
void ToolsManager::HideTransformModifier() { SetActive(transformModifier, false); }

void ToolsManager::SetToolsPanelActive(bool on) {
    SetActive(toolsPanel, on);
    auto* bar = topBar.Get();
    if (!bar) return;
    if (!on && bar->activeSelf()) {
        bar->SetActive(false);
        // Remembers that this method hid the bar. Showing the panel again then restores only a bar
        // hidden here, not one that was already off for another reason.
        _topBarHidden = true;
    } else if (on && _topBarHidden) {
        bar->SetActive(true);
        _topBarHidden = false;
    }
}

void ToolsManager::UpdateUsername() {
    auto* text = accountBtnText.Get();
    if (!text) return;
    auto* net = Network::NetManager::Instance;
    // The name is shown only for a valid login that has one; in all other cases the button gets
    // the fixed label.
    text->text = net && net->IsValid && net->Username ? *net->Username : std::string("我的");
}

bool ToolsManager::CreationMenuPanelIsShow() const {
    auto* menu = creationMenuPanel.Get();
    return menu && menu->IsShown();
}

void ToolsManager::HideCreationMenuList() {
    if (auto* menu = creationMenuPanel.Get()) menu->Hide();
}

// Closes the menu if it is shown; otherwise refreshes the rights and the device record, opens the
// menu, and then sends the follow-up requests one after another. The menu does not wait for those
// requests.
host::Task<void> ToolsManager::ShowOrHideCreationMenuList() {
    host::Handle<ToolsManager> self(this);
    if (CreationMenuPanelIsShow()) {
        HideCreationMenuList();
        co_return;
    }
    // A second tap while the menu is still being opened does not open it twice.
    if (_openingMenu) co_return;
    _openingMenu = true;
    // The rights and the device record decide the menu's buttons; a failed
    // refresh leaves them as they were and the menu still opens.
    try {
        if (auto* auth = Network::AuthManager::Instance) co_await auth->RefreshAuth();
    } catch (const std::exception& e) {
        host::Debug::Log(std::string("the rights were not refreshed: ") + e.what());
    }
    // The manager may have been destroyed during the wait; touching a member such as _openingMenu
    // or the panel would then be invalid.
    if (!self) co_return;
    try {
        if (auto* net = Network::NetManager::Instance) co_await net->FetchDeviceInfo();
    } catch (const std::exception& e) {
        host::Debug::Log(std::string("the device record was not fetched: ") + e.what());
    }
    if (!self) co_return;
    // Cleared only after both waits, which is what keeps a second tap out for the whole opening
    // phase. Both failures are caught above, so an error cannot leave it set.
    _openingMenu = false;
    if (auto* menu = creationMenuPanel.Get()) menu->Show();
    // Puts the fixed tool panels away and makes UpdateLayout ignore rotations until the tools are
    // let out again.
    LetDotIt(false);

    auto* net = Network::NetEvent::Instance;
    auto* manager = Network::NetManager::Instance;
    if (!net || !manager) co_return;
    auto body = [manager] {
        nlohmann::json b = nlohmann::json::object();
        b["device_id"] = manager->DeviceId();
        return b;
    };
    // Swallows a failed send, so one lost request does not stop the ones after it. It captures
    // nothing and takes its arguments by value, which keeps them alive in the coroutine while it
    // waits.
    auto send = [](Network::NetEvent* n, EventBusType kind, nlohmann::json b) -> host::Task<void> {
        try {
            co_await n->SendEvent(kind, std::move(b));
        } catch (const std::exception& e) {
            host::Debug::Log(std::string("request not sent: ") + e.what());
        }
    };
    auto* auth = Network::AuthManager::Instance;
    // Read after RefreshAuth has finished, so a newly granted export right already counts here.
    // This request also needs a network, while the three below are tried regardless.
    if (auth && auth->AllowToExportStl() && net->NetworkAvailable())
        co_await send(net, EventBusType::FetchTimesOfExportStlFree, body());
    for (EventBusType kind : {EventBusType::AllowToShowPublishCreationButton, EventBusType::AllowToShowMirrorCreationQrcode,
                              EventBusType::AllowToShowDeviceIdentityQrcode}) {
        // Every send can suspend, so the manager and both network objects are checked again before
        // each request.
        if (!self || !Network::NetEvent::Instance || !Network::NetManager::Instance) co_return;
        co_await send(net, kind, body());
    }
}

void ToolsManager::ResetMainScene() {
    HideCreationMenuList();
    if (auto* g = Gallery::GalleryController::Instance) {
        g->HideCreationList();
        g->MarkCreationCannotBeDeleted();
    }
    if (hooks.closeAllPanel) hooks.closeAllPanel();
    if (hooks.hideMoveCreationPanel) hooks.hideMoveCreationPanel();
    if (hooks.hidePrintService) hooks.hidePrintService();
}

// A gallery tile is shown at once with true, without asking the server. InitCreationInfo instead
// leaves the panel unshown until the purchase answer supplies that value. Init comes first so that
// the panel already holds the tile when it appears.
void ToolsManager::ViewCreation(Gallery::GalleryItem& tile) {
    auto* area = creationInfoShowArea.Get();
    if (!area) return;
    area->Init(tile);
    area->Show(true);
}

void ToolsManager::ViewCreation(Collections::ShareCreationItem& tile) {
    auto* area = creationInfoShowArea.Get();
    if (!area) return;
    area->Init(tile);
    area->Show(true);
}

void ToolsManager::ViewCreation(Collections::PurchaseCreationItem& tile) {
    auto* area = creationInfoShowArea.Get();
    if (!area) return;
    area->Init(tile);
    area->Show(true);
}

void ToolsManager::InitCreationInfo(Collections::ComponentCreationItem& tile) {
    auto* area = creationInfoShowArea.Get();
    if (!area) return;
    // The panel must hold the tile before the check starts, because OnCompleted drops an answer
    // whose creation the panel does not hold.
    area->Init(tile, false);
    StartCoroutine(CheckCreationHasPurchased(tile.Id, Gallery::GalleryType::Component));
}

host::Task<void> ToolsManager::CheckCreationHasPurchased(std::int64_t id, Gallery::GalleryType type) {
    auto* net = Network::NetEvent::Instance;
    auto* manager = Network::NetManager::Instance;
    if (!net || !manager) co_return;
    nlohmann::json body = nlohmann::json::object();
    body["id"] = id;
    body["device_id"] = manager->DeviceId();
    body["creation_from"] = type == Gallery::GalleryType::Component ? 2 : type == Gallery::GalleryType::Library ? 3 : 0;
    host::Handle<ToolsManager> self(this);
    // The latest request is stored before sending: it is what OnCompleted compares with the panel
    // and what gets asked again after an overlap.
    _latestCheckId = id;
    _latestCheckType = type;
    // Replies cannot be told apart, so as soon as two checks are under way none of their answers
    // can be assigned to a tile.
    if (++_pendingPurchaseChecks > 1) _purchaseChecksOverlapped = true;
    try {
        co_await net->SendEvent(EventBusType::CheckCreationHasPurchased, std::move(body));
    } catch (const std::exception& e) {
        host::Debug::Log(std::string("the purchase check was not sent: ") + e.what());
        // A request that was not sent is settled here, since otherwise the count would stay above
        // zero and every later check would look like an overlap.
        if (self) PurchaseReplyCounts();
    }
}

// Settles one check and tells whether its answer may be used. For checks A and B sent together the
// count is 2 and the overlap flag is set. The first reply leaves 1 and is rejected; the second
// leaves 0, is rejected too, and B is asked again alone. That third reply finds no overlap and
// returns true.
bool ToolsManager::PurchaseReplyCounts() {
    if (_pendingPurchaseChecks > 0) --_pendingPurchaseChecks;
    if (!_purchaseChecksOverlapped) return true;
    if (_pendingPurchaseChecks == 0) {
        // Cleared before the new check starts, so that check counts as a single one and its answer
        // is accepted.
        _purchaseChecksOverlapped = false;
        StartCoroutine(CheckCreationHasPurchased(_latestCheckId, _latestCheckType));
    }
    return false;
}

void ToolsManager::OnCompleted(EventBusType kind, const nlohmann::json& body) {
    if (kind != EventBusType::CheckCreationHasPurchased) return;
    // An older check's answer would show the wrong tile's state.
    if (!PurchaseReplyCounts()) return;
    if (!body.is_object()) return;
    auto data = body.find("data");
    // A reply without a data object or a boolean has_purchased leaves the panel as it is.
    if (data == body.end() || !data->is_object()) return;
    auto bought = data->find("has_purchased");
    if (bought == data->end() || !bought->is_boolean()) return;
    // The reply names no creation: it applies only while the panel still holds the tile that asked.
    if (auto* area = creationInfoShowArea.Get(); area && area->Holds(_latestCheckType, _latestCheckId))
        area->Show(bought->get<bool>());
}

void ToolsManager::OnFailed(EventBusType kind) {
    if (kind != EventBusType::CheckCreationHasPurchased) return;
    // Errors from overlapping checks stay silent, because the repeated check will report its own
    // outcome.
    if (!PurchaseReplyCounts()) return;
    if (auto* tips = Common::TipsController::Instance) tips->TipError(Common::LocalizedType::NetConnectError);
}

// Looks at both orientations, so the answer does not depend on which bar is in use. The animation
// panel is not included and has its own query.
bool ToolsManager::ToolPanelOpen() const {
    return Active(portraitMoreToolsPanel) || Active(landscapeMoreToolsPanel) || AreaActive(portraitModelPanel) ||
           AreaActive(landscapeModelPanel) || AreaActive(portraitColorPanel) || AreaActive(landscapeColorPanel);
}

bool ToolsManager::AnimationPanelActive() const { return Active(animationPanel); }

void ToolsManager::Update() {
    auto* input = Basic::BasicInputController::Instance;
    // The copy buttons are coloured as usable only while something hangs under the selection
    // pivot.
    const bool any = input && input->auxiliaryObject && input->auxiliaryObject->childCount() > 0;
    for (auto* img : {portraitCopyButton.Get(), landscapeCopyButton.Get()})
        if (img) img->color = any ? normalColor : disableColor;
    if (auto* b = importObjModelButton.Get()) {
        auto* auth = Network::AuthManager::Instance;
        // Checked every frame, so the import button follows a change of rights without a separate
        // event; with no rights manager it stays hidden.
        b->SetActive(auth && auth->AllowToImportObjModelFile());
    }
}

} // namespace Manual
