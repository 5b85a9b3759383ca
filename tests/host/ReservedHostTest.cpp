/*
 * Checks by table that only a whole last label "invalid" counts as reserved, whatever its case and
 * with or without a trailing dot.
 */
#include <gtest/gtest.h>

#include "host/core/ReservedHost.h"

TEST(ReservedHost, OnlyTheInvalidDomainIsRefused) {
    struct Case {
        const char* host;
        bool reserved;
    };
    for (auto c : {Case{"tuvo.invalid", true}, Case{"TEST.TUVO.INVALID.", true}, Case{"invalid", true},
                   Case{"notinvalid", false}, Case{"invalid.example", false}, Case{"127.0.0.1", false},
                   Case{"", false}})
        EXPECT_EQ(host::IsReservedInvalidHost(c.host), c.reserved) << c.host;
}
