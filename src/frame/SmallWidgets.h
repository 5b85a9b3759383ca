#pragma once
// Four small reusable widgets: a year/month/day picker, a panel that follows
// a drag, a swipe detector raising one of four direction events, and a text
// that copies itself to the clipboard when tapped.
#include <string>
#include <vector>

#include "host/core/Event.h"
#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/input/Gestures.h"
#include "host/ui/Pointer.h"
#include "host/ui/ScrollView.h"
#include "host/ui/Widgets.h"

namespace Common {

enum class DateType : int { Year = 1, Month = 2, Day = 3 };
enum class DragDirection : int { Horizontal = 0, Vertical = 1, All = 2 };

struct Date {
    int year = 1970, month = 1, day = 1;
    bool operator==(const Date&) const = default;
};

class DateSelectorItem final : public host::Cloneable<DateSelectorItem> {
public:
    DateType dateType = DateType::Day;
    host::Handle<host::ui::Text> dateShowText;
    host::Handle<host::ui::PageView> parentScrollRect;
    int index = 0;

    std::string DateText() const;
    void SetDateText(const std::string& text);
    // The item's page view goes to this item's page.
    void OnItemClick();

    void Awake() override;
    void OnCloned(const host::CloneMap& map) override {
        dateShowText = map.Remap(dateShowText);
        parentScrollRect = map.Remap(parentScrollRect);
    }
};

class DateSelector final : public host::Cloneable<DateSelector> {
public:
    host::Handle<host::ui::PageView> yearScrollSnap, monthScrollSnap, dayScrollSnap;

    Date SelectedDate() const;
    void SetSelectedDate(const Date& date);
    // Shows the days the chosen month has and keeps the day within them.
    void OnYearOrMonthChanged();
    static bool IsLeapYear(int year);
    // How many of the day items the month shows: 31, 30, 29 or 28; months
    // outside 1 to 12 count as 30.
    static int DaysShown(int year, int month);

    void Start() override;
    void OnCloned(const host::CloneMap& map) override {
        yearScrollSnap = map.Remap(yearScrollSnap);
        monthScrollSnap = map.Remap(monthScrollSnap);
        dayScrollSnap = map.Remap(dayScrollSnap);
    }

private:
    host::Routine StartRoutine();
};

class Draggable final : public host::Cloneable<Draggable>, public host::ui::PointerHandler {
public:
    DragDirection dragDirection = DragDirection::All;
    // The new anchored position and its offset from where the widget started.
    host::Event<host::Vector2, host::Vector2> onDrag;

    void Awake() override;
    unsigned PointerEventMask() const override { return host::ui::kBeginDrag | host::ui::kDrag | host::ui::kEndDrag; }
    void OnDrag(host::ui::PointerEventData& e) override;
    host::Vector2 originPos() const { return originPos_; }

private:
    host::Vector2 originPos_{0};
};

class SwipeTrigger final : public host::Cloneable<SwipeTrigger> {
public:
    enum class SwipePriority : int { UpDown = 0, LeftRight = 1, Average = 2 };
    SwipePriority priority = SwipePriority::UpDown;
    host::Event<> onSwipeUp, onSwipeDown, onSwipeLeft, onSwipeRight;

    // The direction a recogniser's swipe stands for under a priority; None
    // when it raises nothing.
    static host::SwipeDirection Resolve(host::SwipeDirection direction, SwipePriority priority);
    void HandleSwipe(const host::Gesture& gesture);

    void OnEnable() override;
    void OnDisable() override;

private:
    host::Event<>::Id listener_ = 0;
};

class CopiedText final : public host::Cloneable<CopiedText>, public host::ui::PointerHandler {
public:
    unsigned PointerEventMask() const override { return host::ui::kPointerClick; }
    void OnPointerClick(host::ui::PointerEventData& e) override;
};

} // namespace Common
