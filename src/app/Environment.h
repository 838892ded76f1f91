// Where the program runs from and which language it speaks.
#pragma once

#include <string>

namespace lorvane {

// The running executable's full path, and its folder with a trailing separator.
std::string ExecutablePath();
std::string ProgramFolder();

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
