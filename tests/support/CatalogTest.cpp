#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "app/Environment.h"
#include "common/TempDir.h"
#include "common/Bytes.h"
#include "readers/BmpImage.h"
#include "support/Catalog.h"
#include "support/Error.h"
#include "support/Limits.h"
#include "support/Stream.h"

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

namespace {

std::size_t Placeholders(const std::string& text)
{
    std::size_t n = 0;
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
        if (english == "%s" && std::string(MessageDomain(cause)) == "default") continue;
        ++messages;
        SCOPED_TRACE(english);
        const std::string german = c.Translate(MessageDomain(cause), english);
        EXPECT_NE(german, english);
        EXPECT_EQ(Placeholders(german), Placeholders(english));
    }
    EXPECT_GE(messages, 60);
}

// Reasons built from numbers come out German word for word.
TEST(Catalogs, ReasonsAreGermanThroughout)
{
    TCatalogs c;
    ASSERT_EQ(c.Load(LORVANE_LOCALE_DIR, "de", {"units", "graphics"}), 2);
    auto reason = [&](const std::function<void()>& fail) {
        try {
            fail();
        } catch (const EngineError& e) {
            return e.Text([&](const char* domain, const char* text) { return c.Translate(domain, text); });
        }
        return std::string("no failure");
    };
    auto bmp = [](std::uint32_t headerSize, std::uint32_t compression, unsigned bits) {
        return [=] {
            const Bytes file = ByteBuilder()
                                   .text("BM").u32(0).u32(0).u32(54)
                                   .u32(headerSize).u32(1).u32(1).u16(1).u16(bits).u32(compression)
                                   .fill(20, 0).fill(16, 0).b;
            TMemoryStream s(file);
            LoadBmp(s);
        };
    };
    struct Case {
        std::function<void()> fail;
        std::string german;
    };
    const Case kCases[] = {
        {bmp(1713403000, 0, 24), "Nicht unterstütztes BMP-Format: Header von 1713403000 Bytes"},
        {bmp(40, 9, 24), "Nicht unterstütztes BMP-Format: Kompression 9"},
        {bmp(40, 4, 24), "Nicht unterstütztes BMP-Format: eingebettetes JPEG"},
        {bmp(40, 1, 24), "Nicht unterstütztes BMP-Format: lauflängenkodierte Daten mit 24 Bit"},
        {bmp(40, 0, 7), "Nicht unterstütztes BMP-Format: 7 Bit pro Pixel"},
        {[] { CheckImageSize(65535, 65536); },
         "Das Bild ist zu groß: 65535 x 65536 Pixel, mehr als 65535 an einer Seite"},
        {[] { CheckImageSize(65535, 65535); },
         "Das Bild ist zu groß: 65535 x 65535 Pixel, mehr als die Grenze von 134217728 Pixeln"},
    };
    for (const auto& k : kCases) EXPECT_EQ(reason(k.fail), k.german);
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
