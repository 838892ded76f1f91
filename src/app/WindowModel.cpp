/*
 * Maps the main window's settings to and from an INI file and reduces its dialog and status
 * decisions to plain functions over strings. Loading and saving both walk the same two tables:
 * scalar keys of section "Config" and the three history sections. The startup arguments are
 * rewritten into the short option forms that the language setup reads. The folder and file helpers
 * take the fields' current texts and return only what should change, so the widgets apply the
 * results.
 */
#include "app/WindowModel.h"

#include <charconv>
#include <filesystem>

#include "app/Environment.h"
#include "support/IniFile.h"
#include "support/Paths.h"
#include "support/Translate.h"

namespace lorvane {

namespace fs = std::filesystem;

namespace {

constexpr const char* kConfig = "Config";

// The keys of section "Config" with their defaults; booleans are written as 1 or 0.
struct TConfigKey {
    const char* Key;
    int Default;
    int (*Get)(const TWindowSettings&);
    void (*Set)(TWindowSettings&, int);
};
// LoadWindowSettings and SaveWindowSettings both iterate this table, so a key added here is read
// and written alike. The Rotate setter maps any value outside 0..3 to 0, so a stored 5 loads as 0.
constexpr TConfigKey kConfigKeys[] = {
    {"Compress", 1, [](const TWindowSettings& s) { return int{s.Compress}; }, [](TWindowSettings& s, int v) { s.Compress = v != 0; }},
    {"Color", 0, [](const TWindowSettings& s) { return int{s.Color}; }, [](TWindowSettings& s, int v) { s.Color = v != 0; }},
    {"Invert", 0, [](const TWindowSettings& s) { return int{s.Invert}; }, [](TWindowSettings& s, int v) { s.Invert = v != 0; }},
    {"Rotate", 0, [](const TWindowSettings& s) { return s.Rotate; },
     [](TWindowSettings& s, int v) { s.Rotate = v >= 0 && v <= 3 ? v : 0; }},
};

// The history sections and the field each belongs to.
struct THistorySection {
    const char* Section;
    std::vector<std::string> TWindowSettings::*List;
};
// Each entry pairs a section name with a member pointer, so one loop serves all three lists
// through s.*h.List.
constexpr THistorySection kHistories[] = {
    {"Source", &TWindowSettings::Source},
    {"Files", &TWindowSettings::Files},
    {"Dest", &TWindowSettings::Dest},
};

// The whole value must parse as a decimal int: "3" gives 3, while "", " 3", "+3", "3x" or an
// out-of-range number give def.
int ReadInteger(const TIniFile& ini, const char* key, int def)
{
    const std::string v = ini.ReadString(kConfig, key);
    int n = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    return ec == std::errc() && end == v.data() + v.size() && !v.empty() ? n : def;
}

}  // namespace

std::vector<std::string> StartupArguments(const std::vector<std::string>& Arguments)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < Arguments.size(); ++i) {
        const std::string& a = Arguments[i];
        // Arguments of two characters or fewer, including a bare "--", and any not starting with
        // "--" pass unchanged.
        if (a.size() <= 2 || a.compare(0, 2, "--") != 0) {
            out.push_back(a);
            continue;
        }
        std::string key = a.substr(2);
        const auto eq = key.find('=');
        if (eq != std::string::npos) {
            // "--lang=de" becomes "-lang:de"; only the first '=' splits, so "--ini=a=b" gives
            // "-ini:a=b".
            out.push_back("-" + key.substr(0, eq) + ":" + key.substr(eq + 1));
        } else if ((OptionMatches(key, "lang") || OptionMatches(key, "ini")) && i + 1 < Arguments.size()) {
            // "--lang de" consumes the next argument as the value; a trailing "--lang" with
            // nothing after it falls through to "-lang".
            out.push_back("-" + key + ":" + Arguments[++i]);
        } else {
            out.push_back("-" + key);
        }
    }
    return out;
}

std::string SettingsFileName(const std::string& AppPath) { return JoinPath(AppPath, ProgramName(), "ini"); }

