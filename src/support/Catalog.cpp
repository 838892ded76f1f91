#include "support/Catalog.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/Error.h"
#include "support/Stream.h"
#include "support/Translate.h"

namespace lorvane {

// MO layout: magic 0x950412de (in the file's byte order), revision, string
// count N, offset of the original-string table, offset of the translation
// table, hash size, hash offset; each table holds N (length, offset) pairs.
std::map<std::string, std::string> ParseMoFile(std::span<const std::uint8_t> bytes)
{
    ByteReader in(bytes);
    const std::uint32_t magic = in.u32le();
    // Written in the byte order of the machine that made it.
    if (magic == 0xde120495u) in.setOrder(ByteOrder::Big);
    else if (magic != 0x950412deu) throw EngineError(ErrorCause::Truncated);
    in.u32();  // revision
    const std::uint32_t n = in.u32(), originals = in.u32(), translations = in.u32();
    if (std::uint64_t{n} * 8 > bytes.size()) throw EngineError(ErrorCause::Truncated);
    auto string = [&](std::uint32_t table, std::uint32_t i) {
        ByteReader r(bytes, in.order());
        r.seek(table + std::size_t{8} * i);
        const std::uint32_t length = r.u32(), offset = r.u32();
        r.seek(offset);
        auto s = r.take(length);
        return std::string(s.begin(), s.end());
    };
    std::map<std::string, std::string> entries;
    for (std::uint32_t i = 0; i < n; ++i) {
        std::string key = string(originals, i);
        if (key.empty()) continue;  // the header
        entries[std::move(key)] = string(translations, i);
    }
    return entries;
}

int TCatalogs::Load(const std::string& folder, const std::string& language, const std::vector<std::string>& domains)
{
    namespace fs = std::filesystem;
    domains_.clear();
    int loaded = 0;
    if (language.empty()) return 0;
    for (const auto& d : domains) {
        const fs::path file = fs::path(folder) / language / "LC_MESSAGES" / (d + ".mo");
        std::ifstream in(file, std::ios::binary);
        if (!in) continue;
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        try {
            domains_[d] = ParseMoFile(bytes);
            ++loaded;
        } catch (const EngineError&) {
            // A damaged catalog leaves its texts English.
        }
    }
    return loaded;
}

std::string TCatalogs::Translate(const std::string& domain, const std::string& text) const
{
    std::string key;
    key.reserve(text.size());
    for (char c : text)
        if (c != '\r') key += c;
    auto d = domains_.find(domain);
    if (d == domains_.end()) return text;
    auto e = d->second.find(key);
    if (e == d->second.end() || e->second.empty()) return text;
    std::string out;
    out.reserve(e->second.size() + 8);
    for (std::size_t i = 0; i < e->second.size(); ++i) {
        const char c = e->second[i];
        if (c == '\n' && (i == 0 || e->second[i - 1] != '\r')) out += '\r';
        out += c;
    }
    return out;
}

TCatalogs& GlobalCatalogs()
{
    static TCatalogs catalogs;
    return catalogs;
}

void UseGlobalCatalogs()
{
    SetTranslateFunction([](const char* domain, const char* text) { return GlobalCatalogs().Translate(domain, text); });
}

}  // namespace lorvane
