#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/TempDir.h"
#include "support/SystemFolders.h"

using namespace lorvane;
using namespace lorvane::test;

TEST(SystemFolders, XdgFolders)
{
    TempDir dir;
    const std::string home = dir.file("home"), config = dir.file("config");
    std::filesystem::create_directories(config);
    WriteFileBytes(config + "/user-dirs.dirs",
                   "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                   "XDG_DOCUMENTS_DIR=\"/data/docs\"\nXDG_PUBLICSHARE_DIR=\"$HOME/Öffentlich\"\n");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("PUBLIC");
    EXPECT_EQ(GetSpecialFolder(CSIDL_DESKTOP), home + "/Schreibtisch");
    EXPECT_EQ(GetSpecialFolder(CSIDL_PERSONAL), "/data/docs");
    EXPECT_EQ(GetSpecialFolder(CSIDL_APPDATA), config);
    EXPECT_EQ(GetSpecialFolder(CSIDL_LOCAL_APPDATA), home + "/.local/share");
    EXPECT_EQ(GetSpecialFolder(CSIDL_PROFILE), home);
    EXPECT_EQ(GetSpecialFolder(CSIDL_FAVORITES), "");
    EXPECT_EQ(GetPublicFolder(), home + "/Öffentlich");

    // Without the file: the usual names below the home folder.
    setenv("XDG_CONFIG_HOME", dir.file("none").c_str(), 1);
    EXPECT_EQ(GetSpecialFolder(CSIDL_PERSONAL), home + "/Documents");
    EXPECT_EQ(GetPublicFolder(), "");
}

TEST(SystemFolders, ProgramFolders)
{
    unsetenv("ProgramW6432");
    EXPECT_EQ(GetProgramFolder(4), GetSpecialFolder(CSIDL_PROGRAM_FILES));
    setenv("ProgramW6432", "/opt/programs", 1);
    EXPECT_EQ(GetProgramFolder(4), "/opt/programs");
    EXPECT_EQ(GetProgramFolder(6), GetProgramFolder(0));
    EXPECT_EQ(GetProgramFolder(128), GetProgramFolder(0));
    EXPECT_EQ(GetProgramFolder(1), GetSpecialFolder(CSIDL_PROGRAM_FILES_COMMON));
    EXPECT_FALSE(GetLoginName().empty());
    EXPECT_FALSE(GetMachineName().empty());
}
