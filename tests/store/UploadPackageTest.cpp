/*
 * These tests pack the open scene into a temporary creation archive through the gallery and check
 * its entries, the picture beside it and what remains in the data folders. Each Pack call awaits
 * one packaging task and returns the archive path, the picture path and a cleanUp call that
 * removes that package's files. The first test unpacks an archive to read its record, and the last
 * serves one over the peer and loads it back into an emptied scene. Others cover two packages
 * alive at once, a save that throws and leftovers found when the scene is built again.
 */
#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

#include "host/core/Files.h"
#include "host/zip/Zip.h"
#include "scene/BasicShape.h"
#include "scene/CreationFile.h"
#include "NetStoreScene.h"

namespace tuvo::test {
namespace {

namespace fs = std::filesystem;

class UploadPackage : public NetStoreScene {
protected:
    Gallery::TempCreationZip Pack() {
        auto task = gallery->GenerateTempCreationZip();
        return Await(task);
    }
    // Takes its argument by value, so the caller's list keeps its order; the tests compare
    // contents and do not depend on the order of entries in the archive.
    static std::vector<std::string> Sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
    fs::path Temp() const { return dataDir() / "temp"; }
};

TEST_F(UploadPackage, HoldsExactlyTheCreationItsSideFilesAndVoiceTrackAndLeavesNothingBehind) {
    AddShape("A", {-1, 0, 0});
    AddCustomShape("B", "mesh-b", {1, 0, 0});
    AddCustomShape("C", "mesh-c", {0, 1, 0});
    // The open scene's voice track.
    ASSERT_TRUE(host::WriteFileAtomic(dataDir() / "audio_temp.audio", "voice"));
    // The snapshot is taken after the shapes and the voice file exist, so a later difference can
    // only come from packing.
    const auto before = FilesIn(Creations());

    auto zip = Pack();
    const fs::path archive = zip.archivePath;
    // stem() strips just the last extension: "N.es.zip" becomes "N.es", which is the prefix that
    // the entries inside the archive carry.
    const std::string stem = archive.stem().string();
    ASSERT_TRUE(std::regex_match(stem, std::regex(R"(\d{15,17}\.es)"))) << stem;
    EXPECT_EQ(archive.parent_path(), Temp());
    auto names = host::zip::EntryNames(archive);
    ASSERT_TRUE(names) << names.error();
    // The expected list is in byte order: '-' sorts before '.', so the side files come ahead of
    // the creation file.
    EXPECT_EQ(Sorted(*names), (std::vector<std::string>{stem + "-audio.dat", stem + "-mesh-b.dat", stem + "-mesh-c.dat",
                                                         stem + ".creation"}));
    // The picture lies beside the archive's files, not in it and no longer in "Screenshots".
    EXPECT_TRUE(fs::is_regular_file(zip.picturePath));
    EXPECT_TRUE(FilesIn(Screenshots()).empty());
    EXPECT_EQ(FilesIn(Creations()), before) << "nothing of the package stays in Creations";
    EXPECT_EQ(gallery->KnownCount(), 0u) << "a package is never listed";
    EXPECT_TRUE(TileIds().empty());

    // Unpacked into an empty folder, the creation file reads with its id and its meshes beside it.
    TempDir out;
    auto written = host::zip::UnpackFlat(archive, out.path());
    ASSERT_TRUE(written) << written.error();
    auto record = Creation::Model::ReadCreationFile(out.path() / (stem + ".creation"));
    ASSERT_TRUE(record) << record.error();
    // The record's id is the bare number, while the file names add ".es" to it.
    EXPECT_EQ(record->id + ".es", stem);
    EXPECT_EQ(fs::path(zip.picturePath).filename().string(), record->fullFileName);
    EXPECT_EQ(host::ReadFile(out.path() / (stem + "-audio.dat")), std::string("voice"));

    zip.cleanUp();
    EXPECT_TRUE(FilesIn(Temp()).empty());
}

TEST_F(UploadPackage, ASceneWithoutMeshesOrVoicePacksOneEntry) {
    AddShape("A");
    auto zip = Pack();
    auto names = host::zip::EntryNames(zip.archivePath);
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (std::vector<std::string>{fs::path(zip.archivePath).stem().string() + ".creation"}));
    zip.cleanUp();
}

TEST_F(UploadPackage, TwoPackagesStayIntactUntilTheirOwnCleanUp) {
    AddCustomShape("B", "mesh-b");
    auto first = Pack();
    auto second = Pack();
    // Equal paths would make the checks below meaningless, since both structs would then describe
    // one archive; hence ASSERT and not EXPECT.
    ASSERT_NE(first.archivePath, second.archivePath);
    for (const auto* z : {&first, &second}) {
        EXPECT_TRUE(fs::exists(z->archivePath));
        EXPECT_TRUE(fs::exists(z->picturePath));
    }
    first.cleanUp();
    EXPECT_FALSE(fs::exists(first.archivePath));
    EXPECT_FALSE(fs::exists(first.picturePath));
    EXPECT_TRUE(fs::exists(second.archivePath)) << "the other package's archive stays";
    EXPECT_TRUE(fs::exists(second.picturePath)) << "and so does its picture";
    auto names = host::zip::EntryNames(second.archivePath);
    ASSERT_TRUE(names);
    // Two entries are the creation file and the side file of "mesh-b"; this scene has no voice
    // track to add a third.
    EXPECT_EQ(names->size(), 2u);
    second.cleanUp();
    EXPECT_TRUE(FilesIn(Temp()).empty());
}

TEST_F(UploadPackage, AFailedPackageRemovesEverythingItWrote) {
    AddCustomShape("B", "mesh-b");
    // The timeline's save fails after the side files and the picture exist.
    gallery->hooks.keyframeSerialize = [](Creation::Model::SaveModel&) { throw std::runtime_error("timeline broken"); };
    auto task = gallery->GenerateTempCreationZip();
    // The exception has to come out of the awaited task, so a caller sees the failure and gets no
    // package to clean up.
    EXPECT_THROW(Await(task), std::runtime_error);
    EXPECT_TRUE(FilesIn(Temp()).empty());
    EXPECT_TRUE(FilesIn(Creations()).empty());
    EXPECT_TRUE(FilesIn(Screenshots()).empty());
    EXPECT_EQ(Names(root()), (std::vector<std::string>{"B"})) << "the scene is as it was";
}

TEST_F(UploadPackage, AStartClearsWhatAnEndedRunLeftInTheStagingFolder) {
    // Both kinds of leftover are planted: a staging folder with a creation file in it, and a
    // finished archive next to it.
    fs::create_directories(Temp() / "1.es");
    ASSERT_TRUE(host::WriteFileAtomic(Temp() / "1.es" / "1.es.creation", "{}"));
    ASSERT_TRUE(host::WriteFileAtomic(Temp() / "1.es.zip", "zip"));
    // Only the second build meets the planted files, because the fixture's first build ran before
    // the test body.
    ResetScene();
    BuildScene();
    EXPECT_TRUE(FilesIn(Temp()).empty());
}

TEST_F(UploadPackage, ServedBackThePackageRebuildsTheSameModelAndASecondOpenAsksNothing) {
    AddShape("A", {-1, 0.5f, 0}, {1, 2, 1});
    AddCustomShape("B", "mesh-b", {1, 0, 0});
    const auto original = Names(root());
    auto [bytes, creationName] = PackScene();
    ASSERT_FALSE(bytes.empty());
    // Cutting nine characters removes ".creation", so "N.es.creation" is served as "N.es.zip".
    https.Serve("/component/7/dev-hash/" + creationName.substr(0, creationName.size() - 9) + ".zip", bytes);

    // Emptying the scene first means that the names compared after loading can come only from the
    // downloaded record.
    Run(gallery->NewCreation());
    ASSERT_TRUE(Names(root()).empty());
    auto download = cache->DownloadSaveModelFromNetwork(ComponentPrefix(7), creationName, "dev-hash");
    auto record = Await(download);
    ASSERT_TRUE(record);
    EXPECT_EQ(FilesIn(Cached() / "dev-hash").size(), 2u) << "the creation file and its mesh, the archive gone";
    Run(gallery->LoadCreationInScene(record));
    EXPECT_EQ(Names(root()), original);
    auto* b = root().Find("B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->gameObject().GetComponent<Basic::BasicShape>()->MeshName(), "mesh-b");
    EXPECT_EQ(root().Find("A")->localScale(), host::Vector3(1, 2, 1));

    // The count is taken after the download and compared after the cache lookup, so equality shows
    // that the second open sent no request for the archive.
    const int requests = https.Requests("/component/7/dev-hash/" + creationName.substr(0, creationName.size() - 9) + ".zip");
    auto again = cache->TryGetSaveModelFromCache(creationName, "dev-hash");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, record->id);
    EXPECT_EQ(https.Requests("/component/7/dev-hash/" + creationName.substr(0, creationName.size() - 9) + ".zip"), requests);
}

} // namespace
} // namespace tuvo::test
