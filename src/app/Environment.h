// Where the program runs from and which language it speaks.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/Product.h"

namespace lorvane {

// The running executable's full path, and its folder with a trailing separator.
std::string ExecutablePath();
std::string ProgramFolder();

// The executable's file name without folder and extension.
std::string ProgramName();
// The vendor folder given to InitLanguage when it was a relative name, else "".
std::string VendorFolder();
// The configuration file that names the interface language.
std::string ConfigFile();

// True when Path begins with a separator (on Windows also: holds a colon).
bool IsAbsolutePath(const std::string& Path);
// Replaces the folder placeholders ("%appdata%", "%username%", ...) spelled
// exactly as listed; one spelled otherwise is found but stays.
std::string ExpandPlaceholders(const std::string& Text);

// The language from the options "lang:code", "ini:path" and "portable" (each
// after "-", or after "/" when the key holds no "/"; keys may be shortened),
// else from "LangID" of section "Language" in the configuration file.
std::string ReadLanguageSetting(const std::vector<std::string>& Arguments);
// ReadLanguageSetting, or the system's language when it gives none.
std::string SelectLanguage(const std::vector<std::string>& Arguments);
// Settles the configuration file (ConfigName, or ProgramName + ".cfg", in
// the vendor folder below the configuration folder when VendorPath is
// relative), loads the catalogs of Domains for the selected language and
// returns its code.
std::string InitLanguage(const std::string& VendorPath, const std::string& ConfigName,
                         const std::vector<std::string>& Domains, const std::vector<std::string>& Arguments);

// The per-user settings folder: the configuration folder + SubFolder,
// created when Create is set; ProgramFolder() when that cannot be.
std::string GetSettingsFolder(const std::string& SubFolder, bool Create);
// (AppPath, DefPath): the settings folder of the vendor (created) and the
// documents folder with a trailing separator.
std::pair<std::string, std::string> GetAppPaths();

struct TFileVersionInfo {
    std::string Company, Description, Version, InternalName, Copyright, Comments;
};
// The version information compiled into the program; false for any other file.
bool ReadVersionInfo(const std::string& FileName, TFileVersionInfo& Info);
// (VersName, VersDate): "Lorvane (Version 2.1.1)" with Components parts of
// the version, and the executable's date in the user's short date format.
std::pair<std::string, std::string> GetVersionStrings(const std::string& Name, const std::string& FallbackVersion,
                                                      const std::string& FallbackNotice, int Components);
// GetVersionStrings of this program ("Lorvane", 3 parts of the version).
std::pair<std::string, std::string> ProgramVersionStrings();
// The program's name and version as the window shows it, "Lorvane (Version
// 2.1.1)" with the word "Version" in the interface language; the creator text
// of every EPS the window and lorvane-cli write.
std::string ProgVersName();
// Who made the program, for the Info box and the fallback version texts.

// The two-letter code of a system language number (its low 10 bits), from
// the program's table of 27 languages; "" for any other.
std::string LanguageCodeOf(unsigned languageNumber);
// The user's interface language from LANGUAGE, LC_ALL, LC_MESSAGES and LANG
// (the first that is set), mapped through the same table; "" otherwise.
std::string GetSystemLanguageCode();

// The catalogs' folder: locale/ beside the program's folder (build tree) or
// share/lorvane/locale of its install prefix; "" when neither exists.
std::string LocaleFolder();
// Loads the German (or other) catalogs of every domain for Code and routes
// all texts through them; returns how many domains were loaded.
int SelectCatalogs(const std::string& Code);

}  // namespace lorvane
