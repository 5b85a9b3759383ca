// The exclusive-page code form: the "time" of a deadline, of hours and of
// days; the limits at the end of editing; blank, non-integer and
// non-positive numbers refused; the picker put on today + 7 days when shown.
#include <ctime>

#include "QrcodeAdminFixture.h"

namespace tuvo::test {
namespace {

using Form = Qrcode::ComponentQrcodeGenerator;

// Two tables check the form's static functions without a scene, then CodeForm taps through the
// real form and reads what it emits from the generated list. A typed number is limited twice: in
// the field when editing ends, and again when the code is generated, so a value that slips past
// the first is still held. The list only grows during a test, so its expected sizes are running
// totals in which a refused press adds nothing.
TEST(ComponentCodeTime, HoursDaysAndTheirRefusals) {
    using R = Form::Refusal;
    struct Case {
        bool hours;
        const char* typed;
        const char* time; // nullptr: nothing is sent
        R refusal;
    };
    // Hours are capped at 24 and sent as typed when within the limit, so "007" keeps its zeros.
    // Days are capped at 365 and then multiplied by 24: 2 gives 48, and 400 gives 365 * 24 = 8760.
    // 99999999999 does not fit a 32-bit int and counts as no integer instead of being capped.
    const Case cases[] = {
        {true, "30", "24", R::None},       {true, "25", "24", R::None},     {true, "24", "24", R::None},
        {true, "007", "007", R::None},     {true, "5", "5", R::None},       {false, "2", "48", R::None},
        {false, "400", "8760", R::None},   {false, "365", "8760", R::None}, {false, "1", "24", R::None},
        {true, "0", nullptr, R::NotPositive},  {true, "-5", nullptr, R::NotPositive}, {false, "-48", nullptr, R::NotPositive},
        {false, "0", nullptr, R::NotPositive}, {true, "", nullptr, R::Blank},         {false, "   ", nullptr, R::Blank},
        {true, "1.5", nullptr, R::NotInteger}, {true, "12h", nullptr, R::NotInteger}, {false, "99999999999", nullptr, R::NotInteger},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.hours ? "hours " : "days ") + c.typed);
        const auto r = Form::DurationTime(c.hours, c.typed);
        EXPECT_EQ(r.refusal, c.refusal);
        EXPECT_EQ(r.time.has_value(), c.time != nullptr);
        // Guarded on both sides: a null time must not be compared with a string, and an empty
        // optional must not be read.
        if (c.time && r.time) EXPECT_EQ(*r.time, c.time);
    }
    // A deadline runs to the last second of the chosen day, so that whole day still counts.
    EXPECT_EQ(Form::DeadlineTime({2026, 5, 8}), "2026-05-08T23:59:59");
    // Seven days from 26 December cross into the next year. The next case crosses a leap day: 25
    // February 2028 plus 4 is the 29th, plus 3 more is 3 March.
    EXPECT_EQ(Form::AddDays({2026, 12, 26}, 7), (Common::Date{2027, 1, 2}));
    EXPECT_EQ(Form::AddDays({2028, 2, 25}, 7), (Common::Date{2028, 3, 3}));
}

TEST(ComponentCodeTime, EndOfEditingLimits) {
    struct Case {
        const char* typed;
        int max;
        const char* becomes; // nullptr: left as typed
    };
    // Only a whole number above the limit is rewritten. Zero, negatives and unreadable text stay
    // as typed here, since it is DurationTime that refuses them with a reason.
    const Case cases[] = {{"30", 24, "24"},  {"24", 24, nullptr}, {"007", 24, nullptr}, {"400", 365, "365"},
                          {"0", 24, nullptr}, {"-5", 24, nullptr}, {"", 24, nullptr},    {"2x", 24, nullptr}};
    for (const auto& c : cases) {
        const auto r = Form::LimitOnEndEdit(c.typed, c.max);
        EXPECT_EQ(r.has_value(), c.becomes != nullptr) << c.typed;
        if (c.becomes && r) EXPECT_EQ(*r, c.becomes);
    }
}

class CodeForm : public QrcodeAdminProgram {
protected:
    Form& form() { return *panels.componentQrcodeGenerator; }
    // The local calendar day, to match the day the picker counts from. tm_year counts from 1900
    // and tm_mon from 0, hence the two additions.
    static Common::Date Today() {
        const std::time_t now = std::time(nullptr);
        std::tm t{};
        localtime_r(&now, &t);
        return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday};
    }
    void Type(host::ui::InputField& field, const std::string& text) {
        Tap(&field.gameObject());
        ASSERT_TRUE(field.isFocused());
        // Old text is cleared without a notification, then the new text is appended as typing
        // would do. Deactivating the field ends the editing, and that is what applies the limit:
        // without it "30" would stay 30.
        field.SetTextWithoutNotify("");
        field.Append(text);
        field.DeactivateInputField();
        Frames(1);
    }
};

