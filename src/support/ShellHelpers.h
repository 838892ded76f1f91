// File-system helpers of the folder dialog: deleting a folder tree while
// counting what went, and reading Windows shortcut files (.lnk) as found on
// shared and copied drives.
#pragma once

#include <string>

namespace lorvane {

// Deletes the folder BaseDir (SubDir empty) or BaseDir/SubDir: subfolders
// depth first, then its files (read-only ones too), then the folder itself
// when all its files went (the base folder only with DeleteBase). A symbolic
// link to a folder is removed as a link and never followed. Adds to the
// counters; never stops at an error.
void DeleteDirTree(const std::string& BaseDir, const std::string& SubDir, bool DeleteBase, int& Dirs, int& Files,
                   int& Errors);

// System result codes of the shell helpers: 0 success, 2 file not found,
// other values the system's error numbers.
constexpr int kShellOk = 0;
constexpr int kShellFileNotFound = 2;

// Reads a Windows shortcut file through liblnk: its target (the local path,
// else the network path), arguments, working folder, description and the
// run-as-administrator flag. A symbolic link gives its target. Returns 0, 2
// when LinkFile does not exist, or a negative value when it cannot be read;
// the outputs are cleared first.
int ReadShellLink(const std::string& LinkFile, std::string& Target, std::string& Arguments, std::string& WorkDir,
                  std::string& Description, bool& RunAsAdmin);
// True when ReadShellLink's result is not negative.
bool GetLinkTarget(const std::string& LinkFile, std::string& Target, std::string& Arguments, std::string& WorkDir,
                   std::string& Description);

// Whether an optional system feature is enabled. Windows answers through its
// management service; this system has no such optional features, so the
// answer is false, at once.
bool IsOptionalFeatureEnabled(const std::string& Name);
// Whether the folder dialog may browse the network (the SMB1 client).
bool Smb1ClientEnabled();

}  // namespace lorvane
