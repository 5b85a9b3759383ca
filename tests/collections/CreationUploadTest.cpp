// The upload routines' headers, built from given values: their order, their
// encodings and the cases that leave one out or refuse the upload.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "collections/CreationUpload.h"
#include "host/core/Files.h"
#include "store/GalleryController.h"
#include "support/HeadlessHost.h"

namespace tuvo::test {
namespace {

using namespace Gallery::Components;
using Headers = std::vector<std::pair<std::string, std::string>>;

// The id, login token and username. The username goes out in Base64 as Device-Name, which is why
// "5rWL6K+V" recurs in the expected lists.
const UploadDevice kDevice{"dev-1", std::string("tok-9"), std::string("测试")};

// Builds the headers for an upload that must be accepted. The fixed 5 is the version from which a
// library upload is marked transparent, and the default version 3 lies below it. On a refusal the
// reason is printed and an empty list returned, so the caller goes on without reading an empty
// optional.
Headers Build(const CreationUpload& u, const UploadFormValues& f, const PrintOrderValues& p = {}, int version = 3,
              const UploadDevice& d = kDevice) {
    std::string why;
    auto h = UploadHeaders(u, d, f, p, version, 5, why);
    EXPECT_TRUE(h.has_value()) << why;
    return h.value_or(Headers{});
}

// The two Chinese characters are six UTF-8 bytes, so their Base64 needs no padding; the five bytes
// of " a b " need one "=". The outer blanks are encoded too, not trimmed.
TEST(CreationUploadHeaders, EncodingsOfTheHeaderValues) {
    EXPECT_EQ(EncodeBase64("测试"), "5rWL6K+V");
    EXPECT_EQ(EncodeBase64(" a b "), "IGEgYiA=");
    EXPECT_EQ(EncodeBase64(""), "");
    EXPECT_EQ(FormatFixed2(0.1f), "0.10");
    EXPECT_EQ(FormatFixed2(0.2f), "0.20");
    EXPECT_EQ(FormatFixed2(12), "12.00");
}

// The lists are compared element by element, so a header in the wrong place fails as well as a
// wrong value. All variants get the same form and print values; what differs is which of them each
// upload sends.
TEST(CreationUploadHeaders, GoldenListPerVariant) {
    const UploadFormValues form{"测试", " a b ", 50};
    const PrintOrderValues print{"北京市海淀区", "张三", "13800138000", 8, 0.1f, 2, "shop-device"};
    struct Case {
        const char* name;
        CreationUpload upload;
        int version;
        Headers expected;
    };
    // The demand id is 2^53 + 1, which a double cannot hold, so it shows that the id keeps its
    // full integer precision. The library case alone runs at version 5 and so ends with
    // Transparent. The print order has an empty target and takes "shop-device", while the STL
    // export names "dev-1" itself and sends its three Spec headers blank.
    std::vector<Case> cases = {
        {"component", ComponentUpload("a.zip", "a.png", 7, {}, {}), 3,
         {{"Device-Id", "dev-1"}, {"Token", "tok-9"}, {"Classification-Id", "7"}, {"Device-Name", "5rWL6K+V"},
          {"Creation-Info", "5rWL6K+V"}, {"Creation-Subject", "IGEgYiA="}, {"Creation-Price", "50"}}},
        {"demand", DemandUpload("a.zip", "a.png", 9007199254740993LL, {}, {}), 3,
         {{"Device-Id", "dev-1"}, {"Token", "tok-9"}, {"Demand-Id", "9007199254740993"}, {"Device-Name", "5rWL6K+V"},
          {"Creation-Info", "5rWL6K+V"}, {"Creation-Subject", "IGEgYiA="}, {"Creation-Price", "50"}}},
        {"library", LibraryUpload({}, {}), 5,
         {{"Device-Id", "dev-1"}, {"Token", "tok-9"}, {"Device-Name", "5rWL6K+V"}, {"Creation-Info", "5rWL6K+V"},
          {"Creation-Subject", "IGEgYiA="}, {"Creation-Price", "50"}, {"Transparent", "true"}}},
        {"print order", PrintableUpload("a.zip", "a.png", false, "", {}, {}), 3,
         {{"Device-Id", "dev-1"}, {"Token", "tok-9"}, {"Express-Address", "5YyX5Lqs5biC5rW35reA5Yy6"},
          {"Express-Recipient", "5byg5LiJ"}, {"Express-Phone", "13800138000"}, {"Spec-Size", "8"},
          {"Spec-Accuracy", "0.10"}, {"Spec-Post-Processing", "2"}, {"Target-Device-Id", "shop-device"},
          {"Creation-From", "Local"}, {"Record", "False"}, {"Device-Name", "5rWL6K+V"}}},
        {"STL export", PrintableUpload("a.zip", "a.png", true, "dev-1", {}, {}), 3,
         {{"Device-Id", "dev-1"}, {"Token", "tok-9"}, {"Express-Address", "5YyX5Lqs5biC5rW35reA5Yy6"},
          {"Express-Recipient", "5byg5LiJ"}, {"Express-Phone", "13800138000"}, {"Spec-Size", ""},
          {"Spec-Accuracy", ""}, {"Spec-Post-Processing", ""}, {"Target-Device-Id", "dev-1"},
          {"Creation-From", "Local"}, {"Record", "True"}, {"Device-Name", "5rWL6K+V"}}},
    };
    for (auto& c : cases) EXPECT_EQ(Build(c.upload, form, print, c.version), c.expected) << c.name;
}

// Blank input is handled in two ways. A missing, empty or blank token still gives a Token header
// with an empty value, while a blank info or subject drops its header. A price of 0 is sent as
// "0".
TEST(CreationUploadHeaders, BlankTokenAndTextsAndFreePrice) {
    const auto upload = ComponentUpload("a.zip", "a.png", 3, {}, {});
    for (std::optional<std::string> token : {std::optional<std::string>(), std::optional<std::string>(""),
                                             std::optional<std::string>("   ")}) {
        UploadDevice d = kDevice;
        d.loginToken = token;
        const auto h = Build(upload, {"  ", "\t", 0}, {}, 3, d);
        const Headers expected = {{"Device-Id", "dev-1"}, {"Token", ""}, {"Classification-Id", "3"},
                                  {"Device-Name", "5rWL6K+V"}, {"Creation-Price", "0"}};
        EXPECT_EQ(h, expected) << "token " << token.value_or("<none>");
    }
    UploadDevice anonymous = kDevice;
    anonymous.username.reset();
    // With an empty form, index 3 is Device-Name, after Device-Id, Token and Classification-Id. A
    // missing username leaves it there with an empty value.
    EXPECT_EQ(Build(upload, {}, {}, 3, anonymous)[3], (std::pair<std::string, std::string>{"Device-Name", ""}));
}

TEST(CreationUploadHeaders, TransparentOnlyFromTheModifiedVersion) {
    struct Row {
        const char* versionText;
        bool transparent;
    };
    // The threshold of 5 is compared as a number: "12" passes though it sorts before "5" as text.
    // An empty or unreadable version counts as below it.
    for (Row r : {Row{"", false}, Row{"not a number", false}, Row{"4", false}, Row{"5", true}, Row{"12", true}}) {
        Creation::Model::SaveModel record;
        record.version = r.versionText;
        const auto h = Build(LibraryUpload(record, {}), {}, {}, record.Version());
        const bool has = std::find(h.begin(), h.end(), std::pair<std::string, std::string>{"Transparent", "true"}) != h.end();
        EXPECT_EQ(has, r.transparent) << "version \"" << r.versionText << "\"";
    }
}

TEST(CreationUploadHeaders, AnEmptyTargetDeviceTakesTheSelectedShop) {
    PrintOrderValues print;
    print.printTargetDeviceId = "selected-shop";
    const auto h = Build(PrintableUpload("a.zip", "a.png", false, "", {}, {}), {}, print);
    // Index 8 follows the device id, the token, three Express and three Spec headers. It stays
    // fixed because those are sent even when blank.
    EXPECT_EQ(h[8], (std::pair<std::string, std::string>{"Target-Device-Id", "selected-shop"}));
    const auto own = Build(PrintableUpload("a.zip", "a.png", true, "own-device", {}, {}), {}, print);
    EXPECT_EQ(own[8], (std::pair<std::string, std::string>{"Target-Device-Id", "own-device"}));
}

// Device id, token, phone and target device are sent as plain text, where a line break would end
// one header and begin another. Such a value refuses the whole upload: no headers come back, and
// the reason names the control character.
TEST(CreationUploadHeaders, ControlCharactersInPlainHeadersRefuseTheUpload) {
    struct Row {
        const char* what;
        UploadDevice device;
        PrintOrderValues print;
        std::string target;
    };
    PrintOrderValues phone;
    phone.expressPhone = "138\r\nX-Evil: 1";
    std::vector<Row> rows = {
        {"token", {"dev-1", std::string("tok\r\nX-Evil: 1"), {}}, {}, ""},
        {"device id", {"dev\n1", std::string("tok"), {}}, {}, ""},
        {"device id with another control character", {"dev\x01", std::string("tok"), {}}, {}, ""},
        {"phone", kDevice, phone, ""},
        {"target device", kDevice, {}, "shop\rdevice"},
    };
    for (auto& r : rows) {
        std::string why;
        auto h = UploadHeaders(PrintableUpload("a.zip", "a.png", false, r.target, {}, {}), r.device, {}, r.print, 3, 5, why);
        EXPECT_FALSE(h.has_value()) << r.what;
        EXPECT_NE(why.find("control character"), std::string::npos) << r.what;
    }
    // Free texts travel in Base64, so a line break in them is harmless.
    std::string why;
    EXPECT_TRUE(UploadHeaders(ComponentUpload("a.zip", "a.png", 1, {}, {}), kDevice, {"line\r\nbreak", "x", 0}, {}, 3, 5, why));
}

// Only a boolean false under "success" in a top-level object counts. A missing key, the string
// "false", an object inside an array and text that does not parse are all taken as no failure.
TEST(CreationUploadHeaders, AFailureBodyIsAJsonObjectWithSuccessFalse) {
    EXPECT_TRUE(IsFailureBody(R"({"success": false, "msg": "no"})"));
    for (const char* body : {"", "ok", R"({"success": true})", R"({"msg": "x"})", R"([{"success": false}])",
                             R"({"success": "false"})", "{broken"})
        EXPECT_FALSE(IsFailureBody(body)) << body;
}

TEST(CreationUploadHeaders, FailureTipsByVariant) {
    EXPECT_EQ(ComponentUpload("", "", 1, {}, {}).FailureTip(), Common::LocalizedType::UploadFailed);
    EXPECT_EQ(DemandUpload("", "", 1, {}, {}).FailureTip(), Common::LocalizedType::UploadFailed);
    EXPECT_EQ(LibraryUpload({}, {}).FailureTip(), Common::LocalizedType::UploadFailed);
    EXPECT_EQ(PrintableUpload("", "", true, "", {}, {}).FailureTip(), Common::LocalizedType::ExportStlFailed);
    EXPECT_EQ(PrintableUpload("", "", false, "", {}, {}).FailureTip(), Common::LocalizedType::ShareCreationFailed);
}

// The library upload's files: the stored creation's own, side files and voice track included.
class LibraryFilesTest : public HeadlessHost {};

TEST_F(LibraryFilesTest, StoredFilesAreLocatedByTheRecordsOrigin) {
    // LocateLibraryFiles is given the record alone; for one without a location the files are
    // expected in this controller's directories.
    auto* gallery = scene().CreateGameObject("GalleryController")->AddComponent<Gallery::GalleryController>();
    scene().Load();
    Step();
    const std::filesystem::path creations = gallery->SaveDirectory;
    std::filesystem::create_directories(creations);
    Creation::Model::SaveModel record;
    record.id = "20240101010101001";
    record.fullFileName = "screen_1x1_2024-01-01_01-01-01-1.png";
    host::WriteFileAtomic(creations / "20240101010101001.es.creation", "{}");
    std::string why;
    auto bare = LocateLibraryFiles(record, why);
    ASSERT_TRUE(bare) << why;
    EXPECT_TRUE(bare->sideFiles.empty());
    EXPECT_EQ(bare->creationFileName, "20240101010101001.es.creation");
    EXPECT_EQ(std::filesystem::path(bare->screenshot).parent_path(), std::filesystem::path(gallery->ScreenshotDirectory()));

    for (const char* name : {"20240101010101001.es-audio.dat", "20240101010101001.es-mesh1.dat",
                             "20240101010101001.es.creation.dat", "other.es-mesh1.dat"})
        host::WriteFileAtomic(creations / name, "x");
    // A side file starts with the record's id and ".es-" and ends in ".dat". The third file has
    // ".es." instead and the last another id, so both are left out. The expected list also fixes
    // the order, audio before mesh1.
    auto full = LocateLibraryFiles(record, why);
    ASSERT_TRUE(full) << why;
    std::vector<std::string> names;
    for (auto& f : full->sideFiles) names.push_back(std::filesystem::path(f).filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"20240101010101001.es-audio.dat", "20240101010101001.es-mesh1.dat"}));

    // A cached (network) record lies where its location says.
    record.Type = Gallery::GalleryType::Library;
    std::filesystem::create_directories(dataDir() / "CreationsCache" / "x");
    // Only the folder exists, with no file in it, so this checks how the paths are put together
    // and not that the files are there.
    record.SetLocation((dataDir() / "CreationsCache" / "x").string());
    record.ImageCachePath = (dataDir() / "ImageCache" / "x").string();
    auto cached = LocateLibraryFiles(record, why);
    ASSERT_TRUE(cached) << why;
    EXPECT_EQ(std::filesystem::path(cached->creationFile).parent_path(), dataDir() / "CreationsCache" / "x");
    EXPECT_EQ(std::filesystem::path(cached->screenshot).parent_path(), dataDir() / "ImageCache" / "x");

    // A file name that climbs out of its folder is refused.
    record.fullFileName = "../escape.png";
    EXPECT_FALSE(LocateLibraryFiles(record, why));
}

} // namespace
} // namespace tuvo::test
