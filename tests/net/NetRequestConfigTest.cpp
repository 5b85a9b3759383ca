/*
 * Checks the upload and download addresses of the six collections, first with made-up hosts passed
 * to Format and then through the static functions, which take the real hosts from ServerSettings
 * and the port from a static field. A table ties each collection to its path word and its four
 * address fields, and one loop compares the fields and the choice made by server type.
 */
#include <gtest/gtest.h>

#include "net/NetRequestConfig.h"
#include "net/ServerSettings.h"

namespace {

using Network::Collection;
using Network::NetRequestConfig;

// One collection with the word expected in its path. The word need not match the enum name:
// PrintableCreation uses "shop".
struct Row {
    Collection collection;
    std::string word;
    // Pointers to members let one loop read a different field for each row, as in c.*r.testUp. A
    // row with two fields swapped fails on the text comparison.
    std::string NetRequestConfig::*testUp, NetRequestConfig::*testDown, NetRequestConfig::*prodUp, NetRequestConfig::*prodDown;
};

TEST(CollectionAddresses, EveryAddressNamesItsHostPortAndPath) {
    const auto c = NetRequestConfig::Format("t.example", "p.example", 443);
    const std::vector<Row> table = {
        {Collection::Competition, "competition", &NetRequestConfig::TestCompetitionUploadUrl,
         &NetRequestConfig::TestCompetitionDownloadUrl, &NetRequestConfig::ProductionCompetitionUploadUrl,
         &NetRequestConfig::ProductionCompetitionDownloadUrl},
        {Collection::Library, "library", &NetRequestConfig::TestLibraryUploadUrl, &NetRequestConfig::TestLibraryDownloadUrl,
         &NetRequestConfig::ProductionLibraryUploadUrl, &NetRequestConfig::ProductionLibraryDownloadUrl},
        {Collection::Component, "component", &NetRequestConfig::TestComponentUploadUrl,
         &NetRequestConfig::TestComponentDownloadUrl, &NetRequestConfig::ProductionComponentUploadUrl,
         &NetRequestConfig::ProductionComponentDownloadUrl},
        {Collection::Demand, "demand", &NetRequestConfig::TestDemandUploadUrl, &NetRequestConfig::TestDemandDownloadUrl,
         &NetRequestConfig::ProductionDemandUploadUrl, &NetRequestConfig::ProductionDemandDownloadUrl},
        {Collection::PrintableCreation, "shop", &NetRequestConfig::TestPrintableCreationUploadUrl,
         &NetRequestConfig::TestPrintableCreationDownloadUrl, &NetRequestConfig::ProductionPrintableCreationUploadUrl,
         &NetRequestConfig::ProductionPrintableCreationDownloadUrl},
        {Collection::MirrorCreation, "mirror", &NetRequestConfig::TestMirrorCreationUploadUrl,
         &NetRequestConfig::TestMirrorCreationDownloadUrl, &NetRequestConfig::ProductionMirrorCreationUploadUrl,
         &NetRequestConfig::ProductionMirrorCreationDownloadUrl},
    };
    // The value 7 stands for a server type that is neither of the two known ones. It gets the test
    // address for uploads and the production address for downloads.
    const int test = Network::kServerTypeTest, production = Network::kServerTypeProduction, other = 7;
    for (const auto& r : table) {
        SCOPED_TRACE(r.word);
        EXPECT_EQ(c.*r.testUp, "https://t.example:443/standard/" + r.word);
        EXPECT_EQ(c.*r.testDown, "https://t.example:443/" + r.word);
        EXPECT_EQ(c.*r.prodUp, "https://p.example:443/standard/" + r.word);
        EXPECT_EQ(c.*r.prodDown, "https://p.example:443/" + r.word);
        EXPECT_EQ(NetRequestConfig::PathWord(r.collection), r.word);
        // Uploads go to production only for production; downloads to test only for test.
        EXPECT_EQ(c.Upload(r.collection, production), c.*r.prodUp);
        EXPECT_EQ(c.Upload(r.collection, test), c.*r.testUp);
        EXPECT_EQ(c.Upload(r.collection, other), c.*r.testUp);
        EXPECT_EQ(c.Download(r.collection, test), c.*r.testDown);
        EXPECT_EQ(c.Download(r.collection, production), c.*r.prodDown);
        EXPECT_EQ(c.Download(r.collection, other), c.*r.prodDown);
    }
}

TEST(CollectionAddresses, ThePortSettingAndTheRequestLayersHostsAreUsed) {
    // The port is static and read when an address is built, so the text made here keeps 8443 after
    // the field changes.
    NetRequestConfig::port = 8443;
    const std::string up = NetRequestConfig::UploadUrl(Collection::PrintableCreation, Network::kServerTypeProduction);
    // Set back before any check, since the download address below expects 443 and other tests
    // share the field.
    NetRequestConfig::port = 443;
    EXPECT_EQ(up, "https://" + Network::ServerSettings{}.production.host + ":8443/standard/shop");
    EXPECT_EQ(NetRequestConfig::DownloadUrl(Collection::PrintableCreation, Network::kServerTypeProduction),
              "https://" + Network::ServerSettings{}.production.host + ":443/shop");
}

} // namespace
