// Failure causes of the engine and their English message texts.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace lorvane {

// One cause per distinct message. Readers and writers throw the cause; a shell
// translates MessageText(cause) and fills in the arguments.
enum class ErrorCause {
    None,
    // Files and memory
    FileCreate,  // arguments: the path, then the system's reason
    FileWrite,
    FileRead,
    FileOpen,
    ImageTooLarge,   // argument: what is too large
    BadPixelFormat,  // argument: the format
    Truncated,
    DataTooShort,  // the declared image cannot be in a file of this size
    // Targa
    TargaImageType,
    TargaPixelDepth,
    TargaColorMap,
    TargaNoImageData,
    // PCX
    PcxId,
    PcxVersion,
    PcxWidth,
    PcxHeight,
    PcxTooWide,
    PcxFormat,
    PcxPalette,
    PcxAssignTo,
    PcxAssign,
    PcxTooShort,
    PcxNoPixels,
    PcxEmptyBitmap,
    // TIFF: TiffFailed wraps one of the reasons below, or a system message
    TiffFailed,
    TiffNotTiff,
    TiffTiled,
    TiffNoStrips,
    TiffCompression,
    TiffBitDepth,
    TiffPhotometric,
    TiffColorMap,
    TiffStrips,
    TiffLzw,
    TiffRowsPerStrip,
    TiffSaveFailed,
    TiffEmptyBitmap,
    // BMP, JPEG, PNG, GIF
    BmpNotBmp,
    BmpFormat,
    JpegError,
    PngError,
    GifError,
    GifNoImage,
    UnknownExtension,
    EmptyImage,
    OutOfMemory,
    // Databases and resources
    BlobOpen,
    ResourceNotFound,
    GifEmpty,  // arguments: width, height of the frame
    // Reasons that name their own words, so that every word is translated
    BmpHeaderSize,       // argument: the header's size in bytes
    BmpEmbedded,         // argument: JPEG or PNG
    BmpCompression,      // argument: the compression number
    BmpNegativeWidth,
    BmpRunLengthBits,    // argument: bits per pixel
    BmpBitFieldBits,     // argument: bits per pixel
    BmpBitCount,         // argument: bits per pixel
    ImageSideLimit,      // arguments: width x height, the longest side allowed
    ImagePixelLimit,     // arguments: width x height, the most pixels allowed
    ImageSize,           // argument: width x height
    NoPaletteReduction,
    BlobNoRow,           // argument: the row id
    // The batch
    OutputIsInput,   // argument: the output path
    NotRegularFile,
    Unexpected,      // argument: what failed
    // TIFF, later additions: kinds the own decoder hands on to libtiff, and
    // libtiff's own reason
    TiffFillOrder,
    TiffPlanar,
    TiffBigTiff,
    TiffLibrary,
    TiffLibraryFailed,
    TiffSampleFormat,
    BlobWrite,  // argument: the database's reason
};

// The English text of a cause, with "%s" for its arguments.
const char* MessageText(ErrorCause cause);
// The text domain of a cause's message.
const char* MessageDomain(ErrorCause cause);

using Translator = std::function<std::string(const char* domain, const char* text)>;

class EngineError : public std::runtime_error {
public:
    explicit EngineError(ErrorCause cause, std::string arg1 = {}, std::string arg2 = {});
    // A cause whose "%s" is filled by the message of another (a reason).
    EngineError(ErrorCause cause, ErrorCause reason, std::string arg1 = {}, std::string arg2 = {});

    ErrorCause cause() const noexcept { return cause_; }
    ErrorCause reason() const noexcept { return reason_; }
    const std::string& arg1() const noexcept { return arg1_; }
    const std::string& arg2() const noexcept { return arg2_; }
    // The message with every text passed through translate first.
    std::string Text(const Translator& translate) const;

private:
    ErrorCause cause_;
    ErrorCause reason_ = ErrorCause::None;
    std::string arg1_, arg2_;
};

// Fills each "%s" of format with the next argument; missing ones become empty.
std::string FormatMessage(const std::string& format, const std::string& arg1,
                          const std::string& arg2 = {});

}  // namespace lorvane
