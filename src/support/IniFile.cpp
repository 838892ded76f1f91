/*
 * Keeps an INI file as a list of its lines, each tagged with its lower-cased section and key.
 * Reads look keys up in that list, and writes change or insert lines in place, so comments, blank
 * lines and order survive. Save writes all lines back. The free functions each open the file, make
 * one change and rewrite it, and they keep recent-entry lists and the folder dialog's state as
 * numbered keys.
 */
#include "support/IniFile.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "support/Error.h"
#include "support/OutputFile.h"
#include "support/Paths.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace lorvane {

namespace {

// Strips spaces, tabs and CRs at both ends; a line of only these becomes empty.
std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Example: prefix "" and i 3 give "History3"; prefix "Path" gives "Path3".
std::string HistoryKey(const std::string& prefix, int i) { return (prefix.empty() ? "History" : prefix) + std::to_string(i); }

}  // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName))
{
    // A file that cannot be opened yields no lines, so every read returns its default.
    std::ifstream in(fileName_, std::ios::binary);
    std::string section;
    for (std::string text; std::getline(in, text);) {
        // The CR of a CR LF line is dropped here and is never written back: Save ends every line
        // with LF only.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        Line l{text, section, {}, false};
        const std::string t = Trim(text);
        // A header line carries the new section itself, so erasing a section removes its header
        // too.
        if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
            section = LowerCase(Trim(t.substr(1, t.size() - 2)));
            l.section = section;
            l.header = true;
        } else if (!t.empty() && t[0] != ';' && t[0] != '#') {
            const auto eq = t.find('=');
            // Comment lines and lines without '=' keep an empty key, so lookups never match them.
            if (eq != std::string::npos) l.key = LowerCase(Trim(t.substr(0, eq)));
        }
        lines_.push_back(std::move(l));
    }
}

