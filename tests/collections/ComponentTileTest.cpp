/*
 * Checks two text conversions of the component tile against tables of cases: a price to its label,
 * and a submit time to local date and time.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "collections/ComponentCreationItem.h"
#include "support/ScopedEnv.h"

namespace {

using Collections::ComponentCreationItem;
using Collections::LocalDateTime;
using Collections::ParseSubmitTime;

// The price is divided by 100 and shown with one decimal: 1250 gives 12.5. Zero and negative
// prices both give the free label. 5 gives 0.1 because 0.05f lies just above 0.05.
TEST(ComponentTile, PriceText) {
    const std::string coin = "<size=25>币</size>";
    struct Case {
        int price;
        const char* text;
    };
    for (const Case c : {Case{0, "免费"}, Case{-5, "免费"}, Case{100, "1.0<size=25>币</size>"},
                         Case{1250, "12.5<size=25>币</size>"},
                         // ties of the float's exact value go away from zero; 0.35f lies just below 0.35
                         Case{25, "0.3<size=25>币</size>"}, Case{35, "0.3<size=25>币</size>"},
                         Case{5, "0.1<size=25>币</size>"}, Case{1, "0.0<size=25>币</size>"},
                         Case{99999, "1000.0<size=25>币</size>"}}) {
        SCOPED_TRACE(c.price);
        EXPECT_EQ(ComponentCreationItem::PriceText(c.price, coin), c.text);
    }
}

TEST(ComponentTile, SubmitTimesAreLocal) {
    tuvo::test::ScopedEnv tz({{"TZ", std::string("Asia/Shanghai")}});
    // The C library rereads TZ on tzset, so the variable must be set first. A text without an
    // offset is taken as local; 23:15 at -02:00 is 01:15 UTC on the 6th, hence 09:15 in Shanghai,
    // eight hours ahead.
    tzset();
    struct Case {
        const char* text;
        std::optional<LocalDateTime> local;
    };
    for (const Case& c : {
             Case{"2024-03-05T08:15:00", LocalDateTime{2024, 3, 5, 8, 15, 0}},
             Case{"2024-03-05 08:15:00", LocalDateTime{2024, 3, 5, 8, 15, 0}},
             Case{"2024-03-05T08:15:00.250", LocalDateTime{2024, 3, 5, 8, 15, 0}},
             Case{"2024-03-05T00:15:00Z", LocalDateTime{2024, 3, 5, 8, 15, 0}},
             Case{"2024-03-05T23:15:00-02:00", LocalDateTime{2024, 3, 6, 9, 15, 0}},
             Case{"2024-03-05T08:15:00+0800", LocalDateTime{2024, 3, 5, 8, 15, 0}},
             Case{"2024-13-05T08:15:00", std::nullopt},
             Case{"yesterday", std::nullopt},
             Case{"", std::nullopt},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseSubmitTime(c.text), c.local);
    }
    EXPECT_EQ((LocalDateTime{2024, 3, 6, 9, 5, 7}.IsoText()), "2024-03-06T09:05:07");
    EXPECT_EQ((LocalDateTime{2024, 3, 6, 9, 5, 7}.DateText()), "2024年03月06日");
}

} // namespace
