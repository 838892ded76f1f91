/*
 * Locates the running executable, derives the program's folders and name from it, chooses the
 * interface language and loads its message catalogs. Two file-level strings, the vendor folder and
 * the configuration file path, are shared: InitLanguage sets both, and ReadLanguageSetting may
 * then point the configuration file elsewhere before the language key is read from it. ConfigFile
 * falls back to the program name plus ".cfg" while no path is set. Folder placeholders in option
 * values are expanded from system folders, and version and date strings are built from compiled-in
 * constants and the executable's timestamp.
 */
#include "app/Environment.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <locale>
#include <sstream>

#include "app/Version.h"
#include "support/Catalog.h"
#include "support/IniFile.h"
#include "support/LocalTime.h"
#include "support/Paths.h"
#include "support/SystemFolders.h"
#include "support/Translate.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace lorvane {

namespace fs = std::filesystem;

// On Windows the module name is copied into a 32768-character buffer and the returned count sizes
// the string, so a failed call (count 0) gives an empty string; elsewhere the /proc/self/exe link
// is read, and any error gives an empty string.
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
    // Empty when the executable is unknown; otherwise its folder with a trailing delimiter.
    return exe.empty() ? std::string() : WithTrailingDelimiter(fs::path(exe).parent_path().string());
}

// Only the low ten bits are compared, so 0x0407 & 0x3FF = 0x07 gives "de"; a number not in the
// table gives an empty string.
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
        // Cuts at the first of ":_.@", so a LANGUAGE list "en:de" keeps "en" and "de_DE.UTF-8"
        // keeps "de".
        v = v.substr(0, v.find_first_of(":_.@"));
        if (v == "nb" || v == "nn") v = "no";
        // Every number in the table is below 0x40, so this loop tries each known code.
        for (unsigned n = 0; n < 0x40; ++n)
            if (LanguageCodeOf(n) == v) return v;
        // Only the first variable that is set is looked at: an unknown code there ends the search
        // rather than falling through to later variables.
        return {};
    }
    return {};
}

// The candidates are tried in order and the first existing folder wins, made canonical; with an
// empty program folder they become relative to the current folder.
std::string LocaleFolder()
{
    const fs::path folder = ProgramFolder();
    for (const fs::path& candidate : {folder / ".." / "locale", folder / "locale", folder / ".." / "share" / "lorvane" / "locale"}) {
        std::error_code ec;
        if (fs::is_directory(candidate, ec)) return fs::weakly_canonical(candidate, ec).string();
    }
    return {};
}

// Loads the catalogs of every text domain for Code, installs them as the global catalogs and
// returns what Load reported.
int SelectCatalogs(const std::string& Code)
{
    const int loaded = GlobalCatalogs().Load(LocaleFolder(), Code, {std::begin(kTextDomains), std::end(kTextDomains)});
    UseGlobalCatalogs();
    return loaded;
}

}  // namespace lorvane

