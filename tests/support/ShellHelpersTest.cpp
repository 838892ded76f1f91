/*
 * Tests deleting folder trees while counting what was removed, reading shortcut files and link
 * targets, and the SMB1 check. MakeTree builds the same small tree for each case, and Counts
 * gathers the three counters DeleteDirTree fills by reference so that one comparison checks them
 * all. Each case gets a fresh TempDir, so a failed deletion does not affect the next one.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "common/TempDir.h"
#include "support/ShellHelpers.h"

using namespace lorvane;
using namespace lorvane::test;
namespace fs = std::filesystem;

namespace {

// base/a.txt, base/.hidden (read-only), base/sub/c.txt
void MakeTree(const fs::path& base)
{
    fs::create_directories(base / "sub");
    WriteFileBytes((base / "a.txt").string(), "a");
    WriteFileBytes((base / ".hidden").string(), "b");
    // Only the file's own write bit is removed, and on POSIX deleting it depends on the folder's
    // permissions, so the counts below expect it to go without an error.
    fs::permissions(base / ".hidden", fs::perms::owner_read);
    WriteFileBytes((base / "sub" / "c.txt").string(), "c");
}

struct Counts {
    int dirs = 0, files = 0, errors = 0;
    // The defaulted comparison covers dirs, files and errors, so a mismatch reports all three
    // together.
    bool operator==(const Counts&) const = default;
};

}  // namespace

TEST(ShellHelpers, DeleteDirTreeCountsWhatWent)
{
    struct Case {
        const char* name;
        bool deleteBase;
        Counts want;
        bool baseStays;
    };
    // Deleting with the base counts 2 folders (base and sub) and 3 files (a.txt, .hidden,
    // sub/c.txt); keeping the base counts only sub and must leave base present but empty.
    for (const Case& c : {Case{"with the base", true, {2, 3, 0}, false}, Case{"keeping the base", false, {1, 3, 0}, true}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path base = dir.path() / "base";
        MakeTree(base);
        Counts got;
        DeleteDirTree(base.string(), "", c.deleteBase, got.dirs, got.files, got.errors);
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(fs::exists(base), c.baseStays);
        if (c.baseStays) {
            EXPECT_TRUE(fs::is_empty(base));
        }
    }
    // A missing folder changes nothing.
    Counts none;
    // A path that does not exist counts no folder, no file and no error.
    DeleteDirTree("/nonexistent/lorvane", "", true, none.dirs, none.files, none.errors);
    EXPECT_EQ(none, Counts{});
}

TEST(ShellHelpers, DeleteDirTreeRemovesLinksNotWhatTheyPointTo)
{
    TempDir dir;
    const fs::path base = dir.path() / "base", elsewhere = dir.path() / "elsewhere";
    MakeTree(base);
    fs::create_directories(elsewhere / "deep");
    WriteFileBytes((elsewhere / "keep.txt").string(), "k");
    WriteFileBytes((elsewhere / "deep" / "keep2.txt").string(), "k");
    fs::create_directory_symlink(elsewhere, base / "sub" / "link");
    fs::create_symlink(elsewhere / "keep.txt", base / "file-link");
    Counts got;
    DeleteDirTree(base.string(), "", true, got.dirs, got.files, got.errors);
    // The 3 folders are base, sub and the link in sub, and the 4 files are the three from MakeTree
    // plus file-link; neither link is followed into elsewhere.
    EXPECT_EQ(got, (Counts{3, 4, 0}));  // the folder link counts as a folder, the file link as a file
    EXPECT_FALSE(fs::exists(base));
    EXPECT_EQ(ReadFileText((elsewhere / "keep.txt").string()), "k");
    EXPECT_EQ(ReadFileText((elsewhere / "deep" / "keep2.txt").string()), "k");
}

TEST(ShellHelpers, DeleteDirTreeLeavesFoldersThatKeepAFile)
{
    TempDir dir;
    const fs::path base = dir.path() / "base";
    MakeTree(base);
    // An immutable file cannot be deleted even by root; not every file system has the flag.
    const std::string stuck = (base / "sub" / "c.txt").string();
    // Setting the immutable flag needs privileges and file system support, so a nonzero exit
    // status skips the test instead of failing it.
    if (std::system(("chattr +i '" + stuck + "' 2>/dev/null").c_str()) != 0) GTEST_SKIP() << "no immutable files here";
    Counts got;
    DeleteDirTree(base.string(), "", true, got.dirs, got.files, got.errors);
    // The flag is cleared before the checks so that TempDir can remove the file afterwards.
    std::system(("chattr -i '" + stuck + "'").c_str());
    // The file fails; sub is not tried; the base fails to go since sub stays.
    EXPECT_EQ(got, (Counts{0, 2, 2}));
    EXPECT_TRUE(fs::exists(stuck));
}

TEST(ShellHelpers, ReadShellLink)
{
    std::string target = "x", arguments = "x", workDir = "x", description = "x";
    bool admin = true;
    // A missing file returns 2 and clears every output, even though they held "x" and true before
    // the call.
    EXPECT_EQ(ReadShellLink("/nonexistent/target.lnk", target, arguments, workDir, description, admin), 2);
    EXPECT_EQ(target + arguments + workDir + description, "");
    EXPECT_FALSE(admin);

    const std::string lnk = std::string(LORVANE_TEST_DATA) + "/lnk/target.lnk";
    // Success returns 0, and the fields of the stored shortcut come back as written, Windows paths
    // included.
    EXPECT_EQ(ReadShellLink(lnk, target, arguments, workDir, description, admin), 0);
    EXPECT_EQ(target, "C:\\Photos\\Target");
    EXPECT_EQ(arguments, "/portable");
    EXPECT_EQ(workDir, "C:\\Photos");
    EXPECT_EQ(description, "Pictures to convert");
    EXPECT_FALSE(admin);

    TempDir dir;
    fs::create_directories(dir.path() / "photos");
    fs::create_directory_symlink(dir.path() / "photos", dir.path() / "link");
    // A symlink to a folder counts as a link, and its target is reported as the full path of the
    // folder.
    EXPECT_TRUE(GetLinkTarget(dir.file("link"), target, arguments, workDir, description));
    EXPECT_EQ(target, (dir.path() / "photos").string());

    WriteFileBytes(dir.file("broken.lnk"), "not a shortcut");
    // A file that is not a shortcut returns false and leaves target empty.
    EXPECT_FALSE(GetLinkTarget(dir.file("broken.lnk"), target, arguments, workDir, description));
    EXPECT_EQ(target, "");
}

TEST(ShellHelpers, NoNetworkFeatureOnThisSystem)
{
    EXPECT_FALSE(Smb1ClientEnabled());
}
