/*
 * Runs the QR hub: it decides which code tabs are offered, asks the server for payloads and draws
 * them, and reads codes by camera or from a picture. Requests leave through Send, and their
 * answers come back later as events that OnCompleted and OnError sort by kind, so a request method
 * does not see its own reply. Scanned text goes to ParseQrcode, which offers a web link for
 * opening or turns a JSON code into a join request or a hook call. A scan rests on the scanner,
 * the restart time that Update polls and the forced orientation; ClickStop ends all three.
 */
#include "qrcode/QrcodeManager.h"

// [SECTION] the hub's life and the visibility rule
// [SECTION] pictures
// [SECTION] requests
// [SECTION] the print-agent code
// [SECTION] replies
// [SECTION] scanning

#include <algorithm>
#include <cctype>

#include "frame/OrientationController.h"
#include "frame/SettingController.h"
#include "frame/TipsController.h"
#include "host/core/Files.h"
#include "host/core/Log.h"
#include "host/core/SafeName.h"
#include "host/services/Browser.h"
#include "host/services/PhotoGallery.h"
#include "host/services/Services.h"
#include "net/AuthManager.h"
#include "net/NetEvent.h"
#include "net/NetManager.h"
#include "qrcode/QrcodeHelper.h"
#include "store/GalleryController.h"
#include "tools/ToolsManager.h"

