// Targa and PCX pictures on the clipboard: in their own formats under the
// shared MIME database's names, and as a PNG other programs can paste.
#pragma once

class QClipboard;
class QImage;

namespace lorvane {
class TBitmap;
class TPCXImage;
class TTarga;
}  // namespace lorvane

namespace lorvane::gui {

inline constexpr const char* kTargaMimeType = "image/x-tga";
inline constexpr const char* kPcxMimeType = "image/x-pcx";

// A 32-bit RGB copy of any bitmap.
QImage ToQImage(const TBitmap& Bitmap);

// False when the picture is empty or cannot be written ("Saving to
// clipboard failed"); the clipboard then keeps what it held.
bool CopyToClipboard(TTarga& Image, QClipboard& Clipboard);
bool CopyToClipboard(TPCXImage& Image, QClipboard& Clipboard);
// False when the clipboard holds no picture of the format or a damaged one
// ("Loading from clipboard failed").
bool PasteFromClipboard(TTarga& Image, const QClipboard& Clipboard);
bool PasteFromClipboard(TPCXImage& Image, const QClipboard& Clipboard);

}  // namespace lorvane::gui
