// Renaming creation files from the developer's file list: formats kept, side
// files following, typed names checked, nothing ever replaced.
#include <gtest/gtest.h>

#include <fstream>

#include "devtests/CreationRename.h"
#include "host/core/Files.h"
#include "scene/CreationFile.h"
#include "support/HeadlessHost.h"

namespace tuvo::test {
namespace {

namespace fs = std::filesystem;

// Renames real files in a temporary folder that is new for each test. Keyed writes the format
// ending in .es.creation, with side files named id.es-mesh.dat, and Plain writes the older single
// file ending in .creation. Most tests compare the full set of names afterwards, which catches a
// file left behind as well as one that is missing.
class CreationRename : public ::testing::Test {
protected:
    // Uses EXPECT because the fatal ASSERT macros cannot be used in a function that returns a
    // value; a failed write returns an empty path.
    fs::path Keyed(const std::string& id, std::vector<std::string> meshes = {}) {
        Creation::Model::SaveModel record;
        record.id = id;
        record.version = "3";
        auto written = Creation::Model::WriteCreationFile(record, dir_.path());
        EXPECT_TRUE(written) << id;
        // The content names its mesh, so a test can tell after a rename which side file ended up
        // where.
        for (auto& m : meshes) host::WriteFileAtomic(dir_.path() / (id + ".es-" + m + ".dat"), "mesh " + m);
        return written ? written.value() : fs::path();
    }
    fs::path Plain(const std::string& id) {
        const fs::path p = dir_.path() / (id + ".creation");
        host::WriteFileAtomic(p, R"({"id": ")" + id + R"(", "version": "2"})");
        return p;
    }
    // A set, because a directory is iterated in no fixed order.
    std::set<std::string> Names() const {
        std::set<std::string> out;
        for (auto& e : fs::directory_iterator(dir_.path())) out.insert(e.path().filename().string());
        return out;
    }
    std::string Read(const std::string& name) const { return host::ReadFile(dir_.path() / name).value_or("<none>"); }
    TempDir dir_;
};

TEST_F(CreationRename, FilesAreListedByTheNumberTheirNamesStartWith) {
    Plain("20240102030405009");
    Keyed("20240102030405010");
    Keyed("9");
    Plain("abc");
    Keyed("123456789012345678901234567890"); // longer than any 64-bit number
    // Not a creation file, so it must be absent from the list.
    host::WriteFileAtomic(dir_.path() / "notes.txt", "x");
    std::vector<std::string> names;
    for (auto& f : ::Test::ListCreationFiles(dir_.path())) names.push_back(f.filename().string());
    // The order is numeric, not textual: as text, 9 would come after 2024... and the 30-digit name
    // before it. A name without a leading number comes first.
    EXPECT_EQ(names, (std::vector<std::string>{"abc.creation", "9.es.creation", "20240102030405009.creation",
                                               "20240102030405010.es.creation",
                                               "123456789012345678901234567890.es.creation"}));
}

TEST_F(CreationRename, EachFileKeepsItsFormatAndTheSideFilesFollow) {
    auto keyed = Keyed("20240102030405001", {"m1", "m2"});
    auto plain = Plain("20240102030405002");
    // The new name is given without an ending; each file gets back the one it had, .es.creation
    // here and .creation for the next.
    auto a = ::Test::RenameCreationFile(keyed, "1");
    auto b = ::Test::RenameCreationFile(plain, "2");
    // Both results are dereferenced below, so the test has to stop here if either is empty.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(Names(), (std::set<std::string>{"1.es.creation", "1.es-m1.dat", "1.es-m2.dat", "2.creation"}));
    auto record = Creation::Model::ReadCreationFile(*a);
    ASSERT_TRUE(record) << record.error();
    // The id stored inside the file is rewritten too, not just the file name.
    EXPECT_EQ(record.value().id, "1");
    EXPECT_TRUE(record.value().ESCreation);
    EXPECT_EQ(Read("1.es-m1.dat"), "mesh m1");
    auto legacy = Creation::Model::ReadCreationFile(*b);
    ASSERT_TRUE(legacy) << legacy.error();
    EXPECT_EQ(legacy.value().id, "2");
    EXPECT_FALSE(legacy.value().ESCreation);
}

TEST_F(CreationRename, ARenameNeverReplacesAFile) {
    auto first = Keyed("1", {"m"});
    auto second = Keyed("20240102030405001", {"m"});
    const std::string before = Read("1.es.creation");
    EXPECT_FALSE(::Test::RenameCreationFile(second, "1"));
    EXPECT_EQ(Read("1.es.creation"), before);
    EXPECT_EQ(Read("1.es-m.dat"), "mesh m");
    EXPECT_TRUE(fs::exists(second));

    // Only a side file is in the way: still nothing moves.
    Keyed("20240102030405002", {"n"});
    host::WriteFileAtomic(dir_.path() / "7.es-n.dat", "someone else's");
    // The name 7.es.creation is free, but 7.es-n.dat is not. The targets of the side files
    // therefore have to be checked before the main file moves, or the creation would be split
    // between two names.
    EXPECT_FALSE(::Test::RenameCreationFile(dir_.path() / "20240102030405002.es.creation", "7"));
    EXPECT_FALSE(fs::exists(dir_.path() / "7.es.creation"));
    EXPECT_EQ(Read("7.es-n.dat"), "someone else's");
    EXPECT_EQ(Read("20240102030405002.es-n.dat"), "mesh n");
}

TEST_F(CreationRename, TypedNamesAreChecked) {
    auto file = Keyed("20240102030405001", {"m"});
    const auto before = Names();
    // Covers blank names, path parts, the word temp, a name ending in .es, a wildcard, and 300
    // characters, more than the 255 that common file systems allow.
    const std::vector<std::string> names = {"", "  ", "../x", "a/b", "..", "temp", "x.es", "a*", std::string(300, 'a')};
    for (const auto& name : names) {
        // Asks the name check and the rename separately, since the rename has to refuse on its own
        // even when a caller has not checked first.
        EXPECT_TRUE(::Test::RefusedCreationName(name)) << name;
        EXPECT_FALSE(::Test::RenameCreationFile(file, name)) << name;
    }
    EXPECT_EQ(Names(), before);
    // Where "../x" would have ended up, outside the folder whose names were just compared.
    EXPECT_FALSE(fs::exists(dir_.path().parent_path() / "x.es.creation"));
}

// Runs on the headless host because the file list is a scene component that needs a canvas,
// widgets and frames.
class FileList : public HeadlessHost {};

TEST_F(FileList, BatchRenameNumbersTheFilesInOrderAndOverwritesNothing) {
    const fs::path dir = dataDir() / "list";
    fs::create_directories(dir);
    Creation::Model::SaveModel r;
    r.id = "20240102030405005";
    ASSERT_TRUE(Creation::Model::WriteCreationFile(r, dir));
    host::WriteFileAtomic(dir / "20240102030405005.es-m.dat", "m");
    host::WriteFileAtomic(dir / "20240102030405003.creation", R"({"id": "20240102030405003"})");
    // "2" is taken by a file that comes later in the order (by its number, 2 < the others).
    r.id = "2";
    ASSERT_TRUE(Creation::Model::WriteCreationFile(r, dir));

    auto* canvas = scene().CreateGameObject("Canvas");
    canvas->AddComponent<host::ui::Canvas>();
    canvas->AddComponent<host::ui::RectTransform>();
    auto* list = host::ui::CreateWidget(scene(), "List", canvas);
    auto* scroll = list->AddComponent<host::ui::ScrollRect>();
    scroll->content = host::ui::RectOf(*host::ui::CreateWidget(scene(), "Content", list));
    auto* row = host::ui::CreateWidget(scene(), "Row", canvas);
    auto* op = row->AddComponent<::Test::CreationOperation>();
    op->oldName = row->AddComponent<host::ui::Text>();
    // The row serves as a template, so it is hidden; the list is expected to hold three rows, one
    // for each creation file.
    row->SetActive(false);
    auto* input = host::ui::CreateWidget(scene(), "Folder", canvas)->AddComponent<host::ui::InputField>();
    auto* handler = scene().CreateGameObject("FileHandler")->AddComponent<::Test::FileHandler>();
    handler->inputField = input;
    handler->scrollRect = scroll;
    handler->rowTemplate = row;
    // The handler's references are set before the scene loads and the first frame runs.
    scene().Load();
    Step();
    input->SetTextWithoutNotify(dir.string());
    handler->LoadCreation();
    // Fatal, because the next line indexes the first row.
    ASSERT_EQ(handler->Rows().size(), 3u);
    EXPECT_EQ(handler->Rows()[0]->oldName->text, "2.es.creation");

    // 2 -> "1"; ...003 -> "2"; ...005 -> "3".
    EXPECT_EQ(handler->BatchRename(), 3);
    std::set<std::string> names;
    for (auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"1.es.creation", "2.creation", "3.es.creation", "3.es-m.dat"}));
    EXPECT_EQ(handler->Rows().size(), 3u) << "listed again";

