// The keyframe strip: its children and width rule, gap steps and touches,
// and its members of the creation record.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TimelineScene.h"

namespace tuvo::test {
namespace {

using Animation::FormatGapSeconds;
using Animation::NormalizeGapText;
using Animation::ParseGapSeconds;
using Animation::StepGapText;
using Creation::Model::SaveModel;

// Held as a std::string for comparison with the results below. It lives as long as the program, so
// the step table can keep its c_str() pointer.
const std::string kInf = std::string(Animation::kBreakerText);

class Timeline : public TimelineScene {};

// Four slots, three gaps and the add button. Width is two cells for each slot plus two: 4 * 2 + 2
// = 10 cells of 110, so 1100, and the x position is half of that, 550.
TEST_F(Timeline, AFreshStripAlternatesSlotsAndGapsAndIsTenCellsWide) {
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"slot", "gap", "slot", "gap", "slot", "gap", "slot", "add"}));
    EXPECT_FLOAT_EQ(panel().rect().width, 10 * kCell);
    EXPECT_FLOAT_EQ(panel().anchoredPosition.x, 5 * kCell);
    EXPECT_EQ(SlotItem(0).gameObject().name(), "Keyframe-1");
    // Labels count from one while ItemId counts from zero, so slot 3 shows "4".
    EXPECT_EQ(SlotItem(3).Label()->text, "4");
    EXPECT_EQ(SlotItem(3).ItemId, 3);
    // A gap's name joins the zero-based indexes of the slots on either side, while a slot's own
    // name counts from one.
    EXPECT_EQ(Gap(0).gameObject().name(), "Duration-01");
    EXPECT_EQ(timeline().PageCount(), 4);
}

// With five slots the width is 5 * 2 + 2 = 12 cells, 1320. The position drops from 550 to 440, so
// here it is no longer half the width.
TEST_F(Timeline, AddingASlotWidensTheStripByTwoCellsAndMovesItOneCellLeft) {
    timeline().AddOneItem();
    EXPECT_EQ(timeline().ScrollList.size(), 5u);
    EXPECT_EQ(timeline().DurationList.size(), 4u);
    EXPECT_FLOAT_EQ(panel().rect().width, 12 * kCell);
    EXPECT_FLOAT_EQ(panel().anchoredPosition.x, 5 * kCell - kCell);
    EXPECT_EQ(Kinds().back(), "add");
    EXPECT_EQ(Gap(3).gameObject().name(), "Duration-34");
    // Six more slots make eleven. The gap between slots 9 and 10 is then "Duration-910": the
    // indexes are joined without separator or padding.
    for (int i = 0; i < 6; ++i) timeline().AddOneItem();
    EXPECT_EQ(Gap(9).gameObject().name(), "Duration-910");
    EXPECT_EQ(SlotItem(10).gameObject().name(), "Keyframe-11");
}

TEST_F(Timeline, TheAddButtonAddsASlot) {
    // The add button stays the last child however many slots there are, so it is found from the
    // end.
    host::Transform* add = panel().transform().GetChild(panel().transform().childCount() - 1);
    add->gameObject().GetComponent<host::ui::Button>()->onClick.Invoke();
    EXPECT_EQ(timeline().ScrollList.size(), 5u);
}

// The first index is the slot to enlarge and the second the one to bring back to scale 1. An index
// outside the strip is skipped by itself and does not cancel the other half of the call.
TEST_F(Timeline, ZoomingIgnoresSlotsOutsideTheStrip) {
    timeline().ZoomIn(2, 0, 1.5f);
    EXPECT_FLOAT_EQ(SlotItem(2).transform().localScale().x, 1.5f);
    // Slot 9 does not exist, yet slot 2 must still shrink from 1.5 to 1.
    timeline().ZoomIn(9, 2, 1.5f);
    EXPECT_FLOAT_EQ(SlotItem(2).transform().localScale().x, 1.0f);
    timeline().ZoomOut(-1);
    timeline().ZoomIn(1, 7, 1.5f);
    // Called without an index it must leave slot 1, just named by ZoomIn, at scale 1.
    timeline().ZoomOut();
    EXPECT_FLOAT_EQ(SlotItem(1).transform().localScale().x, 1.0f);
}

// ---------------------------------------------------------------- gap values

