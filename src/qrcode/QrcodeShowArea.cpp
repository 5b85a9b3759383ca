/*
 * Runs the QR panel: picks a starting tab, writes the picture and info line for the selected tab,
 * and turns presses on the code into saving or a long-press action. The selected tab lives in
 * QrcodeManager, so nearly every step first asks CurrentType and gives up when there is none.
 * Touch listeners are registered in Show and dropped in Hide or on destruction. Update asks the
 * manager for a fresh code on the display-mode tabs, and ShowQrcodeInfo restarts that wait when it
 * reads a valid payload.
 */
#include "qrcode/QrcodeShowArea.h"

#include <nlohmann/json.hpp>

#include "account/AccountText.h"
#include "frame/SettingController.h"
#include "frame/TipsController.h"
#include "host/core/Log.h"
#include "host/services/Browser.h"
#include "host/services/PhotoGallery.h"
#include "host/services/Services.h"
#include "net/AuthManager.h"
#include "qrcode/QrcodeManager.h"
#include "qrcode/QrcodeText.h"
#include "qrcode/TapSaveQrcodePanel.h"

namespace Qrcode {

namespace {

// Succeeds only for a JSON integer: 3 is read, while 3.5, the string "3" or an absent key returns
// false and leaves `out` as it was.
bool ReadInt(const nlohmann::json& j, const char* key, std::int64_t& out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return false;
    out = it->get<std::int64_t>();
    return true;
}

bool IsModeTab(QrcodeType t) {
    return t == QrcodeType::PavilionMode || t == QrcodeType::BlessingMode || t == QrcodeType::MysteryBoxMode;
}

} // namespace

// ---- showing ----

void QrcodeShowArea::Show() {
    // One subscription however often the panel is shown.
    if (!subDown_) subDown_ = host::Gestures::onTouchDown.AddListener([this](const host::Gesture& g) { OnPointerDown(g); });
    if (!subUp_) subUp_ = host::Gestures::onTouchUp.AddListener([this](const host::Gesture& g) { OnPointerUp(g); });
    auto* hub = QrcodeManager::Instance;
    QrcodeToggleItem* current = hub ? hub->CurrentQrcodeToggleItem.Get() : nullptr;
    // A tab hidden since it was selected counts as no selection, so the first active tab in group
    // order takes over. With no active tab the selection stays as it is.
    if (!current || !current->gameObject().activeSelf()) {
        for (auto* tab : Tabs()) {
            if (!tab->gameObject().activeSelf()) continue;
            // The toggle is set without its change event and SwitchToggle is called directly, so
            // the switch does not depend on the toggle's state actually changing.
            if (auto* toggle = tab->CurrentToggle()) toggle->SetIsOnWithoutNotify(true);
            tab->SwitchToggle(true);
            break;
        }
    }
    gameObject().SetActive(true);
}

void QrcodeShowArea::Hide() {
    Unsubscribe();
    gameObject().SetActive(false);
}

bool QrcodeShowArea::IsShown() const { return gameObject().activeInHierarchy(); }

// Zero ids mean "not subscribed". Clearing them makes a second call harmless, as when Hide is
// followed by OnDestroy, and lets the next Show subscribe again.
void QrcodeShowArea::Unsubscribe() {
    if (subDown_) host::Gestures::onTouchDown.RemoveListener(subDown_);
    if (subUp_) host::Gestures::onTouchUp.RemoveListener(subUp_);
    subDown_ = subUp_ = 0;
}

// Children without a QrcodeToggleItem are skipped, and an unset group gives an empty list.
std::vector<QrcodeToggleItem*> QrcodeShowArea::Tabs() const {
    std::vector<QrcodeToggleItem*> tabs;
    if (auto* group = qrcodeToggleGroup.Get())
        for (auto& child : group->children())
            if (auto* tab = child->GetComponent<QrcodeToggleItem>()) tabs.push_back(tab);
    return tabs;
}

void QrcodeShowArea::SetTabVisible(const host::Handle<QrcodeToggleItem>& tab, bool on) {
    if (auto* t = tab.Get()) t->gameObject().SetActive(on);
}

std::optional<QrcodeType> QrcodeShowArea::CurrentType() const {
    auto* hub = QrcodeManager::Instance;
    if (!hub) return std::nullopt;
    auto* tab = hub->CurrentQrcodeToggleItem.Get();
    if (!tab) return std::nullopt;
    return tab->Type();
}

// A null texture clears the shown picture, after which SaveQrCodeToGallery does nothing.
void QrcodeShowArea::Encode(std::shared_ptr<host::Image> texture) {
    if (auto* image = qrcodeShowArea.Get()) image->texture = std::move(texture);
}

std::shared_ptr<host::Image> QrcodeShowArea::ShownTexture() const {
    auto* image = qrcodeShowArea.Get();
    return image ? image->texture : nullptr;
}

// ---- the info line ----

void QrcodeShowArea::ShowQrcodeInfo(const std::string& payload) {
    const auto type = CurrentType();
    if (!type) return;
    auto setTips = [this](const std::string& s) {
        if (auto* t = scanTips.Get()) t->text = s;
    };
    auto setInfo = [this](const std::string& s) {
        if (auto* t = qrcodeInfo.Get()) t->text = s;
    };
    const bool readsPayload = IsModeTab(*type) || *type == QrcodeType::ExclusiveComponent;
    if (!readsPayload) {
        const std::string fixed = FixedInfoLine(*type);
        if (fixed.empty()) return; // a kind without a tab: unchanged
        setTips(ScanTips(*type));
        setInfo(fixed);
        return;
    }
    // A payload that is not what the tab reads abandons the update where it
    // fails; what was not yet written keeps its value.
    const auto json = nlohmann::json::parse(payload, nullptr, false);
    // Parsing runs with exceptions off, so malformed text gives a discarded value, which fails
    // this test just as an array or a number does.
    if (!json.is_object()) return;
    if (IsModeTab(*type)) {
        std::int64_t limit = 0, count = 0;
        // Both numbers are read before anything is written, so a mode tab's hint and info line
        // change together or not at all.
        if (!ReadInt(json, "limit", limit) || !ReadInt(json, "count", count)) return;
        setTips(ScanTips(*type));
        setInfo(ModeInfoLine(*type, limit, count));
        // The wait starts again from this payload, so the next request comes a full interval after
        // it.
        _elapsedTime = 0;
        return;
    }
    setTips(ScanTips(*type));
    auto device = json.find("device");
    if (device == json.end() || !device->is_string()) return;
    // The owner is stored before the validity is read, so ViewComponentRecords uses the new owner
    // even if the rest of the payload cannot be read.
    QrcodeOwnerDevice = device->get<std::string>();
    std::int64_t duration = 0;
    if (!ReadInt(json, "duration", duration)) return;
    // A non-zero duration is in hours counted from the scan and takes precedence. Only with 0 is
    // the fixed `expire_time` read; if that cannot be parsed, the previous info line stays.
    if (duration != 0) {
        setInfo(ExclusiveInfoLineForDuration(duration));
        return;
    }
    auto expire = json.find("expire_time");
    if (expire == json.end() || !expire->is_string()) return;
    if (auto line = ExclusiveInfoLineForExpiry(expire->get<std::string>())) setInfo(*line);
}

void QrcodeShowArea::OnHeaderClick() {
    const auto type = CurrentType();
    if (!type) return;
    switch (*type) {
    case QrcodeType::PavilionMode: Call(hooks.showPavilionDevices); break;
    case QrcodeType::BlessingMode: Call(hooks.showBlessingDevices); break;
    case QrcodeType::MysteryBoxMode: Call(hooks.showMysteryBoxDevices); break;
    case QrcodeType::ExclusiveComponent: ViewComponentRecords(); break;
    default: break;
    }
}

// Needs the owner that ShowQrcodeInfo stored; before that, or with a blank one, no page is opened.
void QrcodeShowArea::ViewComponentRecords() {
    if (!QrcodeOwnerDevice || Account::IsBlank(*QrcodeOwnerDevice)) return;
    auto* hub = QrcodeManager::Instance;
    auto* auth = Network::AuthManager::Instance;
    // Without an AuthManager the right counts as not granted, which adds the heading parameter to
    // the link.
    const bool manage = auth && auth->AllowToManageCompetition();
    const std::string host = hub ? hub->WebHost() : WebHosts{}.production;
    host::Services::browser().Open(RecordsLink(host, *QrcodeOwnerDevice, manage));
}

// ---- saving ----

void QrcodeShowArea::SaveQrCodeToGallery() {
    auto texture = ShownTexture();
    if (!texture || texture->empty()) return;
    const auto type = CurrentType();
    // With no selected tab, Print3D leads SaveFileName to its general file name.
    SaveQrcodePicture(*texture, SaveFileName(type.value_or(QrcodeType::Print3D)));
}

// ---- presses on the code ----

bool QrcodeShowArea::OverCodeArea(const host::Gesture& g) const {
    auto* area = gestureArea.Get();
    return area && g.isOverGui && g.IsOverUIElement(area);
}

// Each call adds one frame's time, so the long press is recognised while the finger is still down,
// on the first call that finds more than `longTapDuration` collected.
void QrcodeShowArea::OnPointerDown(const host::Gesture& g) {
    if (!OverCodeArea(g)) return;
    if (_downTimes > longTapDuration) {
        if (_longPressDone) return;
        // Stays set until a release over the code, so holding on does not open the picker or form
        // again.
        _longPressDone = true;
        const auto type = CurrentType();
        if (type == QrcodeType::MysteryBoxMode) {
            if (auto* hub = QrcodeManager::Instance) hub->ShowMysteryBoxThemeSelectable(true);
        } else if (type == QrcodeType::ExclusiveComponent) {
            ShowComponentQrcodeGenerator();
        }
        return;
    }
    _downTimes += scene().time().deltaTime;
}

void QrcodeShowArea::OnPointerUp(const host::Gesture& g) {
    // A release elsewhere keeps the time; the next press goes on from it.
    if (!OverCodeArea(g)) return;
    // A press that collected no time, or went past the long-press limit, does not save.
    if (_downTimes > 0 && _downTimes < longTapDuration) SaveQrCodeToGallery();
    _downTimes = 0;
    _longPressDone = false;
}

// ---- the display-mode tabs' requests ----

void QrcodeShowArea::Update() {
    const auto type = CurrentType();
    if (!type || !IsModeTab(*type)) return;
    // The time is tested before it is added to. With an interval of 5 and frames of 0.5 s, eleven
    // calls bring it to 5.5 and the twelfth sends the request.
    if (_elapsedTime > interval) {
        // Reset when sending, not on the reply, so a slow answer does not cause a request on every
        // frame.
        _elapsedTime = 0;
        if (auto* hub = QrcodeManager::Instance) {
            if (*type == QrcodeType::PavilionMode) hub->ShowPavilionModeQrcode();
            else if (*type == QrcodeType::BlessingMode) hub->ShowBlessingModeQrcode();
            else hub->ShowMysteryBoxModeQrcode();
        }
        return;
    }
    _elapsedTime += scene().time().deltaTime;
}

} // namespace Qrcode
