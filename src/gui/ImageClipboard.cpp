/*
 * Puts Targa and PCX pictures on a QClipboard and reads them back. The public overloads only pick
 * the MIME name and forward to two templates. Copy writes the picture through the image's
 * SaveToStream into a memory stream, then offers those bytes under the format's MIME name next to
 * a QImage made by ToQImage. Paste looks for the format's MIME name, feeds its bytes to
 * LoadFromStream and reports whether a picture resulted. Both turn an EngineError into false.
 */
#include "gui/ImageClipboard.h"

#include <cstdint>
#include <span>

#include <QClipboard>
#include <QImage>
#include <QMimeData>

#include "readers/PcxImage.h"
#include "readers/TargaImage.h"
#include "support/Error.h"
#include "support/OutputFile.h"
#include "support/Stream.h"

namespace lorvane::gui {

namespace {

template <class Image>
bool Copy(Image& image, const TBitmap& picture, const char* mimeType, QClipboard& clipboard)
{
    if (picture.Empty()) return false;
    TMemoryOutStream out;
    try {
        image.SaveToStream(out);
    } catch (const EngineError&) {
        return false;
    }
    // Built only after saving succeeded, so a failed save leaves the clipboard as it was;
    // setMimeData passes ownership of this object to the clipboard.
    auto* data = new QMimeData;
    const std::vector<std::uint8_t>& bytes = out.Bytes();
    data->setData(QString::fromLatin1(mimeType),
                  QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    data->setImageData(ToQImage(picture));  // offered as image/png
    clipboard.setMimeData(data);
    return true;
}

template <class Image>
bool Paste(Image& image, const char* mimeType, const QClipboard& clipboard)
{
    const QMimeData* data = clipboard.mimeData();
    if (!data || !data->hasFormat(QString::fromLatin1(mimeType))) return false;
    const QByteArray bytes = data->data(QString::fromLatin1(mimeType));
    TMemoryStream in(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
    try {
        image.LoadFromStream(in);
    } catch (const EngineError&) {
        return false;
    }
    // A load that throws nothing can still leave no picture, and that counts as a failure too.
    return !image.Empty();
}

}  // namespace

QImage ToQImage(const TBitmap& Bitmap)
{
    QImage image(Bitmap.Width(), Bitmap.Height(), QImage::Format_RGB32);
    // Copies pixel by pixel through PixelColor, so palette pictures come out as plain RGB, each
    // pixel fully opaque.
    for (int y = 0; y < Bitmap.Height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < Bitmap.Width(); ++x) {
            const TPaletteEntry c = Bitmap.PixelColor(x, y);
            row[x] = qRgb(c.R, c.G, c.B);
        }
    }
    return image;
}

bool CopyToClipboard(TTarga& Image, QClipboard& Clipboard)
{
    return Copy(Image, Image.Bitmap(), kTargaMimeType, Clipboard);
}

bool CopyToClipboard(TPCXImage& Image, QClipboard& Clipboard)
{
    return Copy(Image, Image.Bitmap(), kPcxMimeType, Clipboard);
}

bool PasteFromClipboard(TTarga& Image, const QClipboard& Clipboard) { return Paste(Image, kTargaMimeType, Clipboard); }

bool PasteFromClipboard(TPCXImage& Image, const QClipboard& Clipboard) { return Paste(Image, kPcxMimeType, Clipboard); }

}  // namespace lorvane::gui
