// The upload routine on the wire: header order as sent, the parts, and how
// each way of ending leaves the tips, the bar and the package.
#include <gtest/gtest.h>

#include <sstream>

#include "ShopScene.h"
#include "collections/CreationUpload.h"
#include "frame/SettingController.h"

namespace tuvo::test {
namespace {

using namespace Gallery::Components;

// Counts how often each callback of an upload runs, so the tests can tell a missing call from a
// repeated one.
class UploadRoutine : public ShopScene {
protected:
    UploadRoutine() {
        // Both files must exist before an upload starts. A path with no file behind it makes the
        // upload fail at its first step, which some tests bring about on purpose.
        zip = (dataDir() / "pkg.es.zip").string();
        shot = (dataDir() / "shot.png").string();
        host::WriteFileAtomic(zip, "PK-archive-bytes");
        host::WriteFileAtomic(shot, "png-bytes");
    }
    CreationUpload Component(int classification = 7) {
        // The callbacks capture the fixture, so an upload made here must end before the fixture
        // goes away.
        auto u = ComponentUpload(zip, shot, classification, [this] { ++cleanUps; }, [this] { ++completions; });
        // Fixed readers replace the device and form sources, which makes the header values
        // predictable.
        u.readDevice = [] { return UploadDevice{"dev-1", std::string("tok-9"), std::string("测试")}; };
        u.readUploadForm = [] { return UploadFormValues{"测试", "", 200}; };
        return u;
    }
    // The first step runs inside this call, before it returns. Tests rely on that when they check
    // the bar or the counters straight after starting.
    void Start(CreationUpload u) { shop->StartCoroutine(CreationUpload::Run(std::move(u))); }
    // Running() counts uploads together, so with two under way this waits for both.
    bool UntilEnded() { return StepUntil([] { return CreationUpload::Running() == 0; }); }

