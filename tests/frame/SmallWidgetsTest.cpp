/*
 * Checks the date and swipe rules as static functions first, then the date picker and a draggable
 * panel as scene objects. The fixture supplies a canvas and helpers that build page views by hand;
 * the picker needs three of them, wired up before the scene loads. Dates are counted from the year
 * the picker itself reports, so the results hold in whatever year the tests run. Drag events are
 * passed straight to the handler without any pointer input.
 */
#include <gtest/gtest.h>

#include "frame/SmallWidgets.h"
#include "host/core/Screen.h"
#include "host/ui/ScrollView.h"
#include "support/HeadlessHost.h"

namespace tuvo::test {
namespace {

using Common::DateSelector;
using Common::SwipeTrigger;
using host::SwipeDirection;
using host::Vector2;

TEST(DateSelectorRules, LeapYearsAndDaysOfTheMonth) {
    struct Case {
        int year, month, days;
    };
    // 2000 divides by 400 and is a leap year, while 2100 divides by 100 but not by 400 and is not.
    // Months 0 and 13 do not fail but give 30 days.
    const Case cases[] = {{2024, 2, 29}, {2023, 2, 28}, {2000, 2, 29}, {2100, 2, 28}, {2023, 4, 30},
                          {2023, 1, 31}, {2023, 12, 31}, {2023, 0, 30}, {2023, 13, 30}};
    for (const auto& c : cases)
        EXPECT_EQ(DateSelector::DaysShown(c.year, c.month), c.days) << c.year << "-" << c.month;
}

TEST(SwipeTriggerRules, DirectionsByPriority) {
    using P = SwipeTrigger::SwipePriority;
    using D = SwipeDirection;
    struct Row {
        D in, upDown, leftRight, average;
    };
    // The priority matters for the diagonals: UpLeft becomes Up under UpDown, Left under LeftRight
    // and None under Average. Straight swipes pass through unchanged, and Other and All give None.
    const Row rows[] = {
        {D::Left, D::Left, D::Left, D::Left},         {D::Right, D::Right, D::Right, D::Right},
        {D::Up, D::Up, D::Up, D::Up},                 {D::Down, D::Down, D::Down, D::Down},
        {D::UpLeft, D::Up, D::Left, D::None},         {D::UpRight, D::Up, D::Right, D::None},
        {D::DownLeft, D::Down, D::Left, D::None},     {D::DownRight, D::Down, D::Right, D::None},
        {D::None, D::None, D::None, D::None},         {D::Other, D::None, D::None, D::None},
        {D::All, D::None, D::None, D::None},
    };
    for (const auto& r : rows) {
        // Names the failing row by the number of its input direction.
        SCOPED_TRACE(static_cast<int>(r.in));
        EXPECT_EQ(SwipeTrigger::Resolve(r.in, P::UpDown), r.upDown);
        EXPECT_EQ(SwipeTrigger::Resolve(r.in, P::LeftRight), r.leftRight);
        EXPECT_EQ(SwipeTrigger::Resolve(r.in, P::Average), r.average);
    }
}

class SmallWidgets : public HeadlessHost {
protected:
    void SetUp() override {
        // Screen and canvas reference use the same size, so canvas units and screen pixels match.
        host::Screen::SetSize(1080, 1920);
        canvas = scene().CreateGameObject("Canvas");
        canvas->AddComponent<host::ui::Canvas>()->referenceResolution = {1080, 1920};
        canvas->AddComponent<host::ui::RectTransform>();
    }
    host::GameObject* Rect(const std::string& name, host::GameObject* parent, Vector2 size) {
        auto* go = scene().CreateGameObject(name, &parent->transform());
        auto* r = go->AddComponent<host::ui::RectTransform>();
        r->sizeDelta = size;
        return go;
    }
    // A page view of count date items of one kind.
    host::ui::PageView* Column(const std::string& name, Common::DateType type, int count, float x) {
        // The view carries both the scroll area and the page view, and the pages hang under its
        // content object. The number of pages sets the range the picker can offer, such as 12 for
        // the months.
        auto* view = Rect(name, canvas, {200, 100});
        host::ui::RectOf(*view)->anchoredPosition = {x, 0};
        auto* scroll = view->AddComponent<host::ui::ScrollRect>();
        scroll->vertical = false;
        auto* content = Rect("Content", view, {0, 0});
        scroll->content = host::ui::RectOf(*content);
        auto* pv = view->AddComponent<host::ui::PageView>();
        // A page has the size of the view, so one item fills it. The items get their kind and text
        // target here but no date.
        for (int i = 0; i < count; ++i) {
            auto* page = Rect("Item" + std::to_string(i), content, {200, 100});
            auto* text = page->AddComponent<host::ui::Text>();
            auto* item = page->AddComponent<Common::DateSelectorItem>();
            item->dateType = type;
            item->dateShowText = text;
            item->parentScrollRect = pv;
        }
        return pv;
    }
    host::GameObject* canvas = nullptr;
};

TEST_F(SmallWidgets, Day31BecomesThe30thInAprilAndAnEarlierYearStaysInTheView) {
    auto* go = scene().CreateGameObject("DateSelector");
    auto* picker = go->AddComponent<DateSelector>();
    picker->yearScrollSnap = Column("Years", Common::DateType::Year, 10, -300);
    picker->monthScrollSnap = Column("Months", Common::DateType::Month, 12, 0);
    picker->dayScrollSnap = Column("Days", Common::DateType::Day, 31, 300);
    scene().Load();
    StepFrames(2);
    // Read after the load and taken as the year on page 0 of the ten year pages.
    const int thisYear = picker->SelectedDate().year;
    picker->SetSelectedDate({thisYear + 1, 1, 31});
    EXPECT_EQ(picker->SelectedDate(), (Common::Date{thisYear + 1, 1, 31}));
    // Pages count from 0, so page 3 is month 4. Moving the month alone must also correct the day:
    // 31 does not exist in April, so it drops to 30 and the day column loses a page.
    picker->monthScrollSnap->GoToScreen(3); // April
    EXPECT_EQ(picker->SelectedDate(), (Common::Date{thisYear + 1, 4, 30}));
    EXPECT_EQ(picker->dayScrollSnap->pageCount(), 30);
    picker->SetSelectedDate({thisYear + 4, 2, 29});
    // The expected day depends on the year of the run: from 2024 the target is 2028 and day 29
    // stays, from 2026 it is 2030 and the day becomes 28.
    const bool leap = DateSelector::IsLeapYear(thisYear + 4);
    EXPECT_EQ(picker->SelectedDate().day, leap ? 29 : 28);
    // Just the year is clamped; month 5 and day 2 are kept.
    picker->SetSelectedDate({thisYear - 3, 5, 2});
    EXPECT_EQ(picker->SelectedDate(), (Common::Date{thisYear, 5, 2})) << "a past year lands on the first page";
}

TEST_F(SmallWidgets, AHorizontalDragKeepsItsHeightAndReportsItsOffset) {
    auto* panel = Rect("Panel", canvas, {200, 200});
    // A start away from zero tells a kept height of 20 apart from one reset to 0.
    host::ui::RectOf(*panel)->anchoredPosition = {10, 20};
    auto* drag = panel->AddComponent<Common::Draggable>();
    drag->dragDirection = Common::DragDirection::Horizontal;
    std::vector<std::pair<Vector2, Vector2>> seen;
    drag->onDrag.AddListener([&](Vector2 p, Vector2 o) { seen.emplace_back(p, o); });
    scene().Load();
    Step();
    // The pointer moves on both axes, so the test can show that the vertical 100 is dropped from
    // the position and from the reported offset.
    host::ui::PointerEventData e;
    e.position = {600, 1100};
    e.delta = {60, 100};
    drag->OnDrag(e);
    auto* rect = host::ui::RectOf(*panel);
    EXPECT_FLOAT_EQ(rect->anchoredPosition.y, 20);
    EXPECT_GT(rect->anchoredPosition.x, 10);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FLOAT_EQ(seen[0].second.y, 0);
    // Outside the safe area the drag is ignored.
    host::Screen::safeArea = host::Rect{0, 0, 1080, 1800};
    // A height of 1850 lies above the safe area's top at 1800. The delta is still set, so an
    // unchanged count of 1 means the event was refused.
    e.position = {600, 1850};
    drag->OnDrag(e);
    EXPECT_EQ(seen.size(), 1u);
    // Screen state is static and outlives the fixture, so it would carry over to later tests.
    host::Screen::SetSize(1080, 1920);
}

} // namespace
} // namespace tuvo::test
