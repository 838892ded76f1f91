// What the main window decides, kept apart from its widgets: the settings it
// keeps, the rule of its file dialog, its dialog filter and Info text, and
// what its status line shows after a batch.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/Batch.h"

namespace lorvane {

// The window's command line as InitLanguage reads it ("-lang:de",
// "/ini:path", "-portable"); the long forms "--lang de", "--lang=de",
// "--ini path" and "--portable" become those.
std::vector<std::string> StartupArguments(const std::vector<std::string>& Arguments);

// Entries each of the three fields remembers (their drop-down count).
inline constexpr int kHistoryCount = 8;

struct TWindowSettings {
    // Section "Config".
    bool Compress = true;
    bool Color = false;
    bool Invert = false;
    int Rotate = 0;  // item index of the rotation group, 0 to 3
    // Sections "Source", "Files", "Dest": the fields' recent entries, the most recent first.
    std::vector<std::string> Source, Files, Dest;
};

// JoinPath(AppPath, ProgramName(), "ini").
std::string SettingsFileName(const std::string& AppPath);
// Missing file, keys or sections give the defaults; a Rotate outside 0..3 gives 0.
TWindowSettings LoadWindowSettings(const std::string& Ininame);
// Writes section "Config" and replaces the three history sections; the rest
// of the file stays. Throws EngineError when the file cannot be written.
void SaveWindowSettings(const std::string& Ininame, const TWindowSettings& Settings);

// The options a batch of the window converts with.
TConvertOptions WindowOptions(const TWindowSettings& Settings);

// The file dialog's filter, "description|patterns|description|patterns…",
// as pairs; the descriptions keep their blanks.
struct TDialogFilter {
    std::string Description;
    std::vector<std::string> Patterns;  // the ";"-separated patterns
};
std::vector<TDialogFilter> ParseDialogFilter(const std::string& Filter);
// The English filter of the image-files dialog (translated by the caller).
inline constexpr const char* kImageFilesFilter =
    "All supported image formats|*.jpg;*.bmp;*.png;*.pcx;*.tga;*.tif;*.gif|JPEG images|*.jpg|BMP images|*.bmp|"
    "PNG images|*.png|PCX images|*.pcx|TGA images|*.tga|TIFF images|*.tif|GIF images|*.gif";

// What choosing Files in the file dialog does to the fields: the folder of
// the first file (with a trailing separator) replaces ImageDir when it
// differs (exactly); the names of all files, in the dialog's order, joined
// with ";", become the pattern list. Files must not be empty.
struct TImageFilesChoice {
    std::optional<std::string> Folder;  // set when the image folder changes
    std::string Patterns;
};
TImageFilesChoice ChooseImageFiles(const std::vector<std::string>& Files, const std::string& ImageDir);

// The Info box's text: "%s - %s\r\n%s\r\nE-Mail: %s" with the name and
// version, the date, the maker and the contact address.
std::string InfoText(const std::string& VersName, const std::string& VersDate);
inline constexpr const char* kContactAddress = "lorvane@example.org";

// The status line after a batch: its final text, the count of an
// interrupted one, or nothing (the line keeps its text) when the batch did
// not run or an unexpected failure ended it.
std::optional<std::string> StatusAfterBatch(const TBatchResult& Result);

// How a folder button opens the folder dialog: its start folder and the
// folder its home button leads to (empty: no home button).
struct TFolderRequest {
    std::string Dir, HomeDir;
    bool operator==(const TFolderRequest&) const = default;
};
// The image folder's button: the field, else DefPath; no home button.
TFolderRequest ImageDirRequest(const std::string& ImgDir, const std::string& DefPath);
// The EPS folder's button: the EPS field, else the image field, else
// DefPath; home is the image folder.
TFolderRequest EpsDirRequest(const std::string& EpsDir, const std::string& ImgDir, const std::string& DefPath);

// What a chosen image folder fills in besides its own field: an empty EPS
// folder becomes the same folder, empty patterns become "*.jpg".
struct TImageDirChoice {
    std::optional<std::string> EpsDir, Patterns;
};
TImageDirChoice ChooseImageDir(const std::string& Chosen, const std::string& EpsDir, const std::string& ImgFiles);

}  // namespace lorvane
