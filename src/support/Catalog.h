// Message catalogs: GNU gettext MO files, read directly (no system locale is
// needed), one per text domain.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace lorvane {

// The entries of one MO file. Throws EngineError(Truncated) for a damaged one.
std::map<std::string, std::string> ParseMoFile(std::span<const std::uint8_t> bytes);

class TCatalogs {
public:
    // Loads <folder>/<language>/LC_MESSAGES/<domain>.mo for each domain that
    // exists; returns how many were loaded. A missing file is no error.
    int Load(const std::string& folder, const std::string& language, const std::vector<std::string>& domains);
    void Clear() { domains_.clear(); }

    // The lookup rules: every CR is removed to form the key; without an entry
    // the English text is the result; in the result each LF not preceded by
    // a CR becomes CR LF.
    std::string Translate(const std::string& domain, const std::string& text) const;

private:
    std::map<std::string, std::map<std::string, std::string>> domains_;
};

// The catalogs every shell uses; installing them routes Translate() here.
TCatalogs& GlobalCatalogs();
void UseGlobalCatalogs();

}  // namespace lorvane