struct StepCase {
    // A borrowed pointer: literals and kInf both outlive the table.
    const char* text;
    bool up;
    // Whether a step past 2.00 may become the breaker; if not, the result stays at 2.00.
    bool breakers;
    std::string expected;
};

TEST(GapSteps, StepTable) {
    // The text is first brought into 0.02 to 2.00, then stepped, then checked again. 1.99 + 0.02
    // is past the top, so it gives the breaker or 2.00; 0.03 - 0.02 is below the bottom, so it
    // gives 0.02. A step down from the breaker lands on 2.00 with either setting.
    const StepCase cases[] = {
        {"0.50s", true, false, "0.52s"},
        {"0.50s", false, false, "0.48s"},
        // In single precision 1.98 + 0.02 is exactly 2: no breaker, whatever the setting.
        {"1.98s", true, true, "2.00s"},
        {"1.98s", true, false, "2.00s"},
        {"1.99s", true, true, kInf},
        {"1.99s", true, false, "2.00s"},
        {"2.00s", true, true, kInf},
        {"2.00s", true, false, "2.00s"},
        {"2.00s", false, false, "1.98s"},
        {kInf.c_str(), false, true, "2.00s"},
        {kInf.c_str(), true, true, kInf},
        {kInf.c_str(), true, false, "2.00s"},
        {kInf.c_str(), false, false, "2.00s"},
        {"0.04s", false, false, "0.02s"},
        {"0.02s", false, false, "0.02s"},
        {"0.03s", false, false, "0.02s"},
        // Out of range texts from a record step from the nearest end of the range.
        {"9.00s", false, false, "1.98s"},
        {"-4.00s", true, false, "0.04s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StepGapText(c.text, c.up ? 0.02f : -0.02f, c.breakers), c.expected)
            << c.text << (c.up ? " up" : " down") << (c.breakers ? " with breakers" : "");
}

// 0.02 plus 99 steps of 0.02 is 2.00. Each step starts from text rounded to two decimals, so float
// errors cannot add up and push the last step over the top or leave it short.
TEST(GapSteps, StepsUpFromTheBottomReachTheTopExactlyBecauseEachStepReadsTheText) {
    std::string t = "0.02s";
    for (int i = 0; i < 99; ++i) t = StepGapText(t, 0.02f, true);
    EXPECT_EQ(t, "2.00s");
    EXPECT_EQ(StepGapText(t, 0.02f, true), kInf);
}

struct ParseCase {
    const char* text;
    // The parsed number before clamping: "5s" reads as 5 here and becomes 2.00 only in the
    // normalized text. No value means the text is not a finite number of seconds, and it
    // normalizes to the breaker.
    std::optional<float> value;
    const char* normalized;
};

TEST(GapSteps, ReadingTextsFromRecords) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    (void)nan;
    // The number must be followed directly by "s", so a missing suffix, a space before it or a
    // decimal comma is rejected. 1e30 fits in a float and is clamped to 2.00, while 1e99 does not
    // fit and counts as unreadable.
    const ParseCase cases[] = {
        {"0.50s", 0.5f, "0.50s"},
        {"2.00s", 2.0f, "2.00s"},
        {"0.5s", 0.5f, "0.50s"},
        {"1e-1s", 0.1f, "0.10s"},
        {"5s", 5.0f, "2.00s"},
        {"1e30s", 1e30f, "2.00s"},
        {"-3s", -3.0f, "0.02s"},
        {"+0.30s", 0.3f, "0.30s"},
        {"\xE2\x88\x9E", std::nullopt, "\xE2\x88\x9E"},
        {"nans", std::nullopt, "\xE2\x88\x9E"},
        {"infs", std::nullopt, "\xE2\x88\x9E"},
        {"1e99s", std::nullopt, "\xE2\x88\x9E"},
        {"0,50s", std::nullopt, "\xE2\x88\x9E"},
        {"0.50 s", std::nullopt, "\xE2\x88\x9E"},
        {"abc", std::nullopt, "\xE2\x88\x9E"},
        {"s", std::nullopt, "\xE2\x88\x9E"},
        {"5", std::nullopt, "\xE2\x88\x9E"},
        {"", std::nullopt, "\xE2\x88\x9E"},
    };
    for (const auto& c : cases) {
        // An exact comparison of optionals: presence and value must both match, with no tolerance.
        EXPECT_EQ(ParseGapSeconds(c.text), c.value) << c.text;
        EXPECT_EQ(NormalizeGapText(c.text), c.normalized) << c.text;
    }
    EXPECT_EQ(FormatGapSeconds(0.5f), "0.50s");
    EXPECT_EQ(FormatGapSeconds(1.0f), "1.00s");
}

// A breaker counts as 2.02 seconds, one step above the longest gap, so it stays distinct from a
// real 2.00.
TEST_F(Timeline, AGapReadsItsTimeClampedAndABreakerAsTwoPointZeroTwo) {
    const std::pair<const char*, float> cases[] = {{"0.50s", 0.5f}, {"7.00s", 2.0f}, {"0.00s", 0.02f}, {"nans", 2.02f},
                                                   {"\xE2\x88\x9E", 2.02f}, {"x", 2.02f}};
    for (auto [text, seconds] : cases) {
        SetGap(0, text);
        EXPECT_FLOAT_EQ(Gap(0).GetDurationTime(), seconds) << text;
    }
    SetGap(1, "\xE2\x88\x9E");
    SetGap(2, "1.00s");
    // Gap 0 still holds "x" from the last round of the loop. It is unreadable, so it is listed as
    // a breaker beside gap 1.
    EXPECT_EQ(timeline().GetAnimationBreakers(), (std::vector<int>{0, 1}));
}

// ---------------------------------------------------------------- gap touches

TEST_F(Timeline, AFingerMovingUpLengthensAndDownShortensTheGapItStartedOn) {
    auto& gap = Gap(1);
    auto* element = &gap.gameObject();
    // Each gap receives touches that began elsewhere too and has to compare the touched widget
    // with its own.
    gap.On_SwipeStart(Over(&Gap(0).gameObject()));
    EXPECT_FALSE(gap.Active()) << "a touch on another gap";
    gap.On_SwipeStart(Over(nullptr));
    EXPECT_FALSE(gap.Active()) << "a touch off the UI";
    gap.On_SwipeStart(Over(element));
    ASSERT_TRUE(gap.Active());
    EXPECT_FLOAT_EQ(gap.transform().localScale().x, 1.4f);
    // Every upward move is one step of 0.02 whatever its length, so two moves take 0.50 to 0.54.
    gap.On_Swipe(Over(element, {0, 3}));
    gap.On_Swipe(Over(element, {0, 3}));
    EXPECT_EQ(gap.GetText(), "0.54s");
    gap.On_Swipe(Over(element, {5, 3}));
    EXPECT_EQ(gap.GetText(), "0.54s") << "more sideways than up: nothing";
    gap.On_Swipe(Over(element, {0, -1}));
    EXPECT_EQ(gap.GetText(), "0.52s") << "a reversal steps once the new way";
    EXPECT_FLOAT_EQ(gap.SwipeDistance(), 0) << "and restarts the distance";
    // The second move in the same direction adds to the distance and steps again, from 0.52 to
    // 0.50.
    gap.On_Swipe(Over(element, {0, -2}));
    EXPECT_FLOAT_EQ(gap.SwipeDistance(), 2);
    // Half of the gap's height of 100 is 50, and the distance is only 2.
    gap.On_Swipe(Over(element, {0, 0}));
    EXPECT_EQ(gap.GetText(), "0.50s") << "held still before half the height: nothing";
    gap.On_SwipeEnd(Over(element));
    EXPECT_FALSE(gap.Active());
    EXPECT_FLOAT_EQ(gap.transform().localScale().x, 1.0f);
    gap.On_Swipe(Over(element, {0, 5}));
    EXPECT_EQ(gap.GetText(), "0.50s") << "an inactive gap ignores fingers";
}

TEST_F(Timeline, AFingerHeldStillAfterMoreThanHalfTheHeightKeepsStepping) {
    auto& gap = Gap(0);
    auto* element = &gap.gameObject();
    gap.On_SwipeStart(Over(element));
    // This first move already steps to 0.52 but leaves the distance at zero, which is why three
    // moves of 30 give 60 and not 90.
    gap.On_Swipe(Over(element, {0, 30}));
    gap.On_Swipe(Over(element, {0, 30})); // distance 30: the first move of a direction restarts it
    gap.On_Swipe(Over(element, {0, 30})); // 60 > half of 100
    EXPECT_EQ(gap.GetText(), "0.56s");
    // Each still frame is one more step: 0.56 + 5 * 0.02 = 0.66.
    for (int i = 0; i < 5; ++i) gap.On_Swipe(Over(element, {0, 0}));
    EXPECT_EQ(gap.GetText(), "0.66s");
}

TEST_F(Timeline, ATapStepsInTheDirectionOfTheLastStep) {
    auto& gap = Gap(0);
    auto* element = &gap.gameObject();
    gap.On_SimpleTap(Over(element));
    EXPECT_EQ(gap.GetText(), "0.50s") << "no tap without a touch start";
    gap.On_SwipeStart(Over(element));
    gap.On_SimpleTap(Over(element));
    EXPECT_EQ(gap.GetText(), "0.52s") << "up at first";
    // The move down takes 0.52 to 0.50 and sets the direction, so the tap after it goes on down to
    // 0.48.
    gap.On_Swipe(Over(element, {0, -4}));
    gap.On_SimpleTap(Over(element));
    EXPECT_EQ(gap.GetText(), "0.48s");
}

// Both flags are tested alone. The last tap, with neither in the way, does store a snapshot, which
// shows that the earlier taps failed because of the flags and not the setup.
TEST_F(Timeline, ASidewaysDragOfTheStripLeavesGapsAndSlotsAlone) {
    timeline().HorizontalDrag = true;
    Gap(0).On_SwipeStart(Over(&Gap(0).gameObject()));
    EXPECT_FALSE(Gap(0).Active());
    AddShape("a");
    TapSlot(0);
    EXPECT_FALSE(player->HasPlayer(0));
    timeline().HorizontalDrag = false;
    timeline().CanClickItem = false;
    TapSlot(0);
    EXPECT_FALSE(player->HasPlayer(0)) << "a press that stopped a gliding strip is no tap";
    timeline().CanClickItem = true;
    TapSlot(0);
    EXPECT_TRUE(player->HasPlayer(0));
}

// ---------------------------------------------------------------- the record

SaveModel RecordWith(int slots, const std::vector<std::string>& gaps) {
    SaveModel r;
    r.id = "20240101000000123";
    // A width the slot rule would not give: six slots would be 14 cells, 1540. A restored 1234
    // must therefore come from the record.
    r.width = 1234;
    r.panelPosition = {321, 7, 0};
    for (int i = 0; i < slots; ++i) r.itemModels.push_back({"Keyframe-" + std::to_string(i + 1), std::to_string(i + 1), false});
    // Gaps follow the list given and not the slot count, so a test can build a record with too few
    // of them.
    for (std::size_t i = 0; i < gaps.size(); ++i)
        r.durationModels.push_back({gaps[i], "Duration-" + std::to_string(i) + std::to_string(i + 1)});
    return r;
}

TEST_F(Timeline, ARestoredStripHasTheRecordsSlotsGapsWidthAndPosition) {
    const SaveModel r = RecordWith(6, {"0.50s", kInf, "0.10s", "2.00s", "0.02s"});
    timeline().Deserialize(&r);
    Step();
    EXPECT_EQ(timeline().ScrollList.size(), 6u);
    EXPECT_EQ(timeline().DurationList.size(), 5u);
    EXPECT_EQ(timeline().GetAnimationBreakers(), (std::vector<int>{1}));
    // Six slots, five gaps and the add button.
    EXPECT_EQ(Kinds().size(), 12u);
    EXPECT_EQ(Kinds().back(), "add");
    EXPECT_FLOAT_EQ(panel().rect().width, 1234);
    EXPECT_FLOAT_EQ(panel().anchoredPosition.x, 321);
    EXPECT_FLOAT_EQ(panel().anchoredPosition.y, 7);
    EXPECT_EQ(timeline().PageCount(), 6);
}

TEST_F(Timeline, SavingRestoringAndSavingGivesTheSameMembers) {
    timeline().AddOneItem();
    SetGap(1, "1.00s");
    SetGap(2, kInf);
    AddShape("a");
    Store(3);
    SaveModel first;
    // Both records get the same id, so the comparison at the end turns on what the strip wrote.
    first.id = "one";
    timeline().Serialize(first);
    EXPECT_TRUE(first.itemModels[3].hasData);
    EXPECT_FALSE(first.itemModels[2].hasData);
    EXPECT_EQ(first.itemModels[4].seq, "5");
    EXPECT_EQ(first.durationModels[1].duration, "1.00s");
    timeline().Deserialize(&first);
    Step();
    SaveModel second;
    second.id = "one";
    timeline().Serialize(second);
    EXPECT_TRUE(first.SameSavedMembers(second));
    // The label colour shows whether the player holds a snapshot for the slot, and it has to be
    // set again on the rebuilt slots.
    EXPECT_EQ(SlotItem(3).Label()->color, player->dataColor);
    EXPECT_EQ(SlotItem(2).Label()->color, player->emptyColor);
}

// With no slots in the record its gap and its width of 1234 are dropped as well: the strip has
// four slots and 1100 again. The colours come from the snapshots the player already holds.
TEST_F(Timeline, ARecordWithoutSlotsGetsAFreshStripShowingItsSnapshots) {
    AddShape("a");
    Store(2);
    SaveModel r = RecordWith(0, {"0.50s"});
    timeline().Deserialize(&r);
    Step();
    EXPECT_EQ(timeline().ScrollList.size(), 4u);
    EXPECT_EQ(Kinds().size(), 8u);
    EXPECT_EQ(SlotItem(2).Label()->color, player->dataColor);
    EXPECT_EQ(SlotItem(1).Label()->color, player->emptyColor);
    EXPECT_FLOAT_EQ(panel().rect().width, 10 * kCell);
}

// Five slots need four gaps and the record has one. The other three take the template's 0.50s and
// are named by their place.
TEST_F(Timeline, MissingGapsAreAddedWithTheTemplatesTime) {
    const SaveModel r = RecordWith(5, {"1.00s"});
    timeline().Deserialize(&r);
    Step();
    ASSERT_EQ(timeline().DurationList.size(), 4u);
    EXPECT_EQ(Gap(0).GetText(), "1.00s");
    EXPECT_EQ(Gap(3).GetText(), "0.50s");
    EXPECT_EQ(Gap(3).gameObject().name(), "Duration-34");
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"slot", "gap", "slot", "gap", "slot", "gap", "slot", "gap", "slot", "add"}));
}