namespace Qrcode {

using Network::EventBusType;
using Network::Json;
using Common::Align;
using Common::LocalizedType;

namespace {

// 32u << 20 is 33,554,432 bytes, or 32 MiB; PickedImage hands it to ReadDataFile as the size
// limit.
constexpr std::uintmax_t kMaxPickedPicture = 32u << 20;

Common::TipsController* Tips() { return Common::TipsController::Instance; }

// The result points into body, so it is good only while body lives. Coroutines that need the data
// get their own copy. A "data" that is JSON null still gives a pointer, not nullptr.
const Json* Data(const Json& body) {
    auto it = body.find("data");
    return it == body.end() ? nullptr : &*it;
}

// data "success" as a boolean; a missing or non-boolean value counts as false.
bool Success(const Json& data) {
    if (!data.is_object()) return false;
    auto it = data.find("success");
    return it != data.end() && it->is_boolean() && it->get<bool>();
}

// Empty when data is not an object, the key is absent or the value is not text, so a reply of the
// wrong shape does not reach get, which would throw.
std::optional<std::string> StringAt(const Json& data, const char* key) {
    if (!data.is_object()) return std::nullopt;
    auto it = data.find(key);
    if (it == data.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The casts are needed because isspace is undefined for negative values, and UTF-8 bytes beyond
// ASCII are negative where char is signed. Text made only of spaces gives an empty string, since b
// runs up to e.
std::string Trimmed(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// The link with its scheme in lower case, as browsers expect it.
std::string NormalisedLink(const std::string& text) {
    std::string link = Trimmed(text);
    // Only the part before the first colon is lowered: "HTTPS:Ab" becomes "https:Ab". Without a
    // colon find gives npos, the size test ends the loop and the whole text is lowered.
    const std::size_t colon = link.find(':');
    for (std::size_t i = 0; i < colon && i < link.size(); ++i)
        link[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(link[i])));
    return link;
}

} // namespace

// [SECTION] the hub's life and the visibility rule

void QrcodeManager::Awake() {
    // The three subscriptions are kept so that OnDestroy can remove them. The lambdas hold a bare
    // this, so they must not stay registered once the hub is gone.
    subCompleted_ = Network::NetEvent::onCompletedEvent.AddListener(
        [this](EventBusType kind, const Json& body) { OnCompleted(kind, body); });
    // Both error events end in the same OnError, which goes by the request's kind; their message
    // is dropped here.
    subError_ = Network::NetEvent::onErrorEvent.AddListener([this](EventBusType kind, const std::string&) { OnError(kind); });
    subSysError_ = Network::NetEvent::onSysErrorEvent.AddListener(
        [this](EventBusType kind, const std::optional<std::string>&) { OnError(kind); });
}

void QrcodeManager::OnDestroy() {
    Network::NetEvent::onCompletedEvent.RemoveListener(subCompleted_);
    Network::NetEvent::onErrorEvent.RemoveListener(subError_);
    Network::NetEvent::onSysErrorEvent.RemoveListener(subSysError_);
    // Only the hub that Instance points to clears it, so destroying another hub leaves the current
    // one reachable.
    if (Instance == this) Instance = nullptr;
}

void QrcodeManager::CheckEnterQrcodeShow() { ApplyVisibility(false); }

// Works out one flag per toggle and shows the enter button when at least one is true. A shop turns
// off the pavilion, blessing and mystery-box toggles whatever the account allows; the other four
// do not depend on it. An absent manager counts as permission not given.
void QrcodeManager::ApplyVisibility(bool withScene) {
    auto* net = Network::NetManager::Instance;
    auto* auth = Network::AuthManager::Instance;
    const bool hasShop = net && net->HasShop;
    const bool P = !hasShop && auth && auth->AllowToUsePavilionMode();
    const bool B = !hasShop && auth && auth->AllowToUseBlessingMode();
    const bool M = !hasShop && auth && auth->AllowToMysteryBoxMode();
    const bool X = auth && (auth->AllowToManageCompetition() || auth->AllowToManageExclusiveComponent());
    bool R = net && net->AllowToShowMirrorCreationQrcode;
    const bool I = net && net->AllowToShowDeviceIdentityQrcode;
    bool A = auth && auth->BelongToPrintAgent();
    // Update passes true while the creation menu is open; CheckEnterQrcodeShow passes false and
    // leaves the mirror and print toggles to the permissions alone.
    if (withScene) {
        // A code of the open creation needs a creation.
        auto* gallery = Gallery::GalleryController::Instance;
        const bool S = gallery && gallery->CountInScene() > 0;
        R = R && S;
        A = A && S;
    }
    if (auto* panel = qrcodeShowArea.Get()) {
        panel->CheckPavilionToggleItem(P);
        panel->CheckBlessingToggleItem(B);
        panel->CheckMysteryBoxToggleItem(M);
        panel->CheckPrintToggleItem(A);
        panel->CheckMirrorToggleItem(R);
        panel->CheckExclusiveToggleItem(X);
        panel->CheckDeviceIdentityToggleItem(I);
    }
    if (auto* button = qrcodeEnterButton.Get()) button->SetActive(P || B || M || X || R || A || I);
}

void QrcodeManager::Update() {
    // Recomputed in each frame the menu is open, so the toggles follow the number of shapes as the
    // scene changes.
    if (auto* tools = Manual::ToolsManager::Instance; tools && tools->CreationMenuPanelIsShow()) ApplyVisibility(true);
    if (!_barcodeScanner) return;
    // Zero means that no scan is due. OnCameraReady sets the present time and an unrecognised code
    // sets one second ahead; the first frame later than that starts the scan and clears the time,
    // so one setting gives one scan.
    if (_restartTime != 0 && _restartTime < Now()) {
        Scan();
        _restartTime = 0;
    }
    // Tested again because a scan result can lead to ClickStop, which empties _barcodeScanner;
    // should that happen within Scan above, there is nothing left to update.
    if (_barcodeScanner) _barcodeScanner->Update();
}

// The one clock for _restartTime, both where it is set and where it is compared.
double QrcodeManager::Now() const { return scene().time().realtimeSinceStartup; }

// Without a setting controller test is false, so the hosts for normal use are taken.
std::string QrcodeManager::WebHost() const {
    auto* settings = Config::SettingController::Instance;
    const bool test = settings && settings->serverType == Config::ServerType::Test;
    return webHosts.For(test);
}

// [SECTION] pictures

std::shared_ptr<host::Image> QrcodeManager::GenerateQrcode(const std::string& content, QrcodeType) const {
    return QrcodeHelper::GenerateTextQrcode(content, qrcodeSize);
}

// Shows a finished picture with an empty info line. A picture can arrive late, for example after
// the printable upload; if the user has moved to one of the four tabs tested below by then, it is
// dropped and does not replace that tab's code. With no current tab it is shown.
void QrcodeManager::EncodeQrcode(std::shared_ptr<host::Image> texture) {
    auto* panel = qrcodeShowArea.Get();
    if (!panel) return;
    // The tabs whose info line reads a payload show no code without one.
    if (auto* tab = CurrentQrcodeToggleItem.Get()) {
        const QrcodeType t = tab->Type();
        if (t == QrcodeType::PavilionMode || t == QrcodeType::BlessingMode || t == QrcodeType::MysteryBoxMode ||
            t == QrcodeType::ExclusiveComponent)
            return;
    }
    panel->ShowQrcodeInfo("");
    panel->Encode(std::move(texture));
}

void QrcodeManager::EncodeQrcodeText(const std::string& text) {
    EncodeQrcode(GenerateQrcode(text, QrcodeType::MirrorCreation));
}

// Unlike EncodeQrcode this does not look at the current tab, and the info line gets the same text
// as the code. A text that does not fit a code gives the panel a null picture.
void QrcodeManager::ShowCodeOfText(const std::string& text) {
    auto* panel = qrcodeShowArea.Get();
    if (!panel) return;
    panel->Encode(QrcodeHelper::GenerateTextQrcode(text, qrcodeSize));
    panel->ShowQrcodeInfo(text);
}

// [SECTION] requests

bool QrcodeManager::NetworkAvailable() const {
    // Also false when there is no NetEvent at all, so the requests that check it are skipped
    // without a tip.
    auto* net = Network::NetEvent::Instance;
    return net && net->NetworkAvailable();
}

// The common start of a request, to which callers add their own fields. Without a NetManager
// "device_id" is still present, as empty text.
Json QrcodeManager::DeviceBody() const {
    Json body = Json::object();
    body["device_id"] = Network::NetManager::Instance ? Network::NetManager::Instance->DeviceId() : std::string();
    return body;
}

// Starts the sending and returns without a result; the body is moved into the coroutine, so the
// caller needs to keep nothing alive.
void QrcodeManager::Send(EventBusType kind, Json body) { StartCoroutine(SendRoutine(kind, std::move(body))); }

host::Routine QrcodeManager::SendRoutine(EventBusType kind, Json body) {
    auto* net = Network::NetEvent::Instance;
    if (!net) co_return;
    // A failed send is logged and goes no further, as the caller has long moved on and could not
    // catch it.
    try {
        auto send = net->SendEvent(kind, std::move(body));
        co_await send;
    } catch (const std::exception& e) {
        host::Debug::LogError(std::string("QrcodeManager: ") + std::string(Network::EventBusTypeName(kind)) +
                              " could not be sent: " + e.what());
    }
}

// Sends the two list requests one after the other before the panel opens. The try stands inside
// the loop, so a failure of the first does not keep the second from being sent, and the panel
// opens in either case.
host::Routine QrcodeManager::ShowQrcode() {
    auto* net = Network::NetEvent::Instance;
    if (net) {
        for (EventBusType kind : {EventBusType::PersonalPrintQueryShopList, EventBusType::QueryPrintSpecList}) {
            try {
                auto send = net->SendEvent(kind, Json::object());
                co_await send;
            } catch (const std::exception& e) {
                host::Debug::LogError(std::string("QrcodeManager: the print-order lists could not be asked for: ") + e.what());
            }
        }
    }
    if (auto* panel = qrcodeShowArea.Get()) panel->Show();
}

// Starts the work for the current tab. The mode, component, link and identity tabs send a request,
// and OnCompleted deals with what comes back; the mirror tab is left to a hook, and the
// print-agent tab runs its own coroutine through packing and upload. Without a current tab nothing
// is asked for.
void QrcodeManager::UpdateLayout() {
    auto* tab = CurrentQrcodeToggleItem.Get();
    if (!tab) return;
    switch (tab->Type()) {
    case QrcodeType::PavilionMode: ShowPavilionModeQrcode(); break;
    case QrcodeType::ExclusiveComponent: FetchComponentQrcode(); break;
    case QrcodeType::ExclusiveLink: FetchComponentWeblink(); break;
    case QrcodeType::BlessingMode: ShowBlessingModeQrcode(); break;
    case QrcodeType::MirrorCreation:
        if (hooks.mirrorLocalToNetwork) hooks.mirrorLocalToNetwork();
        break;
    case QrcodeType::PrintAgent: StartCoroutine(GeneratePrintAgentQrcode()); break;
    case QrcodeType::MysteryBoxMode: ShowMysteryBoxModeQrcode(); break;
    case QrcodeType::DeviceIdentity: ShowDeviceIdentityQrcode(); break;
    default: break;
    }
}

// Each use defines a method that sends one event with the device id alone, and does nothing while
// the network is unavailable. The method and the event may differ in name: FetchComponentQrcode
// sends ShowComponentQrcode.
#define TUVO_CHECKED_REQUEST(Name, Kind)                                                                              \
    void QrcodeManager::Name() {                                                                                      \
        if (NetworkAvailable()) Send(EventBusType::Kind, DeviceBody());                                              \
    }
// When a Show request for pavilion or blessing comes back without success, OnCompleted calls the
// matching Generate method. The mystery box has no such direct step, because its Generate request
// needs theme ids and the picker must open first.
TUVO_CHECKED_REQUEST(ShowPavilionModeQrcode, ShowPavilionModeInvitationQrcode)
TUVO_CHECKED_REQUEST(GeneratePavilionModeQrcode, GeneratePavilionModeInvitationQrcode)
TUVO_CHECKED_REQUEST(ShowBlessingModeQrcode, ShowBlessingModeInvitationQrcode)
TUVO_CHECKED_REQUEST(GenerateBlessingModeQrcode, GenerateBlessingModeInvitationQrcode)
TUVO_CHECKED_REQUEST(ShowMysteryBoxModeQrcode, ShowMysteryModeInvitationQrcode)
TUVO_CHECKED_REQUEST(FetchComponentQrcode, ShowComponentQrcode)
TUVO_CHECKED_REQUEST(FetchComponentWeblink, GenerateExclusiveComponentAccessWeblink)
TUVO_CHECKED_REQUEST(ShowDeviceIdentityQrcode, ShowDeviceIdentityQrcode)
#undef TUVO_CHECKED_REQUEST

void QrcodeManager::GenerateMysteryBoxModeQrcode(const std::string& themeIds) {
    if (!NetworkAvailable()) return;
    Json body = DeviceBody();
    // The ids travel as one text such as "3,5", not as a JSON list.
    body["theme_ids"] = themeIds;
    Send(EventBusType::GenerateMysteryBoxInvitationQrcode, std::move(body));
}

// All three settings go out each time, "time" included when deadline is false. On the reply
// OnCompleted closes the generator, shows the panel and draws the payload.
void QrcodeManager::GenerateComponentQrcode(bool deadline, const std::string& time, bool reset) {
    Json body = DeviceBody();
    body["deadline"] = deadline;
    body["time"] = time;
    body["reset"] = reset;
    Send(EventBusType::GenerateComponentQrcode, std::move(body));
}

// The shared body of the three Off methods, which differ only in the event kind. "device_id" names
// this device and "target_device_id" the one the caller picked. OnCompleted and OnError stop the
// loading state for these kinds, so a kind added here needs a case in both.
void QrcodeManager::OffMode(EventBusType kind, const std::string& targetDeviceId) {
    if (auto* tips = Tips()) StartCoroutine(tips->Loading(0.8f));
    Json body = DeviceBody();
    body["target_device_id"] = targetDeviceId;
    Send(kind, std::move(body));
}

void QrcodeManager::OffPavilionMode(const std::string& id) { OffMode(EventBusType::OffPavilionModeByAdministrator, id); }
void QrcodeManager::OffBlessingMode(const std::string& id) { OffMode(EventBusType::OffBlessingModeByAdministrator, id); }
void QrcodeManager::OffMysteryBoxMode(const std::string& id) { OffMode(EventBusType::OffMysteryModeByAdministrator, id); }

// Remembers what the picker was opened for, because SelectThemeAndConfirm later gets only the ids.
// True leads to a new invitation code, false to switching the mode on for a managed device.
void QrcodeManager::ShowMysteryBoxThemeSelectable(bool generateQrcode) {
    _generateQrcode = generateQrcode;
    if (hooks.showMysteryBoxThemesSelectable) hooks.showMysteryBoxThemesSelectable();
}

// The two purposes close the picker at different times. For an invitation code it is hidden at
// once, without waiting for the reply. For a managed device it stays open until OnCompleted sees
// success, so after a refusal the user can still change the choice.
void QrcodeManager::SelectThemeAndConfirm(const std::string& themeIds) {
    if (_generateQrcode) {
        GenerateMysteryBoxModeQrcode(themeIds);
        if (hooks.hideMysteryBoxThemesSelectable) hooks.hideMysteryBoxThemesSelectable();
        return;
    }
    if (auto* tips = Tips()) StartCoroutine(tips->Loading(0.8f));
    Json body = DeviceBody();
    body["target_device_id"] = hooks.managerQrcodeOptionDeviceIdHash ? hooks.managerQrcodeOptionDeviceIdHash() : std::string();
    body["theme_ids"] = themeIds;
    Send(EventBusType::OnMysteryBoxModeByManager, std::move(body));
}

// Reached by a scanned code of type 6. This sends nothing itself; without the hook nothing is
// shown.
void QrcodeManager::ParseDeviceIdentity(const std::string& deviceIdHash) {
    if (hooks.showManagerQrcodeOption) hooks.showManagerQrcodeOption(deviceIdHash);
}

// [SECTION] the print-agent code

void QrcodeManager::ShowNicknamePanel() {
    // Callers come here when NetManager is absent or not valid; only in the second case is there a
    // panel to open.
    if (auto* net = Network::NetManager::Instance)
        if (auto* panel = net->nicknameSettingPanel.Get()) panel->gameObject().SetActive(true);
}

// Tests what the code needs before doing costly work: a valid record, a shape in the scene, a shop
// and an upload hook. The first test that fails ends the routine, so the package is built only
// when it can be sent. The code itself is drawn later, in OnPrintAgentUploaded.
host::Routine QrcodeManager::GeneratePrintAgentQrcode() {
    auto* net = Network::NetManager::Instance;
    if (!net || !net->IsValid) {
        ShowNicknamePanel();
        co_return;
    }
    // Only shapes make a printable creation: a scene without any is empty.
    auto* gallery = Gallery::GalleryController::Instance;
    if (!gallery || gallery->CountInScene() == 0) {
        if (auto* tips = Tips()) tips->TipError(LocalizedType::EmptyCreation, Align::Top, 1);
        co_return;
    }
    // An unset hook does not block the code; only a hook that answers false does.
    if (hooks.hasPrintShop && !hooks.hasPrintShop()) {
        if (auto* tips = Tips()) tips->TipError(LocalizedType::NoOptionalShop, Align::Top, 1);
        co_return;
    }
    if (!hooks.multipleFilesUpload) {
        host::Debug::LogWarning("QrcodeManager: no printable upload is joined; the print-agent code needs one");
        co_return;
    }
    Gallery::TempCreationZip package;
    // Tells a finished package from the default one that is left when the packing throws, since
    // both exist after the try block.
    bool packed = false;
    try {
        auto zip = gallery->GenerateTempCreationZip();
        package = co_await zip;
        packed = true;
    } catch (const std::exception& e) {
        host::Debug::LogError(std::string("QrcodeManager: the printable package could not be made: ") + e.what());
    }
    if (!packed || package.archivePath.empty()) co_return;
    // The upload may finish after the hub is destroyed, so the callback holds a handle and not
    // this. A missing hub or an empty response drops the result.
    host::Handle<QrcodeManager> self(this);
    hooks.multipleFilesUpload(package.archivePath, package.picturePath, package.cleanUp,
                              [self](const std::optional<std::string>& response) {
                                  if (auto* hub = self.Get(); hub && response) hub->OnPrintAgentUploaded(*response);
                              });
}

void QrcodeManager::OnPrintAgentUploaded(const std::string& response) {
    // With exceptions turned off, text that is not JSON gives a discarded value, and the object
    // test below rejects that as well as lists and plain numbers.
    const auto json = Json::parse(response, nullptr, false);
    if (!json.is_object()) {
        host::Debug::LogWarning("QrcodeManager: the printable upload's reply is not an object");
        return;
    }
    auto id = json.find("id");
    auto hash = json.find("device_id_hash");
    // The end tests must come first: the iterators may be followed only once both keys are known
    // to exist. An id written as text, such as "7", is refused.
    if (id == json.end() || hash == json.end() || !id->is_number_integer() || !hash->is_string()) {
        host::Debug::LogWarning("QrcodeManager: the printable upload's reply has no id or device_id_hash");
        return;
    }
    const std::string link = PrintAgentLink(WebHost(), id->get<std::int64_t>(), hash->get<std::string>());
    EncodeQrcode(QrcodeHelper::GenerateTextQrcode(link, qrcodeSize));
}

// [SECTION] replies

void QrcodeManager::TipInvalidRequest() {
    if (auto* tips = Tips()) tips->TipError(LocalizedType::InvalidRequest, Align::Top, 1);
}

// Shows the server's own "msg"; a reply without a text there opens the window with empty text.
void QrcodeManager::Alert(const Json& data) {
    if (auto* tips = Tips()) tips->ShowAlertWindow(StringAt(data, "msg").value_or(std::string()));
}

// Called once a mode is joined, so that the gallery does not go on showing lists it loaded before.
void QrcodeManager::Marks() {
    if (auto* g = Gallery::GalleryController::Instance) {
        g->ForceRefreshLibrary = g->ForceRefreshPurchase = g->ForceRefreshShare = true;
        g->SetAllComponentForceToRefresh();
    }
}

// Takes data by value because a coroutine can outlast the event call whose body it came from. A
// refusal shows the server's message and changes nothing else.
host::Routine QrcodeManager::JoinedMode(EventBusType kind, Json data) {
    if (!Success(data)) {
        Alert(data);
        co_return;
    }
    // The server has already accepted the join, so a failure here is only logged: the lists are
    // still marked and the success tip still appears. The waits come before Marks, so a refresh
    // starts from the new device record where the fetch succeeded.
    try {
        if (auto* net = Network::NetManager::Instance) {
            auto fetch = net->FetchDeviceInfo();
            co_await fetch;
        }
        // Joining the pavilion mode leaves the rights as they are; the other two modes refresh
        // them after the device record.
        if (kind != EventBusType::OnPavilionModeByScanningQrcode)
            if (auto* auth = Network::AuthManager::Instance) {
                auto refresh = auth->RefreshAuth();
                co_await refresh;
            }
    } catch (const std::exception& e) {
        host::Debug::LogError(std::string("QrcodeManager: after joining a mode: ") + e.what());
    }
    Marks();
    // The last choice stands for the mystery box, the only other kind that OnCompleted sends here.
    const LocalizedType tip = kind == EventBusType::OnPavilionModeByScanningQrcode ? LocalizedType::PavilionModeOnSuccessfully
                              : kind == EventBusType::OnBlessingModeByScanningQrcode ? LocalizedType::BlessingModeOnSuccessfully
                                                                                     : LocalizedType::MysteryBoxModeOnSuccessfully;
    if (auto* tips = Tips()) tips->TipOk(tip, Align::Center, 1);
}

// Keeps its own copy of data, as JoinedMode does. A refusal leaves the gallery on its present
// page.
host::Routine QrcodeManager::JoinedComponent(Json data) {
    if (!Success(data)) {
        Alert(data);
        co_return;
    }
    if (auto* g = Gallery::GalleryController::Instance) {
        try {
            auto open = g->ShowAndScrollToDemandComponent(-1);
            co_await open;
        } catch (const std::exception& e) {
            host::Debug::LogError(std::string("QrcodeManager: the exclusive page could not be opened: ") + e.what());
        }
    }
}

// Works in two passes. The first switch holds the kinds that must act even when the reply has no
// data, such as stopping the loading state; the second runs only with data present. A new kind
// that uses data unchecked belongs in the second. Kinds in neither are ignored.
void QrcodeManager::OnCompleted(EventBusType kind, const Json& body) {
    auto* panel = qrcodeShowArea.Get();
    const Json* data = Data(body);
    switch (kind) {
    case EventBusType::GenerateComponentQrcode:
        if (panel) {
            panel->HideComponentQrcodeGenerator();
            panel->Show();
        }
        if (data) ShowCodeOfText(data->dump(4));
        return;
    case EventBusType::OffPavilionModeByAdministrator:
    case EventBusType::OffBlessingModeByAdministrator:
    case EventBusType::OffMysteryModeByAdministrator:
        // Stopped before data is looked at, so that a reply without data does not leave the
        // loading state on.
        if (auto* tips = Tips()) tips->StopLoading();
        if (!data) return;
        if (!Success(*data)) {
            TipInvalidRequest();
            return;
        }
        // Only the device list of the mode that was switched off is refreshed.
        if (panel) {
            if (kind == EventBusType::OffPavilionModeByAdministrator) panel->RefreshPavilionDevices();
            else if (kind == EventBusType::OffBlessingModeByAdministrator) panel->RefreshBlessingDevices();
            else panel->RefreshMysteryBoxDevices();
        }
        return;
    default: break;
    }
    if (!data) return;
    switch (kind) {
    case EventBusType::ShowComponentQrcode: {
        if (Success(*data)) {
            if (auto code = StringAt(*data, "qrcode")) ShowCodeOfText(*code);
            return;
        }
        // With success false, a "code" of the whole number 1 empties the info line, while 2, the
        // text "1" or no code opens the generator. The object test is repeated below because the
        // iterator means something only for an object.
        auto code = data->is_object() ? data->find("code") : data->end();
        if (data->is_object() && code != data->end() && code->is_number_integer() && code->get<int>() == 1) {
            if (panel) panel->ShowQrcodeInfo("");
        } else if (panel) {
            panel->ShowComponentQrcodeGenerator();
        }
        return;
    }
    case EventBusType::JoinInPrivateComponentByScanningQrcode: StartCoroutine(JoinedComponent(*data)); return;
    case EventBusType::OnPavilionModeByScanningQrcode:
    case EventBusType::OnBlessingModeByScanningQrcode:
    case EventBusType::OnMysteryBoxModeByScanningQrcode: StartCoroutine(JoinedMode(kind, *data)); return;
    case EventBusType::ShowPavilionModeInvitationQrcode:
    case EventBusType::ShowBlessingModeInvitationQrcode:
        // Success without a text "qrcode" draws nothing and asks for no new code. Only a refusal
        // goes on to the Generate request, whose reply has a kind of its own and is drawn
        // directly, so the two cannot call each other in a circle.
        if (Success(*data)) {
            if (auto code = StringAt(*data, "qrcode")) ShowCodeOfText(*code);
        } else if (kind == EventBusType::ShowPavilionModeInvitationQrcode) {
            GeneratePavilionModeQrcode();
        } else {
            GenerateBlessingModeQrcode();
        }
        return;
    case EventBusType::ShowMysteryModeInvitationQrcode:
        if (Success(*data)) {
            if (auto code = StringAt(*data, "qrcode")) ShowCodeOfText(*code);
        } else {
            // True makes SelectThemeAndConfirm ask for the invitation code once the themes are
            // picked.
            ShowMysteryBoxThemeSelectable(true);
        }
        return;
    case EventBusType::GeneratePavilionModeInvitationQrcode:
    case EventBusType::GenerateBlessingModeInvitationQrcode:
    case EventBusType::GenerateMysteryBoxInvitationQrcode:
    case EventBusType::ShowDeviceIdentityQrcode:
        // The payload object is the code's text, written indented.
        ShowCodeOfText(data->dump(4));
        return;
    case EventBusType::GenerateExclusiveComponentAccessWeblink:
        // Here data is the bare link and not an object. It is encoded as read, since dump would
        // put quotation marks around it and a reader would no longer see a link.
        if (!data->is_string()) {
            host::Debug::LogWarning("QrcodeManager: the exclusive invitation link is not a text");
            return;
        }
        if (panel) {
            panel->Encode(QrcodeHelper::GenerateTextQrcode(data->get<std::string>(), qrcodeSize));
            panel->ShowQrcodeInfo("");
        }
        return;
    case EventBusType::OnPavilionModeByManager:
    case EventBusType::OnBlessingModeByManager:
        if (!Success(*data)) {
            Alert(*data);
            return;
        }
        if (auto* tips = Tips())
            tips->TipOk(kind == EventBusType::OnPavilionModeByManager ? LocalizedType::PavilionModeOnSuccessfully
                                                                     : LocalizedType::BlessingModeOnSuccessfully,
                        Align::Top, 1);
        // Hidden only after success, so a refused request leaves the options open behind the
        // alert.
        if (hooks.hideManagerQrcodeOption) hooks.hideManagerQrcodeOption();
        return;
    case EventBusType::OnMysteryBoxModeByManager:
        if (!Success(*data)) {
            Alert(*data);
            return;
        }
        if (auto* tips = Tips()) tips->TipOk(LocalizedType::MysteryBoxModeOnSuccessfully, Align::Top, 1);
        if (hooks.hideMysteryBoxThemesSelectable) hooks.hideMysteryBoxThemesSelectable();
        return;
    default: return;
    }
}

// The first group covers requests that may have a loading state running, which is stopped before
// the tip is shown; the second group needs the tip alone. Kinds not listed are passed over in
// silence, so a new request of the hub must be added to one of the groups.
void QrcodeManager::OnError(EventBusType kind) {
    switch (kind) {
    case EventBusType::OffPavilionModeByAdministrator:
    case EventBusType::OffBlessingModeByAdministrator:
    case EventBusType::OffMysteryModeByAdministrator:
    case EventBusType::OnPavilionModeByManager:
    case EventBusType::OnBlessingModeByManager:
    case EventBusType::OnMysteryBoxModeByManager:
        if (auto* tips = Tips()) tips->StopLoading();
        TipInvalidRequest();
        return;
    case EventBusType::GenerateComponentQrcode:
    case EventBusType::ShowComponentQrcode:
    case EventBusType::JoinInPrivateComponentByScanningQrcode:
    case EventBusType::OnPavilionModeByScanningQrcode:
    case EventBusType::ShowPavilionModeInvitationQrcode:
    case EventBusType::GeneratePavilionModeInvitationQrcode:
    case EventBusType::GenerateExclusiveComponentAccessWeblink:
    case EventBusType::ShowBlessingModeInvitationQrcode:
    case EventBusType::GenerateBlessingModeInvitationQrcode:
    case EventBusType::OnBlessingModeByScanningQrcode:
    case EventBusType::OnMysteryBoxModeByScanningQrcode:
    case EventBusType::ShowMysteryModeInvitationQrcode:
    case EventBusType::GenerateMysteryBoxInvitationQrcode:
    case EventBusType::ShowDeviceIdentityQrcode: TipInvalidRequest(); return;
    default: return;
    }
}

// [SECTION] scanning

bool QrcodeManager::IsWebLink(const std::string& text) { return host::IsOpenableWebLink(NormalisedLink(text)); }

// Checks the device record, an open scan and the camera permission before it touches the screen,
// so each early return leaves the orientation as it was.
void QrcodeManager::StartToScanQrcode() {
    auto* net = Network::NetManager::Instance;
    if (!net || !net->IsValid) {
        ShowNicknamePanel();
        return;
    }
    if (_barcodeScanner) return; // a scan is open already
    auto& camera = host::CameraService::Current();
    if (!camera.HasAuthorization()) {
        // The user starts the scan again once the request has ended.
        camera.RequestAuthorization({});
        return;
    }
    auto* orientation = Common::OrientationController::Instance;
    // Guards a second start made before the scanner exists. By then the screen may already be
    // portrait, and reading it again would set _landscape to false and lose the orientation to
    // return to.
    if (!_orientationForced) {
        _landscape = orientation && !orientation->ScreenPortrait();
        if (orientation) {
            orientation->enableOrientationDetection = false;
            if (_landscape) orientation->RotateToPortrait();
        }
        _orientationForced = true;
    }
    StartCoroutine(CheckCameraAuth());
}

// Looks for a camera up to three times, at once and then after one and two frames, asking for the
// permission each time. The first success starts the camera and ends the routine.
host::Routine QrcodeManager::CheckCameraAuth() {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) co_await host::NextFrame();
        host::Services::permissions().Request("android.permission.CAMERA");
        if (host::CameraService::Current().CameraCount() > 0) {
            StartCamera();
            co_return;
        }
    }
    // No camera: the orientation goes back as it was, and the code is read
    // from a picture instead.
    RestoreOrientation();
    host::Debug::Log("QrcodeManager: no camera; reading the code from a picture");
    SelectQrcode();
}

void QrcodeManager::StartCamera() {
    // From here on a set _barcodeScanner marks the scan as open: StartToScanQrcode refuses another
    // one, and Update begins to drive it.
    _barcodeScanner = host::CameraService::Current().CreateScanner();
    if (!_barcodeScanner) {
        // ClickStop does nothing without a scanner, so the forced portrait has to be undone here.
        RestoreOrientation();
        return;
    }
    if (auto* go = showArea.Get()) go->SetActive(true);
    if (auto* go = scanAnim.Get()) go->SetActive(true);
    if (auto* image = rawImage.Get()) image->color = btnNormalColor;
    if (auto* go = textShowArea.Get()) go->SetActive(false);
    _barcodeScanner->Play();
    host::Handle<QrcodeManager> self(this);
    _barcodeScanner->onReady.AddListener([self] {
        if (auto* hub = self.Get()) hub->OnCameraReady();
    });
}

void QrcodeManager::OnCameraReady() {
    // The view may have been closed between the start and the camera becoming ready.
    if (!_barcodeScanner) return;
    if (auto* image = rawImage.Get()) {
        image->transform().SetLocalEulerAngles({0, 0, _barcodeScanner->Rotation()});
        image->transform().SetLocalScale(_barcodeScanner->Scale());
        image->texture = _barcodeScanner->Picture();
        // Keeps the height and fits the width to the picture: at 640 x 480 and a height of 300 the
        // width becomes 300 * 640 / 480 = 400. The height test prevents a division by zero.
        if (auto pic = _barcodeScanner->Picture(); pic && pic->height > 0)
            if (auto* rt = host::ui::RectOf(image->gameObject()))
                rt->sizeDelta = {rt->sizeDelta.y * pic->width / pic->height, rt->sizeDelta.y};
    }
    // Makes the first scan due; Update starts it, not this callback.
    _restartTime = Now();
}

// Called by Update when a scan is due, for the first read and again after an unrecognised code.
// The handle lets a result that comes after the hub's end fall away.
void QrcodeManager::Scan() {
    if (!_barcodeScanner) return;
    host::Handle<QrcodeManager> self(this);
    _barcodeScanner->Scan([self](const std::string& kind, const std::string& text) {
        if (auto* hub = self.Get()) hub->ScanResult(kind, text);
    });
}

void QrcodeManager::ScanResult(const std::string& kind, const std::string& text) {
    if (_barcodeScanner) {
        // Ends this search but keeps the scanner, because an unrecognised text is followed by
        // another Scan on the same object.
        _barcodeScanner->Stop();
        // The camera picture shown follows the scanner's latest.
        if (auto* image = rawImage.Get()) image->texture = _barcodeScanner->Picture();
    }
    host::Debug::Log("Found: " + kind + " / " + text);
    ParseQrcode(text);
}

// Takes text from the camera and from picked pictures alike. A web link is offered for opening, a
// JSON object is handled as one of the program's own codes, and anything else, including JSON such
// as 12 or [1], gets a tip and another try.
void QrcodeManager::ParseQrcode(const std::string& text) {
    if (IsWebLink(text)) {
        StartCoroutine(OpenWebLinkAfterSound(NormalisedLink(text)));
        return;
    }
    const auto json = Json::parse(text, nullptr, false);
    if (json.is_object()) {
        ParseTuvoQrcode(json);
        // The camera closes whatever the object held, even when ParseTuvoQrcode turned it down.
        ClickStop();
        return;
    }
    // The one-second pause keeps the same unreadable code from being reported again at once; the
    // tip stays for 1.5 seconds, a little into the next scan.
    _restartTime = Now() + 1;
    ShowTips("无法识别此二维码", true, 1.5f);
}

// Owns its copy of the link, as it waits a second before using it. The wait leaves the sound time
// to play before the view closes.
host::Routine QrcodeManager::OpenWebLinkAfterSound(std::string link) {
    if (auto* a = audioSource.Get()) a->Play();
    co_await host::WaitRealSeconds(1);
    if (auto* go = showArea.Get()) go->SetActive(false);
    ClickStop();
    // A scanned link opens only when the user says so.
    auto* tips = Tips();
    const bool zh = host::Localization::language() == "zh";
    // Captures the link by copy, because the user may answer after this routine has ended.
    auto open = [link] {
        if (!host::Services::browser().Open(link)) host::Debug::LogError("QrcodeManager: the scanned link was not opened");
    };
    if (tips) tips->Confirm((zh ? "打开链接？\n" : "Open this link?\n") + link, open);
    else host::Debug::LogWarning("QrcodeManager: nobody to ask before opening a scanned link");
}

// Expects an object such as {"type": 1, "device": "x"}. Types 1, 2, 3 and 5 send a join request, 4
// passes a creation to the mirror hook and 6 opens the manager's options; other numbers do
// nothing. A type of 1.5 or "1" is refused by the check below.
void QrcodeManager::ParseTuvoQrcode(const Json& code) {
    if (auto* a = audioSource.Get()) a->Play();
    if (auto* go = showArea.Get()) go->SetActive(false);
    auto type = code.find("type");
    auto device = code.find("device");
    if (type == code.end() || !type->is_number_integer() || device == code.end() || !device->is_string()) {
        host::Debug::Log("QrcodeManager: the scanned code has no numeric type or no device");
        return;
    }
    const std::string target = device->get<std::string>();
    auto* net = Network::NetManager::Instance;
    // Captures by reference, which holds because it is called only inside this method and Send
    // takes the body by value. The three mode joins carry a "username", empty when none is set;
    // type 2 goes without the field.
    auto join = [&](EventBusType kind, bool withUsername) {
        Json body = Json::object();
        body["device_id"] = net ? net->DeviceId() : std::string();
        body["target_device_id"] = target;
        if (withUsername) body["username"] = net && net->Username ? *net->Username : std::string();
        body["password"] = joinPassword;
        Send(kind, std::move(body));
    };
    // Read as 64 bits so that a large number is not cut down to a known type: 4294967297 would
    // become 1 in 32 bits.
    switch (type->get<std::int64_t>()) {
    case 1: join(EventBusType::OnPavilionModeByScanningQrcode, true); break;
    case 2: join(EventBusType::JoinInPrivateComponentByScanningQrcode, false); break;
    case 3: join(EventBusType::OnBlessingModeByScanningQrcode, true); break;
    case 4: {
        auto creation = code.find("creation");
        if (creation == code.end() || !creation->is_string()) return;
        // Both names become a cache folder and a file name.
        const std::string name = creation->get<std::string>();
        if (auto why = host::UnsafeNameReason(target)) {
            host::Debug::LogError("QrcodeManager: refused the mirrored creation's device: " + *why);
            return;
        }
        if (auto why = host::UnsafeNameReason(name)) {
            host::Debug::LogError("QrcodeManager: refused the mirrored creation's name: " + *why);
            return;
        }
        // Reached only after both names have passed the check; either one failing ends the method
        // before the hook can use it in a path.
        if (hooks.mirrorNetworkToLocal) hooks.mirrorNetworkToLocal(target, name);
        break;
    }
    case 5: join(EventBusType::OnMysteryBoxModeByScanningQrcode, true); break;
    case 6: ParseDeviceIdentity(target); break;
    default: break;
    }
}

// Acts only while the orientation is forced and clears that flag first, so the several ways out of
// a scan can call it without undoing anything twice. Detection is switched on again in both cases,
// but the screen turns only if it was landscape before.
void QrcodeManager::RestoreOrientation() {
    if (!_orientationForced) return;
    _orientationForced = false;
    if (auto* orientation = Common::OrientationController::Instance) {
        orientation->enableOrientationDetection = true;
        if (_landscape) orientation->RotateToLandscape();
    }
}

// Closes the scan but leaves showArea to the caller. Clearing _restartTime drops a pending scan,
// and moving the scanner out leaves _barcodeScanner null, which lets a new scan start and makes a
// second call do nothing.
void QrcodeManager::ClickStop() {
    if (!_barcodeScanner) return;
    RestoreOrientation();
    _barcodeScanner->Stop();
    _restartTime = 0;
    StartCoroutine(StopCamera(std::move(_barcodeScanner)));
}

// Hides the view even when no scanner is open, where ClickStop returns at once.
void QrcodeManager::CloseScanView() {
    ClickStop();
    if (auto* go = showArea.Get()) go->SetActive(false);
}

// Takes over the scanner from ClickStop and destroys it before the wait, instead of holding it
// until the routine ends.
host::Routine QrcodeManager::StopCamera(std::unique_ptr<host::CameraScanner> scanner) {
    scanner.reset();
    co_await host::WaitSeconds(0.1);
    host::Debug::Log("stop scanning");
}

// The user may take any time to choose, so the answer finds the hub through a handle. A missing
// path is passed on as nullopt.
void QrcodeManager::SelectQrcode() {
    host::Handle<QrcodeManager> self(this);
    host::PhotoGallery::Current().PickImage("image/*", [self](std::optional<std::filesystem::path> path) {
        auto* hub = self.Get();
        if (!hub) return;
        hub->PickedImage(path ? std::optional<std::string>(path->string()) : std::nullopt);
    });
}

// Reads, decodes and searches the picture, then hands the text to ParseQrcode as the camera does.
// An unreadable file is only logged, while a picture without a code also tells the user.
void QrcodeManager::PickedImage(const std::optional<std::string>& path) {
    if (!path) {
        host::Debug::Log("QrcodeManager: no picture was picked");
        return;
    }
    auto bytes = host::ReadDataFile(*path, kMaxPickedPicture);
    host::Image picture;
    std::string why;
    // bytes is tested first, so DecodePng is not reached when the reading failed. In that case why
    // is still empty, and the log names the path instead.
    if (!bytes || !host::Image::DecodePng(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size(), picture, &why)) {
        host::Debug::Log("QrcodeManager: the picked picture cannot be read: " + (why.empty() ? *path : why));
        return;
    }
    auto text = host::DecodeStillImage(picture);
    if (!text) {
        ShowTips("未发现二维码", true, 1.5f);
        return;
    }
    ParseQrcode(*text);
}

// Writes into the scanning view while that is visible, and otherwise falls back to the general tip
// line. With hide false the text stays until something else turns the area off, such as the next
// StartCamera.
void QrcodeManager::ShowTips(const std::string& text, bool hide, float duration) {
    auto* area = textShowArea.Get();
    auto* view = showArea.Get();
    if (!area || !view || !view->activeInHierarchy()) {
        // Outside the scanning view the tip line says it.
        if (auto* tips = Tips()) tips->TipErrorText(text, Align::Top, duration);
        return;
    }
    if (auto* t = showText.Get()) t->text = text;
    area->SetActive(true);
    const unsigned generation = ++_tipsGeneration;
    if (hide) StartCoroutine(HideTipsLater(duration, generation));
}

host::Routine QrcodeManager::HideTipsLater(float duration, unsigned generation) {
    co_await host::WaitRealSeconds(duration);
    (void)generation;
    // The handle is read after the wait, because the area may have been destroyed in the meantime.
    if (auto* area = textShowArea.Get()) area->SetActive(false);
}

} // namespace Qrcode
