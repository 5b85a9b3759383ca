/*
 * Turns the form's choices into the time string and reset flag of a QR code request. The toggles
 * decide which inputs are visible and which of them counts: a picked day becomes the last second
 * of that day, a typed duration becomes a number of hours. The end-of-edit handlers only correct
 * what the field shows; GenerateComponentQrcode parses and limits the text again, so it does not
 * depend on them having run. The finished values leave through a hook, and a refused input stops
 * before it.
 */
#include "qrcode/ComponentQrcodeGenerator.h"

#include <cstdio>
#include <ctime>
#include <limits>

#include "frame/TipsController.h"

namespace Qrcode {

namespace {

// Listed by hand because std::isspace is undefined for negative char values, which UTF-8 bytes can
// be.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string TrimAscii(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsSpace(s[b])) ++b;
    while (e > b && IsSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::string TextOf(const host::Handle<host::ui::InputField>& field) { return field ? field->text() : std::string(); }

bool IsOn(const host::Handle<host::ui::Toggle>& toggle) { return toggle && toggle->isOn(); }

void TipError(Common::LocalizedType type) {
    if (auto* tips = Common::TipsController::Instance) tips->TipError(type, Common::Align::Top, 1);
}

} // namespace

std::optional<int> ComponentQrcodeGenerator::ParseInteger(const std::string& text) {
    const std::string s = TrimAscii(text);
    std::size_t i = 0;
    bool negative = false;
    // Takes at most one sign and steps past it; a sign with no digits after it is refused on the
    // next line.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == s.size()) return std::nullopt;
    long long value = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        value = value * 10 + (s[i] - '0');
        // Checked at each digit so that a long input cannot overflow the accumulator. The extra 1
        // lets 2147483648 through for now, as it is valid once negated; the range check at the end
        // refuses it without a minus.
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(value);
}

std::string ComponentQrcodeGenerator::DeadlineTime(const Common::Date& day) {
    char buf[40];
    // Written without an offset, so the string carries only the calendar day and the wall-clock
    // time.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT23:59:59", day.year, day.month, day.day);
    return buf;
}

ComponentQrcodeGenerator::DurationResult ComponentQrcodeGenerator::DurationTime(bool hours, const std::string& text) {
    // Blank is told apart from not an integer because the caller shows a tip for the first and
    // stays silent for the second.
    if (TrimAscii(text).empty()) return {std::nullopt, Refusal::Blank};
    const auto n = ParseInteger(text);
    if (!n) return {std::nullopt, Refusal::NotInteger};
    // Zero or fewer hours is no validity at all; the server would read 0 as something else.
    if (*n <= 0) return {std::nullopt, Refusal::NotPositive};
    // Hours within the limit keep the typed text without its outer spaces; 30 becomes "24".
    if (hours) return {*n <= kMaxHours ? TrimAscii(text) : std::to_string(kMaxHours), Refusal::None};
    // Days are capped before they are multiplied, so a huge number cannot overflow: 2 gives "48"
    // and 400 gives 365 * 24 = "8760".
    return {std::to_string(std::min(*n, kMaxDays) * 24), Refusal::None};
}

std::optional<std::string> ComponentQrcodeGenerator::LimitOnEndEdit(const std::string& text, int max) {
    if (TrimAscii(text).empty()) return std::nullopt;
    const auto n = ParseInteger(text);
    // Only an upper limit: with a max of 24, "30" is replaced by "24", while "-3" and "abc" stay
    // as typed until the form is submitted.
    if (!n || *n <= max) return std::nullopt;
    return std::to_string(max);
}

Common::Date ComponentQrcodeGenerator::AddDays(const Common::Date& day, int days) {
    std::tm t{};
    t.tm_year = day.year - 1900;
    t.tm_mon = day.month - 1;
    // The day may run past the month, as mktime carries it over: 28 January plus 7 is day 35,
    // which becomes 4 February.
    t.tm_mday = day.day + days;
    t.tm_hour = 12; // midday: a change of summer time cannot move the date
    t.tm_isdst = -1;
    std::mktime(&t);
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday};
}

Common::Date ComponentQrcodeGenerator::Today() const {
    if (hooks.today) return hooks.today();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

void ComponentQrcodeGenerator::Show() {
    gameObject().SetActive(true);
    auto* picker = deadlinePicker.Get();
    // The picker is active only while the deadline choice is on, as CheckDeadline switches it, so
    // its own state tells which choice is made.
    if (!picker || !picker->gameObject().activeSelf()) return;
    const Common::Date date = AddDays(Today(), 7);
    picker->SetSelectedDate(date);
    // A picker shown for the first time puts itself on today at the end of
    // its first frame; the date is set again after that.
    StartCoroutine(SetPickerAfterItsStart(host::Handle<ComponentQrcodeGenerator>(this), date));
}

host::Routine ComponentQrcodeGenerator::SetPickerAfterItsStart(host::Handle<ComponentQrcodeGenerator> self, Common::Date date) {
    co_await host::NextFrame();
    co_await host::EndOfFrame();
    // deadlinePicker is a member, so the form must be known to be alive before it is read after
    // the waits.
    if (!self) co_return;
    // The user may have switched to a duration during the wait; a picker that is no longer visible
    // is left alone.
    if (auto* picker = deadlinePicker.Get())
        if (picker->gameObject().activeInHierarchy()) picker->SetSelectedDate(date);
}

void ComponentQrcodeGenerator::Hide() { gameObject().SetActive(false); }

bool ComponentQrcodeGenerator::IsShown() const { return gameObject().activeSelf(); }

void ComponentQrcodeGenerator::Colour(const host::Handle<host::ui::Text>& text, bool on) const {
    if (auto* t = text.Get()) t->color = on ? selectedTextColor : unselectedTextColor;
}

void ComponentQrcodeGenerator::CheckDuration(bool on) {
    if (auto* panel = durationPanel.Get()) panel->gameObject().SetActive(on);
    Colour(durationText, on);
}

void ComponentQrcodeGenerator::CheckDeadline(bool on) {
    if (auto* picker = deadlinePicker.Get()) picker->gameObject().SetActive(on);
    Colour(deadlineText, on);
}

void ComponentQrcodeGenerator::CheckHours(bool on) { Colour(hoursText, on); }

void ComponentQrcodeGenerator::CheckDays(bool on) { Colour(daysText, on); }

void ComponentQrcodeGenerator::OnHoursEndEdit(const std::string& text) {
    // The replacement is written without notification, so correcting the field does not set off
    // its own change listeners.
    if (auto limited = LimitOnEndEdit(text, kMaxHours))
        if (auto* f = hoursInput.Get()) f->SetTextWithoutNotify(*limited);
}

void ComponentQrcodeGenerator::OnDaysEndEdit(const std::string& text) {
    if (auto limited = LimitOnEndEdit(text, kMaxDays))
        if (auto* f = daysInput.Get()) f->SetTextWithoutNotify(*limited);
}

void ComponentQrcodeGenerator::GenerateComponentQrcode() {
    const bool deadline = IsOn(deadlineToggle);
    std::string time;
    if (deadline) {
        auto* picker = deadlinePicker.Get();
        time = DeadlineTime(picker ? picker->SelectedDate() : Today());
    } else {
        const bool hours = IsOn(hoursToggle);
        // Only the field of the selected unit is read; text left in the other one has no effect.
        const auto result = DurationTime(hours, TextOf(hours ? hoursInput : daysInput));
        switch (result.refusal) {
        case Refusal::Blank: TipError(Common::LocalizedType::IncompleteFormInput); return;
        case Refusal::NotPositive: TipError(Common::LocalizedType::InputError); return;
        case Refusal::NotInteger: return;
        case Refusal::None: break;
        }
        // The optional is filled whenever the refusal is None, and the other cases have returned
        // above.
        time = *result.time;
    }
    if (hooks.generateComponentQrcode) hooks.generateComponentQrcode(deadline, time, IsOn(resetToggle));
}

} // namespace Qrcode