namespace lorvane {

namespace {

// The vendor path when InitLanguage was given a relative one; empty for an absolute one.
std::string gVendorFolder;
// Full configuration file path; while empty, ConfigFile builds a bare name from the program name.
std::string gConfigFile;

// Keeps at least one character, so "/" stays "/" while "/home/a//" becomes "/home/a".
std::string WithoutTrailingDelimiter(std::string s)
{
    while (s.size() > 1 && (s.back() == '/' || s.back() == kPathDelim)) s.pop_back();
    return s;
}

std::string FileNamePart(const std::string& path) { return fs::path(path).filename().string(); }

std::string FolderPart(const std::string& path)
{
    const fs::path p(path);
    // Empty for a bare file name with no folder.
    return p.has_parent_path() ? p.parent_path().string() : std::string();
}

bool ContainsDelimiter(const std::string& s) { return s.find(kPathDelim) != std::string::npos || s.find('/') != std::string::npos; }

}  // namespace

// The executable's name without folder or extension, or "lorvane" when it cannot be found.
std::string ProgramName()
{
    const std::string exe = ExecutablePath();
    return exe.empty() ? std::string("lorvane") : fs::path(exe).stem().string();
}

std::string VendorFolder() { return gVendorFolder; }

std::string ConfigFile() { return gConfigFile.empty() ? ProgramName() + ".cfg" : gConfigFile; }

bool IsAbsolutePath(const std::string& Path)
{
    if (Path.empty()) return false;
#ifdef _WIN32
    // On Windows any colon counts, so drive letters mark a path as absolute.
    return Path[0] == '\\' || Path[0] == '/' || Path.find(':') != std::string::npos;
#else
    return Path[0] == '/';
#endif
}

std::string ExpandPlaceholders(const std::string& Text)
{
    struct Placeholder {
        const char* name;
        std::string (*value)();
    };
    static const Placeholder kTable[] = {
        {"%perspath%", [] { return GetSpecialFolder(CSIDL_PERSONAL); }},
        {"%apppath%", [] { return GetSpecialFolder(CSIDL_APPDATA); }},
        {"%profile%", [] { return GetSpecialFolder(CSIDL_PROFILE); }},
        {"%desktop%", [] { return GetSpecialFolder(CSIDL_DESKTOP); }},
        {"%favorites%", [] { return GetSpecialFolder(CSIDL_FAVORITES); }},
        {"%progfiles%", [] { return GetProgramFolder(0); }},
        {"%progpath%", [] { return ProgramFolder(); }},
        {"%username%", [] { return GetLoginName(); }},
        {"%computername%", [] { return GetMachineName(); }},
        {"%user%", [] { return std::string(); }},
        {"%computer%", [] { return std::string(); }},
        {"%appdata%", [] { return GetSpecialFolder(CSIDL_APPDATA); }},
        {"%localappdata%", [] { return GetSpecialFolder(CSIDL_LOCAL_APPDATA); }},
        {"%allusersprofile%", [] { return GetAllUsersFolder(); }},
        {"%public%", [] { return GetPublicFolder(); }},
        {"%programfiles%", [] { return GetProgramFolder(4); }},
        {"%commonprogramfiles%", [] { return GetProgramFolder(5); }},
        {"%programfiles(x86)%", [] { return GetProgramFolder(2); }},
        {"%commonprogramfiles(x86)%", [] { return GetProgramFolder(3); }},
        {"%programdata%", [] { return GetAllUsersFolder(); }},
        {"%userprofile%", [] { return GetSpecialFolder(CSIDL_PROFILE); }},
    };
    std::string text = Text;
    for (const auto& p : kTable) {
        // The lowered copy only decides whether an entry is looked at, so each value function runs
        // only when its name appears.
        if (LowerCase(text).find(p.name) == std::string::npos) continue;
        // The trailing delimiter is dropped so "%apppath%/x" does not get a doubled delimiter.
        const std::string name = p.name, value = WithoutTrailingDelimiter(p.value());
        // The search resumes after the inserted value, so a value that contains the name is not
        // expanded again.
        for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
            text.replace(at, name.size(), value);
    }
    return text;
}

std::string ReadLanguageSetting(const std::vector<std::string>& Arguments)
{
    std::string path, code;
    bool portable = false;
    for (const std::string& argument : Arguments) {
        if (argument.empty() || (argument[0] != '/' && argument[0] != '-')) continue;
        std::string a = argument.substr(1);
        // "/" is also the root of every path here: "/key" counts only when the key holds no "/".
        if (argument[0] == '/' && a.substr(0, a.find(':')).find('/') != std::string::npos) continue;
        // The code is the first two characters of what ReadOption leaves in a.
        if (ReadOption(a, "lang")) code = a.substr(0, 2);
        else if (ReadOption(a, "ini")) path = ExpandPlaceholders(a);
        else if (OptionMatches(a, "portable")) {
            portable = true;
            // A later ini option still replaces this folder, while an earlier one is kept.
            if (path.empty()) path = ProgramFolder();
        }
    }
    // A path ending in a delimiter names only the folder. Otherwise, without portable, the file
    // name always comes from the current ConfigFile and the path picks only the folder; with
    // portable the given name is kept with ".cfg", so "my.ini" becomes "my.cfg" in the program
    // folder.
    if (!path.empty()) {
        std::string folder, name;
        if (path.back() == '/' || path.back() == kPathDelim) {
            folder = path, name = FileNamePart(ConfigFile());
        } else {
            name = portable ? fs::path(FileNamePart(path)).replace_extension(".cfg").string() : FileNamePart(ConfigFile());
            if (IsAbsolutePath(path)) folder = FolderPart(path);
            else if (!ContainsDelimiter(path)) folder = portable ? ProgramFolder() : FolderPart(ConfigFile());
            else if (portable) folder = ProgramFolder() + path;  // the whole relative path, below the program folder
            else folder = (fs::current_path() / FolderPart(path)).string();
        }
        gConfigFile = JoinPath(WithTrailingDelimiter(folder), name, "");
    }
    // A language given on the command line wins over the configuration file, which may have just
    // been redirected above.
    if (!code.empty()) return code;
    return TIniFile(ConfigFile()).ReadString(kLanguageSection, kLanguageKey).substr(0, 2);
}

std::string SelectLanguage(const std::vector<std::string>& Arguments)
{
    std::string code = ReadLanguageSetting(Arguments);
    // An empty code from options and configuration falls back to the system locale.
    return code.empty() ? GetSystemLanguageCode() : code;
}

// gConfigFile must be set before SelectLanguage runs, because ReadLanguageSetting takes its
// default folder and file name from ConfigFile. A relative vendor path is placed under the
// application data folder and remembered; an absolute one is used as it is. Returns the chosen
// code, which may be empty.
std::string InitLanguage(const std::string& VendorPath, const std::string& ConfigName,
                         const std::vector<std::string>& Domains, const std::vector<std::string>& Arguments)
{
    std::string config = ConfigName.empty() ? ProgramName() + ".cfg" : ConfigName;
    std::string base;
    if (!IsAbsolutePath(VendorPath)) {
        base = WithTrailingDelimiter(GetSpecialFolder(CSIDL_APPDATA)) + VendorPath;
        gVendorFolder = VendorPath;
    } else {
        base = VendorPath;
        gVendorFolder.clear();
    }
    gConfigFile = WithTrailingDelimiter(base) + config;
    const std::string code = SelectLanguage(Arguments);
    GlobalCatalogs().Load(LocaleFolder(), code, Domains);
    UseGlobalCatalogs();
    return code;
}

// Falls back to the program folder when there is no application data folder or the subfolder
// cannot be created; the folder returned has no trailing delimiter added.
std::string GetSettingsFolder(const std::string& SubFolder, bool Create)
{
    const std::string base = GetSpecialFolder(CSIDL_APPDATA);
    if (base.empty()) return ProgramFolder();
    const std::string folder = WithTrailingDelimiter(base) + SubFolder;
    if (Create) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (!fs::is_directory(folder, ec)) return ProgramFolder();
    }
    return folder;
}

