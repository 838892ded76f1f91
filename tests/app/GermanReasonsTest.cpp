// Reasons from the readers and the limits come out wholly German: every
// fragment that is words has a message of its own.
#include <gtest/gtest.h>

#include <functional>

#include "common/Bytes.h"
#include "readers/BmpImage.h"
#include "support/Catalog.h"
#include "support/Error.h"
#include "support/Limits.h"
#include "support/Stream.h"

using namespace lorvane;
using namespace lorvane::test;

// Each case's German reason is rendered through the loaded catalogs and compared as one whole
// sentence, so any fragment left untranslated would show up as a mismatch.
TEST(Catalogs, ReasonsAreGermanThroughout)
{
    TCatalogs c;
    // Load returns how many of the named domains it found; anything other than 2 stops the test
    // before a missing catalog could pass for a translation.
    ASSERT_EQ(c.Load(LORVANE_LOCALE_DIR, "de", {"units", "graphics"}), 2);
    // Runs a failing call and renders the EngineError through the catalogs' Translate. A call that
    // does not throw returns a marker string that matches no expected sentence.
    auto reason = [&](const std::function<void()>& fail) {
        try {
            fail();
        } catch (const EngineError& e) {
            return e.Text([&](const char* domain, const char* text) { return c.Translate(domain, text); });
        }
        return std::string("no failure");
    };
    // Builds a one-by-one BMP with a 54-byte pixel offset and the given header size, bit depth and
    // compression. The rest of the header is zero-filled, so only the varied field can make
    // LoadBmp refuse the file.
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
    // Each BMP case changes a single header field from a plain 40-byte, 24-bit file. The two size
    // cases go over one side first, then only the total pixel limit.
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
