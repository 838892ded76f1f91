/*
 * Tests for the language choice, the configuration file's place, placeholder expansion, settings
 * folders, the program's own path, version texts and the system language. LanguageSetup points
 * XDG_CONFIG_HOME at a temporary folder, clears LANGUAGE, sets LC_ALL to C and resets the language
 * setup. Because the environment and the setup are process-wide, each test builds its own before
 * it reads anything.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/Environment.h"
#include "common/TempDir.h"
#include "support/Paths.h"

using namespace lorvane;
using namespace lorvane::test;
namespace fs = std::filesystem;

namespace {

// A configuration folder of our own, and a fresh start of the language setup.
struct LanguageSetup {
    TempDir dir;
    std::string config;
    LanguageSetup() : config(dir.file("config"))
    {
        fs::create_directories(config);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("LANGUAGE", "", 1);
        setenv("LC_ALL", "C", 1);
        InitLanguage("Vendor", "", {}, {});
    }
};

}  // namespace

TEST(Environment, LanguageOptions)
{
    LanguageSetup s;
    // By default the file is named after the program and sits in the vendor folder under the
    // configuration home.
    const std::string defaultConfig = s.config + "/Vendor/" + ProgramName() + ".cfg";
    EXPECT_EQ(ConfigFile(), defaultConfig);
    EXPECT_EQ(VendorFolder(), "Vendor");
    struct Case {
        std::vector<std::string> args;
        std::string code, config;
    };
    // "/lang:german" keeps "ge". A dash and upper case work as well as a slash, and later
    // arguments are ignored. An /ini value is expanded, and its file name is replaced by the
    // program's with a .cfg extension ("x.cfg" and "my.ini" both change). A relative /ini counts
    // only with /portable, where it resolves under the program folder. A bare "/" selects the
    // program folder.
    const Case kCases[] = {
        {{"/lang:german"}, "ge", defaultConfig},
        {{"/lang:"}, "", defaultConfig},
        {{"-LANG:de"}, "de", defaultConfig},
        {{"/l:fr", "/home/user/pictures"}, "fr", defaultConfig},
        {{"/ini:%appdata%/Sub/"}, "", s.config + "/Sub/" + ProgramName() + ".cfg"},
        {{"/portable", "/ini:my.ini"}, "", ProgramFolder() + "my.cfg"},
        {{"/ini:my.ini"}, "", defaultConfig},
        {{"/"}, "", ProgramFolder() + ProgramName() + ".cfg"},
        {{"-ini:" + s.config + "/other/x.cfg"}, "", s.config + "/other/" + ProgramName() + ".cfg"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args[0]);
        // Reading the arguments can move the configuration file, so each case starts from a fresh
        // setup.
        InitLanguage("Vendor", "", {}, {});
        EXPECT_EQ(ReadLanguageSetting(c.args), c.code);
        EXPECT_EQ(ConfigFile(), c.config);
    }
}

TEST(Environment, ConfigurationFileAndSystem)
{
    LanguageSetup s;
    fs::create_directories(s.config + "/Vendor");
    WriteFileBytes(ConfigFile(), "[Language]\nLangID=de_DE\n");
    // The file's LangID de_DE gives "de", and a language on the command line takes precedence over
    // the file.
    EXPECT_EQ(SelectLanguage({}), "de");
    EXPECT_EQ(SelectLanguage({"/lang:fr"}), "fr");
    fs::remove(ConfigFile());
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(SelectLanguage({}), "");  // Japanese is not in the table
    setenv("LC_ALL", "sv_SE.UTF-8", 1);
    EXPECT_EQ(SelectLanguage({}), "sv");
}

TEST(Environment, PlaceholdersAndFolders)
{
    LanguageSetup s;
    EXPECT_EQ(ExpandPlaceholders("%appdata%/x"), s.config + "/x");
    // Matching is case-sensitive.
    EXPECT_EQ(ExpandPlaceholders("%APPDATA%/x"), "%APPDATA%/x");  // found, but not spelled as listed
    // %user% and %computer% expand to nothing here.
    EXPECT_EQ(ExpandPlaceholders("a%user%b%computer%c"), "abc");
    EXPECT_EQ(ExpandPlaceholders("%progpath%") + "/", ProgramFolder());
    EXPECT_EQ(ExpandPlaceholders("plain/text"), "plain/text");
    EXPECT_TRUE(IsAbsolutePath("/a"));
    EXPECT_FALSE(IsAbsolutePath("a/b"));
    EXPECT_FALSE(IsAbsolutePath(""));

    auto [app, def] = GetAppPaths();
    EXPECT_EQ(app, s.config + "/Vendor");
    EXPECT_TRUE(fs::is_directory(app));
    EXPECT_EQ(def.back(), '/');
    WriteFileBytes(s.config + "/blocked", "x");
    // "blocked" is a plain file, so no folder can be made beneath it, and the call falls back to
    // the program folder.
    EXPECT_EQ(GetSettingsFolder("blocked/sub", true), ProgramFolder());
}

// The program's folder and name are those of the file running: this suite's
// executable, named by the build.
TEST(Environment, ProgramFolderHoldsTheRunningExecutable)
{
    const std::string folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(ProgramName(), "app_tests");
    EXPECT_EQ(ExecutablePath(), folder + "app_tests");
    EXPECT_TRUE(fs::equivalent(folder + "app_tests", "/proc/self/exe"));
}

TEST(Environment, VersionTexts)
{
    LanguageSetup s;
    TFileVersionInfo info;
    ASSERT_TRUE(ReadVersionInfo(ExecutablePath(), info));
    EXPECT_EQ(info.Version, "2.1.1.0");
    EXPECT_EQ(info.Description, "Lorvane");
    EXPECT_EQ(info.InternalName, "");
    // A file without version data makes the read fail.
    EXPECT_FALSE(ReadVersionInfo("/etc/hostname", info));
    // The last argument is how many version parts are shown: 3 gives 2.1.1 and 4 gives 2.1.1.0.
    EXPECT_EQ(GetVersionStrings("Lorvane", "9", "", 3).first, "Lorvane (Version 2.1.1)");
    EXPECT_EQ(GetVersionStrings("Lorvane", "9", "", 4).first, "Lorvane (Version 2.1.1.0)");
    EXPECT_FALSE(GetVersionStrings("Lorvane", "9", "", 3).second.empty());
    SelectCatalogs("de");
    // The wording follows the selected catalog, which is German here.
    EXPECT_EQ(GetVersionStrings("Lorvane", "9", "", 3).first, "Lorvane (Vers. 2.1.1)");
}

TEST(Catalogs, SystemLanguage)
{
    struct Case {
        const char *language, *lcAll, *lang, *code;
    };
    // LANGUAGE's first entry comes before LC_ALL, and LC_ALL comes before LANG. "C" and codes
    // missing from the table give "", and nb_NO maps to "no".
    const Case kCases[] = {
        {"", "", "de_DE.UTF-8", "de"}, {"", "fr_FR", "de_DE", "fr"}, {"pt_BR:de", "", "", "pt"},
        {"", "", "ja_JP.UTF-8", ""},   {"", "", "C", ""},             {"", "", "nb_NO", "no"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.code);
        setenv("LANGUAGE", c.language, 1);
        setenv("LC_ALL", c.lcAll, 1);
        unsetenv("LC_MESSAGES");
        setenv("LANG", c.lang, 1);
        EXPECT_EQ(GetSystemLanguageCode(), c.code);
    }
    // 0x0407 masked to its low 10 bits is 0x007, the same code as 0x07.
    EXPECT_EQ(LanguageCodeOf(0x07), "de");
    EXPECT_EQ(LanguageCodeOf(0x0407), "de");  // only the low 10 bits count
    EXPECT_EQ(LanguageCodeOf(0x11), "");      // Japanese is not in the table
}
