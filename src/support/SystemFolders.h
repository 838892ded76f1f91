// Special folders and names of the system, by the shell's folder numbers.
// On Linux they come from the XDG conventions (xdg-user-dirs' file where
// present); a folder with no equivalent answers "".
#pragma once

#include <string>

namespace lorvane {

enum : int {
    CSIDL_DESKTOP = 0,
    CSIDL_PERSONAL = 5,  // documents
    CSIDL_FAVORITES = 6,
    CSIDL_APPDATA = 26,        // roaming application data: the configuration folder
    CSIDL_LOCAL_APPDATA = 28,  // local application data
    CSIDL_PROGRAM_FILES = 38,
    CSIDL_PROFILE = 40,
    CSIDL_PROGRAM_FILES_COMMON = 43,
};

std::string GetSpecialFolder(int id);
// Kind 0 to 5 (modulo 128; others as 0): program files, common files, their
// 32-bit forms (2, 3) and their 64-bit forms (4, 5), each from its
// environment variable when set.
std::string GetProgramFolder(int kind);
std::string GetWindowsFolder();
std::string GetLoginName();
std::string GetMachineName();
std::string GetAllUsersFolder();
std::string GetPublicFolder();
bool IsWinNT4Up();
bool IsWin2000Up();

}  // namespace lorvane
