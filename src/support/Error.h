// Failure causes of the engine and their English message texts.
#pragma once

#include <stdexcept>
#include <string>

namespace lorvane {

// One cause per distinct message. Readers and writers throw the cause; a shell
// translates MessageText(cause) and fills in the detail.
enum class ErrorCause {
    FileCreate,     // arguments: the path, then the system's reason
    FileWrite,
    FileRead,
    FileOpen,
    ImageTooLarge,  // width or height too large for memory or format limits
    BadPixelFormat, // conversion between pixel formats that cannot be done
};

// The English text of a cause; "%s" stands for the detail.
const char* MessageText(ErrorCause cause);

class EngineError : public std::runtime_error {
public:
    explicit EngineError(ErrorCause cause, std::string arg1 = {}, std::string arg2 = {});
    ErrorCause cause() const noexcept { return cause_; }
    const std::string& arg1() const noexcept { return arg1_; }
    const std::string& arg2() const noexcept { return arg2_; }

private:
    ErrorCause cause_;
    std::string arg1_, arg2_;
};

// Fills each "%s" of Format with the next argument; a missing argument leaves
// the placeholder out, a surplus one is ignored.
std::string FormatMessage(const std::string& format, const std::string& arg1,
                          const std::string& arg2 = {});

}  // namespace lorvane