std::pair<std::string, std::string> GetAppPaths()
{
    // The created settings folder and the documents folder with a trailing delimiter.
    return {GetSettingsFolder(VendorFolder(), true), WithTrailingDelimiter(GetSpecialFolder(CSIDL_PERSONAL))};
}

bool ReadVersionInfo(const std::string& FileName, TFileVersionInfo& Info)
{
    // Cleared first, so a false result leaves Info empty.
    Info = {};
    std::error_code ec;
    const std::string exe = ExecutablePath();
    // fs::equivalent lets another spelling of the executable's path match; on an error it reports
    // false.
    if (exe.empty() || !fs::equivalent(FileName, exe, ec)) return false;
    // Compiled in; no internal name, so callers put in their own.
    Info = {kProgramCompany, kProgramTitle, kFileVersion, "", kProgramNotice, ""};
    return true;
}

namespace {

// Shown only where the compiled-in version cannot be matched to the executable.
const std::string kFallbackVersion = std::string(" Vers. ") + kShortVersion;

std::string VersionName(const std::string& Name, const std::string& FallbackVersion, const std::string& FallbackNotice,
                        int Components)
{
    TFileVersionInfo info;
    if (ReadVersionInfo(ExecutablePath(), info)) {
        if (info.InternalName.empty()) info.InternalName = Name;
    } else {
        info.InternalName = Name, info.Version = FallbackVersion, info.Copyright = FallbackNotice;
    }
    std::string version = info.Version;
    for (int k = 4 - Components; k > 0; --k) {
        const auto dot = version.rfind('.');
        if (dot == std::string::npos) break;
        version.resize(dot);
    }
    return info.InternalName + " (" + Translate("units", "Version") + " " + version + ")";
}

}  // namespace

std::pair<std::string, std::string> GetVersionStrings(const std::string& Name, const std::string& FallbackVersion,
                                                      const std::string& FallbackNotice, int Components)
{
    const std::string versName = VersionName(Name, FallbackVersion, FallbackNotice, Components);
    std::string date;
    std::error_code ec;
    // The file time is shifted onto the system clock by the difference between the two clocks'
    // current times. An unreadable time leaves the date empty.
    const auto stamp = fs::last_write_time(ExecutablePath(), ec);
    if (!ec) {
        const auto sys = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
            stamp - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
        const std::time_t t = std::chrono::system_clock::to_time_t(sys);
        const std::tm tm = LocalTime(t);
        std::ostringstream out;
        // When the user's locale cannot be made, the stream keeps its default locale and "%x"
        // still formats.
        try {
            out.imbue(std::locale(""));
        } catch (const std::runtime_error&) {
        }
        out << std::put_time(&tm, "%x");
        date = out.str();
    }
    return {versName, date};
}

std::pair<std::string, std::string> ProgramVersionStrings()
{
    // Three components, so a four-part version shows as "a.b.c".
    return GetVersionStrings(kProgramTitle, kFallbackVersion, kProgramNotice, 3);
}

std::string ProgVersName() { return VersionName(kProgramTitle, kFallbackVersion, kProgramNotice, 3); }

}  // namespace lorvane
