#include "support/Error.h"

namespace lorvane {

namespace {

struct MessageEntry {
    ErrorCause cause;
    const char* text;
};

constexpr MessageEntry kMessages[] = {
    {ErrorCause::FileCreate, "Cannot create file \"%s\". %s"},
    {ErrorCause::FileWrite, "Cannot write file \"%s\". %s"},
    {ErrorCause::FileRead, "Cannot read file \"%s\". %s"},
    {ErrorCause::FileOpen, "Cannot open file \"%s\". %s"},
    {ErrorCause::ImageTooLarge, "The image is too large: %s"},
    {ErrorCause::BadPixelFormat, "Unsupported pixel format: %s"},
};

}  // namespace

const char* MessageText(ErrorCause cause)
{
    for (const auto& m : kMessages)
        if (m.cause == cause) return m.text;
    return "%s";
}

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
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

EngineError::EngineError(ErrorCause cause, std::string arg1, std::string arg2)
    : std::runtime_error(FormatMessage(MessageText(cause), arg1, arg2)),
      cause_(cause), arg1_(std::move(arg1)), arg2_(std::move(arg2))
{
}

}  // namespace lorvane
