// The window's start, in order: the language, the application object with
// Qt's own texts in that language, the main window, the message loop.
#pragma once

#include <string>
#include <vector>

namespace lorvane::gui {

// Settles the configuration file (vendor folder "Quillon"), picks the
// language from the options lang, ini and portable, the configuration file
// or the system, and loads the program's catalogs. Returns the code.
std::string StartLanguage(const std::vector<std::string>& Arguments);
// Qt's own texts (standard buttons, the file dialog) in the language Code;
// needs the application object. Another call replaces the previous choice.
void UseToolkitLanguage(const std::string& Code);

int RunLorvane(int argc, char** argv);

}  // namespace lorvane::gui