// An infinite width or a NaN position falls back to the rule for the slots restored: 3 * 2 + 2 = 8
// cells, with x at half of that.
TEST_F(Timeline, HostileGapTextsAndSizesFromARecordAreTamed) {
    SaveModel r = RecordWith(3, {"1e30s", "nans"});
    r.width = std::numeric_limits<float>::infinity();
    r.panelPosition.x = std::numeric_limits<float>::quiet_NaN();
    timeline().Deserialize(&r);
    Step();
    EXPECT_EQ(Gap(0).GetText(), "2.00s");
    EXPECT_EQ(Gap(1).GetText(), kInf);
    EXPECT_TRUE(Gap(1).IsBreaker);
    EXPECT_FLOAT_EQ(panel().rect().width, 8 * kCell) << "the width rule";
    EXPECT_FLOAT_EQ(panel().anchoredPosition.x, 4 * kCell);
}

TEST_F(Timeline, WithoutARecordTheStripStartsFresh) {
    timeline().AddOneItem();
    SetGap(0, kInf);
    timeline().Deserialize(nullptr);
    Step();
    EXPECT_EQ(timeline().ScrollList.size(), 4u);
    EXPECT_TRUE(timeline().GetAnimationBreakers().empty());
}

// The stem is the record's id with ".es" added. The id "temp" reaches neither hook, and a record
// of type Library is not loaded either, so each list ends with one entry.
TEST_F(Timeline, TheVoiceTrackIsCopiedForLocalCreationsButNeverForTheAutosave) {
    std::vector<std::string> saved, loaded;
    timeline().hooks.saveVoiceTrack = [&](const std::string& stem) { saved.push_back(stem); };
    timeline().hooks.loadVoiceTrack = [&](const std::string& stem) { loaded.push_back(stem); };
    SaveModel r = RecordWith(4, {"0.50s", "0.50s", "0.50s"});
    timeline().Serialize(r);
    SaveModel temp = r;
    temp.id = "temp";
    timeline().Serialize(temp);
    EXPECT_EQ(saved, (std::vector<std::string>{"20240101000000123.es"}));
    timeline().Deserialize(&r);
    timeline().Deserialize(&temp);
    SaveModel other = r;
    other.Type = Gallery::GalleryType::Library;
    timeline().Deserialize(&other);
    EXPECT_EQ(loaded, (std::vector<std::string>{"20240101000000123.es"}));
}

} // namespace
} // namespace tuvo::test
