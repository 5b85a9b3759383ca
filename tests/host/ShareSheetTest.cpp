// The desktop share sheet where no desktop portal runs: the copy goes into the
// documents folder under a name that replaces nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "host/core/Files.h"
#include "host/services/Share.h"
#include "support/HeadlessHost.h"
#include "support/ScopedEnv.h"

namespace tuvo::test {
namespace {

namespace fs = std::filesystem;
using host::DesktopShareSheet;

struct DocumentsCase {
    const char* userDirs; // the user-dirs file, or null for none
    const char* expected; // below the home folder
};

TEST(DesktopShareSheet, TheDocumentsFolderComesFromTheUserDirsFile) {
    const DocumentsCase cases[] = {
        {nullptr, "Documents"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Papiere\"\n", "Papiere"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOCUMENTS_DIR=\"$HOME/Work/Docs\"\n", "Work/Docs"},
        // The home folder itself means the folder is switched off; bad lines are not followed.
        {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "Documents"},
        {"XDG_DOCUMENTS_DIR=relative/path\n", "Documents"},
    };
    for (const auto& c : cases) {
        TempDir home;
        if (c.userDirs) std::ofstream(home.path() / "user-dirs.dirs") << c.userDirs;
        ScopedEnv env({{"HOME", home.path().string()}, {"XDG_CONFIG_HOME", home.path().string()}});
        EXPECT_EQ(DesktopShareSheet::DocumentsFolder(), home.path() / c.expected) << (c.userDirs ? c.userDirs : "none");
    }
}

TEST(DesktopShareSheet, CopiesNeverReplaceAFileAndLeaveNoPartsBehind) {
    TempDir dir;
    const fs::path file = dir.path() / "model.stl", docs = dir.path() / "docs";
    std::ofstream(file, std::ios::binary) << "solid";
    fs::create_directories(docs);
    std::ofstream(docs / "model (2).stl") << "mine";
    std::string why;
    EXPECT_EQ(DesktopShareSheet::CopyUnderFreshName(file, docs, &why), docs / "model.stl") << why;
    EXPECT_EQ(DesktopShareSheet::CopyUnderFreshName(file, docs, &why), docs / "model (3).stl") << why;
    EXPECT_EQ(*host::ReadFile(docs / "model (2).stl"), "mine");
    EXPECT_EQ(*host::ReadFile(docs / "model (3).stl"), "solid");
    int entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(docs)) ++entries;
    EXPECT_EQ(entries, 3);
    EXPECT_TRUE(DesktopShareSheet::CopyUnderFreshName(dir.path() / "missing.stl", docs, &why).empty());
    EXPECT_FALSE(why.empty());
}

// Run by CTest on a private session bus where nothing owns the portal's name.
TEST(DesktopShareSheetOnBus, ABusWithoutAPortalFallsBackToTheDocumentsFolder) {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
    EXPECT_FALSE(DesktopShareSheet::PortalAvailable());
    TempDir home;
    ScopedEnv env({{"HOME", home.path().string()}, {"XDG_CONFIG_HOME", home.path().string()}});
    const fs::path file = home.path() / "model.stl";
    std::ofstream(file) << "solid";
    DesktopShareSheet sheet;
    const host::ShareResult r = sheet.ShareFiles({file});
    EXPECT_EQ(r.kind, host::ShareResult::Kind::Copied);
    EXPECT_EQ(r.copy, home.path() / "Documents" / "model.stl");
}

} // namespace
} // namespace tuvo::test
