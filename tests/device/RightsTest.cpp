// The rights reply: codes by category and bit, out-of-range and malformed codes.
#include <gtest/gtest.h>

#include "DeviceFixture.h"

namespace tuvo::test {
namespace {

using Json = nlohmann::ordered_json;
using Network::EventBusType;

// Feeds hand-made replies straight to the auth object and reads the outcome as a string of nine
// digits. A code holds its category above the low 16 bits and its rights in the bits below:
// 0x1000B is category 1 with bits 0, 1 and 3. The host is set offline so that no reply from the
// server can change the flags in the middle of a test.
class Rights : public DeviceFixture {
protected:
    void SetUp() override {
        reachability->value = host::Reachability::NotReachable;
        Build("/error");
    }
    // The nine flags in the order of their table.
    std::string Flags() const {
        // Positions 0 to 3 are bits 0 to 3 of category 1; the other five are bit 0 of categories
        // 2, 4, 5, 6 and 7.
        std::string s;
        for (bool b : {auth->AllowToExportStl(), auth->AllowToManageExclusiveComponent(), auth->AllowToDeleteNetCreation(),
                       auth->AllowToImportObjModelFile(), auth->AllowToUsePavilionMode(), auth->AllowToManageCompetition(),
                       auth->AllowToUseBlessingMode(), auth->BelongToPrintAgent(), auth->AllowToMysteryBoxMode()})
            s += b ? '1' : '0';
        return s;
    }
    // Starting from nine granted rights makes each 0 seen later proof that the reply cleared it. A
    // failed assertion here leaves only this helper, not the calling test.
    void GrantAll() {
        auth->OnCompleted(EventBusType::FindOwnAuth,
                          Json{{"data", Json::array({0x1000F, 0x20001, 0x40001, 0x50001, 0x60001, 0x70001})}});
        ASSERT_EQ(Flags(), "111111111");
        calls.clear();
    }
};

TEST_F(Rights, EachReplyReplacesEveryRight) {
    struct Case {
        const char* name;
        Json body;
        const char* flags;
    };
    // Codes of one category are not merged: 0x10001 grants bit 0, then 0x10000 replaces it with no
    // bits. The range ends at 0x7FFFF, which counts as category 7 with bit 0 set, while 0x80000 is
    // skipped. Skipping a code does not stop the reply, and a reply without data still clears the
    // rights.
    const std::vector<Case> cases = {
        {"category 1, bits 0, 1 and 3", Json{{"data", Json::array({0x1000B})}}, "110100000"},
        {"a later code of a category overwrites", Json{{"data", Json::array({0x10001, 0x10000})}}, "000000000"},
        {"pavilion and competition", Json{{"data", Json::array({0x20001, 0x40001})}}, "000011000"},
        {"bit 0 clear grants nothing", Json{{"data", Json::array({0x20000})}}, "000000000"},
        {"blessing, print agent, mystery box", Json{{"data", Json::array({0x50001, 0x60003, 0x70001})}}, "000000111"},
        {"out of range", Json{{"data", Json::array({1, 0x80000, -1, 0xFFFF})}}, "000000000"},
        {"unknown category ignored", Json{{"data", Json::array({0x30001, 0x7FFFF})}}, "000000001"},
        {"no data", Json{{"success", true}}, "000000000"},
        {"empty data", Json{{"data", Json::array()}}, "000000000"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        GrantAll();
        auth->OnCompleted(EventBusType::FindOwnAuth, c.body);
        EXPECT_EQ(Flags(), c.flags);
        // Both refreshes run once and in this order, even when the reply grants nothing.
        EXPECT_EQ(calls, (std::vector<std::string>{"auth updateUsername", "auth checkEnterQrcodeShow"}));
    }
}

TEST_F(Rights, AMalformedCodeEndsTheReplyWhereItStands) {
    // The last value is 2 to the power of 32, an integer too large for 32 bits. It ends the reply,
    // unlike 0x80000, which is merely skipped.
    for (const Json& bad : {Json("x"), Json(1.5), Json(nullptr), Json(4294967296LL)}) {
        SCOPED_TRACE(bad.dump());
        GrantAll();
        // A fresh capture per round, so each bad element has to produce its own log line.
        LogCapture log;
        auth->OnCompleted(EventBusType::FindOwnAuth, Json{{"data", Json::array({0x20001, bad, 0x40001})}});
        EXPECT_EQ(Flags(), "000010000") << "cleared, then set up to the bad element";
        EXPECT_TRUE(calls.empty()) << "the account button and the QR tabs are not refreshed";
        EXPECT_TRUE(log.Contains("AuthManager"));
    }
}

TEST_F(Rights, ErrorsAndOtherKindsLeaveTheRightsAlone) {
    GrantAll();
    auth->OnError(EventBusType::FindOwnAuth, "refused");
    // An empty list would clear the rights if it came as FindOwnAuth; under another kind it must
    // be ignored.
    auth->OnCompleted(EventBusType::FetchDeviceInfo, Json{{"data", Json::array()}});
    Network::EventBusHandler<Network::EventBusType>::OnSysError.Invoke(EventBusType::FindOwnAuth, std::string("internal"));
    StepFrames(3);
    EXPECT_EQ(Flags(), "111111111");
    EXPECT_TRUE(calls.empty());
}

TEST_F(Rights, OfflineRefreshSendsNothingAndEndsAtOnce) {
    auto refresh = auth->RefreshAuth();
    // Checked before any frame is stepped: offline, the refresh is finished by the time the call
    // returns.
    EXPECT_TRUE(refresh.Done());
    StepFrames(5);
    EXPECT_EQ(server.peer().AcceptedConnections(), 0);
}

} // namespace
} // namespace tuvo::test
