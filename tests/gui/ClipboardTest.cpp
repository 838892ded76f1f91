// Targa and PCX pictures through the offscreen platform's clipboard: back in
// their own format, offered as PNG, and nothing pasted from a clipboard
// without them.
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QtTest>

#include "gui/ImageClipboard.h"
#include "readers/PcxImage.h"
#include "readers/TargaImage.h"

using namespace lorvane;

namespace {

// 3 x 2 with distinct colours, so a flipped or shifted copy shows.
TBitmap Picture(TPixelFormat format)
{
    TBitmap b(3, 2, format);
    if (format == pf8bit) {
        b.Palette() = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}, {200, 100, 50}, {0, 0, 0}};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) b.ScanLine(y)[x] = static_cast<std::uint8_t>(y * 3 + x);
    } else {
        const int bpp = format == pf32bit ? 4 : 3;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                std::uint8_t* p = b.ScanLine(y) + x * bpp;
                p[0] = static_cast<std::uint8_t>(40 * x);      // B
                p[1] = static_cast<std::uint8_t>(100 * y);     // G
                p[2] = static_cast<std::uint8_t>(7 + x + y);   // R
                if (bpp == 4) p[3] = 255;
            }
    }
    return b;
}

void ComparePixels(const TBitmap& got, const TBitmap& want)
{
    QCOMPARE(got.Width(), want.Width());
    QCOMPARE(got.Height(), want.Height());
    for (int y = 0; y < want.Height(); ++y)
        for (int x = 0; x < want.Width(); ++x) QVERIFY(got.PixelColor(x, y) == want.PixelColor(x, y));
}

void ComparePng(const QClipboard& clipboard, const TBitmap& want)
{
    const QImage image = clipboard.image();
    QCOMPARE(image.size(), QSize(want.Width(), want.Height()));
    for (int y = 0; y < want.Height(); ++y)
        for (int x = 0; x < want.Width(); ++x) {
            const TPaletteEntry c = want.PixelColor(x, y);
            QCOMPARE(image.pixel(x, y), qRgb(c.R, c.G, c.B));
        }
}

}  // namespace

class ClipboardTest : public QObject {
    Q_OBJECT

private slots:
    void targaRoundTrip();
    void pcxRoundTrip();
    void nothingToPaste();
};

void ClipboardTest::targaRoundTrip()
{
    QClipboard& clipboard = *QGuiApplication::clipboard();
    TTarga source;
    source.SetBitmap(Picture(pf32bit));
    QVERIFY(gui::CopyToClipboard(source, clipboard));
    QVERIFY(clipboard.mimeData()->hasFormat(QStringLiteral("image/x-tga")));
    QVERIFY(clipboard.mimeData()->hasImage());
    TTarga back;
    QVERIFY(gui::PasteFromClipboard(back, clipboard));
    ComparePixels(back.Bitmap(), source.Bitmap());
    ComparePng(clipboard, source.Bitmap());
    // The PCX format is not on the clipboard.
    TPCXImage pcx;
    QVERIFY(!gui::PasteFromClipboard(pcx, clipboard));
}

void ClipboardTest::pcxRoundTrip()
{
    QClipboard& clipboard = *QGuiApplication::clipboard();
    for (TPixelFormat format : {pf8bit, pf24bit}) {
        TPCXImage source;
        source.Assign(Picture(format));
        QVERIFY(gui::CopyToClipboard(source, clipboard));
        QVERIFY(clipboard.mimeData()->hasFormat(QStringLiteral("image/x-pcx")));
        TPCXImage back;
        QVERIFY(gui::PasteFromClipboard(back, clipboard));
        QCOMPARE(int{back.PixelFormat()}, int{format});
        ComparePixels(back.Bitmap(), source.Bitmap());
        ComparePng(clipboard, source.Bitmap());
    }
}

void ClipboardTest::nothingToPaste()
{
    QClipboard& clipboard = *QGuiApplication::clipboard();
    clipboard.setText(QStringLiteral("not a picture"));
    TTarga targa;
    QVERIFY(!gui::PasteFromClipboard(targa, clipboard));
    // A damaged picture under the format's name is refused, not read past its end.
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/x-pcx"), QByteArray("\x0a\x05\x01\x08", 4));
    clipboard.setMimeData(data);
    TPCXImage pcx;
    QVERIFY(!gui::PasteFromClipboard(pcx, clipboard));
    // An empty picture is not copied and the clipboard keeps what it held.
    TTarga empty;
    QVERIFY(!gui::CopyToClipboard(empty, clipboard));
    QVERIFY(clipboard.mimeData()->hasFormat(QStringLiteral("image/x-pcx")));
}

QTEST_MAIN(ClipboardTest)
#include "ClipboardTest.moc"
