/*
 * Runs the top-up panel: it turns the server's list of pay items into cells cloned from a
 * template, and exchanges creation income for learning coins. ExchangeType picks both the template
 * and the visible areas, so it has to be set before Show and ParsePayItems. Money is held as whole
 * hundredths and becomes decimal text only at the widgets. Exchange sends its request through the
 * pay controller, and the answer comes back through the net events subscribed in OnEnable, which
 * end in OnCompleted or OnError.
 */
#include "pay/PayItemShowArea.h"

#include "host/core/Hundredths.h"

#include <charconv>
#include <limits>

#include "host/core/Log.h"
#include "host/ui/Layout.h"
#include "net/NetEvent.h"
#include "net/NetManager.h"
#include "pay/PayController.h"

namespace Network {

std::optional<std::int64_t> ParseHundredths(std::string_view text) {
    // Only these four characters are trimmed, at the ends; a space inside the text is left for the
    // host parser to judge.
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return host::ParseHundredths(text);
}

std::string FormatHundredths(std::int64_t hundredths) {
    const bool negative = hundredths < 0;
    // Negated as unsigned, which is defined even for the smallest int64, whose positive
    // counterpart does not fit the signed type.
    const std::uint64_t v = negative ? 0 - static_cast<std::uint64_t>(hundredths) : static_cast<std::uint64_t>(hundredths);
    std::string frac = std::to_string(v % 100);
    // Pads to two digits: 1205 gives 12 and "5", which must read "12.05" and not "12.5".
    if (frac.size() < 2) frac = "0" + frac;
    return (negative ? "-" : "") + std::to_string(v / 100) + "." + frac;
}

namespace {

void SetShown(host::Handle<host::ui::RectTransform>& h, bool on) {
    if (auto* r = h.Get()) r->gameObject().SetActive(on);
}

void SetText(host::Handle<host::ui::Text>& h, const std::string& text) {
    if (auto* t = h.Get()) t->text = text;
}

// Hundredths, like Balance. Without a manager the income is 0, and Exchange then refuses every
// amount.
int Income() { return NetManager::Instance ? NetManager::Instance->CreationIncome : 0; }
int Balance() { return NetManager::Instance ? NetManager::Instance->Balance : 0; }

} // namespace

void PayItemShowArea::OnEnable() {
    // The first id stands for all four subscriptions, with 0 meaning none, so a repeated enable
    // does not add a second set of listeners.
    if (subCompleted_) return;
    subCompleted_ = NetEvent::onCompletedEvent.AddListener([this](EventBusType k, const Json& body) { OnCompleted(k, body); });
    // Three different failure events lead to the same OnError, so the loading state ends whichever
    // way the request fails.
    subError_ = NetEvent::onErrorEvent.AddListener([this](EventBusType k, const std::string&) { OnError(k); });
    subSysError_ = NetEvent::onSysErrorEvent.AddListener([this](EventBusType k, const std::optional<std::string>&) { OnError(k); });
    subFailed_ = NetEvent::onRequestFailedEvent.AddListener([this](EventBusType k, const std::string&) { OnError(k); });
}

void PayItemShowArea::OnDisable() {
    // OnDestroy calls this too; after a normal disable the ids are already 0 and nothing is
    // removed twice.
    if (!subCompleted_) return;
    NetEvent::onCompletedEvent.RemoveListener(subCompleted_);
    NetEvent::onErrorEvent.RemoveListener(subError_);
    NetEvent::onSysErrorEvent.RemoveListener(subSysError_);
    NetEvent::onRequestFailedEvent.RemoveListener(subFailed_);
    subCompleted_ = subError_ = subSysError_ = subFailed_ = 0;
}

void PayItemShowArea::Show() {
    SetShown(topArea, ExchangeType == 2);
    SetShown(bottomArea, ExchangeType == 2);
    SetShown(platformPanel, true);
    SetText(balanceShowArea, "余额：" + FormatHundredths(Balance()) + " <size=30>学习币</size>");
    SetText(incomeShowArea, "当前收入：￥" + FormatHundredths(Income()));
    SetText(placeHolderText, "最多兑换" + FormatHundredths(Income()) + "学习币");
    gameObject().SetActive(true);
    // The layout is brought up to date before the height is read below; a height of 800 then gives
    // a y position of 400.
    if (auto* c = payItemsContainer.Get()) host::ui::LayoutRebuilder::ForceRebuildLayoutImmediate(*c);
    host::ui::Canvas::ForceUpdateCanvases();
    if (auto* v = viewableArea.Get()) v->anchoredPosition = {0, v->rect().height * 0.5f};
}

void PayItemShowArea::Hide() {
    gameObject().SetActive(false);
    // The cells go with the panel, so the next showing needs ParsePayItems to fill it again.
    Clear();
}

bool PayItemShowArea::IsShown() const { return gameObject().activeSelf(); }

std::vector<PayItem*> PayItemShowArea::Items() const {
    std::vector<PayItem*> out;
    auto* c = payItemsContainer.Get();
    if (!c) return out;
    // A destroyed cell can remain a child for a while, so those awaiting destruction are left out;
    // otherwise a refill right after Clear would still list the old cells.
    for (auto& child : c->gameObject().children())
        if (auto* item = child->GetComponent<PayItem>(); item && !child->IsDestroyPending()) out.push_back(item);
    return out;
}

void PayItemShowArea::Clear() {
    // Items returns its own vector, so destroying cells does not disturb the child list being
    // walked.
    for (auto* item : Items()) scene().Destroy(&item->gameObject());
}

void PayItemShowArea::EnableAllItems() {
    for (auto* item : Items())
        if (auto* b = item->PayItemButton.Get()) b->interactable = true;
}

int PayItemShowArea::GetPayType() const {
    auto* t = alipayToggle.Get();
    // 1 when the Alipay toggle is on, 2 in every other case, including when the toggle is not set.
    return t && t->isOn() ? 1 : 2;
}

// Adds cells after those already in the container and does not clear it first. A bad row is logged
// and skipped, and the rows after it are still read.
void PayItemShowArea::ParsePayItems(const Json& body) {
    if (!body.is_object() || !body.contains("data")) return;
    const Json& data = body["data"];
    if (!data.is_array()) {
        host::Debug::LogError("PayItemShowArea: the pay items are not a list");
        return;
    }
    auto* container = payItemsContainer.Get();
    if (!container) return;
    int index = 0;
    for (const Json& row : data) {
        ++index;
        // The key is looked up before it is read, because operator[] on a const JSON object is
        // undefined for a missing key.
        auto has = [&](const char* key, bool (Json::*is)() const noexcept) {
            return row.contains(key) && (row[key].*is)();
        };
        // The is_object test stands first so that short-circuiting keeps the key checks away from
        // rows that are not objects.
        const bool ok = row.is_object() && has("id", &Json::is_number_integer) && has("subject", &Json::is_string) &&
                        has("body", &Json::is_string) && has("total_amount", &Json::is_number) &&
                        has("discount_amount", &Json::is_number) && has("printable_times", &Json::is_number_integer) &&
                        has("extra_printable_times", &Json::is_number_integer) && has("pay_type", &Json::is_number_integer) &&
                        has("ios_product_id", &Json::is_string) && has("sign", &Json::is_string);
        // Read as 64 bits and compared, so an id of 3000000000 rejects the row instead of being
        // cut down to an int. It runs only after the type checks have passed.
        auto fits = [&](const char* key) {
            const auto v = row[key].get<std::int64_t>();
            return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
        };
        if (!ok || !fits("id") || !fits("printable_times") || !fits("extra_printable_times") || !fits("pay_type")) {
            host::Debug::LogError("PayItemShowArea: pay item " + std::to_string(index) +
                                  " has a missing or mistyped key and is skipped");
            continue;
        }
        PayItem* templ = nullptr;
        // An exchange type other than 1 or 2, or a template that is not set, ends the whole parse,
        // since no row could be shown.
        if (ExchangeType == 1) templ = payItemTemplate.Get();
        else if (ExchangeType == 2) templ = creationPayItemTemplate.Get();
        else return;
        if (!templ) return;
        host::GameObject* copy = scene().Instantiate(templ->gameObject(), &container->gameObject().transform());
        copy->SetActive(true);
        // A learning-coin card is also reached as a PayItem; the virtual setters below make it
        // show its own subset.
        auto* item = copy->GetComponent<PayItem>();
        if (!item) continue;
        if (!item->PayItemButton) item->PayItemButton = copy->GetComponent<host::ui::Button>();
        // A copy keeps none of its template's listeners: the cell's tap orders this cell.
        if (auto* button = item->PayItemButton.Get()) {
            // The listener holds a handle instead of the raw pointer, so a click arriving after
            // the cell is gone finds null and does nothing.
            host::Handle<PayItem> self(item);
            button->onClick.RemoveAllListeners();
            button->onClick.AddListener([self] {
                if (auto* p = self.Get()) p->ConfirmOrder();
            });
        }
        item->ShowColor(row["pay_type"].get<int>() == 1 ? highlightColor : commonColor);
        item->id = row["id"].get<int>();
        item->productId = row["ios_product_id"].get<std::string>();
        // Total goes before discount, because DiscountAmount hides the total when the two are
        // equal. Likewise PrintableTimes goes before ExtraPrintableTimes, which prints both
        // counts.
        item->TotalAmount(row["total_amount"]);
        item->DiscountAmount(row["discount_amount"]);
        item->PrintableTimes(row["printable_times"].get<int>());
        item->ExtraPrintableTimes(row["extra_printable_times"].get<int>());
        item->sign = row["sign"].get<std::string>();
        item->Subject(row["subject"].get<std::string>());
        item->Body(row["body"].get<std::string>());
    }
}

void PayItemShowArea::CheckInput() {
    auto* field = incomeToBalanceInputField.Get();
    if (!field) return;
    const auto v = ParseHundredths(field->text());
    if (!v) return;
    // Rewrites the field as two decimals capped at the income: with an income of 1000, "12.345"
    // becomes "10.00" and "5.678" becomes "5.67". Unreadable text stays as typed, and a negative
    // amount is left for Exchange to refuse.
    field->SetTextWithoutNotify(FormatHundredths(*v > Income() ? Income() : *v));
}

void PayItemShowArea::Exchange() {
    auto* field = incomeToBalanceInputField.Get();
    if (!field) return;
    const auto amount = ParseHundredths(field->text());
    if (!amount) return;
    auto* pay = PayController::Instance;
    // The smallest exchange is one hundredth. The income is checked again here, since it may have
    // changed since the field was edited.
    if (*amount < 1 || *amount > Income()) {
        if (pay) pay->Tip(false, Common::LocalizedType::InputError);
        return;
    }
    if (pay) {
        pay->Loading(0.8f);
        Json body = Json::object();
        body["device_id"] = NetManager::Instance ? NetManager::Instance->DeviceId() : std::string();
        // Sent in hundredths: a typed "5" goes out as 500.
        body["exchange_income"] = *amount;
        pay->StartCoroutine(pay->Send(EventBusType::ExchangeIncomeToLearningCoins, std::move(body)));
    }
}

void PayItemShowArea::OnCompleted(EventBusType kind, const Json&) {
    // The event reports replies to other requests as well, so anything but the exchange is
    // ignored.
    if (kind != EventBusType::ExchangeIncomeToLearningCoins) return;
    if (auto* pay = PayController::Instance) {
        pay->StopLoading();
        pay->Tip(true, Common::LocalizedType::ExchangeLearningCoinsSuccessfully);
        // Started on the pay controller and not on this panel, because the routine ends by hiding
        // the panel.
        pay->StartCoroutine(ExchangeDone());
    }
}

host::Routine PayItemShowArea::ExchangeDone() {
    if (auto* m = NetManager::Instance) {
        auto fetch = m->FetchDeviceInfo();
        co_await fetch;
    }
    // The panel is looked up afresh after the wait; this object may have been destroyed meanwhile,
    // so no member is touched here.
    if (auto* pay = PayController::Instance)
        if (auto* area = pay->payItemShowArea.Get()) area->Hide();
}

void PayItemShowArea::OnError(EventBusType kind) {
    if (kind != EventBusType::ExchangeIncomeToLearningCoins) return;
    if (auto* pay = PayController::Instance) {
        // The panel stays open with the typed amount, so the user can try again.
        pay->StopLoading();
        pay->Tip(false, Common::LocalizedType::ExchangeLearningCoinsFailed);
    }
}

} // namespace Network
