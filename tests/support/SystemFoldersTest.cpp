/*
 * Tests how folder constants resolve: user folders from the user-dirs file below XDG_CONFIG_HOME
 * with $HOME substituted, fallbacks below HOME, and program folders from environment variables.
 * The tests change the process environment with setenv, so what they set stays for later code in
 * the same process unless it is unset again.
 */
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
    // The file has a comment line, a path relative to $HOME, an absolute path and a non-ASCII
    // folder name, each of which must come back as written.
    WriteFileBytes(config + "/user-dirs.dirs",
                   "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                   "XDG_DOCUMENTS_DIR=\"/data/docs\"\nXDG_PUBLICSHARE_DIR=\"$HOME/Öffentlich\"\n");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // With XDG_DATA_HOME and PUBLIC unset, local app data falls back below HOME and the public
    // folder has to come from the user-dirs file.
    unsetenv("XDG_DATA_HOME");
    unsetenv("PUBLIC");
    EXPECT_EQ(GetSpecialFolder(CSIDL_DESKTOP), home + "/Schreibtisch");
    EXPECT_EQ(GetSpecialFolder(CSIDL_PERSONAL), "/data/docs");
    // The app data folder is XDG_CONFIG_HOME itself, and the favorites folder has no entry here,
    // so it gives an empty string.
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
    // With ProgramW6432 unset, kind 4 gives the same folder as the plain program files constant.
    EXPECT_EQ(GetProgramFolder(4), GetSpecialFolder(CSIDL_PROGRAM_FILES));
    EXPECT_EQ(GetProgramFolder(1), GetSpecialFolder(CSIDL_PROGRAM_FILES_COMMON));
    EXPECT_FALSE(GetLoginName().empty());
    EXPECT_FALSE(GetMachineName().empty());

    // Every kind from its own variable, so that each answers differently: the
    // kind counts modulo 128, and kinds beyond 5 are kind 0.
    setenv("ProgramFiles(x86)", "/x86", 1);
    setenv("CommonProgramFiles(x86)", "/x86-common", 1);
    setenv("ProgramW6432", "/w64", 1);
    setenv("CommonProgramW6432", "/w64-common", 1);
    const std::string files = GetSpecialFolder(CSIDL_PROGRAM_FILES), common = GetSpecialFolder(CSIDL_PROGRAM_FILES_COMMON);
    ASSERT_NE(files, common);
    struct Case {
        int kind;
        std::string folder;
    };
    // Worked kinds: 129 % 128 is 1, giving common; 131 gives 3 and 256 + 5 gives 5; 6 and 127 lie
    // beyond 5 and act as 0, as does -1.
    const Case kCases[] = {
        {0, files},          {1, common},         {2, "/x86"},   {3, "/x86-common"}, {4, "/w64"},
        {5, "/w64-common"},  {6, files},          {127, files},  {128, files},       {129, common},
        {131, "/x86-common"}, {132, "/w64"},      {256 + 5, "/w64-common"},          {-1, files},
    };
    for (const auto& c : kCases) EXPECT_EQ(GetProgramFolder(c.kind), c.folder) << "kind " << c.kind;
    // An empty variable counts as none.
    setenv("ProgramW6432", "", 1);
    EXPECT_EQ(GetProgramFolder(4), files);
    // The variables are removed again so that later tests see the environment as before.
    for (const char* v : {"ProgramFiles(x86)", "CommonProgramFiles(x86)", "ProgramW6432", "CommonProgramW6432"}) unsetenv(v);
}
