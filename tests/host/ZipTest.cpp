/*
 * Packs files into a flat archive and unpacks them again, then feeds UnpackFlat archives it has to
 * refuse. Refusal is all or nothing: the call must fail and leave the output folder empty, even
 * when good entries come before the bad one. Every case works in temporary folders of its own.
 */
#include <gtest/gtest.h>

#include "host/core/Files.h"
#include "host/zip/Zip.h"
#include "support/HeadlessHost.h"
#include "support/ZipBuilder.h"

namespace {

namespace fs = std::filesystem;
using tuvo::test::MakeZip;
using tuvo::test::TempDir;
using tuvo::test::ZipEntry;

// Sorted, because directory iteration has no defined order.
std::vector<std::string> FilesIn(const fs::path& dir) {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(FlatZip, PackedFilesUnpackUnderTheirBareNames) {
    TempDir src, out;
    host::WriteFileAtomic(src.path() / "a.es.creation", "{}");
    host::WriteFileAtomic(src.path() / "a.es-m.dat", std::string(100000, '\x07'));
    const fs::path archive = src.path() / "a.es.zip";
    ASSERT_TRUE(host::zip::PackFlat({src.path() / "a.es.creation", src.path() / "a.es-m.dat"}, archive));
    auto names = host::zip::UnpackFlat(archive, out.path());
    ASSERT_TRUE(names) << names.error();
    // '-' sorts before '.', so the .dat file comes first although it was packed second.
    EXPECT_EQ(FilesIn(out.path()), (std::vector<std::string>{"a.es-m.dat", "a.es.creation"}));
    EXPECT_EQ(host::ReadFile(out.path() / "a.es-m.dat"), std::string(100000, '\x07'));
    // A source that cannot be found makes packing fail as a whole.
    EXPECT_FALSE(host::zip::PackFlat({src.path() / "missing"}, archive));
}

TEST(FlatZip, AnyEntryThatIsNoRootLevelFileRefusesTheWholeArchive) {
    struct Row {
        const char* what;
        std::vector<ZipEntry> entries;
        // The rows that set limits give entry count, bytes per entry and bytes in total. Two
        // entries of 600 pass the 1000 per entry, but their 1200 break the total of 1000.
        host::zip::Limits limits{};
    };
    // Lives outside the loop because the "absolute" row needs a real path to aim at; it must stay
    // empty after every row.
    TempDir outside;
    const std::vector<Row> table = {
        {"parent", {{"ok.dat", "1"}, {"../evil.dat", "x"}}},
        {"absolute", {{"ok.dat", "1"}, {(outside.path() / "evil.dat").string(), "x"}}},
        {"nested", {{"ok.dat", "1"}, {"sub/evil.dat", "x"}}},
        {"folder", {{"ok.dat", "1"}, {"sub/", "", ZipEntry::Kind::Folder}}},
        {"link", {{"ok.dat", "1"}, {"evil.dat", "/etc/passwd", ZipEntry::Kind::Link}}},
        {"backslash", {{"ok.dat", "1"}, {"..\\evil.dat", "x"}}},
        {"too many", {{"1", "1"}, {"2", "2"}, {"3", "3"}}, {2, 1000, 1000}},
        {"too large", {{"ok.dat", std::string(2000, 'x')}}, {10, 1000, 100000}},
        {"too large in all", {{"1", std::string(600, 'x')}, {"2", std::string(600, 'x')}}, {10, 1000, 1000}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        TempDir work, out;
        host::WriteFileAtomic(work.path() / "a.zip", MakeZip(row.entries));
        auto result = host::zip::UnpackFlat(work.path() / "a.zip", out.path(), row.limits);
        EXPECT_FALSE(result);
        EXPECT_TRUE(FilesIn(out.path()).empty());
        // This is where "../evil.dat" would land if the name were followed from the output folder.
        EXPECT_FALSE(fs::exists(out.path().parent_path() / "evil.dat"));
        EXPECT_TRUE(FilesIn(outside.path()).empty());
    }
    TempDir work, out;
    // Has the opening signature of a zip but no complete entry behind it.
    host::WriteFileAtomic(work.path() / "bad.zip", "PK\x03\x04 truncated");
    EXPECT_FALSE(host::zip::UnpackFlat(work.path() / "bad.zip", out.path()));
}

} // namespace
