#pragma once
// The exclusive-page code form: a validity until the end of a chosen day, or
// for a number of hours (typed in hours or days) after a device scans the
// code, and whether to reset the code. It builds the "time" of the request
// the QR hub sends; a number that is blank, not an integer, or not above
// zero sends nothing.
#include <functional>
#include <optional>
#include <string>

#include "frame/SmallWidgets.h"
#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"

namespace Qrcode {

// Calls into the QR hub; the program connects them.
struct ComponentQrcodeGeneratorHooks {
    // QrcodeManager.GenerateComponentQrcode. Unset: nothing is sent.
    std::function<void(bool deadline, const std::string& time, bool reset)> generateComponentQrcode;
    // Today on the device's calendar. Unset: the system's local date.
    std::function<Common::Date()> today;
};

class ComponentQrcodeGenerator final : public host::Component {
public:
    host::Handle<host::ui::Toggle> deadlineToggle;
    host::Handle<host::ui::Toggle> durationToggle;
    host::Handle<host::ui::Toggle> hoursToggle;
    host::Handle<host::ui::Toggle> daysToggle;
    host::Handle<host::ui::InputField> hoursInput;
    host::Handle<host::ui::InputField> daysInput;
    host::Handle<host::ui::RectTransform> durationPanel;
    host::Handle<Common::DateSelector> deadlinePicker;
    host::Handle<host::ui::Text> durationText, deadlineText, hoursText, daysText;
    host::Color selectedTextColor{0.0f, 0.60f, 1.0f, 1};
    host::Color unselectedTextColor{0.13f, 0.14f, 0.17f, 1};
    host::Handle<host::ui::Toggle> resetToggle;
    ComponentQrcodeGeneratorHooks hooks;

    // Most hours a duration may have, and most days.
    static constexpr int kMaxHours = 24;
    static constexpr int kMaxDays = 365;

    // Shows the form; with the deadline choice on, the picker goes to today + 7 days.
    void Show();
    void Hide();
    bool IsShown() const;
    void CheckDuration(bool on);
    void CheckDeadline(bool on);
    void CheckHours(bool on);
    void CheckDays(bool on);
    void OnHoursEndEdit(const std::string& text);
    void OnDaysEndEdit(const std::string& text);
    // The submit control.
    void GenerateComponentQrcode();

    // The "time" of a deadline: the day, then 23:59:59.
    static std::string DeadlineTime(const Common::Date& day);
    // The "time" of a duration typed in hours or days, or why nothing is sent.
    enum class Refusal { None, Blank, NotInteger, NotPositive };
    struct DurationResult {
        std::optional<std::string> time;
        Refusal refusal = Refusal::None;
    };
    static DurationResult DurationTime(bool hours, const std::string& text);
    // The end-of-editing limit: the replacement text, or none when the text stays.
    static std::optional<std::string> LimitOnEndEdit(const std::string& text, int max);
    // A typed integer, exactly: surrounding spaces and one sign allowed, nothing else.
    static std::optional<int> ParseInteger(const std::string& text);
    // The date so many days after the given one.
    static Common::Date AddDays(const Common::Date& day, int days);

private:
    Common::Date Today() const;
    host::Routine SetPickerAfterItsStart(host::Handle<ComponentQrcodeGenerator> self, Common::Date date);
    void Colour(const host::Handle<host::ui::Text>& text, bool on) const;
};

} // namespace Qrcode
