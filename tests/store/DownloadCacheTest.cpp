/*
 * Runs creation and picture downloads against a test server and checks what ends up on disk as
 * well as what is returned. A packed scene supplies the archive, the names and the reference
 * bytes; a test puts an answer at a path, awaits the cache's task, then compares file trees. The
 * happy path goes from request to unpacking to reading back from the cache, and the failure table
 * demands that a refused download leaves scene and disk as they were. UrlPath depends on the stem
 * that SetUp derives, so paths can be formed only after it has run.
 */
#include <gtest/gtest.h>

#include "host/core/Files.h"
#include "host/render/Image.h"
#include "host/zip/Zip.h"
#include "support/ZipBuilder.h"
#include "NetStoreScene.h"

namespace tuvo::test {
namespace {

namespace fs = std::filesystem;

// Every regular file under dir, as paths relative to it.
std::vector<std::string> Tree(const fs::path& dir) {
    // A missing directory gives an empty list instead of an exception, because the error code
    // overload yields an end iterator. "Nothing is cached" can thus be checked before the cache
    // folder exists. Iteration order is unspecified, hence the sort.
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator(dir, ec))
        if (!e.is_directory()) out.push_back(fs::relative(e.path(), dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

class DownloadCache : public NetStoreScene {
protected:
    void SetUp() override {
        NetStoreScene::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be checked here before the scene is used.
        if (IsSkipped() || HasFatalFailure()) return;
        // The custom shape gives the package a side file, so the tests cover an archive of more
        // than the creation alone.
        AddCustomShape("B", "mesh-b");
        auto packed = PackScene();
        package = packed.first;
        creationName = packed.second;
        // Everything in the package shares this stem: "X.es.creation" gives "X.es", from which
        // come "X.es-mesh-b.dat" and "X.es.zip".
        stem = creationName.substr(0, creationName.size() - std::string(".creation").size());
        TempDir out;
        // Unpacked straight through the zip library, not the cache, so the expected contents do
        // not depend on the code under test. They are read into strings because the folder is
        // local to SetUp.
        auto names = host::zip::UnpackFlat(WriteTemp(package), out.path());
        ASSERT_TRUE(names) << names.error();
        creationText = *host::ReadFile(out.path() / creationName);
        meshBytes = *host::ReadFile(out.path() / (stem + "-mesh-b.dat"));
    }
public:
    // This and the members below are public because the table's callbacks receive a plain
    // DownloadCache&, through which a derived test could not reach protected ones. The counter
    // gives each archive a fresh name.
    fs::path WriteTemp(const std::string& bytes) {
        const fs::path p = scratch.path() / ("a" + std::to_string(++n) + ".zip");
        host::WriteFileAtomic(p, bytes);
        return p;
    }
    std::string UrlPath(const std::string& sub) const { return "/component/7/" + sub + "/" + stem + ".zip"; }
    // Awaits the task to its end; an empty result stands for a failed download, whatever the
    // cause.
    std::optional<Creation::Model::SaveModel> Download(const std::string& name, const std::string& sub) {
        auto task = cache->DownloadSaveModelFromNetwork(ComponentPrefix(7), name, sub);
        return Await(task);
    }

    TempDir scratch;
    int n = 0;
    std::string package, creationName, stem, creationText, meshBytes;
};

TEST_F(DownloadCache, ACreationIsDownloadedUnpackedAndThenReadFromTheCache) {
    https.Serve(UrlPath("dev"), package);
    std::vector<float> progress;
    cache->hooks.updateProgressBar = [&](float p) { progress.push_back(p); };
    auto record = Download(creationName, "dev");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Location(), (Cached() / "dev").string());
    // The exact tree also proves that neither the archive nor a temporary file stays behind. The
    // side file comes first because '-' sorts before '.'.
    EXPECT_EQ(Tree(Cached()), (std::vector<std::string>{"dev/" + stem + "-mesh-b.dat", "dev/" + creationName}));
    for (float p : progress) EXPECT_GT(p, 0.0f);
    EXPECT_TRUE(cache->TryGetSaveModelFromCache(creationName, "dev"));
}

TEST_F(DownloadCache, AnUnreadableCachedCreationIsRemovedAndDownloadedAgain) {
    fs::create_directories(Cached() / "dev");
    // Reading a broken copy must fail and also delete it, so that it is not found again on the
    // next lookup.
    host::WriteFileAtomic(Cached() / "dev" / creationName, "{ not json");
    EXPECT_FALSE(cache->TryGetSaveModelFromCache(creationName, "dev"));
    EXPECT_FALSE(fs::exists(Cached() / "dev" / creationName));
    // Side files left by the broken copy are replaced by the download's.
    host::WriteFileAtomic(Cached() / "dev" / (stem + "-mesh-b.dat"), "old");
    https.Serve(UrlPath("dev"), package);
    ASSERT_TRUE(Download(creationName, "dev"));
    EXPECT_EQ(host::ReadFile(Cached() / "dev" / (stem + "-mesh-b.dat")), meshBytes);
}

TEST_F(DownloadCache, ALegacyCachedCreationIsReadAsPlainJson) {
    // The packed file wraps the record in an outer object, under the "value" of its first entry. A
    // legacy file is that inner record alone, so it can be cut out of the current form.
    auto keyed = nlohmann::json::parse(creationText);
    fs::create_directories(Cached() / "dev");
    // Drops the three characters of ".es", since a legacy name is the id followed directly by
    // ".creation".
    const std::string id = stem.substr(0, stem.size() - 3);
    host::WriteFileAtomic(Cached() / "dev" / (id + ".creation"), keyed.begin().value()["value"].dump());
    auto record = cache->TryGetSaveModelFromCache(id + ".creation", "dev");
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->ESCreation);
    EXPECT_EQ(record->id, id);
}

TEST_F(DownloadCache, TwoDownloadsOfOneCreationAskTheServerOnce) {
    https.Serve(UrlPath("dev"), package);
    // Both tasks are started before a frame is stepped, so the second call meets the first one
    // still under way. It has to share that transfer and still get a result of its own.
    auto a = cache->DownloadSaveModelFromNetwork(ComponentPrefix(7), creationName, "dev");
    auto b = cache->DownloadSaveModelFromNetwork(ComponentPrefix(7), creationName, "dev");
    ASSERT_TRUE(StepUntil([&] { return a.Done() && b.Done(); }));
    EXPECT_TRUE(a.Result());
    EXPECT_TRUE(b.Result());
    EXPECT_EQ(https.Requests(UrlPath("dev")), 1);
}

// What a broken or hostile server may send, and what a reply may name.
struct BadDownload {
    const char* what;
    std::function<void(DownloadCache&)> serve; // puts the answer at UrlPath("dev")
    std::string name;                          // empty: the packed creation's
    std::string subDir = "dev";
};

// Each row is one way to fail, and the same checks follow for all: no result, an unchanged scene,
// an empty cache and an unchanged data folder.
TEST_F(DownloadCache, BadDownloadsFailCleanlyAndTouchNothingOutsideTheCache) {
    // The genuine creation goes in first, so the extra entry alone is the reason for refusal. An
    // empty cache afterwards means the good entry was not kept either.
    auto entries = [](DownloadCache& t, std::vector<ZipEntry> more) {
        std::vector<ZipEntry> all{{t.creationName, t.creationText}};
        all.insert(all.end(), more.begin(), more.end());
        return MakeZip(all);
    };
    const std::vector<BadDownload> table = {
        {"nothing served (404)", [](DownloadCache&) {}, ""},
        {"no zip at all", [](DownloadCache& t) { t.https.Serve(t.UrlPath("dev"), "this is no archive"); }, ""},
        {"an empty body", [](DownloadCache& t) { t.https.Serve(t.UrlPath("dev"), ""); }, ""},
        {"a parent entry",
         [&](DownloadCache& t) { t.https.Serve(t.UrlPath("dev"), entries(t, {{"../evil.dat", "x"}})); }, ""},
        {"an absolute entry",
         [&](DownloadCache& t) {
             // Points into the scratch folder, where the check after the download looks for the
             // file.
             t.https.Serve(t.UrlPath("dev"), entries(t, {{(t.scratch.path() / "evil.dat").string(), "x"}}));
         },
         ""},
        {"a link entry",
         [&](DownloadCache& t) {
             t.https.Serve(t.UrlPath("dev"), entries(t, {{t.stem + "-mesh-b.dat", "/etc/passwd", ZipEntry::Kind::Link}}));
         },
         ""},
        {"a folder entry",
         [&](DownloadCache& t) { t.https.Serve(t.UrlPath("dev"), entries(t, {{"sub/", "", ZipEntry::Kind::Folder}})); }, ""},
        {"a nested entry", [&](DownloadCache& t) { t.https.Serve(t.UrlPath("dev"), entries(t, {{"sub/x.dat", "x"}})); }, ""},
        {"an oversized entry",
         [&](DownloadCache& t) {
             // The entry has 100 KiB against a limit of 64 KiB.
             t.cache->unpackLimits.maxEntryBytes = 64 * 1024;
             t.https.Serve(t.UrlPath("dev"), entries(t, {{"big.dat", std::string(100 * 1024, 'x')}}));
         },
         ""},
        {"too many entries",
         [&](DownloadCache& t) {
             // The creation counts as an entry too, so three more make four against a limit of
             // three.
             t.cache->unpackLimits.maxEntries = 3;
             t.https.Serve(t.UrlPath("dev"), entries(t, {{"1.dat", "1"}, {"2.dat", "2"}, {"3.dat", "3"}}));
         },
         ""},
        {"an archive without the creation",
         [](DownloadCache& t) { t.https.Serve(t.UrlPath("dev"), MakeZip({{"other.es.creation", t.creationText}})); }, ""},
        {"a stalled transfer",
         [](DownloadCache& t) {
             // Shortened from the 30 set for each row, so the test does not wait long for the
             // transfer to be given up.
             t.cache->stallTimeout = 1;
             t.https.ServeStalled(t.UrlPath("dev"), 4096);
         },
         ""},
        {"a cut transfer", [](DownloadCache& t) { t.https.ServeCut(t.UrlPath("dev"), t.package); }, ""},
        {"a parent sub-path", [](DownloadCache&) {}, "", "../outside"},
        {"a sub-path through a parent", [](DownloadCache&) {}, "", "a/../../b"},
        {"an empty sub-path", [](DownloadCache&) {}, "", ""},
        {"an absolute sub-path", [](DownloadCache&) {}, "", "/tmp"},
        {"a parent creation name", [](DownloadCache&) {}, "../x.es.creation"},
        {"a creation name with a folder", [](DownloadCache&) {}, "a/x.es.creation"},
        {"a name that is no creation", [](DownloadCache&) {}, "x.es.txt"},
    };
    const auto outsideBefore = Tree(dataDir());
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        // Rows change these settings on the one shared cache, so they are put back first;
        // otherwise a small limit could make a later row fail for the wrong reason.
        cache->unpackLimits = {};
        cache->stallTimeout = 30;
        row.serve(*this);
        const auto names = Names(root());
        EXPECT_FALSE(Download(row.name.empty() ? creationName : row.name, row.subDir));
        EXPECT_EQ(Names(root()), names) << "the scene is intact";
        EXPECT_TRUE(Tree(Cached()).empty()) << "nothing is cached";
        EXPECT_EQ(Tree(dataDir()), outsideBefore);
        EXPECT_FALSE(fs::exists(dataDir().parent_path() / "evil.dat"));
        EXPECT_FALSE(fs::exists(scratch.path() / "evil.dat"));
        EXPECT_FALSE(fs::exists(dataDir().parent_path() / "outside"));
        // Replaces this row's answer with one that is no archive, so a stalled or cut transfer is
        // not carried into the next row.
        https.Serve(UrlPath("dev"), "gone");
    }
}

TEST_F(DownloadCache, PicturesAreCachedAsReceivedOnlyWhenTheyDecode) {
    host::Image picture(40, 20);
    for (auto& p : picture.pixels) p = 200;
    const auto png = picture.EncodePng();
    const std::string bytes(png.begin(), png.end());
    https.Serve("/component/7/dev/a.png", bytes);
    https.Serve("/component/7/dev/bad.png", "no picture");
    auto* image = scene().CreateGameObject("Pic")->AddComponent<host::ui::Image>();

    // Neither a missing picture nor undecodable bytes may set a texture or leave a file, since a
    // cached bad file would be found again in place of a new download.
    Await(cache->DownloadImageFromNetwork(ComponentPrefix(7), "missing.png", "dev", image));
    Await(cache->DownloadImageFromNetwork(ComponentPrefix(7), "bad.png", "dev", image));
    EXPECT_FALSE(image->texture);
    EXPECT_TRUE(Tree(ImageCache()).empty());
    EXPECT_FALSE(cache->TryGetImageFromCache(image, "missing.png", "dev"));

    Await(cache->DownloadImageFromNetwork(ComponentPrefix(7), "a.png", "dev", image));
    ASSERT_TRUE(image->texture);
    // The picture is 40 wide as served and 256 wide as shown. The cache keeps the 40 wide
    // original, so decoding and resizing happen again on a cache hit.
    EXPECT_EQ(image->texture->width, 256);
    EXPECT_EQ(host::ReadFile(ImageCache() / "dev" / "a.png"), bytes) << "the received bytes, not the resized picture";
    // Cleared so that the texture checked below can only come from the cached file.
    image->texture.reset();
    EXPECT_TRUE(cache->TryGetImageFromCache(image, "a.png", "dev"));
    EXPECT_TRUE(image->texture);
    EXPECT_FALSE(cache->TryGetImageFromCache(image, "../a.png", "dev"));
}

TEST_F(DownloadCache, AddressesEncodeTheirSegments) {
    // Slashes in the sub-path stay separators while each segment is encoded: "ab/c d" becomes
    // "ab/c%20d". An unencoded '#' would start a fragment and cut the address short.
    EXPECT_EQ(Cache::CacheController::ItemUrl("https://h:443/component/7", "ab/c d", "x y#.es.zip"),
              "https://h:443/component/7/ab/c%20d/x%20y%23.es.zip");
    EXPECT_FALSE(Cache::CacheController::ItemUrl("https://h:443/component/7", "ab/..", "x.zip"));
    EXPECT_EQ(Cache::CacheController::PackageName("1.es.creation"), "1.es.zip");
    // A name needs something before ".creation", and the suffix must be at the very end; otherwise
    // there is no package name.
    EXPECT_FALSE(Cache::CacheController::PackageName(".creation"));
    EXPECT_FALSE(Cache::CacheController::PackageName("1.es.creation.txt"));
}

} // namespace
} // namespace tuvo::test
