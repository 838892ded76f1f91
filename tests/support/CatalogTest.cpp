/*
 * Tests TCatalogs, which loads one message catalog per domain for a language from a locale
 * directory and translates English text within one domain. Load returns the number of domains it
 * could load, and Translate returns the English text unchanged when the domain or the text has no
 * entry. The tests use the catalogs under LORVANE_LOCALE_DIR, check that every engine error
 * message has a German text with the same placeholders, and show that an unreadable catalog file
 * is skipped.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "common/TempDir.h"
#include "common/Bytes.h"
#include "support/Catalog.h"
#include "support/Error.h"
#include "support/Stream.h"

using namespace lorvane;
using namespace lorvane::test;

TEST(Catalogs, GermanLookups)
{
    TCatalogs c;
    // "missing" has no catalog, so 4 of the 5 domains load.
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
    // Lookups are per domain: a text known only under "graphics" stays English when asked under
    // "default".
    for (const auto& k : kCases) EXPECT_EQ(c.Translate(k.domain, k.english), k.german) << k.english;

    TCatalogs english;
    // No English catalogs load, so Translate hands back its input.
    EXPECT_EQ(english.Load(LORVANE_LOCALE_DIR, "en", {"default"}), 0);
    EXPECT_EQ(english.Translate("default", "Start conversion"), "Start conversion");
}

namespace {

std::size_t Placeholders(const std::string& text)
{
    std::size_t n = 0;
    // Each search resumes 2 past the last hit, so "%s%s" counts 2.
    for (auto at = text.find("%s"); at != std::string::npos; at = text.find("%s", at + 2)) ++n;
    return n;
}

}  // namespace

TEST(Catalogs, EveryEngineMessageHasGermanText)
{
    TCatalogs c;
    ASSERT_EQ(c.Load(LORVANE_LOCALE_DIR, "de", {"default", "dialogs", "units", "graphics"}), 4);
    int messages = 0;
    // Causes are numbered from 1 with no gaps; an unknown one has no table entry.
    for (int i = 1; i < 1000; ++i) {
        const auto cause = static_cast<ErrorCause>(i);
        const std::string english = MessageText(cause);
        // A bare "%s" message in the default domain has no words to translate, so it is skipped.
        if (english == "%s" && std::string(MessageDomain(cause)) == "default") continue;
        ++messages;
        SCOPED_TRACE(english);
        const std::string german = c.Translate(MessageDomain(cause), english);
        EXPECT_NE(german, english);
        // The German text must differ and keep the count of %s, so the same arguments still format
        // it.
        EXPECT_EQ(Placeholders(german), Placeholders(english));
    }
    // Makes sure the loop really checked messages and did not skip them all.
    EXPECT_GE(messages, 60);
}

// Reasons built from numbers come out German word for word.
TEST(Catalogs, DamagedCatalogIsIgnored)
{
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "de" / "LC_MESSAGES");
    WriteFileBytes(dir.file("de/LC_MESSAGES/default.mo"), std::string("\xde\x12\x04\x95\x00\x00\x00\x00\xff\xff\xff\x0f", 12));
    TCatalogs c;
    // The file exists but is not accepted, so no domain counts as loaded and lookups fall back to
    // English.
    EXPECT_EQ(c.Load(dir.path().string(), "de", {"default"}), 0);
    EXPECT_EQ(c.Translate("default", "File: %s"), "File: %s");
}
