// Facts about the program that several front ends need, each written once.
#pragma once

#include <algorithm>
#include <thread>

namespace lorvane {

// The folder below the configuration folder that holds our settings.
inline constexpr const char* kVendorFolder = "Quillon";
// The program's name in version texts and the EPS creator line.
inline constexpr const char* kProgramTitle = "Lorvane";
inline constexpr const char* kProgramNotice = "(c) The Lorvane developers";
inline constexpr const char* kProgramCompany = "The Lorvane developers";
// Every message catalog the front ends load.
inline constexpr const char* kTextDomains[] = {"default", "dialogs", "units", "graphics"};
// Section and key of the configuration file that names the language.
inline constexpr const char* kLanguageSection = "Language";
inline constexpr const char* kLanguageKey = "LangID";

// Files converted at once when the user says nothing: one per core.
inline unsigned DefaultJobCount() { return std::max(1u, std::thread::hardware_concurrency()); }

}  // namespace lorvane
