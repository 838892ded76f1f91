#include "app/Environment.h"

#include <cstdlib>
#include <filesystem>

#include "support/Catalog.h"
#include "support/Paths.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace lorvane {

namespace fs = std::filesystem;

std::string ExecutablePath()
{
#ifdef _WIN32
    wchar_t buffer[32768];
    const DWORD n = GetModuleFileNameW(nullptr, buffer, 32768);
    return fs::path(std::wstring(buffer, n)).string();
#else
    std::error_code ec;
    const fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
#endif
}

std::string ProgramFolder()
{
    const std::string exe = ExecutablePath();
    return exe.empty() ? std::string() : WithTrailingDelimiter(fs::path(exe).parent_path().string());
}

std::string LanguageCodeOf(unsigned languageNumber)
{
    struct Row {
        unsigned number;
        const char* code;
    };
    static constexpr Row kTable[] = {
        {0x02, "bg"}, {0x05, "cs"}, {0x06, "da"}, {0x07, "de"}, {0x08, "el"}, {0x09, "en"}, {0x0A, "es"},
        {0x0B, "fi"}, {0x0C, "fr"}, {0x0E, "hu"}, {0x10, "it"}, {0x13, "nl"}, {0x14, "no"}, {0x15, "pl"},
        {0x16, "pt"}, {0x18, "ro"}, {0x19, "ru"}, {0x1A, "hr"}, {0x1B, "sk"}, {0x1C, "sq"}, {0x1D, "sv"},
        {0x1F, "tr"}, {0x22, "uk"}, {0x24, "sl"}, {0x25, "et"}, {0x26, "lv"}, {0x27, "lt"},
    };
    for (const auto& r : kTable)
        if (r.number == (languageNumber & 0x3FF)) return r.code;
    return {};
}

std::string GetSystemLanguageCode()
{
    // The language part of the first locale variable that is set ("de_DE.UTF-8"
    // -> "de"), kept only when the table knows it (Norwegian "nb" and "nn" are "no").
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        std::string v = value;
        v = v.substr(0, v.find_first_of(":_.@"));
        if (v == "nb" || v == "nn") v = "no";
        for (unsigned n = 0; n < 0x40; ++n)
            if (LanguageCodeOf(n) == v) return v;
        return {};
    }
    return {};
}

std::string LocaleFolder()
{
    const fs::path folder = ProgramFolder();
    for (const fs::path& candidate : {folder / ".." / "locale", folder / "locale", folder / ".." / "share" / "lorvane" / "locale"}) {
        std::error_code ec;
        if (fs::is_directory(candidate, ec)) return fs::weakly_canonical(candidate, ec).string();
    }
    return {};
}

int SelectCatalogs(const std::string& Code)
{
    const int loaded = GlobalCatalogs().Load(LocaleFolder(), Code, {"default", "dialogs", "units", "graphics"});
    UseGlobalCatalogs();
    return loaded;
}

}  // namespace lorvane
