/*
 * Takes a 3D print order from the choice of options to the payment, and runs the STL export. The
 * form turns the server's ranges and options into sliders and toggles, estimates a price and
 * checks the delivery fields. The service sends the requests and gets the replies through
 * NetEvent's static events, so awaiting a send does not yield its answer. An order goes from the
 * shop and option queries through packing and upload to an order request, whose reply starts the
 * payment. Where a hook is set, it replaces the singleton otherwise used.
 */
#include "shop/PrintOrderForm.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "account/AccountController.h"
#include "account/AccountText.h"
#include "frame/TipsController.h"
#include "host/core/Log.h"
#include "host/ui/Layout.h"
#include "net/NetEvent.h"
#include "net/NetManager.h"
#include "pay/PayController.h"
#include "tools/MeshController.h"

namespace Shop {

using Network::EventBusType;
using Network::Json;

namespace {

void SetActive(const host::Handle<host::GameObject>& go, bool on) {
    if (auto* g = go.Get()) g->SetActive(on);
}

void SetText(const host::Handle<host::ui::Text>& t, const std::string& text) {
    if (auto* w = t.Get()) w->text = text;
}

std::string InputText(const host::Handle<host::ui::InputField>& field) {
    auto* f = field.Get();
    return f ? f->text() : std::string();
}

// A float in its shortest plain form that reads back as the same float: 0.1, 2.5, 10.
std::string Shortest(float v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (ec != std::errc()) return std::to_string(v);
    // to_chars writes no terminating zero, so the string is cut at the returned end.
    return std::string(buf, end);
}

// Two decimals hide the rounding noise of position times step: 0.1 becomes "0.10", where Shortest
// gives "0.1".
std::string Fixed2(float v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
    return buf;
}

// Guards the get<int>() calls, which do no range check of their own: 10 passes, while 10.0 is
// stored as a float and 3000000000 exceeds int, so both fail.
bool IsInt(const Json& v) {
    return v.is_number_integer() && v.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
           v.get<std::int64_t>() <= std::numeric_limits<int>::max();
}

// The sender used when no hook is set. Without a NetEvent it ends without sending and without
// throwing.
host::Task<void> SendThroughNetEvent(EventBusType kind, Json body) {
    auto* net = Network::NetEvent::Instance;
    if (!net) co_return;
    auto task = net->SendEvent(kind, std::move(body));
    co_await task;
}

// The size entry: whole centimetres [min, max, step].
struct SizeSpec {
    std::string desc;
    int min = 0, max = 0, step = 0;
};
// The accuracy entry: millimetres [min, max, step].
struct AccuracySpec {
    std::string desc;
    float min = 0, max = 0, step = 0;
};
struct OptionSpec {
    std::string desc;
    int price = 0;
};

// Gives either a complete spec or nullopt with the reason in why. ParseSpecList takes an empty why
// as success, so a new failure path here has to set it.
std::optional<SizeSpec> ReadSize(const Json& entry, std::string& why) {
    SizeSpec s;
    if (!entry.is_object() || !entry.contains("desc") || !entry["desc"].is_string() || !entry.contains("values") ||
        !entry["values"].is_array() || entry["values"].size() < 3) {
        why = "the size entry needs \"desc\" and three \"values\"";
        return std::nullopt;
    }
    const Json& v = entry["values"];
    if (!IsInt(v[0]) || !IsInt(v[1]) || !IsInt(v[2])) {
        why = "the size values must be whole numbers";
        return std::nullopt;
    }
    s.desc = entry["desc"].get<std::string>();
    s.min = v[0].get<int>();
    s.max = v[1].get<int>();
    s.step = v[2].get<int>();
    // The step divides min and max later, so zero must not get through. The order of min and max
    // keeps the slider's range from being reversed.
    if (s.step <= 0 || s.min < 0 || s.min > s.max) {
        why = "the size values need a positive step and 0 <= min <= max";
        return std::nullopt;
    }
    return s;
}

std::optional<AccuracySpec> ReadAccuracy(const Json& entry, std::string& why) {
    AccuracySpec a;
    if (!entry.is_object() || !entry.contains("desc") || !entry["desc"].is_string() || !entry.contains("values") ||
        !entry["values"].is_array() || entry["values"].size() < 3) {
        why = "the accuracy entry needs \"desc\" and three \"values\"";
        return std::nullopt;
    }
    const Json& v = entry["values"];
    // Whole and fractional JSON numbers both pass here, unlike in the size entry, since accuracy
    // steps such as 0.1 are fractions.
    if (!v[0].is_number() || !v[1].is_number() || !v[2].is_number()) {
        why = "the accuracy values must be numbers";
        return std::nullopt;
    }
    a.desc = entry["desc"].get<std::string>();
    a.min = v[0].get<float>();
    a.max = v[1].get<float>();
    a.step = v[2].get<float>();
    // The estimate divides by the accuracy: a zero or negative minimum has no price.
    const float top = static_cast<float>(std::numeric_limits<int>::max());
    // Finiteness is tested first because a comparison with NaN is false and would let it pass the
    // range tests. The last test limits how many steps the slider can span.
    if (!std::isfinite(a.min) || !std::isfinite(a.max) || !std::isfinite(a.step) || a.step <= 0 || a.min <= 0 ||
        a.min > a.max || a.max / a.step > top) {
        why = "the accuracy values need a positive step and 0 < min <= max";
        return std::nullopt;
    }
    return a;
}

// A bad option costs only itself, while a bad size or accuracy entry refuses the whole reply. The
// index also counts skipped entries, so the log names the position in the server's list. A missing
// list gives an empty result, which the caller refuses.
std::vector<OptionSpec> ReadOptions(const Json& entry) {
    std::vector<OptionSpec> out;
    if (!entry.is_object() || !entry.contains("values") || !entry["values"].is_array()) return out;
    int index = 0;
    for (const Json& o : entry["values"]) {
        if (!o.is_object() || !o.contains("desc") || !o["desc"].is_string() || !o.contains("price") || !IsInt(o["price"])) {
            host::Debug::LogError("PrintOrderForm: post-processing option " + std::to_string(index) +
                                  " has a missing or mistyped key and is skipped");
        } else {
            out.push_back({o["desc"].get<std::string>(), o["price"].get<int>()});
        }
        ++index;
    }
    return out;
}

} // namespace

// ---- PrintOrderForm ----

int PrintOrderForm::PrintSize() const {
    auto* s = printSizeSlider.Get();
    // The slider counts steps, not centimetres: position 3 with a step of 5 is 15 cm. The cast
    // drops a fraction of the position before multiplying, so the result is a whole multiple of
    // the step.
    return _printSizeStep * static_cast<int>(s ? s->value() : 0.0f);
}

// Position times step, so position 2 with a step of 0.1 is 0.2 mm. Without a slider the result is
// 0, for which EstimatePrice gives no price.
float PrintOrderForm::PrintAccuracy() const {
    auto* s = printAccuracySlider.Get();
    return (s ? s->value() : 0.0f) * _printAccuracyStep;
}

// These three trim what they return and leave the field's own text as typed.
std::string PrintOrderForm::ExpressAddress() const { return Account::Trim(InputText(expressAddressInputArea)); }
std::string PrintOrderForm::ExpressPhone() const { return Account::Trim(InputText(expressPhoneInputArea)); }
std::string PrintOrderForm::ExpressRecipient() const { return Account::Trim(InputText(expressRecipientInputArea)); }

void PrintOrderForm::TipError(Common::LocalizedType type) {
    if (tipError) return tipError(type);
    if (auto* tips = Common::TipsController::Instance) tips->TipError(type);
}

// Puts the form back to its first page with empty delivery fields, then asks for the print
// options. The answer comes to PrintOrderService::OnCompleted, which ends the spinner and calls
// ParseSpecList. The shop dropdown is hidden, yet GetPrintTargetDeviceId still reads its value.
host::Task<void> PrintOrderForm::Show() {
    SetActive(payForPrintConfirmPanel, false);
    SetActive(printSpecSelectionPanel, true);
    if (auto* d = shopSelectionArea.Get()) d->gameObject().SetActive(false);
    for (auto* f : {expressAddressInputArea.Get(), expressPhoneInputArea.Get(), expressRecipientInputArea.Get()})
        if (f) f->SetTextWithoutNotify("");
    gameObject().SetActive(true);
    if (loading) loading(0.8f);
    else if (auto* tips = Common::TipsController::Instance) StartCoroutine(tips->Loading(0.8f));
    auto task = send ? send(EventBusType::QueryPrintSpecList, Json::object())
                     : SendThroughNetEvent(EventBusType::QueryPrintSpecList, Json::object());
    try {
        // A send that throws is only logged here, so the caller is not interrupted and the form
        // stays open.
        co_await task;
    } catch (const std::exception& e) {
        host::Debug::Log(std::string("PrintOrderForm: the print options were not asked for: ") + e.what());
    }
}

void PrintOrderForm::Hide() { gameObject().SetActive(false); }

void PrintOrderForm::Clear() { _printShopModels.clear(); }

void PrintOrderForm::Add(const ShopModel& shop) { _printShopModels.push_back(shop); }

// The names go in with the order of _printShopModels, because GetPrintTargetDeviceId uses the
// dropdown's value as an index into that vector. Two shops with the same name therefore stay
// distinct.
void PrintOrderForm::InitShopList() {
    auto* d = shopSelectionArea.Get();
    if (!d) return;
    d->ClearOptions();
    std::vector<std::string> names;
    for (auto& s : _printShopModels) names.push_back(s.ShopName);
    d->AddOptions(names);
    d->SetValueWithoutNotify(0);
    d->RefreshShownValue();
}

// The old shops go before the reply is examined. A reply without "data" thus leaves no shop, and
// SubmitToPrint stops with NoOptionalShop instead of using a shop from an earlier reply.
void PrintOrderForm::ParseShopList(const Json& reply) {
    Clear();
    if (!reply.is_object() || !reply.contains("data")) return;
    const Json& data = reply["data"];
    if (data.is_array()) {
        int index = 0;
        for (const Json& row : data) {
            // The order inside the chain matters: a const Json must not be indexed with a missing
            // key, so contains comes before each lookup, and the type tests come before get, which
            // throws on a mismatch.
            const bool ok = row.is_object() && row.contains("id") && row["id"].is_number_integer() &&
                            row.contains("shop_name") && row["shop_name"].is_string() && row.contains("shop_address") &&
                            row["shop_address"].is_string() && row.contains("device_id") && row["device_id"].is_string();
            if (!ok) {
                host::Debug::LogError("PrintOrderForm: shop " + std::to_string(index) +
                                      " has a missing or mistyped key and is skipped");
            } else {
                Add({row["id"].get<std::int64_t>(), row["shop_name"].get<std::string>(),
                     row["shop_address"].get<std::string>(), row["device_id"].get<std::string>()});
            }
            ++index;
        }
    }
    InitShopList();
}

void PrintOrderForm::ClearOptions() {
    // Cleared first, since it points into one of the children destroyed below.
    SelectedSpecItem = nullptr;
    auto* group = specSelectionPanel.Get();
    if (!group) return;
    // The pointers are collected before anything is destroyed, so the loop does not depend on how
    // Destroy changes the child list.
    std::vector<host::GameObject*> children;
    for (auto& c : group->gameObject().children()) children.push_back(c.get());
    for (auto* child : children) {
        // Out of the group at once: the copies made next join it this frame.
        for (auto* t : child->GetComponentsInChildren<host::ui::Toggle>(true)) t->SetGroup(nullptr);
        scene().Destroy(child);
    }
}

// Reads the whole reply into locals before it touches a widget or a field, which is what lets a
// refused reply leave the form unchanged. The entries are taken by position: size, accuracy, then
// options.
void PrintOrderForm::ParseSpecList(const Json& reply) {
    if (!reply.is_object() || !reply.contains("data")) return;
    const Json& data = reply["data"];
    std::string why;
    std::optional<SizeSpec> size;
    std::optional<AccuracySpec> accuracy;
    std::vector<OptionSpec> options;
    if (!data.is_array() || data.size() < 3) {
        why = "it needs the size, accuracy and post-processing entries";
    } else if ((size = ReadSize(data[0], why)) && (accuracy = ReadAccuracy(data[1], why))) {
        options = ReadOptions(data[2]);
        if (options.empty()) why = "it offers no post-processing option";
    }
    // An empty why means that size and accuracy both hold a value and there is at least one
    // option. The dereferences below rely on this.
    if (!why.empty()) {
        // The form keeps what it had; without usable print options it shows no price and no pay page.
        host::Debug::LogError("PrintOrderForm: the print options are refused: " + why);
        TipError(Common::LocalizedType::NetConnectError);
        return;
    }

    // Positions count steps: 5 to 30 cm with a step of 5 becomes 1 to 6, starting at 1, and
    // PrintSize multiplies back.
    if (auto* s = printSizeSlider.Get()) {
        // The range first, then the value, neither raising the change event.
        s->minValue = static_cast<float>(size->min / size->step);
        s->maxValue = static_cast<float>(size->max / size->step);
        s->SetValueWithoutNotify(static_cast<float>(size->min / size->step));
    }
    // Written by hand because setting the value silently does not run OnPrintSizeChanged.
    SetText(printSizeDescShowText, size->desc + " " + std::to_string(size->min) + "cm");
    _printSizeDesc = size->desc;
    _printSizeStep = size->step;

    // The same scheme in millimetres: 0.1 to 0.4 with a step of 0.1 becomes positions 1 to 4. A
    // quotient of two floats can land just beside a whole number, so it is rounded rather than
    // cut.
    if (auto* s = printAccuracySlider.Get()) {
        // Halves go to the even neighbour (the default rounding mode).
        s->minValue = std::nearbyint(accuracy->min / accuracy->step);
        s->maxValue = std::nearbyint(accuracy->max / accuracy->step);
        s->SetValueWithoutNotify(std::nearbyint(accuracy->min / accuracy->step));
    }
    SetText(printAccuracyDescShowText, accuracy->desc + " " + Shortest(accuracy->min) + "mm");
    _printAccuracyDesc = accuracy->desc;
    // Both steps must be stored before the option loop: its first item calls UpdateOrderPrice,
    // which computes size and accuracy from them.
    _printAccuracyStep = accuracy->step;

    ClearOptions();
    _specReady = true;
    auto* group = specSelectionPanel.Get();
    auto* templ = printSpecItemTemplate.Get();
    if (!group || !templ) {
        host::Debug::LogError("PrintOrderForm: there is no option panel or option template");
        return;
    }
    host::Handle<PrintOrderForm> self(this);
    for (std::size_t i = 0; i < options.size(); ++i) {
        host::GameObject* copy = scene().Instantiate(templ->gameObject(), &group->gameObject().transform());
        copy->SetActive(true);
        auto* item = copy->GetComponent<PrintSpecItem>();
        if (!item) continue;
        item->form = self;
        // Counts the usable options, not the server's: if the server's option 1 was skipped, its
        // option 2 gets Index 1.
        item->Index = static_cast<int>(i);
        item->Name(options[i].desc);
        item->Price = options[i].price;
        auto* toggle = item->selectToggle.Get();
        // An item without its own toggle reference falls back to the toggle on the copied object.
        // With neither, the option cannot be selected and is left without a listener.
        if (!toggle) toggle = copy->GetComponent<host::ui::Toggle>();
        if (!toggle) continue;
        item->selectToggle = toggle;
        // A copy keeps none of its template's listeners.
        toggle->onValueChanged.RemoveAllListeners();
        host::Handle<PrintSpecItem> h(item);
        // The handle turns a toggle event that comes after the item's destruction into a no-op.
        toggle->onValueChanged.AddListener([h](bool on) {
            if (auto* it = h.Get()) it->SwitchToggle(on);
        });
        // The first option is switched on silently, so SwitchToggle does not run. The selection
        // and the price are therefore set here.
        if (i == 0) {
            toggle->SetIsOnWithoutNotify(true);
            SelectedSpecItem = item;
            UpdateOrderPrice();
        } else {
            toggle->SetIsOnWithoutNotify(false);
        }
        // The toggle joins once its state is settled, so the group is not handed an on state
        // copied from the template.
        toggle->SetGroup(group);
    }
    // Lays the new options out at once instead of leaving them at the template's position until
    // the next layout pass.
    if (auto* rt = host::ui::RectOf(group->gameObject())) host::ui::LayoutRebuilder::ForceRebuildLayoutImmediate(*rt);
    host::ui::Canvas::ForceUpdateCanvases();
}

void PrintOrderForm::OnPrintSizeChanged() {
    SetText(printSizeDescShowText, _printSizeDesc + " " + std::to_string(PrintSize()) + "cm");
    UpdateOrderPrice();
}

// Uses two decimals, where ParseSpecList writes the starting label in the shortest form: 0.1 first
// reads "0.1mm" and, once the slider returns there, "0.10mm".
void PrintOrderForm::OnPrintAccuracyChanged() {
    SetText(printAccuracyDescShowText, _printAccuracyDesc + " " + Fixed2(PrintAccuracy()) + "mm");
    UpdateOrderPrice();
}

// Size 20, accuracy 0.5 and option price 3 give b = 2 and bb = 4, so 80 + 7.2 + 6 + 12 = 105.2,
// rounded up to 106. The first term grows with the fourth power of the size, and a finer accuracy,
// being a smaller number, raises the second.
std::optional<int> PrintOrderForm::EstimatePrice(int printSize, float printAccuracy, int optionPrice) {
    // Single precision, in this order.
    const float b = static_cast<float>(printSize) / 10.0f;
    const float bb = b * b;
    const float p = ((5.0f * (bb * b) + ((bb * 5.0f) * 0.18f) / printAccuracy) + 6.0f) + bb * static_cast<float>(optionPrice);
    // An accuracy of 0 ends here as an infinity or a NaN, neither of which can be converted to an
    // int.
    if (!std::isfinite(p)) return std::nullopt;
    const float up = std::ceil(p);
    if (up > static_cast<float>(std::numeric_limits<int>::max()) || up < static_cast<float>(std::numeric_limits<int>::min()))
        return std::nullopt;
    return static_cast<int>(up);
}

// Does nothing until an option is selected. If there is no estimate, the last price and the
// button's text stay as they were.
void PrintOrderForm::UpdateOrderPrice() {
    if (!SelectedSpecItem) return;
    const auto price = EstimatePrice(PrintSize(), PrintAccuracy(), SelectedSpecItem->Price);
    if (!price) {
        host::Debug::LogError("PrintOrderForm: the estimate is not a number for these values");
        return;
    }
    // Kept for GoToPaymentPanel, which prints this number on the pay button instead of computing
    // it again.
    _printPrice = *price;
    SetText(confirmButtonText, "预估价格 ￥" + std::to_string(_printPrice));
}

void PrintOrderForm::GoToPaymentPanel() {
    if (!SpecReady()) {
        // The summary needs a chosen option: without print options there is no pay page.
        TipError(Common::LocalizedType::NetConnectError);
        return;
    }
    SetActive(printSpecSelectionPanel, false);
    SetActive(payForPrintConfirmPanel, true);
    SetText(printSelectedSpecDescText, "3D打印参数\n精细度" + Fixed2(PrintAccuracy()) + "mm 大小" +
                                           std::to_string(PrintSize()) + "cm " + SelectedSpecItem->Name());
    SetText(payButtonText, "确认支付 ￥" + std::to_string(_printPrice));
}

// Switches only the pages. Sliders, option and delivery fields keep their values, so the user
// continues where they left off.
void PrintOrderForm::BackPrintSpecSelection() {
    SetActive(payForPrintConfirmPanel, false);
    SetActive(printSpecSelectionPanel, true);
}

// Address and recipient are checked before the phone, so one tip appears at a time. Without an
// AccountController the number cannot be checked and counts as invalid.
bool PrintOrderForm::ValidateForm() {
    if (Account::IsBlank(InputText(expressAddressInputArea)) || Account::IsBlank(InputText(expressRecipientInputArea))) {
        TipError(Common::LocalizedType::IncompleteFormInput);
        return false;
    }
    auto* account = Account::AccountController::Instance;
    if (account && account->IsMobile(InputText(expressPhoneInputArea))) return true;
    TipError(Common::LocalizedType::InvalidMobile);
    return false;
}

// 1 stands for Alipay and 2 for WeChat, as OnCompleted branches on them. A missing toggle gives 2.
int PrintOrderForm::GetPayType() const {
    auto* t = alipayToggle.Get();
    return t && t->isOn() ? 1 : 2;
}

// A missing dropdown counts as the first shop. The range check also covers an empty shop list,
// where even index 0 gives nullopt.
std::optional<std::string> PrintOrderForm::GetPrintTargetDeviceId() const {
    const int index = shopSelectionArea ? shopSelectionArea->value() : 0;
    if (index < 0 || static_cast<std::size_t>(index) >= _printShopModels.size()) return std::nullopt;
    return _printShopModels[static_cast<std::size_t>(index)].ShopDeviceId;
}

// ---- PrintOrderService ----

void PrintOrderService::Awake() {
    using Network::NetEvent;
    // The events are static and the lambdas hold a bare this, so the ids are kept for OnDestroy to
    // remove them. A listener left behind would be called on a destroyed service.
    subCompleted_ = NetEvent::onCompletedEvent.AddListener([this](EventBusType k, const Json& body) { OnCompleted(k, body); });
    subError_ = NetEvent::onErrorEvent.AddListener([this](EventBusType k, const std::string& msg) { OnError(k, msg); });
    subSysError_ = NetEvent::onSysErrorEvent.AddListener(
        [this](EventBusType k, const std::optional<std::string>& msg) { OnError(k, msg.value_or("")); });
    // A request that gets no reply ends its spinner as an error reply would.
    subFailed_ = NetEvent::onRequestFailedEvent.AddListener([this](EventBusType k, const std::string& msg) { OnError(k, msg); });
}

void PrintOrderService::OnDestroy() {
    using Network::NetEvent;
    NetEvent::onCompletedEvent.RemoveListener(subCompleted_);
    NetEvent::onErrorEvent.RemoveListener(subError_);
    NetEvent::onSysErrorEvent.RemoveListener(subSysError_);
    NetEvent::onRequestFailedEvent.RemoveListener(subFailed_);
    // Clears the slot only if it still holds this service, so another one that has taken it stays
    // reachable.
    if (Instance == this) Instance = nullptr;
}

// The hook answers first, then the gallery. With neither, the count is 0 and both the print and
// the export flow stop with EmptyCreation.
int PrintOrderService::countInScene() const {
    if (hooks.countInScene) return hooks.countInScene();
    auto* g = Gallery::GalleryController::Instance;
    return g ? g->CountInScene() : 0;
}

// A missing NetEvent counts as no network, which makes ShowPrintOrderForm and ExportStl return
// without a tip.
bool PrintOrderService::networkAvailable() const {
    if (hooks.networkAvailable) return hooks.networkAvailable();
    auto* n = Network::NetEvent::Instance;
    return n && n->NetworkAvailable();
}

bool PrintOrderService::isValid() const {
    if (hooks.isValid) return hooks.isValid();
    auto* m = Network::NetManager::Instance;
    return m && m->IsValid;
}

int PrintOrderService::printableTimes() const {
    if (hooks.printableTimes) return hooks.printableTimes();
    auto* m = Network::NetManager::Instance;
    return m ? m->PrintableTimes : 0;
}

std::string PrintOrderService::deviceId() const {
    if (hooks.deviceId) return hooks.deviceId();
    auto* m = Network::NetManager::Instance;
    return m ? m->DeviceId() : std::string();
}

void PrintOrderService::showNicknamePanel() {
    if (hooks.showNicknamePanel) return hooks.showNicknamePanel();
    auto* m = Network::NetManager::Instance;
    if (m && m->nicknameSettingPanel) m->nicknameSettingPanel->gameObject().SetActive(true);
}

void PrintOrderService::TipError(Common::LocalizedType type) {
    if (hooks.tipError) return hooks.tipError(type);
    if (auto* tips = Common::TipsController::Instance) tips->TipError(type);
}

void PrintOrderService::Loading(float seconds) {
    if (hooks.loading) return hooks.loading(seconds);
    if (auto* tips = Common::TipsController::Instance) StartCoroutine(tips->Loading(seconds));
}

void PrintOrderService::StopLoading() {
    if (hooks.stopLoading) return hooks.stopLoading();
    if (auto* tips = Common::TipsController::Instance) tips->StopLoading();
}

// Without a gallery the result is a default zip. Callers take an empty archivePath as the sign
// that nothing was packed and stop there.
host::Task<Gallery::TempCreationZip> PrintOrderService::GenerateTempCreationZip() {
    if (hooks.generateTempCreationZip) {
        auto task = hooks.generateTempCreationZip();
        co_return co_await task;
    }
    auto* g = Gallery::GalleryController::Instance;
    if (!g) co_return Gallery::TempCreationZip{};
    auto task = g->GenerateTempCreationZip();
    co_return co_await task;
}

// Catches a failed send, so ShowPrintOrderForm goes on to the form even if the shop query could
// not leave. The body is taken by value because a started routine can outlive the caller's
// variables.
host::Routine PrintOrderService::SendRoutine(EventBusType kind, Json body) {
    try {
        auto task = hooks.send ? hooks.send(kind, std::move(body)) : SendThroughNetEvent(kind, std::move(body));
        co_await task;
    } catch (const std::exception& e) {
        // The request layer reports the failure too; that ends the spinner.
        host::Debug::LogError(std::string("PrintOrderService: ") + std::string(Network::EventBusTypeName(kind)) +
                              " could not be sent: " + e.what());
    }
}

// Asks for the shops first and then opens the form, which asks for the print options. Both awaits
// cover the sending only, so the form can be visible before either list has been filled by
// OnCompleted.
host::Task<void> PrintOrderService::ShowPrintOrderForm() {
    if (!networkAvailable()) co_return;
    if (countInScene() == 0) {
        TipError(Common::LocalizedType::EmptyCreation);
        co_return;
    }
    host::Handle<PrintOrderService> self(this);
    {
        auto send = SendRoutine(EventBusType::PersonalPrintQueryShopList, Json::object());
        co_await send;
    }
    if (!self) co_return;
    if (auto* form = printOrderForm.Get()) {
        auto show = form->Show();
        co_await show;
    }
}

// The cheap checks come before the packing, so a refused order leaves no temporary files. The
// order itself does not exist yet when this ends: the upload's reply goes to PrintCompletion,
// which requests it.
host::Task<void> PrintOrderService::SubmitToPrint() {
    if (!isValid()) {
        showNicknamePanel();
        co_return;
    }
    auto* form = printOrderForm.Get();
    if (!form || !form->ValidateForm()) co_return;
    if (!form->SpecReady()) {
        TipError(Common::LocalizedType::NetConnectError);
        co_return;
    }
    // The order needs a shop's device; without a shop there is nobody to print it.
    const auto target = form->GetPrintTargetDeviceId();
    // ParseShopList accepts a shop whose device_id is an empty string, so that case is stopped
    // here along with a missing shop. The id was copied before the packing, and a later change of
    // the dropdown does not redirect the order.
    if (!target || target->empty()) {
        TipError(Common::LocalizedType::NoOptionalShop);
        co_return;
    }
    host::Handle<PrintOrderService> self(this);
    auto zipTask = GenerateTempCreationZip();
    Gallery::TempCreationZip zip = co_await zipTask;
    if (!self || zip.archivePath.empty()) co_return;
    if (!hooks.multipleFilesUpload) {
        host::Debug::LogError("PrintOrderService: there is no printable-creation upload");
        // No upload takes over the files on this path, so the clean-up has to run here.
        if (zip.cleanUp) zip.cleanUp();
        TipError(Common::LocalizedType::ShareCreationFailed);
        co_return;
    }
    PrintableUpload upload;
    upload.zipFile = zip.archivePath;
    upload.screenshot = zip.picturePath;
    upload.exportStl = false;
    upload.targetDeviceId = *target;
    // Passed on rather than called, since the upload still has to read the archive and the
    // picture.
    upload.callback = zip.cleanUp;
    // The upload can finish after this service is gone. The handle then drops the reply.
    upload.completable = [self](const std::string& text) {
        if (auto* s = self.Get()) s->PrintCompletion(text);
    };
    hooks.multipleFilesUpload(std::move(upload));
}

// Passes on exactly three checked fields, so whatever else the server adds does not reach the
// order request.
std::optional<Json> PrintOrderService::ParseOrderReply(const std::string& responseText) {
    // With exceptions turned off, unreadable text becomes a discarded value, which fails the
    // object test below.
    const Json reply = Json::parse(responseText, nullptr, false);
    if (!reply.is_object()) return std::nullopt;
    // Only an explicit false refuses. A reply without "success" is judged by its order fields
    // alone.
    if (auto it = reply.find("success"); it != reply.end() && *it == false) return std::nullopt;
    const bool ok = reply.contains("out_trade_no") && reply["out_trade_no"].is_string() && reply.contains("price") &&
                    IsInt(reply["price"]) && reply.contains("sign") && reply["sign"].is_string();
    if (!ok) return std::nullopt;
    return Json{{"out_trade_no", reply["out_trade_no"]}, {"price", reply["price"]}, {"sign", reply["sign"]}};
}

// Second half of SubmitToPrint, run by the upload. The price sent on is the one in the server's
// reply, not the form's estimate, and the payment starts only when OnCompleted gets the order
// string.
void PrintOrderService::PrintCompletion(const std::string& responseText) {
    auto order = ParseOrderReply(responseText);
    if (!order) {
        // Never logged whole: the body may carry the order's signature.
        host::Debug::LogError("PrintOrderService: the print upload's reply holds no order; none is created");
        TipError(Common::LocalizedType::ShareCreationFailed);
        return;
    }
    Loading(0.8f);
    auto* form = printOrderForm.Get();
    (*order)["pay_type"] = form ? form->GetPayType() : 2;
    // This is a plain callback and cannot await, so the send runs as a coroutine of the service.
    StartCoroutine(SendRoutine(EventBusType::CreatePrintAlipayOrder, std::move(*order)));
}

// Free exports are named first: 2 free and 5 credits ask about the 2, while 0 free and 5 credits
// ask about using one of the 5.
std::string PrintOrderService::ExportStlQuestion(int freeTimes, int printableTimes) {
    if (freeTimes > 0) return "当前免费导出STL剩余" + std::to_string(freeTimes) + "<size=30>次</size>?";
    return "上传并消耗一次打印，当前可用" + std::to_string(printableTimes) + "<size=30>次</size>?";
}

// Checks what can be checked without work and then asks the user. Packing and upload wait for the
// yes, in ConfirmedExport.
host::Task<void> PrintOrderService::ExportStl() {
    if (!isValid()) {
        showNicknamePanel();
        co_return;
    }
    if (!networkAvailable()) co_return;
    const int credits = printableTimes();
    // Either kind of credit is enough, so the export is refused only when both are 0. The credits
    // are read once, so this check and the question use the same number.
    if (FreeTimesOfExportStl == 0 && credits == 0) {
        TipError(Common::LocalizedType::ExportStlTimesLimited);
        co_return;
    }
    if (countInScene() == 0) {
        TipError(Common::LocalizedType::EmptyCreation);
        co_return;
    }
    const std::string question = ExportStlQuestion(FreeTimesOfExportStl, credits);
    host::Handle<PrintOrderService> self(this);
    // The answer can come long after this coroutine has ended, so the callback holds a handle and
    // starts the export on the service itself.
    auto yes = [self] {
        if (auto* s = self.Get()) s->StartCoroutine(s->ConfirmedExport());
    };
    if (hooks.confirm) hooks.confirm(question, yes, {});
    else if (auto* tips = Common::TipsController::Instance) tips->Confirm(question, yes);
}

// Follows the packing and upload of SubmitToPrint, but with exportStl set, this device's own id as
// the target and StlCompletion as the receiver of the reply.
host::Routine PrintOrderService::ConfirmedExport() {
    host::Handle<PrintOrderService> self(this);
    auto zipTask = GenerateTempCreationZip();
    Gallery::TempCreationZip zip = co_await zipTask;
    if (!self || zip.archivePath.empty()) co_return;
    if (!hooks.multipleFilesUpload) {
        host::Debug::LogError("PrintOrderService: there is no printable-creation upload");
        if (zip.cleanUp) zip.cleanUp();
        TipError(Common::LocalizedType::ExportStlFailed);
        co_return;
    }
    PrintableUpload upload;
    upload.zipFile = zip.archivePath;
    upload.screenshot = zip.picturePath;
    upload.exportStl = true;
    upload.targetDeviceId = deviceId();
    upload.callback = zip.cleanUp;
    upload.completable = [self](const std::string& text) {
        if (auto* s = self.Get()) s->StlCompletion(text);
    };
    hooks.multipleFilesUpload(std::move(upload));
}

void PrintOrderService::StlCompletion(const std::string& responseText) {
    // The transport said yes; a body that says no was still a refusal, and writes nothing.
    const Json reply = Json::parse(responseText, nullptr, false);
    // A body that is not a JSON object cannot carry a refusal, so the export goes on.
    if (reply.is_object()) {
        if (auto it = reply.find("success"); it != reply.end() && *it == false) {
            host::Debug::LogError("PrintOrderService: the server refused the STL export");
            TipError(Common::LocalizedType::ExportStlFailed);
            return;
        }
    }
    if (hooks.export3DPrintFile) return hooks.export3DPrintFile();
    auto* meshes = Manual::MeshController::Instance;
    // A missing mesh controller and a failed write give the same tip.
    if (!meshes || !meshes->Export3DPrintFile()) TipError(Common::LocalizedType::ExportStlFailed);
}

// Ends the spinner before the tip, and also serves OnCompleted when an order reply has no usable
// content.
void PrintOrderService::NetworkError(EventBusType kind, const std::string& message) {
    host::Debug::Log(std::string("PrintOrderService: ") + std::string(Network::EventBusTypeName(kind)) + " failed: " + message);
    StopLoading();
    TipError(Common::LocalizedType::NetConnectError);
}

// The event carries replies of other kinds too, and those fall through to the default. The shop
// list does not stop a spinner because ShowPrintOrderForm starts none for it.
void PrintOrderService::OnCompleted(EventBusType kind, const Json& body) {
    switch (kind) {
    case EventBusType::PersonalPrintQueryShopList:
        if (auto* form = printOrderForm.Get()) form->ParseShopList(body);
        break;
    case EventBusType::QueryPrintSpecList:
        StopLoading();
        if (auto* form = printOrderForm.Get()) form->ParseSpecList(body);
        break;
    // A reply without a usable count leaves the last known number in place.
    case EventBusType::FetchTimesOfExportStlFree: {
        if (!body.is_object() || !body.contains("data")) break;
        const Json& data = body["data"];
        if (data.is_object() && data.contains("export_stl_times") && IsInt(data["export_stl_times"]))
            FreeTimesOfExportStl = data["export_stl_times"].get<int>();
        else
            host::Debug::LogError("PrintOrderService: the free STL export count is missing or not a number");
        break;
    }
    case EventBusType::CreatePrintAlipayOrder: {
        // Ends the spinner that PrintCompletion started.
        StopLoading();
        if (!body.is_object() || !body.contains("data") || !body["data"].is_string()) {
            NetworkError(kind, "the order reply holds no order string");
            break;
        }
        const std::string order = body["data"].get<std::string>();
        // The pay type of this moment: the user may have switched since submitting.
        auto* form = printOrderForm.Get();
        // The value 2 for a missing form matches the fallback in PrintCompletion.
        const int payType = form ? form->GetPayType() : 2;
        if (payType == 1) {
            if (hooks.printAwakeAlipay) hooks.printAwakeAlipay(order);
            else if (auto* pay = Network::PayController::Instance) pay->PrintAwakeAlipay(order);
        } else {
            if (hooks.printAwakeWechat) hooks.printAwakeWechat(order);
            else if (auto* pay = Network::PayController::Instance) pay->PrintAwakeWechat(order);
        }
        break;
    }
    default: break;
    }
}

void PrintOrderService::OnError(EventBusType kind, const std::string& message) {
    // These are the two kinds whose requests start a spinner, in Show and in PrintCompletion.
    // Errors of other kinds are left alone here, so they neither stop a spinner nor raise a tip.
    if (kind == EventBusType::QueryPrintSpecList || kind == EventBusType::CreatePrintAlipayOrder) NetworkError(kind, message);
}

} // namespace Shop