TWindowSettings LoadWindowSettings(const std::string& Ininame)
{
    const TIniFile ini(Ininame);
    TWindowSettings s;
    for (const TConfigKey& k : kConfigKeys) k.Set(s, ReadInteger(ini, k.Key, k.Default));
    for (const THistorySection& h : kHistories) LoadHistory(ini, h.Section, "", s.*h.List, kHistoryCount, false);
    return s;
}

void SaveWindowSettings(const std::string& Ininame, const TWindowSettings& Settings)
{
    TIniFile ini(Ininame);
    for (const TConfigKey& k : kConfigKeys) ini.WriteString(kConfig, k.Key, std::to_string(k.Get(Settings)));
    for (const THistorySection& h : kHistories)
        SaveHistory(ini, h.Section, "", true, Settings.*h.List, kHistoryCount, false);
    ini.Save();
}

TConvertOptions WindowOptions(const TWindowSettings& Settings)
{
    TConvertOptions o;
    o.Compress = Settings.Compress;
    o.Color = Settings.Color;
    o.Invert = Settings.Invert;
    // The cast assumes Rotate is 0..3, which LoadWindowSettings guarantees.
    o.Rotate = static_cast<TRotate>(Settings.Rotate);
    o.Creator = ProgVersName();
    return o;
}

std::vector<TDialogFilter> ParseDialogFilter(const std::string& Filter)
{
    std::vector<TDialogFilter> out;
    std::string rest = Filter;
    while (!rest.empty()) {
        TDialogFilter f;
        f.Description = ReadNextItem(rest, '|');
        std::string patterns = ReadNextItem(rest, '|');
        // Empty pieces, as in "*.jpg;;*.png", are skipped, so a filter entry can end up with no
        // patterns.
        while (!patterns.empty()) {
            std::string p = ReadNextItem(patterns, ';');
            if (!p.empty()) f.Patterns.push_back(std::move(p));
        }
        out.push_back(std::move(f));
    }
    return out;
}

TImageFilesChoice ChooseImageFiles(const std::vector<std::string>& Files, const std::string& ImageDir)
{
    TImageFilesChoice choice;
    // Files.at(0) throws std::out_of_range on an empty list. For {"/img/a.jpg", "/img/b.png"} with
    // ImageDir "/img/", Folder stays unset and Patterns is "a.jpg;b.png".
    const std::string folder = WithTrailingDelimiter(fs::path(Files.at(0)).parent_path().string());
    if (folder != ImageDir) choice.Folder = folder;
    for (const std::string& f : Files) {
        if (!choice.Patterns.empty()) choice.Patterns += ';';
        choice.Patterns += fs::path(f).filename().string();
    }
    return choice;
}

std::string InfoText(const std::string& VersName, const std::string& VersDate)
{
    return SafeFormat(_("%s - %s\r\n%s\r\nE-Mail: %s"), {VersName, VersDate, std::string(kProgramNotice), std::string(kContactAddress)});
}

std::optional<std::string> StatusAfterBatch(const TBatchResult& Result)
{
    // Returning nothing leaves the status line's current text in place.
    if (!Result.ran || Result.failure) return std::nullopt;
    if (Result.cancelled)
        return SafeFormat(_("Cancelled: %u of %u files converted"), {std::uint64_t{Result.converted}, std::uint64_t{Result.total}});
    return Result.FinalStatus();
}

TFolderRequest ImageDirRequest(const std::string& ImgDir, const std::string& DefPath)
{
    return {ImgDir.empty() ? DefPath : ImgDir, {}};
}

TFolderRequest EpsDirRequest(const std::string& EpsDir, const std::string& ImgDir, const std::string& DefPath)
{
    // The start folder is the first non-empty of EpsDir, ImgDir and DefPath; HomeDir is ImgDir
    // even when that is empty.
    return {!EpsDir.empty() ? EpsDir : !ImgDir.empty() ? ImgDir : DefPath, ImgDir};
}

TImageDirChoice ChooseImageDir(const std::string& Chosen, const std::string& EpsDir, const std::string& ImgFiles)
{
    TImageDirChoice choice;
    // Fields that already hold text stay unset here, so the caller leaves them as they are.
    if (EpsDir.empty()) choice.EpsDir = Chosen;
    if (ImgFiles.empty()) choice.Patterns = "*.jpg";
    return choice;
}

}  // namespace lorvane
