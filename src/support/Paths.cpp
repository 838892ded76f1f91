/*
 * String helpers for paths, option words, lists, masks and messages; none of them touches the file
 * system. Separators are both slashes on Windows and only '/' elsewhere, and case is folded byte
 * by byte through std::tolower. EscapeForTerminal relies on PrintableUtf8 to pass valid, printable
 * UTF-8 through unchanged.
 */
#include "support/Paths.h"

#include <cctype>
#include <vector>

#include "support/Translate.h"

namespace lorvane {

namespace {

bool IsDelim(char c)
{
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

std::string WithTrailingDelimiter(const std::string& Path)
{
    // An empty path stays empty, and a path that already ends in either separator comes back
    // unchanged.
    if (Path.empty() || IsDelim(Path.back())) return Path;
    return Path + kPathDelim;
}

std::string JoinPath(const std::string& Path, const std::string& Name, const std::string& Ext)
{
    std::string ext = !Ext.empty() && Ext[0] == '.' ? Ext.substr(1) : Ext;
    std::string name = Name;
    // A dot anywhere in Name counts as an extension: on POSIX JoinPath("out", "pic", ".png") gives
    // "out/pic.png", while "pic.jpg" keeps its own.
    if (name.find('.') == std::string::npos && !ext.empty()) name += "." + ext;
    bool absolute = !name.empty() && IsDelim(name[0]);
#ifdef _WIN32
    absolute = absolute || name.find(':') != std::string::npos;
#endif
    if (absolute || Path.empty()) return name;
    return IsDelim(Path.back()) ? Path + name : Path + kPathDelim + name;
}

std::string ShortenPath(const std::string& S, std::size_t MaxLen)
{
    // Only a length strictly below MaxLen is returned as is; tail() gives "..." plus the last
    // MaxLen-2 characters.
    if (S.size() < MaxLen) return S;
    auto tail = [&] {
        std::size_t keep = MaxLen >= 2 ? MaxLen - 2 : 0;
        return "..." + (keep < S.size() ? S.substr(S.size() - keep) : S);
    };
    // P: the last separator that is not the final character.
    std::size_t P = std::string::npos;
    // i is decremented before use, so the final character is skipped and a trailing separator
    // never becomes P.
    for (std::size_t i = S.size() - 1; i-- > 0;)
        if (IsDelim(S[i])) {
            P = i;
            break;
        }
    if (P == std::string::npos || P == 0) return tail();
    // Each step left drops a further folder, so the first fit keeps the most. For example,
    // "/home/user/pics/a.png" with MaxLen 20 has P at 15, and Q at 10 gives
    // "/home/user/.../a.png", which is 20 characters.
    for (std::size_t Q = P; Q-- > 0;) {
        if (!IsDelim(S[Q])) continue;
        std::string candidate = S.substr(0, Q + 1) + "..." + S.substr(P);
        if (candidate.size() <= MaxLen) return candidate;
    }
    return tail();
}

bool IsRealEntry(const std::string& Name, const std::string& Chars)
{
    if (Name == "." || Name == "..") return false;
    return Name.empty() || Chars.find(Name[0]) == std::string::npos;
}

std::string ReplaceChar(std::string Text, char From, char To)
{
    for (char& c : Text)
        if (c == From) c = To;
    return Text;
}

std::string ReadNextItem(std::string& List, char Sep)
{
    auto at = List.find(Sep);
    std::string item = List.substr(0, at);
    // Without a Sep the rest is the item and List empties, so "a,,b" yields "a", "" and "b".
    List = at == std::string::npos ? std::string() : List.substr(at + 1);
    return item;
}

bool OptionMatches(const std::string& Arg, const std::string& Key)
{
    if (Arg.size() > Key.size()) return false;
    // Only Arg is folded, so Key must be lower case; an empty Arg matches every Key.
    for (std::size_t i = 0; i < Arg.size(); ++i)
        if (Lower(Arg[i]) != Key[i]) return false;
    return true;
}

bool ReadOption(std::string& Arg, const std::string& Key)
{
    auto colon = Arg.find(':');
    // The split is at the first colon: "Res:a:b" with key "resize" leaves Arg as "a:b".
    if (colon == std::string::npos || !OptionMatches(Arg.substr(0, colon), Key)) return false;
    Arg = Arg.substr(colon + 1);
    return true;
}

int CountLines(const std::string& Text)
{
    int n = 1;
    // Resuming at at+2 counts adjacent pairs apart; a lone CR or LF adds nothing.
    for (std::size_t at = Text.find("\r\n"); at != std::string::npos; at = Text.find("\r\n", at + 2)) ++n;
    return n;
}

std::string SafeFormat(const std::string& Pattern, std::initializer_list<TFormatArg> Args)
{
    std::string out;
    auto arg = Args.begin();
    for (std::size_t i = 0; i < Pattern.size(); ++i) {
        if (Pattern[i] != '%') {
            out += Pattern[i];
            continue;
        }
        // Each % takes the next character, so a trailing lone % reaches the error branch.
        const char conversion = i + 1 < Pattern.size() ? Pattern[i + 1] : '\0';
        ++i;
        if (conversion == '%') {
            out += '%';
        } else if (conversion == 's' && arg != Args.end() && std::holds_alternative<std::string>(*arg)) {
            out += std::get<std::string>(*arg++);
        } else if ((conversion == 'u' || conversion == 'd') && arg != Args.end() && std::holds_alternative<std::uint64_t>(*arg)) {
            out += std::to_string(std::get<std::uint64_t>(*arg++));
        } else {
            return Translate("units", "Format error: ") + Pattern;
        }
    }
    return out;
}

std::string LowerCase(std::string Text)
{
    for (char& c : Text) c = Lower(c);
    return Text;
}

bool MatchesMask(const std::string& Name, const std::string& Mask)
{
    // This case is needed because the loop below would demand a dot in the name.
    if (Mask == "*.*") return true;
    // Iterative glob with one backtrack point for the last '*'.
    std::size_t n = 0, m = 0, starM = std::string::npos, starN = 0;
    while (n < Name.size()) {
        if (m < Mask.size() && (Mask[m] == '?' || Lower(Mask[m]) == Lower(Name[n]))) {
            ++n, ++m;
        } else if (m < Mask.size() && Mask[m] == '*') {
            starM = m++;
            starN = n;
        } else if (starM != std::string::npos) {
            // On a mismatch the last '*' absorbs one more character and matching restarts just
            // after it. "a.b.png" against "*.png" retries from n=1, 2 and 3 until ".png" lines up.
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < Mask.size() && Mask[m] == '*') ++m;
    return m == Mask.size();
}

namespace {

// The length of the UTF-8 sequence at s[i] when it is valid and not a C1
// control character, else 0.
std::size_t PrintableUtf8(std::string_view s, std::size_t i)
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    std::size_t len;
    std::uint32_t cp;
    // Bytes 80..C1 and F5..FF never lead a sequence; C2 as the lowest two-byte lead already
    // excludes overlong two-byte forms.
    if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1Fu;
    else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0Fu;
    else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07u;
    else return 0;
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (b(i + k) & 0x3Fu);
    }
    // C3 A9 gives cp 0xE9 and length 2; C2 85 gives 0x85, a C1 control, hence 0.
    const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    const bool invalid = overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF);
    return invalid || (cp >= 0x80 && cp <= 0x9F) ? 0 : len;
}

}  // namespace

std::string EscapeForTerminal(std::string_view Text)
{
    std::string out;
    out.reserve(Text.size());
    for (std::size_t i = 0; i < Text.size();) {
        const unsigned char c = static_cast<unsigned char>(Text[i]);
        if (c >= 0x20 && c < 0x7F) {
            if (c == '\\') out += '\\';
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c >= 0x80) {
            // A rejected lead byte is escaped alone, and the bytes after it are examined afresh.
            if (const std::size_t len = PrintableUtf8(Text, i)) {
                out.append(Text.substr(i, len));
                i += len;
                continue;
            }
        }
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            // Three octal digits: ESC (0x1B) becomes \033 and 0xFF becomes \377.
            const char octal[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                                  static_cast<char>('0' + (c & 7))};
            out.append(octal, sizeof octal);
        }
        }
        ++i;
    }
    return out;
}

}  // namespace lorvane
