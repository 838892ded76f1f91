// Settings files in INI form: sections in brackets, key=value lines. Section
// and key names compare without regard to case; everything else in the file
// (other sections, other keys, comments, order) is kept when it is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lorvane {

class TIniFile {
public:
    // Reads the file when it exists; a missing file is an empty one.
    explicit TIniFile(std::string fileName);

    std::string ReadString(const std::string& section, const std::string& key, const std::string& def = {}) const;
    bool SectionExists(const std::string& section) const;
    // Keys of a section in file order.
    std::vector<std::string> ReadSection(const std::string& section) const;
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void EraseSection(const std::string& section);
    // Writes the file whole (atomically); false when it cannot be written.
    bool UpdateFile();
    // The same, throwing EngineError (FileCreate, FileWrite) with the system's reason.
    void Save();
    const std::string& FileName() const { return fileName_; }

private:
    struct Line {
        std::string text;     // the line as read or written
        std::string section;  // the section it belongs to ("" before the first)
        std::string key;      // "" for headers, comments and blank lines
        bool header = false;
    };
    const Line* Find(const std::string& section, const std::string& key) const;

    std::string fileName_;
    std::vector<Line> lines_;
};

// Single keys straight to a file; false when the file cannot be written.
bool WriteIniString(const std::string& FileName, const std::string& Section, const std::string& Key,
                    const std::string& Value);
bool WriteIniInteger(const std::string& FileName, const std::string& Section, const std::string& Key, long long Value);
bool WriteIniBool(const std::string& FileName, const std::string& Section, const std::string& Key, bool Value);
bool EraseIniSection(const std::string& FileName, const std::string& Section);
// Every write above reaches the file before it returns; this syncs it to disk.
bool FlushIniFile(const std::string& FileName);

// Recent-entry lists kept as the keys Prefix0, Prefix1, … of a section
// ("History" for an empty prefix). Decode/Encode turn '#' into '"' and back.
void LoadHistory(const TIniFile& Settings, const std::string& Section, const std::string& Prefix,
                 std::vector<std::string>& List, int MaxCount, bool Decode);
void LoadHistory(const std::string& FileName, const std::string& Section, const std::string& Prefix,
                 std::vector<std::string>& List, int MaxCount, bool Decode);
void SaveHistory(TIniFile& Settings, const std::string& Section, const std::string& Prefix, bool Erase,
                 const std::vector<std::string>& List, int MaxCount, bool Encode);
bool SaveHistory(const std::string& FileName, const std::string& Section, const std::string& Prefix, bool Erase,
                 const std::vector<std::string>& List, int MaxCount, bool Encode);
// Moves Text (found without regard to case) or inserts it at the top, keeping
// at most MaxCount entries.
void AddToHistory(std::vector<std::string>& List, const std::string& Text, int MaxCount);

// The folder dialog's section: its remembered folders (History0 …; all are
// written, the first 15 read back), geometry and whether files are shown.
struct TFolderDialogState {
    std::vector<std::string> History;
    int Top = 0, Left = 0, Height = 0, DirWidth = 0, FileWidth = 0;
    bool FileView = false;
};
constexpr int kFolderDialogHistoryRead = 15;
void LoadFolderDialogState(const TIniFile& Settings, const std::string& Section, TFolderDialogState& State);
void SaveFolderDialogState(TIniFile& Settings, const std::string& Section, const TFolderDialogState& State);

}  // namespace lorvane