    std::string zip, shot;
    int cleanUps = 0, completions = 0;
};

// The header lines of a raw request, in the order they were sent, for the given names.
std::vector<std::pair<std::string, std::string>> HeaderLines(const std::string& raw, const std::set<std::string>& names) {
    std::vector<std::pair<std::string, std::string>> out;
    // Takes the text before the first blank line only. The multipart body has header lines of its
    // own for each part, and those must not be picked up.
    std::istringstream in(raw.substr(0, raw.find("\r\n\r\n")));
    std::string line;
    while (std::getline(in, line)) {
        // getline splits at the line feed and leaves the carriage return, which would otherwise
        // end up in the value.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto colon = line.find(':');
        // The request line is passed over here along with headers not asked for. Names are matched
        // with their exact case.
        if (colon == std::string::npos || !names.count(line.substr(0, colon))) continue;
        std::string value = line.substr(colon + 1);
        if (!value.empty() && value.front() == ' ') value.erase(0, 1);
        out.emplace_back(line.substr(0, colon), value);
    }
    return out;
}

TEST_F(UploadRoutine, HeadersAndPartsGoOutInTheirOrder) {
    // Raw bytes are needed because order is what is tested, and headers looked up by name would
    // not show it.
    RawHttpsCapture capture(https.certificates());
    const std::string url = capture.Url("/");
    // The port setting is static and has to be in place before the upload starts. stoi stops at
    // the slash after the digits, so ":8443/" would give 8443.
    Network::NetRequestConfig::port = std::stoi(url.substr(url.rfind(':') + 1));
    Start(Component(7));
    ASSERT_TRUE(UntilEnded());
    ASSERT_EQ(capture.requests().size(), 1u);
    const std::string raw = capture.requests()[0];
    EXPECT_EQ(raw.rfind("POST /standard/component ", 0), 0u) << raw.substr(0, 60);
    // The two text values travel as Base64 of their UTF-8 bytes, since they are not ASCII: E6 B5
    // 8B E8 AF 95 becomes 5rWL6K+V. Creation-Subject is among the names asked for below but not in
    // this list, so sending it would fail the test.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Device-Id", "dev-1"}, {"Token", "tok-9"}, {"Classification-Id", "7"}, {"Device-Name", "5rWL6K+V"},
        {"Creation-Info", "5rWL6K+V"}, {"Creation-Price", "200"}};
    EXPECT_EQ(HeaderLines(raw, {"Device-Id", "Token", "Classification-Id", "Device-Name", "Creation-Info",
                                "Creation-Subject", "Creation-Price"}),
              expected);
    const auto archive = raw.find("filename=\"pkg.es.zip\""), picture = raw.find("filename=\"shot.png\"");
    ASSERT_NE(archive, std::string::npos);
    ASSERT_NE(picture, std::string::npos);
    // The archive part has to come before the picture part in the body.
    EXPECT_LT(archive, picture);
    EXPECT_NE(raw.find("name=\"files[]\"; filename=\"pkg.es.zip\""), std::string::npos);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(cleanUps, 1);
}

TEST_F(UploadRoutine, EveryEndingRunsTheCleanUpOnceAndHidesTheBar) {
    struct Row {
        const char* name;
        int status;
        std::string body;
        bool missingFile;
        bool succeeds;
    };
    // Status 200 alone does not decide: a JSON body with success false is a failure, while plain
    // text such as "ok" passes.
    const std::vector<Row> rows = {
        {"success", 200, "ok", false, true},
        {"success with a JSON body", 200, R"({"success": true})", false, true},
        {"HTTP error", 500, "boom", false, false},
        {"refusing body", 200, R"({"success": false, "msg": "full"})", false, false},
        {"unreadable file", 200, "ok", true, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        cleanUps = completions = 0;
        // Clears the tip of the row before, or an earlier UploadFailed would still be showing when
        // a later row is checked.
        tipText->SetPhrasePath(std::nullopt);
        https.SetStandardReply(r.body, r.status);
        // The peer keeps uploads from all rows, so each row compares against the count before it.
        const std::size_t before = https.uploads().size();
        auto u = Component();
        if (r.missingFile) u.zipFile = (dataDir() / "gone.zip").string();
        Start(std::move(u));
        // An unreadable file ends the upload within Start, so the bar may already be gone by now.
        EXPECT_TRUE(BarShown() || r.missingFile);
        ASSERT_TRUE(UntilEnded());
        EXPECT_EQ(cleanUps, 1);
        EXPECT_EQ(completions, r.succeeds ? 1 : 0);
        EXPECT_FALSE(BarShown());
        EXPECT_EQ(LastTip(), r.succeeds ? "" : "UploadFailed");
        EXPECT_EQ(https.uploads().size() - before, r.missingFile ? 0u : 1u);
    }
}

TEST_F(UploadRoutine, AnAbandonedUploadEndsAsAFailure) {
    Start(Component());
    ASSERT_TRUE(BarShown());
    ASSERT_EQ(CreationUpload::Running(), 1);
    // No frame is stepped before the checks, so stopping the coroutine must itself run the
    // clean-up, hide the bar and set the tip.
    shop->StopAllCoroutines();
    EXPECT_EQ(CreationUpload::Running(), 0);
    EXPECT_EQ(cleanUps, 1);
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(BarShown());
    EXPECT_EQ(LastTip(), "UploadFailed");
    // Further frames give a late reply the chance to arrive; it must not run the clean-up again.
    StepFrames(30);
    EXPECT_EQ(cleanUps, 1);
}

TEST_F(UploadRoutine, TheBarStaysUntilTheLastUploadEnds) {
    Start(Component());
    auto failing = Component();
    failing.screenshot = (dataDir() / "gone.png").string();
    // Started second, so its ending would hide the bar of the first upload if the bar were not
    // shared between them.
    Start(std::move(failing));
    EXPECT_EQ(cleanUps, 1) << "the unreadable one ended at its first step";
    EXPECT_TRUE(BarShown()) << "the other one still runs";
    ASSERT_TRUE(UntilEnded());
    EXPECT_FALSE(BarShown());
    EXPECT_EQ(completions, 1);
}

TEST_F(UploadRoutine, APrintableUploadReadsThePrintFormAtItsFirstStepAndPassesTheReply) {
    https.SetStandardReply("order-77");
    int reads = 0;
    std::string reply;
    auto u = shop->MultipleFilesUpload(zip, shot, false, "", [this] { ++cleanUps; },
                                       [&reply](const std::string& text) { reply = text; });
    // Set after the upload is built and before it starts. The form must be read through the hook
    // at the first step, not copied while building, so that it holds what was entered by then.
    shop->hooks.readPrintOrderForm = [&reads] {
        ++reads;
        PrintOrderValues v;
        v.expressPhone = "13800138000";
        v.printTargetDeviceId = "shop-7";
        return v;
    };
    EXPECT_EQ(reads, 0);
    Start(std::move(u));
    EXPECT_EQ(reads, 1);
    ASSERT_TRUE(UntilEnded());
    EXPECT_EQ(reply, "order-77");
    ASSERT_FALSE(https.uploads().empty());
    const auto up = https.uploads().back();
    EXPECT_EQ(up.path, "/standard/shop");
    // This value occurs only in the print form, which shows that the form reached the headers.
    EXPECT_EQ(up.headers.at("Target-Device-Id"), "shop-7");
    EXPECT_EQ(up.headers.at("Record"), "False");
}

TEST_F(UploadRoutine, EachVariantPostsToItsCollectionOfTheServerType) {
    // The library upload is given only a record, so the creation and its screenshot must lie in
    // the gallery's folders under names made from the record's id and fullFileName.
    std::filesystem::create_directories(gallery->SaveDirectory);
    std::filesystem::create_directories(gallery->ScreenshotDirectory());
    Creation::Model::SaveModel record;
    record.id = "20240101010101001";
    record.fullFileName = "screen_1x1_2024-01-01_01-01-01-1.png";
    host::WriteFileAtomic(std::filesystem::path(gallery->SaveDirectory) / "20240101010101001.es.creation", "{}");
    host::WriteFileAtomic(std::filesystem::path(gallery->ScreenshotDirectory()) / record.fullFileName, "png");
    struct Row {
        CreationUpload upload;
        Config::ServerType type;
        std::string path;
        std::size_t parts;
    };
    // Three of these variants get empty callbacks, so the routine has to manage without them.
    std::vector<Row> rows = {
        {Component(), Config::ServerType::Production, "/standard/component", 2},
        {DemandUpload(zip, shot, 5, {}, {}), Config::ServerType::Production, "/standard/demand", 2},
        {PrintableUpload(zip, shot, true, "dev-1", {}, {}), Config::ServerType::Production, "/standard/shop", 2},
        {LibraryUpload(record, {}), Config::ServerType::Production, "/standard/library", 2},
    };
    // Last, with a voice track, which goes up as a side file of the library upload.
    rows.push_back({LibraryUpload(record, {}), Config::ServerType::Production, "/standard/library", 3});
    for (auto& r : rows) {
        // The voice file is written only when the last row's turn comes. Earlier, it would also
        // join the first library row, which expects 2 parts. Comparing addresses works because the
        // loop takes rows by reference.
        if (&r == &rows.back())
            host::WriteFileAtomic(std::filesystem::path(gallery->SaveDirectory) / "20240101010101001.es-audio.dat", "voice");
        Config::SettingController::Instance->serverType = r.type;
        const std::size_t before = https.uploads().size();
        // Moves the upload out of its row, so a row can run only once.
        Start(std::move(r.upload));
        ASSERT_TRUE(UntilEnded());
        ASSERT_EQ(https.uploads().size(), before + 1) << r.path;
        const auto up = https.uploads().back();
        EXPECT_EQ(up.path, r.path);
        EXPECT_EQ(up.parts.size(), r.parts) << r.path;
        for (const auto& part : up.parts) EXPECT_EQ(part.name, "files[]");
    }
    // The creation goes first, and the voice track follows the two usual parts.
    EXPECT_EQ(https.uploads().back().parts[0].fileName, "20240101010101001.es.creation");
    EXPECT_EQ(https.uploads().back().parts[2].content, "voice");
    // The test server type takes the test host, one the peer does not serve.
    Config::SettingController::Instance->serverType = Config::ServerType::Test;
    net->settings.test = Network::ServerEndpoint{"127.0.0.2", 1};
    const std::size_t before = https.uploads().size();
    Start(Component());
    // A host that gives no reply ends the upload with the same tip as a refusal, and nothing
    // arrives at the peer.
    ASSERT_TRUE(UntilEnded());
    EXPECT_EQ(https.uploads().size(), before);
    EXPECT_EQ(LastTip(), "UploadFailed");
}

TEST_F(UploadRoutine, AControlCharacterInTheTokenRefusesTheUploadWithItsTip) {
    auto u = Component();
    // A line break inside a header value would end that header and start another one, here X-Evil.
    // The upload is refused before anything is sent, which is why the peer's list stays empty.
    u.readDevice = [] { return UploadDevice{"dev-1", std::string("tok\r\nX-Evil: 1"), std::string("x")}; };
    Start(std::move(u));
    ASSERT_TRUE(UntilEnded());
    EXPECT_EQ(LastTip(), "UploadFailed");
    EXPECT_EQ(cleanUps, 1);
    EXPECT_TRUE(https.uploads().empty());
    EXPECT_FALSE(BarShown());
}

} // namespace
} // namespace tuvo::test
