// Expectations on the EngineError a statement throws, in the manner of
// {fmt}'s EXPECT_THROW_MSG: one line per check, and a failure that says what
// was thrown instead.
//
//   EXPECT_THROW_CAUSE(Load(file), ErrorCause::PcxId);
//   EXPECT_THROW_REASON(t.Load(file), ErrorCause::TiffFailed, ErrorCause::TiffTiled);
//   EXPECT_THROW_TEXT(Load(file), ErrorCause::PcxId, "Illegal identification byte in PCX file header");
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "support/Error.h"

namespace lorvane::test {

// A cause by its number and its English text, so that a failure reads.
inline std::string DescribeCause(ErrorCause cause)
{
    std::ostringstream s;
    s << "cause " << static_cast<int>(cause);
    if (cause != ErrorCause::None) s << " (\"" << MessageText(cause) << "\")";
    return s.str();
}

struct ExpectedError {
    ErrorCause cause;
    std::optional<ErrorCause> reason;
    std::optional<std::string> text;  // the whole English message, when given
};

template <class Statement>
::testing::AssertionResult ThrowsEngineError(const char* statementText, Statement&& statement, const ExpectedError& want)
{
    try {
        statement();
    } catch (const EngineError& e) {
        auto failure = [&] {
            auto f = ::testing::AssertionFailure() << statementText << " threw " << DescribeCause(e.cause());
            if (e.reason() != ErrorCause::None) f << " with the reason " << DescribeCause(e.reason());
            return f << ": \"" << e.what() << "\"\n";
        };
        if (e.cause() != want.cause) return failure() << "  expected " << DescribeCause(want.cause);
        if (want.reason && e.reason() != *want.reason) return failure() << "  expected the reason " << DescribeCause(*want.reason);
        if (want.text && e.what() != *want.text) return failure() << "  expected the text \"" << *want.text << "\"";
        return ::testing::AssertionSuccess();
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << statementText << " threw another exception: " << e.what();
    } catch (...) {
        return ::testing::AssertionFailure() << statementText << " threw something that is not a std::exception";
    }
    return ::testing::AssertionFailure() << statementText << " threw nothing; expected " << DescribeCause(want.cause);
}

}  // namespace lorvane::test

#define LORVANE_EXPECT_THROW_(statement, cause, reason, text) \
    EXPECT_TRUE(::lorvane::test::ThrowsEngineError(#statement, [&] { statement; }, \
                                                   ::lorvane::test::ExpectedError{(cause), (reason), (text)}))
#define EXPECT_THROW_CAUSE(statement, cause) LORVANE_EXPECT_THROW_(statement, cause, std::nullopt, std::nullopt)
#define EXPECT_THROW_REASON(statement, cause, reason) LORVANE_EXPECT_THROW_(statement, cause, reason, std::nullopt)
#define EXPECT_THROW_TEXT(statement, cause, text) LORVANE_EXPECT_THROW_(statement, cause, std::nullopt, text)

namespace lorvane::test {

// The EngineError a statement throws, when it throws one: for checks the
// macros above do not make.
template <class Statement>
std::optional<EngineError> ErrorOf(Statement&& statement)
{
    try {
        statement();
    } catch (const EngineError& e) {
        return e;
    }
    return std::nullopt;
}

// For tables where some rows succeed: the cause the statement fails with,
// or ErrorCause::None.
template <class Statement>
ErrorCause CauseOf(Statement&& statement)
{
    const auto e = ErrorOf(std::forward<Statement>(statement));
    return e ? e->cause() : ErrorCause::None;
}

// The same with the English message; `none` when nothing failed.
template <class Statement>
std::string FailureText(Statement&& statement, const std::string& none)
{
    const auto e = ErrorOf(std::forward<Statement>(statement));
    return e ? e->what() : none;
}

}  // namespace lorvane::test