TEST_F(CodeForm, ADeadlineIsTheChosenDayAndThePickerStartsAWeekAhead) {
    form().Show();
    Settle(5);
    ASSERT_TRUE(form().deadlinePicker->gameObject().activeInHierarchy());
    // Worked out once and reused below, both for the first showing and for the showing after a
    // different day was picked.
    const auto week = Form::AddDays(Today(), 7);
    EXPECT_EQ(form().deadlinePicker->SelectedDate(), week) << "also when the picker is shown for the first time";
    Tap("GenerateComponentQrcodeButton");
    ASSERT_EQ(generated.size(), 1u);
    EXPECT_TRUE(generated[0].deadline);
    EXPECT_EQ(generated[0].time, Form::DeadlineTime(week));
    EXPECT_FALSE(generated[0].reset);
    // A day chosen on the picker, with a reset.
    form().deadlinePicker->SetSelectedDate({Today().year, 5, 8});
    Frames(2);
    Tap("ResetToggle");
    Tap("GenerateComponentQrcodeButton");
    ASSERT_EQ(generated.size(), 2u);
    // The year follows the clock because the picker was set within the current year; month and day
    // are padded to two digits, so 5 and 8 become 05-08.
    EXPECT_EQ(generated[1].time, std::to_string(Today().year) + "-05-08T23:59:59");
    EXPECT_TRUE(generated[1].reset);
    // Shown again, the picker is back at a week ahead.
    form().Hide();
    form().Show();
    Settle(3);
    EXPECT_EQ(form().deadlinePicker->SelectedDate(), week);
    EXPECT_TRUE(form().IsShown()) << "the form waits for the hub's reply";
}

TEST_F(CodeForm, ADurationIsSentInHoursAndNothingForABlankOrNonPositiveNumber) {
    form().Show();
    Settle(3);
    Tap("DurationToggle");
    EXPECT_TRUE(form().durationPanel->gameObject().activeInHierarchy());
    // Deadline and duration exclude each other: choosing one hides the other's controls.
    EXPECT_FALSE(form().deadlinePicker->gameObject().activeInHierarchy());
    EXPECT_EQ(form().durationText->color.b, form().selectedTextColor.b);
    // Hours: 30 becomes 24 when editing ends.
    Type(*form().hoursInput, "30");
    EXPECT_EQ(form().hoursInput->text(), "24");
    Tap("GenerateComponentQrcodeButton");
    ASSERT_EQ(generated.size(), 1u);
    EXPECT_FALSE(generated[0].deadline);
    EXPECT_EQ(generated[0].time, "24");
    // A number that skips the end of editing is still held to 24.
    form().hoursInput->SetTextWithoutNotify("99");
    // The field was set without ending an edit and still holds 99, so the 24 sent can only come
    // from the limit applied at generation.
    Tap("GenerateComponentQrcodeButton");
    EXPECT_EQ(generated.back().time, "24");
    // Zero and below: the input-error tip, nothing sent.
    for (const char* typed : {"0", "-5"}) {
        form().hoursInput->SetTextWithoutNotify(typed);
        Tap("GenerateComponentQrcodeButton");
        EXPECT_EQ(TipText(), Phrase("InputError")) << typed;
    }
    // Blank: the incomplete-form tip.
    form().hoursInput->SetTextWithoutNotify("");
    Tap("GenerateComponentQrcodeButton");
    EXPECT_EQ(TipText(), Phrase("IncompleteFormInput"));
    // Still the two hour codes from above: "0", "-5" and the blank added none.
    EXPECT_EQ(generated.size(), 2u);
    // Days: 400 becomes 365 when editing ends and is sent as hours.
    Tap("DaysToggle");
    // The days field has its own limit of 365, so 400 is shown as 365 and sent as 365 * 24 = 8760
    // hours.
    Type(*form().daysInput, "400");
    EXPECT_EQ(form().daysInput->text(), "365");
    Tap("GenerateComponentQrcodeButton");
    EXPECT_EQ(generated.back().time, "8760");
    Type(*form().daysInput, "2");
    Tap("GenerateComponentQrcodeButton");
    EXPECT_EQ(generated.back().time, "48");
    // Two codes in hours and two in days.
    EXPECT_EQ(generated.size(), 4u);
    // The close control.
    Tap("ComponentQrcodeGeneratorClose");
    EXPECT_FALSE(form().IsShown());
}

} // namespace
} // namespace tuvo::test
