/*
 * Answers questions about special folders, the user and the machine, keyed by the shell's folder
 * numbers. On Windows the answers come from the shell, the Windows directory and environment
 * variables. Elsewhere Env, Home, ConfigHome and UserDir build XDG locations, falling back to
 * folders under the home directory, and LORVANE_INSTALL_PREFIX stands in for the program folders.
 * A folder that can't be found comes back as an empty string, never as an error.
 */
#include "support/SystemFolders.h"

#include <cstdlib>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#include <shlobj.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace lorvane {

namespace {

std::string Env(const char* name)
{
    // An unset variable and an empty one both give "".
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

#ifndef _WIN32
std::string Home()
{
    std::string home = Env("HOME");
    // With HOME empty, the home folder comes from the password entry of the effective user. If
    // that fails too, the result stays "".
    if (home.empty())
        if (const passwd* pw = getpwuid(geteuid())) home = pw->pw_dir ? pw->pw_dir : "";
    return home;
}

std::string ConfigHome()
{
    const std::string v = Env("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, just as an unset one is.
    return !v.empty() && v[0] == '/' ? v : Home() + "/.config";
}

// A folder of xdg-user-dirs ("XDG_DOCUMENTS_DIR" and the like), else
// $HOME/<fallback>. Values are "$HOME/..." or absolute paths.
std::string UserDir(const std::string& key, const std::string& fallback)
{
    // If the file is missing, the stream fails and the loop never runs, so the fallback is used.
    std::ifstream in(ConfigHome() + "/user-dirs.dirs");
    for (std::string line; std::getline(in, line);) {
        // Only lines that begin with exactly the key and "=" are used. A relative value is skipped
        // and the search goes on to later lines.
        if (line.rfind(key + "=", 0) != 0) continue;
        std::string v = line.substr(key.size() + 1);
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        // For example, XDG_DOCUMENTS_DIR="$HOME/Docs" loses its quotes and becomes Home() +
        // "/Docs".
        if (v.rfind("$HOME", 0) == 0) v = Home() + v.substr(5);
        if (!v.empty() && v[0] == '/') return v;
    }
    // An empty fallback means the folder has no default, so the answer is "".
    return fallback.empty() ? std::string() : Home() + "/" + fallback;
}
#endif

}  // namespace

std::string GetSpecialFolder(int id)
{
#ifdef _WIN32
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, id, nullptr, 0, path))) return {};
    // The first call gives the UTF-8 size including the terminator, and the string is made one
    // byte shorter than that.
    const int n = WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, path, -1, out.data(), n, nullptr, nullptr);
    return out;
#else
    switch (id) {
    case CSIDL_DESKTOP: return UserDir("XDG_DESKTOP_DIR", "Desktop");
    case CSIDL_PERSONAL: return UserDir("XDG_DOCUMENTS_DIR", "Documents");
    case CSIDL_APPDATA: return ConfigHome();
    case CSIDL_LOCAL_APPDATA: {
        const std::string v = Env("XDG_DATA_HOME");
        return !v.empty() && v[0] == '/' ? v : Home() + "/.local/share";
    }
    case CSIDL_PROFILE: return Home();
    case CSIDL_PROGRAM_FILES: return LORVANE_INSTALL_PREFIX;
    case CSIDL_PROGRAM_FILES_COMMON: return std::string(LORVANE_INSTALL_PREFIX) + "/share";
    default: return {};  // favourites and the rest have no equivalent
    }
#endif
}

std::string GetProgramFolder(int kind)
{
    // A negative kind keeps its sign after %, so the range check sends it to 0. For example, 131
    // becomes 3, the 32-bit common files folder.
    kind %= 128;
    static const char* const kVariables[] = {nullptr, nullptr, "ProgramFiles(x86)", "CommonProgramFiles(x86)",
                                             "ProgramW6432", "CommonProgramW6432"};
    if (kind < 0 || kind > 5) kind = 0;
    const bool common = kind % 2 == 1;
    // Kinds 0 and 1 have no variable and go straight to the special folder. The others go there
    // only when their variable is unset or empty.
    if (kVariables[kind]) {
        const std::string v = Env(kVariables[kind]);
        if (!v.empty()) return v;
    }
    return GetSpecialFolder(common ? CSIDL_PROGRAM_FILES_COMMON : CSIDL_PROGRAM_FILES);
}

std::string GetWindowsFolder()
{
#ifdef _WIN32
    char path[261] = {};
    const UINT n = GetWindowsDirectoryA(path, sizeof path);
    // A return value as large as the buffer means the path did not fit, and the answer is "".
    return std::string(path, n < sizeof path ? n : 0);
#else
    return {};
#endif
}

std::string GetLoginName()
{
#ifdef _WIN32
    return Env("USERNAME");
#else
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name) return pw->pw_name;
    return Env("USER");
#endif
}

std::string GetMachineName()
{
#ifdef _WIN32
    return Env("COMPUTERNAME");
#else
    char name[1024] = {};
    // Passing one byte less than the buffer leaves a zero at its end, so the name is always
    // terminated.
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
#endif
}

std::string GetAllUsersFolder()
{
    const std::string v = Env("ALLUSERSPROFILE");
    if (!v.empty()) return v;
#ifdef _WIN32
    return GetWindowsFolder();
#else
    // Shared by all users: the first of the system's XDG data folders.
    std::string dirs = Env("XDG_DATA_DIRS");
    // Only the first entry counts. For example, "/usr/share:/opt/share" gives "/usr/share", while
    // an empty or relative entry gives "/usr/local/share".
    dirs = dirs.substr(0, dirs.find(':'));
    return !dirs.empty() && dirs[0] == '/' ? dirs : "/usr/local/share";
#endif
}

std::string GetPublicFolder()
{
    const std::string v = Env("PUBLIC");
    if (!v.empty()) return v;
#ifdef _WIN32
    return {};
#else
    return UserDir("XDG_PUBLICSHARE_DIR", "");
#endif
}

bool IsWinNT4Up()
{
#ifdef _WIN32
    return true;
#else
    return false;
#endif
}

bool IsWin2000Up() { return IsWinNT4Up(); }

}  // namespace lorvane
