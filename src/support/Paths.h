// Path and list helpers, and formatting that never fails.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace lorvane {

// The native path separator.
#ifdef _WIN32
constexpr char kPathDelim = '\\';
#else
constexpr char kPathDelim = '/';
#endif

// "" for an empty path, else Path ending in exactly one separator.
std::string WithTrailingDelimiter(const std::string& Path);
// Name joined to Path; Ext (with or without its dot) is added when Name has
// no dot. An absolute Name (or, on Windows, one with a drive colon) or an
// empty Path gives Name itself.
std::string JoinPath(const std::string& Path, const std::string& Name, const std::string& Ext);
// A display form of S of at most about MaxLen characters: folders in the
// middle become "...".
std::string ShortenPath(const std::string& S, std::size_t MaxLen);
// False for "." and "..", and for names beginning with one of Chars.
bool IsRealEntry(const std::string& Name, const std::string& Chars = {});
std::string ReplaceChar(std::string Text, char From, char To);
// The text before the first Sep (all of List when there is none); List
// loses it and the Sep. Blanks are kept.
std::string ReadNextItem(std::string& List, char Sep);
// True when Arg, in lower case, is a leading part of Key (given in lower case).
bool OptionMatches(const std::string& Arg, const std::string& Key);
// True when Arg is "abbreviation-of-Key:value"; Arg then holds the value.
bool ReadOption(std::string& Arg, const std::string& Key);
// 1 plus the number of CR LF pairs.
int CountLines(const std::string& Text);

using TFormatArg = std::variant<std::string, std::uint64_t>;
// printf-like: "%s" takes a text, "%u" and "%d" a number, "%%" is a percent
// sign. Any mismatch gives the translated "Format error: " and the pattern.
std::string SafeFormat(const std::string& Pattern, std::initializer_list<TFormatArg> Args);

// Matches a file name against a pattern with * and ?, without regard to case;
// "*.*" matches every name, names without a dot too, as users of masks expect.
bool MatchesMask(const std::string& Name, const std::string& Mask);

// ASCII letters in lower case; names compare this way without regard to case.
std::string LowerCase(std::string Text);

// Text safe to print on a terminal, on one line: control characters, the
// 8-bit controls U+0080..U+009F, DEL and bytes that are not UTF-8 become
// backslash escapes (\n, \r, \t, else \ooo octal), a backslash \\, in
// the manner of GNU ls -b, so a file name can neither break a line nor steer
// the terminal.
std::string EscapeForTerminal(std::string_view Text);

}  // namespace lorvane
