#include <gtest/gtest.h>

#include <cstdlib>

#include "app/Environment.h"
#include "common/TempDir.h"
#include "support/Catalog.h"

using namespace lorvane;
using namespace lorvane::test;

TEST(Catalogs, GermanLookups)
{
    TCatalogs c;
    ASSERT_EQ(c.Load(LORVANE_LOCALE_DIR, "de", {"default", "dialogs", "units", "graphics", "missing"}), 4);
    struct Case {
        const char* domain;
        std::string english, german;
    };
    const Case kCases[] = {
        {"default", "Error converting:\r\n%s", "Fehler beim Konvertieren:\r\n%s"},  // LF back to CR LF
        {"default", "EPS-Directory: \r\n %s \r\ndoes not exist - Create?", "Das EPS-Verzeichnis: \r\n %s \r\nexistiert nicht - anlegen?"},
        {"default", "%u files converted!", "%u Dateien konvertiert!"},
        {"dialogs", "Could not create directory:\r\n%s!", "Verzeichnis:\r\n%s\r\nkonnte nicht erstellt werden!"},
        {"units", "Version", "Vers."},
        {"units", "Format error: ", "Format-Fehler: "},
        {"graphics", "Reading TIFF file failed - %s", "Laden des TIFF-Bildes fehlgeschlagen - %s"},
        {"graphics", "Illegal identification byte in PCX file header", "Ungültiges Identifikationsbyte im PCX-Dateiheader"},
        {"graphics", "No such text", "No such text"},
        {"default", "Reading TIFF file failed - %s", "Reading TIFF file failed - %s"},  // another domain's text
        {"nowhere", "Start", "Start"},
    };
    for (const auto& k : kCases) EXPECT_EQ(c.Translate(k.domain, k.english), k.german) << k.english;

    TCatalogs english;
    EXPECT_EQ(english.Load(LORVANE_LOCALE_DIR, "en", {"default"}), 0);
    EXPECT_EQ(english.Translate("default", "Start conversion"), "Start conversion");
}

TEST(Catalogs, DamagedCatalogIsIgnored)
{
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "de" / "LC_MESSAGES");
    WriteFileBytes(dir.file("de/LC_MESSAGES/default.mo"), std::string("\xde\x12\x04\x95\x00\x00\x00\x00\xff\xff\xff\x0f", 12));
    TCatalogs c;
    EXPECT_EQ(c.Load(dir.path().string(), "de", {"default"}), 0);
    EXPECT_EQ(c.Translate("default", "File: %s"), "File: %s");
}

TEST(Catalogs, SystemLanguage)
{
    struct Case {
        const char *language, *lcAll, *lang, *code;
    };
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
    EXPECT_EQ(LanguageCodeOf(0x07), "de");
    EXPECT_EQ(LanguageCodeOf(0x0407), "de");  // only the low 10 bits count
    EXPECT_EQ(LanguageCodeOf(0x11), "");      // Japanese is not in the table
}
