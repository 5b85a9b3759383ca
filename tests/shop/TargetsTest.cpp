// The targets read from the classification tree, the move lists made from
// them and the price options: pure functions over the replies.
#include <gtest/gtest.h>

#include "shop/MoveTargets.h"
#include "shop/ShopController.h"
#include "shop/UploadTargetItem.h"
#include "support/DeviceServerPeer.h"

namespace tuvo::test {
namespace {

using namespace Shop;
using Gallery::GalleryType;
using Json = nlohmann::ordered_json;

// Passed as the fixed list, this entry comes out ahead of whatever the tree adds, so id 0 leads
// the id lists expected below.
const UploadTargetItem kLibrary{GalleryType::Library, "需求板", 0, 0, std::nullopt};

// Keeps the order of the items, so comparing the result checks position as well as membership.
std::vector<int> Ids(const std::vector<UploadTargetItem>& items) {
    std::vector<int> out;
    for (auto& t : items) out.push_back(t.ComponentId);
    return out;
}

TEST(UploadTargets, TheTreeExampleGivesItsListsAndMaps) {
    const auto targets = ParseUploadTargets(DeviceServerPeer::DefaultClassificationTree(), {kLibrary});
    EXPECT_EQ(TargetNames(targets.items), (std::vector<std::string>{"需求板", "交通工具", "动物", "小红的专属页"}));
    EXPECT_EQ(Ids(targets.items), (std::vector<int>{0, 7, 10, 11}));
    // Only a main with children gets an entry in components: 10 and 11 are listed without one. The
    // assertion stops the test before at(7) could throw on a missing key.
    ASSERT_EQ(targets.components.size(), 1u);
    EXPECT_EQ(Ids(targets.components.at(7)), (std::vector<int>{8, 9}));
    EXPECT_EQ(targets.components.at(7)[1].ParentComponentId, 7);
    // The reverse of components: each sub id leads back to its main, and mains themselves have no
    // entry.
    EXPECT_EQ(targets.subToParent, (std::map<int, int>{{8, 7}, {9, 7}}));
    EXPECT_EQ(targets.items[1].OwnerDeviceId, std::nullopt);
    EXPECT_EQ(targets.items[3].OwnerDeviceId, std::optional<std::string>("device-of-xiaohong"));
    EXPECT_EQ(targets.items[3].type, GalleryType::Component);
}

TEST(UploadTargets, AnEntryMissingAKeyEndsTheReadingThere) {
    struct Row {
        const char* name;
        Json bad;
    };
    // In the two child rows the main's own keys are good, yet it must not be listed: a broken
    // child drops its main as a whole.
    const std::vector<Row> rows = {
        {"no id", Json{{"name", "x"}, {"owner_device", "system"}}},
        {"id not a number", Json{{"id", "5"}, {"name", "x"}, {"owner_device", "system"}}},
        {"no name", Json{{"id", 5}, {"owner_device", "system"}}},
        {"no owner", Json{{"id", 5}, {"name", "x"}}},
        {"child without a name", Json{{"id", 5}, {"name", "x"}, {"owner_device", "system"}, {"child", Json::array({Json{{"id", 6}}})}}},
        {"child not a list", Json{{"id", 5}, {"name", "x"}, {"owner_device", "system"}, {"child", 6}}},
        {"not an object", Json(3)},
    };
    for (auto& r : rows) {
        // The bad entry sits between two good ones to tell stopping from skipping. Id 1 is read
        // before it and stays; id 2 comes after it and must be absent, where skipping would give
        // 0, 1, 2.
        Json data = Json::array({Json{{"id", 1}, {"name", "one"}, {"owner_device", "system"}}, r.bad,
                                 Json{{"id", 2}, {"name", "two"}, {"owner_device", "system"}}});
        const auto targets = ParseUploadTargets(data, {kLibrary});
        EXPECT_EQ(Ids(targets.items), (std::vector<int>{0, 1})) << r.name;
        EXPECT_TRUE(targets.components.empty()) << r.name;
    }
    // A reply that is no array adds nothing, but the fixed entry is still there.
    EXPECT_EQ(ParseUploadTargets(Json("no list"), {kLibrary}).items.size(), 1u);
}

TEST(UploadTargets, ARepeatedIdReplacesTheMapsButBothStayListed) {
    Json data = Json::array({Json{{"id", 7}, {"name", "a"}, {"owner_device", "system"}, {"child", Json::array({Json{{"id", 8}, {"name", "s"}}})}},
                             Json{{"id", 7}, {"name", "b"}, {"owner_device", "system"}, {"child", Json::array({Json{{"id", 9}, {"name", "t"}}})}},
                             Json{{"id", 12}, {"name", "empty"}, {"owner_device", "system"}, {"child", Json::array()}}});
    // Both entries with id 7 are listed, while components holds one list per id, so the second
    // entry's {9} takes the place of {8}. subToParent is keyed by sub id, so 8 still points to 7
    // although 7 no longer lists it.
    const auto targets = ParseUploadTargets(data, {});
    EXPECT_EQ(TargetNames(targets.items), (std::vector<std::string>{"a", "b", "empty"}));
    EXPECT_EQ(Ids(targets.components.at(7)), (std::vector<int>{9}));
    EXPECT_EQ(targets.subToParent.at(8), 7) << "an earlier sub keeps its own entry";
    EXPECT_FALSE(targets.components.count(12)) << "an empty child list offers the main itself";
}

TEST(MoveTargets, EachOpenCreationIsOfferedEverythingButItsOwnPlace) {
    const auto t = ParseUploadTargets(DeviceServerPeer::DefaultClassificationTree(), {kLibrary});
    auto build = [&](MoveSource::Kind kind, int id) {
        return BuildMovableTargets(t.items, t.subToParent, t.components, 1, MoveSource{kind, id});
    };
    // A main that is the source leaves the item list; the subs of other mains are untouched.
    const auto main10 = build(MoveSource::Kind::Component, 10);
    EXPECT_EQ(main10.outcome, MovableTargets::Outcome::Built);
    EXPECT_EQ(Ids(main10.items), (std::vector<int>{0, 7, 11}));
    EXPECT_EQ(Ids(main10.components.at(7)), (std::vector<int>{8, 9}));

    // For a sub only the sub itself goes. Its main 7 stays on offer, because 9 can still be chosen
    // beneath it.
    const auto sub8 = build(MoveSource::Kind::Component, 8);
    EXPECT_EQ(Ids(sub8.items), (std::vector<int>{0, 7, 10, 11}));
    EXPECT_EQ(Ids(sub8.components.at(7)), (std::vector<int>{9}));

    const auto library = build(MoveSource::Kind::Library, 0);
    EXPECT_EQ(Ids(library.items), (std::vector<int>{7, 10, 11}));

    EXPECT_EQ(build(MoveSource::Kind::None, 0).outcome, MovableTargets::Outcome::NothingOpen);
    // Without a tree the result has its own outcome and no items, even though the library entry
    // was passed in.
    const auto noTree = BuildMovableTargets({kLibrary}, {}, {}, 1, MoveSource{MoveSource::Kind::Library, 0});
    EXPECT_EQ(noTree.outcome, MovableTargets::Outcome::NoTree);
    EXPECT_TRUE(noTree.items.empty());
}

TEST(PriceOptions, NamesPricesAndTheSelection) {
    // Prices arrive in coins and are kept in hundredths: 0.5 becomes 50 and 2 becomes 200. The
    // second argument is already in hundredths, so 200 selects index 2.
    const auto options = ParsePriceOptions(Json::array({0, 0.5, 2}), 200);
    ASSERT_EQ(options.items.size(), 3u);
    EXPECT_EQ(options.items[0].name, "免费");
    EXPECT_EQ(options.items[1].name, "0.5 学习币");
    EXPECT_EQ(options.items[2].name, "2 学习币");
    EXPECT_EQ(options.items[0].price, 0);
    EXPECT_EQ(options.items[1].price, 50);
    EXPECT_EQ(options.items[2].price, 200);
    EXPECT_EQ(options.selected, 2);
    EXPECT_EQ(ParsePriceOptions(Json::array({0, 0.5, 2}), 0).selected, 0) << "a new publication";
    // Indexes 0 and 2 both cost 200, and the last match wins.
    EXPECT_EQ(ParsePriceOptions(Json::array({2, 1, 2}), 200).selected, 2) << "the later equal option";
    // Neither 100 nor 200 equals 75, so the selection falls back to the first option.
    EXPECT_EQ(ParsePriceOptions(Json::array({1, 2}), 75).selected, 0) << "no option of that price";
    EXPECT_EQ(ParsePriceOptions(Json::array({0.53}), 0).items[0].price, 53);
    EXPECT_EQ(ParsePriceOptions(Json::array({0.53}), 0).items[0].name, "0.53 学习币");
    EXPECT_EQ(ParsePriceOptions(Json::array({-1}), 0).items[0].name, "免费");
}

TEST(PriceOptions, EveryCentValueUpToTenCoinsIsExact) {
    for (int cents = 1; cents <= 1000; ++cents) {
        // Many of these values have no exact binary form: 0.29 * 100 comes out just under 29, and
        // cutting off the fraction would give 28. The conversion therefore has to round.
        const double coins = cents / 100.0;
        ASSERT_EQ(ParsePriceOptions(Json::array({coins}), 0).items.at(0).price, cents) << coins;
    }
}

TEST(PriceOptions, ReadingStopsAtAnEntryThatIsNoPrice) {
    EXPECT_EQ(ParsePriceOptions(Json::array({1, "2", 3}), 0).items.size(), 1u);
    // 1e12 is a valid number, but in hundredths it is 1e14, beyond a 32-bit int. It ends the
    // reading just as the string "2" does, leaving only the first option.
    EXPECT_EQ(ParsePriceOptions(Json::array({1, 1e12, 3}), 0).items.size(), 1u);
    EXPECT_TRUE(ParsePriceOptions(Json::object(), 0).items.empty());
}

} // namespace
} // namespace tuvo::test