const TIniFile::Line* TIniFile::Find(const std::string& section, const std::string& key) const
{
    const std::string s = LowerCase(section), k = LowerCase(key);
    // With duplicate keys the first one in the file is the one read and written.
    for (const auto& l : lines_)
        if (!l.header && l.section == s && l.key == k) return &l;
    return nullptr;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const
{
    const Line* l = Find(section, key);
    if (!l) return def;
    // The value is everything after the first '=', trimmed; a later '=' stays part of the value.
    return Trim(l->text.substr(l->text.find('=') + 1));
}

bool TIniFile::SectionExists(const std::string& section) const
{
    const std::string s = LowerCase(section);
    return std::any_of(lines_.begin(), lines_.end(), [&](const Line& l) { return l.header && l.section == s; });
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const
{
    std::vector<std::string> keys;
    const std::string s = LowerCase(section);
    for (const auto& l : lines_)
        if (!l.header && !l.key.empty() && l.section == s) keys.push_back(Trim(l.text.substr(0, l.text.find('='))));
    return keys;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    const std::string s = LowerCase(section), k = LowerCase(key);
    for (auto& l : lines_)
        if (!l.header && l.section == s && l.key == k) {
            // The key keeps its original spelling; only the value is replaced.
            l.text = Trim(l.text.substr(0, l.text.find('='))) + "=" + value;
            return;
        }
    // A new key goes after the last line of its section, or in a new section at the end.
    auto last = lines_.end();
    for (auto it = lines_.begin(); it != lines_.end(); ++it)
        if (it->section == s && (it->header || !Trim(it->text).empty())) last = it;
    Line l{key + "=" + value, s, k, false};
    if (last == lines_.end()) {
        // The separating blank line is tagged with the previous last line's section, so it is
        // removed along with that section.
        if (!lines_.empty() && !Trim(lines_.back().text).empty()) lines_.push_back({"", lines_.back().section, {}, false});
        lines_.push_back({"[" + section + "]", s, {}, true});
        lines_.push_back(std::move(l));
    } else {
        lines_.insert(last + 1, std::move(l));
    }
}

void TIniFile::EraseSection(const std::string& section)
{
    const std::string s = LowerCase(section);
    // Removes the header and every line tagged with the section, comments and blank lines
    // included.
    lines_.erase(std::remove_if(lines_.begin(), lines_.end(), [&](const Line& l) { return l.section == s; }), lines_.end());
}

void TIniFile::Save()
{
    TOutputFile out(fileName_);
    for (const auto& l : lines_) {
        out.Write(l.text);
        out.Write("\n");
    }
    out.Commit();
}

// Only EngineError is turned into false; any other exception passes through.
bool TIniFile::UpdateFile()
{
    try {
        Save();
        return true;
    } catch (const EngineError&) {
        return false;
    }
}

bool WriteIniString(const std::string& FileName, const std::string& Section, const std::string& Key,
                    const std::string& Value)
{
    // Each call reads, changes and rewrites the whole file.
    TIniFile ini(FileName);
    ini.WriteString(Section, Key, Value);
    return ini.UpdateFile();
}

bool WriteIniInteger(const std::string& FileName, const std::string& Section, const std::string& Key, long long Value)
{
    return WriteIniString(FileName, Section, Key, std::to_string(Value));
}

bool WriteIniBool(const std::string& FileName, const std::string& Section, const std::string& Key, bool Value)
{
    return WriteIniString(FileName, Section, Key, Value ? "1" : "0");
}

bool EraseIniSection(const std::string& FileName, const std::string& Section)
{
    TIniFile ini(FileName);
    ini.EraseSection(Section);
    return ini.UpdateFile();
}

bool FlushIniFile(const std::string& FileName)
{
#ifdef _WIN32
    // On Windows this only reports whether the file can be opened; on POSIX systems it opens the
    // file read-only and fsyncs it.
    std::ifstream probe(FileName);
    return static_cast<bool>(probe);
#else
    const int fd = ::open(FileName.c_str(), O_RDONLY);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
#endif
}

void LoadHistory(const TIniFile& Settings, const std::string& Section, const std::string& Prefix,
                 std::vector<std::string>& List, int MaxCount, bool Decode)
{
    // A section without keys leaves List as the caller filled it, so defaults survive a first run.
    if (Settings.ReadSection(Section).empty()) return;
    List.clear();
    for (int i = 0; i < MaxCount; ++i) {
        std::string v = Settings.ReadString(Section, HistoryKey(Prefix, i));
        // Missing or empty keys are skipped, so the list closes up gaps; only indices below
        // MaxCount are read.
        if (v.empty()) continue;
        if (Decode) std::replace(v.begin(), v.end(), '#', '"');
        List.push_back(std::move(v));
    }
}

void LoadHistory(const std::string& FileName, const std::string& Section, const std::string& Prefix,
                 std::vector<std::string>& List, int MaxCount, bool Decode)
{
    LoadHistory(TIniFile(FileName), Section, Prefix, List, MaxCount, Decode);
}

void SaveHistory(TIniFile& Settings, const std::string& Section, const std::string& Prefix, bool Erase,
                 const std::vector<std::string>& List, int MaxCount, bool Encode)
{
    // Erasing drops every key of the section, not only the history ones. Without it, entries
    // numbered at or beyond n from an earlier save remain.
    if (Erase) Settings.EraseSection(Section);
    const int n = std::min<int>(MaxCount, static_cast<int>(List.size()));
    for (int i = 0; i < n; ++i) {
        std::string v = List[static_cast<std::size_t>(i)];
        if (Encode) std::replace(v.begin(), v.end(), '"', '#');
        Settings.WriteString(Section, HistoryKey(Prefix, i), v);
    }
}

bool SaveHistory(const std::string& FileName, const std::string& Section, const std::string& Prefix, bool Erase,
                 const std::vector<std::string>& List, int MaxCount, bool Encode)
{
    TIniFile ini(FileName);
    SaveHistory(ini, Section, Prefix, Erase, List, MaxCount, Encode);
    return ini.UpdateFile();
}

void AddToHistory(std::vector<std::string>& List, const std::string& Text, int MaxCount)
{
    if (Text.empty()) return;
    const std::string lower = LowerCase(Text);
    auto it = std::find_if(List.begin(), List.end(), [&](const std::string& e) { return LowerCase(e) == lower; });
    if (it != List.end()) {
        // Moves the found entry to the front with its stored spelling and keeps the others' order:
        // [a, b, c] plus "C" gives [c, a, b].
        std::rotate(List.begin(), it, it + 1);
        return;
    }
    // A MaxCount of 0 or less means no limit. Example: MaxCount 3 with [a, b, c] plus "d" gives
    // [d, a, b].
    if (MaxCount > 0 && static_cast<int>(List.size()) >= MaxCount) List.resize(static_cast<std::size_t>(MaxCount - 1));
    List.insert(List.begin(), Text);
}

void LoadFolderDialogState(const TIniFile& Settings, const std::string& Section, TFolderDialogState& State)
{
    LoadHistory(Settings, Section, "", State.History, kFolderDialogHistoryRead, false);
    auto number = [&](const char* key, int& value) {
        const std::string v = Settings.ReadString(Section, key);
        try {
            // A value that stoi cannot parse or that is out of range keeps the default; a value
            // with a leading number, such as "12px", reads as 12.
            if (!v.empty()) value = std::stoi(v);
        } catch (const std::exception&) {
            // A damaged value keeps the default.
        }
    };
    number("Top", State.Top);
    number("Left", State.Left);
    number("Height", State.Height);
    number("DirWidth", State.DirWidth);
    number("FileWidth", State.FileWidth);
    const std::string view = Settings.ReadString(Section, "Fileview");
    // Only "1" turns the file view on; any other non-empty value turns it off, and a missing key
    // keeps the default.
    if (!view.empty()) State.FileView = view == "1";
}

void SaveFolderDialogState(TIniFile& Settings, const std::string& Section, const TFolderDialogState& State)
{
    // The section is rebuilt from scratch with every history entry, and the geometry keys are
    // written again after it.
    SaveHistory(Settings, Section, "", true, State.History, static_cast<int>(State.History.size()), false);
    Settings.WriteString(Section, "Top", std::to_string(State.Top));
    Settings.WriteString(Section, "Left", std::to_string(State.Left));
    Settings.WriteString(Section, "Height", std::to_string(State.Height));
    Settings.WriteString(Section, "DirWidth", std::to_string(State.DirWidth));
    Settings.WriteString(Section, "FileWidth", std::to_string(State.FileWidth));
    Settings.WriteString(Section, "Fileview", State.FileView ? "1" : "0");
}

}  // namespace lorvane
