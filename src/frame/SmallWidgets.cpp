/*
 * Backs a date picker, a draggable panel, a swipe trigger and a click-to-copy text. The picker
 * keeps no date of its own: it reads the numbers off the items on the current pages and sets a
 * date by moving the three page views, after which the day items are refitted to the month. Year
 * items count up from the current year, so page numbers and years convert through today's date.
 * Swipes arrive from a global gesture event that the trigger joins while enabled, and are reduced
 * to one of four directions before an event is raised.
 */
#include "frame/SmallWidgets.h"

#include <algorithm>
#include <ctime>

#include "frame/TipsController.h"
#include "host/core/Screen.h"
#include "host/services/Clipboard.h"
#include "host/services/Services.h"
#include "host/ui/Layout.h"

namespace Common {

namespace {

Date Today() {
    // Local time, not UTC, decides the day. The C library counts years from 1900 and months from
    // 0, so a tm_year of 125 and a tm_mon of 0 become 2025 and 1.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// The number the current page's item shows; fallback when there is none.
int ShownNumber(const host::ui::PageView* view, int fallback) {
    if (!view) return fallback;
    const auto pages = view->pages();
    const int page = view->CurrentPage();
    if (page < 0 || page >= static_cast<int>(pages.size())) return fallback;
    // Both paths through the body return, so the first item found on the page decides.
    for (auto* item : pages[page]->gameObject().GetComponentsInChildren<DateSelectorItem>(true)) {
        try {
            // stoi throws on empty or non-numeric text and on overflow; each of these ends in the
            // fallback.
            return std::stoi(item->DateText());
        } catch (...) {
            return fallback;
        }
    }
    return fallback;
}

// A page within the view's pages: a date before the first year, or past the
// last item, lands on the nearest page instead of outside the view.
void GoToClamped(host::ui::PageView* view, int page) {
    if (!view) return;
    const int count = view->pageCount();
    if (count <= 0) return;
    view->GoToScreen(std::clamp(page, 0, count - 1));
}

} // namespace

std::string DateSelectorItem::DateText() const {
    auto* t = dateShowText.Get();
    return t ? t->text : std::string();
}

void DateSelectorItem::SetDateText(const std::string& text) {
    if (auto* t = dateShowText.Get()) t->text = text;
}

void DateSelectorItem::Awake() {
    // Position among the siblings is the page number; an item without a parent keeps the index it
    // was given.
    if (transform().parent()) index = transform().GetSiblingIndex();
    // With the current year 2025, the year item at index 2 shows 2027; a month or day item at
    // index 0 shows 1.
    const int shown = dateType == DateType::Year ? Today().year + index : index + 1;
    SetDateText(std::to_string(shown));
}

void DateSelectorItem::OnItemClick() {
    if (auto* view = parentScrollRect.Get()) view->GoToScreen(index);
}

// 2024 and 2000 are leap years, 1900 is not: a century needs to be divisible by 400.
bool DateSelector::IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DateSelector::DaysShown(int year, int month) {
    switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12: return 31;
    case 2: return IsLeapYear(year) ? 29 : 28;
    default: return 30;
    }
}

Date DateSelector::SelectedDate() const {
    const Date today = Today();
    // A missing view or unreadable item gives today's year, but month 1 and day 1.
    return {ShownNumber(yearScrollSnap.Get(), today.year), ShownNumber(monthScrollSnap.Get(), 1),
            ShownNumber(dayScrollSnap.Get(), 1)};
}

void DateSelector::SetSelectedDate(const Date& date) {
    // Pages count from 0: in 2025, the date 2027-03-15 asks for year page 2, month page 2 and day
    // page 14.
    GoToClamped(yearScrollSnap.Get(), date.year - Today().year);
    GoToClamped(monthScrollSnap.Get(), date.month - 1);
    GoToClamped(dayScrollSnap.Get(), date.day - 1);
    // Refits the day items once year and month are in place, as their number depends on both.
    OnYearOrMonthChanged();
}

void DateSelector::OnYearOrMonthChanged() {
    auto* days = dayScrollSnap.Get();
    if (!days) return;
    const Date shown = SelectedDate();
    const int keep = DaysShown(shown.year, shown.month);
    // Items 29 to 31 come and go with the month; the view's pages are its shown items.
    auto* content = days->scrollRect() ? days->scrollRect()->content.Get() : nullptr;
    int items = 0;
    if (content) {
        items = content->transform().childCount();
        // Index 28 is day 29. The loop switches items on as well as off, so going from February to
        // March brings the last days back.
        for (int i = 28; i < items; ++i) content->transform().GetChild(i)->gameObject().SetActive(i < keep);
    }
    // N items: the last page is N - 1 for 31 days, N - 2 for 30, ...
    const int lastPage = std::max(0, std::min(items, 31) - 1 - (31 - keep));
    // For 31 items and a 28-day month lastPage is 31 - 1 - 3 = 27, so a picker on day 31 (page 30)
    // falls back to day 28. The page is read before the layout update changes which pages exist.
    const int page = std::min(days->CurrentPage(), lastPage);
    days->UpdateLayout();
    if (content) host::ui::LayoutRebuilder::ForceRebuildLayoutImmediate(*content);
    days->GoToScreen(page);
}

void DateSelector::Start() {
    for (auto* view : {yearScrollSnap.Get(), monthScrollSnap.Get()})
        if (view)
            view->onSelectionPageChangedEvent.AddListener([self = host::Handle<DateSelector>(this)](int) {
                if (self) self->OnYearOrMonthChanged();
            });
    StartCoroutine(StartRoutine());
}

host::Routine DateSelector::StartRoutine() {
    co_await host::EndOfFrame();
    // Runs after the end of the frame, by which time Start has registered the page listeners.
    SetSelectedDate(Today());
}

void Draggable::Awake() {
    if (auto* rect = gameObject().GetComponent<host::ui::RectTransform>()) originPos_ = rect->anchoredPosition;
}

void Draggable::OnDrag(host::ui::PointerEventData& e) {
    if (!host::Screen::safeArea.Contains(e.position)) return;
    auto* rect = gameObject().GetComponent<host::ui::RectTransform>();
    auto* parentGo = transform().parent() ? &transform().parent()->gameObject() : nullptr;
    auto* parent = parentGo ? parentGo->GetComponent<host::ui::RectTransform>() : nullptr;
    if (!rect || !parent) return;
    host::Vector2 p, q;
    // Both the pointer and its place before this move are converted to the parent's space, because
    // anchored positions are in local units rather than screen pixels.
    if (!host::ui::RectTransformUtility::ScreenPointToLocalPointInRectangle(*parent, e.position, p)) return;
    if (!host::ui::RectTransformUtility::ScreenPointToLocalPointInRectangle(*parent, e.position - e.delta, q)) return;
    // Adding the offset to p moves the widget by p - q. At (10, 0) with q (100, 50) and p (103,
    // 54) it goes to (13, 4).
    const host::Vector2 offset = rect->anchoredPosition - q;
    host::Vector2 next = p + offset;
    // A locked axis is set back to the starting coordinate, so it cannot drift over many drag
    // events.
    if (dragDirection == DragDirection::Horizontal) next.y = originPos_.y;
    if (dragDirection == DragDirection::Vertical) next.x = originPos_.x;
    rect->anchoredPosition = next;
    onDrag.Invoke(next, next - originPos_);
}

host::SwipeDirection SwipeTrigger::Resolve(host::SwipeDirection d, SwipePriority priority) {
    using D = host::SwipeDirection;
    // Straight swipes ignore the priority; only diagonals go on to the second switch.
    switch (d) {
    case D::Left: case D::Right: case D::Up: case D::Down: return d;
    case D::UpLeft: case D::UpRight: case D::DownLeft: case D::DownRight: break;
    default: return D::None;
    }
    const bool up = d == D::UpLeft || d == D::UpRight;
    const bool left = d == D::UpLeft || d == D::DownLeft;
    // UpLeft becomes Up under UpDown, Left under LeftRight, and None under Average.
    switch (priority) {
    case SwipePriority::UpDown: return up ? D::Up : D::Down;
    case SwipePriority::LeftRight: return left ? D::Left : D::Right;
    default: return D::None;
    }
}

void SwipeTrigger::HandleSwipe(const host::Gesture& g) {
    if (!g.isOverGui || !g.IsOverUIElement(&gameObject())) return;
    switch (Resolve(g.swipe, priority)) {
    case host::SwipeDirection::Left: onSwipeLeft.Invoke(); break;
    case host::SwipeDirection::Right: onSwipeRight.Invoke(); break;
    case host::SwipeDirection::Up: onSwipeUp.Invoke(); break;
    case host::SwipeDirection::Down: onSwipeDown.Invoke(); break;
    default: break;
    }
}

void SwipeTrigger::OnEnable() {
    listener_ = host::Gestures::onSwipe.AddListener([self = host::Handle<SwipeTrigger>(this)](const host::Gesture& g) {
        if (self) self->HandleSwipe(g);
    });
}

void SwipeTrigger::OnDisable() {
    // An id of 0 means no listener is registered; resetting it keeps a second disable from
    // removing the same id again.
    if (listener_) host::Gestures::onSwipe.RemoveListener(listener_);
    listener_ = 0;
}

void CopiedText::OnPointerClick(host::ui::PointerEventData&) {
    auto* text = gameObject().GetComponent<host::ui::Text>();
    if (!text) return;
    // The copy comes before the tip and does not depend on it: without a TipsController the text
    // still reaches the clipboard.
    host::Services::clipboard().SetText(text->text);
    if (auto* tips = TipsController::Instance) tips->TipOk(LocalizedType::TextContentHasCopied, Align::Top, 1);
}

} // namespace Common
