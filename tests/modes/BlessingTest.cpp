/*
 * Exercises the blessing display mode in a running scene: how it draws lanes, moves new and old
 * orders, and bounds and clears them. The fixture first gets a creation into the manager's cache,
 * then feeds order rows through the bus peer and waits until the replies are handled. Tests set
 * the manager's timers by hand to make a poll or a turn due, step frames, then read its caches and
 * the model nodes.
 */
#include <gtest/gtest.h>

#include "host/core/Screen.h"
#include "ModeScene.h"

namespace tuvo::test {
namespace {

using nlohmann::ordered_json;

class Blessing : public ModeScene {
protected:
    // Loads creation 5 and queues orders for it through the peer.
    // The creation is cached first: orders arriving before it would get no model.
    void Orders(const ordered_json& rows) {
        // Runs on the first call in a test; later calls find the name set and go straight to the
        // order poll.
        if (name.empty()) {
            name = ServeCreation(5, "dev");
            bus.QueueModeReply("delta_query_blessing_creation_list", ordered_json::array({Row(5, name)}));
            blessingOn = true;
            Step(0);
            // Two, because the initial step asks for creations and orders together.
            ASSERT_TRUE(StepUntil([&] { return QueriesOf(*blessing) >= 2; }));
            ASSERT_TRUE(Settle(*blessing));
            ASSERT_EQ(blessing->_blessingCreationCache.count(5), 1u);
        }
        bus.QueueModeReply("delta_query_blessing_order_list", rows);
        // Counted before the step, so that before + 2 means the two queries of this poll and not
        // earlier ones.
        const std::size_t before = QueriesOf(*blessing);
        blessing->_deltaQueryElapsedTime = 1e6f; // the next step polls
        Step(0);
        ASSERT_TRUE(StepUntil([&] { return QueriesOf(*blessing) >= before + 2; }));
        ASSERT_TRUE(Settle(*blessing));
    }
    static ordered_json Order(const std::string& who, bool isNew) {
        return {{"creation_id", 5}, {"blessing_name", who}, {"new", isNew}};
    }
    std::string name;
};

TEST_F(Blessing, LanesAreDrawnUniformlyWithoutRepeatingTheLastAndWithinRange) {
    for (int lanes : {2, 8}) {
        int last = 0;
        std::vector<int> seen(lanes + 2, 0);
        for (int i = 0; i < 2000; ++i) {
            const int n = blessing->DrawLane(lanes);
            ASSERT_GE(n, 1);
            ASSERT_LE(n, lanes);
            // Lane numbers start at 1, so the initial 0 leaves the first draw free. With two lanes
            // this rule forces strict alternation.
            ASSERT_NE(n, last);
            last = n;
            ++seen[n];
        }
        // More than half the even share: over 500 of 2000 draws for two lanes, over 125 for eight.
        for (int n = 1; n <= lanes; ++n) EXPECT_GT(seen[n], 2000 / lanes / 2) << lanes << " lanes, lane " << n;
    }
    // Portrait (320 x 480): two lanes over the 8-unit area.
    EXPECT_EQ(blessing->PlayableChannelNum(), 2);
    EXPECT_NEAR(blessing->GetBlessingModeSize(), 4 - 0.1f, 1e-5);
    // The lane width 3.9 and the gap 0.1 make a step of 4, so lane 2 is centred at -4 + 1.95 + 4 =
    // 1.95.
    EXPECT_NEAR(blessing->LaneX(2), -4 + 3.9f * 0.5f + 4, 1e-5);
    host::Screen::SetSize(480, 320);
    EXPECT_EQ(blessing->PlayableChannelNum(), 8);
    EXPECT_NEAR(blessing->NewOrderPathX(), 0, 1e-5);
    // The size is static state that outlives the fixture, so it is put back for later tests.
    host::Screen::SetSize(320, 480);
}

TEST_F(Blessing, ANewOrderRunsItsLoopsOnThePathThenJoinsTheOldOrders) {
    Orders(ordered_json::array({Order("福如东", true)}));
    ASSERT_EQ(blessing->_newOrderCache.size(), 1u);
    auto order = blessing->_newOrderCache.front();
    ASSERT_TRUE(order->HasModel());
    host::Transform* node = order->ModelTransform.Get();
    const float ey = order->Bounds().extents.y;
    EXPECT_NEAR(node->position().y, 3 + ey, 1e-4) << "parked above the visible area";
    EXPECT_NEAR(std::max({order->Bounds().size().x, order->Bounds().size().y}), 3.9f, 1e-3) << "the lane size";
    // The label: beside the upper right corner, a child of the model node, one character per line.
    auto* label = node->gameObject().GetComponentInChildren<Modes::BlessingDecoration>(true);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->transform().parent(), node);
    EXPECT_EQ(label->ShownText(), "福\n如\n东");