    // Run again: every file already has its number; nothing changes.
    EXPECT_EQ(handler->BatchRename(), 0);

    // A name without a number comes first and would take "1", which is taken:
    // that one rename fails and the file named 1 stays whole.
    r.id = "abc";
    ASSERT_TRUE(Creation::Model::WriteCreationFile(r, dir));
    handler->LoadCreation();
    ASSERT_EQ(handler->Rows()[0]->oldName->text, "abc.es.creation");
    // The order is now abc, 1, 2, 3, and each file aims for its position. The file abc wants
    // 1.es.creation, which exists, so it stays, yet its position is still used up. Then
    // 1.es.creation becomes 2.es.creation, which is free because the existing 2 is a plain
    // 2.creation; that one becomes 3.creation, and 3.es.creation becomes 4.es.creation with its
    // side file.
    handler->BatchRename();
    EXPECT_TRUE(fs::exists(dir / "abc.es.creation"));
    std::set<std::string> after;
    for (auto& e : fs::directory_iterator(dir)) after.insert(e.path().filename().string());
    EXPECT_EQ(after, (std::set<std::string>{"abc.es.creation", "2.es.creation", "3.creation", "4.es.creation",
                                            "4.es-m.dat"}))
        << "the old 1 moved on to 2; nothing was replaced";
}

} // namespace
} // namespace tuvo::test
