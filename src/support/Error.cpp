/*
 * Looks up the English text and text domain of each failure cause, fills in the "%s" places of a
 * message, and builds EngineError. The constructor formats the message once, untranslated, so that
 * what() holds the English text. Text() formats it again with every text passed through a
 * translator. With a reason, the reason's message is filled with the arguments first, and that
 * result fills the cause's own "%s".
 */
#include "support/Error.h"

namespace lorvane {

namespace {

struct MessageEntry {
    ErrorCause cause;
    const char* domain;
    const char* text;
};

// Entries are found by their cause, not by position, so the order here need not follow the enum. A
// cause with no entry, such as None, falls back to the "%s" text in the "default" domain.
constexpr MessageEntry kMessages[] = {
    {ErrorCause::FileCreate, "units", "Cannot create file \"%s\". %s"},
    {ErrorCause::FileWrite, "units", "Cannot write file \"%s\". %s"},
    {ErrorCause::FileRead, "units", "Cannot read file \"%s\". %s"},
    {ErrorCause::FileOpen, "units", "Cannot open file \"%s\". %s"},
    {ErrorCause::ImageTooLarge, "graphics", "The image is too large: %s"},
    {ErrorCause::BadPixelFormat, "graphics", "Unsupported pixel format: %s"},
    {ErrorCause::Truncated, "graphics", "The file ends before the image is complete"},
    {ErrorCause::DataTooShort, "graphics", "The file is too short for the image its header declares"},
    {ErrorCause::TargaImageType, "graphics", "Unsupported Targa image type %s"},
    {ErrorCause::TargaPixelDepth, "graphics", "Unsupported Targa pixel depth %s for image type %s"},
    {ErrorCause::TargaColorMap, "graphics", "Unsupported Targa colour map entry size %s"},
    {ErrorCause::TargaNoImageData, "graphics", "The Targa file contains no image data"},
    {ErrorCause::PcxId, "graphics", "Illegal identification byte in PCX file header"},
    {ErrorCause::PcxVersion, "graphics", "Only PC Paintbrush (plus) V3.0 and higher are supported"},
    {ErrorCause::PcxWidth, "graphics", "Illegal width entry in PCX file header"},
    {ErrorCause::PcxHeight, "graphics", "Illegal height entry in PCX file header"},
    {ErrorCause::PcxTooWide, "graphics", "Width of PCX image is too large to handle"},
    {ErrorCause::PcxFormat, "graphics", "Unsupported PCX format"},
    {ErrorCause::PcxPalette, "graphics", "Invalid palette signature found"},
    {ErrorCause::PcxAssignTo, "graphics", "Can only AssignTo a TBitmap"},
    {ErrorCause::PcxAssign, "graphics", "Can only Assign a TBitmap or a TPicture"},
    {ErrorCause::PcxTooShort, "graphics", "The PCX file is too short"},
    {ErrorCause::PcxNoPixels, "graphics", "The PCX image has no pixels"},
    {ErrorCause::PcxEmptyBitmap, "graphics", "The bitmap is empty"},
    {ErrorCause::TiffSaveFailed, "graphics", "Saving TIFF image failed - %s"},
    {ErrorCause::TiffEmptyBitmap, "graphics", "the bitmap is empty"},
    {ErrorCause::TiffFailed, "graphics", "Reading TIFF file failed - %s"},
    {ErrorCause::TiffNotTiff, "graphics", "not a TIFF file"},
    {ErrorCause::TiffTiled, "graphics", "tiled TIFF images are not supported"},
    {ErrorCause::TiffNoStrips, "graphics", "the image has no strips"},
    {ErrorCause::TiffCompression, "graphics", "compression %s is not supported"},
    {ErrorCause::TiffBitDepth, "graphics", "%s bits per pixel are not supported"},
    {ErrorCause::TiffPhotometric, "graphics", "photometric interpretation %s is not supported for %s bits per pixel"},
    {ErrorCause::TiffColorMap, "graphics", "the colour map is missing or too short"},
    {ErrorCause::TiffStrips, "graphics", "the strips do not cover the image"},
    {ErrorCause::TiffLzw, "graphics", "the LZW data is damaged"},
    {ErrorCause::TiffRowsPerStrip, "graphics", "RowsPerStrip is 0"},
    {ErrorCause::BmpNotBmp, "graphics", "Not a BMP file"},
    {ErrorCause::BmpFormat, "graphics", "Unsupported BMP format: %s"},
    {ErrorCause::JpegError, "graphics", "JPEG error: %s"},
    {ErrorCause::PngError, "graphics", "PNG error: %s"},
    {ErrorCause::GifError, "graphics", "GIF error: %s"},
    {ErrorCause::GifNoImage, "graphics", "The GIF file holds no image"},
    {ErrorCause::UnknownExtension, "graphics", "Unknown picture file extension (%s)"},
    {ErrorCause::EmptyImage, "graphics", "The image has no pixels"},
    {ErrorCause::OutOfMemory, "units", "Out of memory"},
    {ErrorCause::BlobOpen, "graphics", "Cannot read the database field: %s"},
    {ErrorCause::BlobWrite, "graphics", "Cannot write the database field: %s"},
    {ErrorCause::ResourceNotFound, "units", "Resource %s not found"},
    {ErrorCause::GifEmpty, "graphics", "The GIF image has no pixels (%s x %s)"},
    {ErrorCause::BmpHeaderSize, "graphics", "Unsupported BMP format: header of %s bytes"},
    {ErrorCause::BmpEmbedded, "graphics", "Unsupported BMP format: embedded %s"},
    {ErrorCause::BmpCompression, "graphics", "Unsupported BMP format: compression %s"},
    {ErrorCause::BmpNegativeWidth, "graphics", "Unsupported BMP format: negative width"},
    {ErrorCause::BmpRunLengthBits, "graphics", "Unsupported BMP format: run-length data of %s bits"},
    {ErrorCause::BmpBitFieldBits, "graphics", "Unsupported BMP format: bit fields of %s bits"},
    {ErrorCause::BmpBitCount, "graphics", "Unsupported BMP format: %s bits per pixel"},
    {ErrorCause::ImageSideLimit, "graphics", "The image is too large: %s pixels, more than %s on a side"},
    {ErrorCause::ImagePixelLimit, "graphics", "The image is too large: %s pixels, more than the limit of %s pixels"},
    {ErrorCause::ImageSize, "graphics", "The image is too large: %s pixels"},
    {ErrorCause::NoPaletteReduction, "graphics", "Unsupported pixel format: no palette reduction"},
    {ErrorCause::BlobNoRow, "graphics", "The database table has no row %s"},
    {ErrorCause::OutputIsInput, "default", "The output \"%s\" would replace a picture of this batch; nothing was written"},
    {ErrorCause::NotRegularFile, "default", "Not a regular file: only files are read as pictures, never pipes, devices or folders"},
    {ErrorCause::Unexpected, "default", "Unexpected failure: %s"},
    {ErrorCause::TiffFillOrder, "graphics", "FillOrder %s is not supported"},
    {ErrorCause::TiffPlanar, "graphics", "separate colour planes are not supported"},
    {ErrorCause::TiffBigTiff, "graphics", "BigTIFF files are not supported"},
    {ErrorCause::TiffLibrary, "graphics", "libtiff reports: %s"},
    {ErrorCause::TiffLibraryFailed, "graphics", "libtiff cannot read the image"},
    {ErrorCause::TiffSampleFormat, "graphics", "SampleFormat %s with %s bits per sample is not supported"},
};

// Linear scan over the table; the first entry with the cause wins.
const MessageEntry* Find(ErrorCause cause)
{
    for (const auto& m : kMessages)
        if (m.cause == cause) return &m;
    return nullptr;
}

// A translator that ignores the domain and returns the text unchanged, used to build the English
// what() message.
std::string Identity(const char*, const char* text) { return text; }

}  // namespace

const char* MessageText(ErrorCause cause)
{
    const MessageEntry* m = Find(cause);
    // Without an entry, "%s" passes the first argument through as the whole message.
    return m ? m->text : "%s";
}

const char* MessageDomain(ErrorCause cause)
{
    const MessageEntry* m = Find(cause);
    return m ? m->domain : "default";
}

// Only the first two "%s" receive arguments; a third and any later ones are dropped. A '%' not
// followed by 's' is copied as it is. Example: "Cannot open file \"%s\". %s" with "a.png" and "No
// such file" gives: Cannot open file "a.png". No such file.
std::string FormatMessage(const std::string& format, const std::string& arg1,
                          const std::string& arg2)
{
    std::string out;
    out.reserve(format.size() + arg1.size() + arg2.size());
    int used = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            if (used == 0) out += arg1;
            else if (used == 1) out += arg2;
            ++used;
            // Skips the 's' so that the pair is consumed as one placeholder.
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

EngineError::EngineError(ErrorCause cause, std::string arg1, std::string arg2)
    : EngineError(cause, ErrorCause::None, std::move(arg1), std::move(arg2))
{
}

// The base is built with an empty message because the members it needs are only initialised after
// it. The real message is assigned in the body once cause_, reason_ and the arguments exist.
EngineError::EngineError(ErrorCause cause, ErrorCause reason, std::string arg1, std::string arg2)
    : std::runtime_error(""), cause_(cause), reason_(reason), arg1_(std::move(arg1)), arg2_(std::move(arg2))
{
    static_cast<std::runtime_error&>(*this) = std::runtime_error(Text(Identity));
}

std::string EngineError::Text(const Translator& translate) const
{
    auto tr = [&](ErrorCause c) { return translate(MessageDomain(c), MessageText(c)); };
    if (reason_ == ErrorCause::None) return FormatMessage(tr(cause_), arg1_, arg2_);
    // Nested formatting: for TiffFailed with reason TiffCompression and arg1 "7", the inner call
    // gives "compression 7 is not supported", and the outer call gives "Reading TIFF file failed -
    // compression 7 is not supported".
    return FormatMessage(tr(cause_), FormatMessage(tr(reason_), arg1_, arg2_));
}

}  // namespace lorvane
