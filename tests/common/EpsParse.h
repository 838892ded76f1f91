// Reading back what the EPS writer wrote: lines, the data section, samples.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/LzwDecode.h"

namespace lorvane::test {

// Lines split at CR LF (a bare CR stays inside its line); the text after the
// last CR LF is dropped, so a document ending in CR LF gives no empty last line.
inline std::vector<std::string> SplitCrLf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0, at;
    while ((at = text.find("\r\n", start)) != std::string::npos) {
        lines.push_back(text.substr(start, at - start));
        start = at + 2;
    }
    return lines;
}

// The ASCII85 text between "BeginImg" and "~>", line ends included.
inline std::string DataSection(const std::string& doc)
{
    auto begin = doc.find("BeginImg\r\n");
    auto end = doc.find("~>", begin);
    if (begin == std::string::npos || end == std::string::npos) return {};
    begin += 10;
    return doc.substr(begin, end - begin);
}

inline std::optional<std::vector<std::uint8_t>> Ascii85Decode(const std::string& text)
{
    std::vector<std::uint8_t> out;
    std::uint32_t digits[5];
    int n = 0;
    auto flush = [&](int count) {
        for (int i = count; i < 5; ++i) digits[i] = 84;
        std::uint64_t v = 0;
        for (int i = 0; i < 5; ++i) v = v * 85 + digits[i];
        if (v > 0xFFFFFFFFu) return false;
        for (int i = 0; i < count - 1; ++i) out.push_back(static_cast<std::uint8_t>(v >> (24 - 8 * i)));
        return true;
    };
    for (char ch : text) {
        if (ch == '\r' || ch == '\n') continue;
        if (ch == 'z' && n == 0) {
            out.insert(out.end(), 4, 0);
            continue;
        }
        if (ch < '!' || ch > 'u') return std::nullopt;
        digits[n++] = static_cast<std::uint32_t>(ch - '!');
        if (n == 5) {
            if (!flush(5)) return std::nullopt;
            n = 0;
        }
    }
    if (n == 1) return std::nullopt;
    if (n > 1 && !flush(n)) return std::nullopt;
    return out;
}

// The sample stream of a document, LZW-decoded when the prolog says so.
inline std::optional<std::vector<std::uint8_t>> Samples(const std::string& doc)
{
    auto raw = Ascii85Decode(DataSection(doc));
    if (!raw || doc.find("/LZWDecode filter") == std::string::npos) return raw;
    auto dec = LzwDecode(*raw);
    if (!dec) return std::nullopt;
    return dec->bytes;
}

}  // namespace lorvane::test