    blessing->_modelWillShowElapsedTime = -1e9f; // no old-order turn in this test
    Step(1.0 / 60); // the step that starts it
    EXPECT_FALSE(blessing->_checkNextNewer);
    // One run covers 3 + ey to -(3 + ey) at 0.1 units a second. A cube 3.9 high has ey 1.95: 9.9
    // units, 99 s, about 990 frames of 0.1 s.
    const float run = (6 + 2 * ey) / 0.1f;
    EXPECT_NEAR(node->position().x, blessing->NewOrderPathX(), 1e-4);
    for (int i = 0; i < 3; ++i) StepFrames(static_cast<int>(run * 10), 0.1);
    EXPECT_FALSE(blessing->_checkNextNewer) << "three runs take a little longer than three times the distance";
    // StepStillUntil adds no time of its own, so the Step inside the predicate is what finishes
    // the last run.
    ASSERT_TRUE(StepStillUntil([&] {
        Step(0.1);
        return blessing->_checkNextNewer;
    }));
    EXPECT_TRUE(blessing->_newOrderCache.empty());
    ASSERT_EQ(blessing->_oldOrderCache.size(), 1u);
    EXPECT_NEAR(node->position().y, 3 + ey, 1e-3) << "parked at the path's start";
}

TEST_F(Blessing, OldOrdersStartEveryIntervalInAlternatingLanesAndAClearKillsTheirMotion) {
    Orders(ordered_json::array({Order("a", false), Order("b", false), Order("c", false)}));
    ASSERT_EQ(blessing->_oldOrderCache.size(), 3u);
    blessing->_modelWillShowElapsedTime = 0;
    // Six frames of 0.25 add up to exactly 1.5 in binary, so this tests the strict comparison and
    // not rounding.
    StepSeconds(1.5);
    EXPECT_FALSE(blessing->_oldOrderCache[0]->IsShowing) << "exactly the interval: not past it";
    Step(0.1);
    EXPECT_TRUE(blessing->_oldOrderCache[0]->IsShowing);
    const float x0 = blessing->_oldOrderCache[0]->ModelTransform->position().x;
    StepSeconds(1.75);
    ASSERT_TRUE(blessing->_oldOrderCache[1]->IsShowing);
    const float x1 = blessing->_oldOrderCache[1]->ModelTransform->position().x;
    EXPECT_NE(x0, x1) << "two lanes: consecutive old orders alternate";
    EXPECT_TRUE(x0 == blessing->LaneX(1) || x0 == blessing->LaneX(2));

    // Cleared mid-motion: every model goes, no completion runs, the gate opens.
    blessing->ClearBlessingModels();
    EXPECT_TRUE(blessing->_initQuery);
    StepFrames(5);
    EXPECT_EQ(root().childCount(), 0);
    EXPECT_TRUE(blessing->_oldOrderCache.empty());
    EXPECT_TRUE(blessing->_checkNextNewer);
}

TEST_F(Blessing, TheOldOrdersStayBoundedAndAnOrderWithoutItsCreationMovesOn) {
    blessing->maxOldOrders = 4;
    ordered_json rows = ordered_json::array();
    // Twelve orders, o0 to o11, against a bound of 4: the oldest go first, which leaves o8 to o11.
    for (int i = 0; i < 12; ++i) rows.push_back(Order("o" + std::to_string(i), false));
    Orders(rows);
    EXPECT_EQ(blessing->_oldOrderCache.size(), 4u);
    EXPECT_EQ(root().childCount(), 4);
    EXPECT_EQ(blessing->_oldOrderCache.front()->BlessingName, "o8");

    // A new order for a creation that never comes does not hold the queue.
    bus.QueueModeReply("delta_query_blessing_order_list",
                       ordered_json::array({ordered_json{{"creation_id", 404}, {"blessing_name", "x"}, {"new", true}},
                                            Order("next", true)}));
    blessing->_deltaQueryElapsedTime = 100;
    Step(0.1);
    ASSERT_TRUE(StepUntil([&] { return blessing->_newOrderCache.size() == 2; }));
    // Half a second is enough to pass over the order without a model, but far too short for its
    // successor to finish a run and leave the queue.
    for (int i = 0; i < 5; ++i) Step(0.1);
    ASSERT_FALSE(blessing->_newOrderCache.empty());
    EXPECT_EQ(blessing->_newOrderCache.front()->BlessingName, "next");
}

} // namespace
} // namespace tuvo::test
