// The translation hook every user-visible text passes through.
#pragma once

#include <string>

namespace lorvane {

// Returns the text of the current language for an English text of a domain.
// Until a catalog is loaded every text stays English.
std::string Translate(const char* domain, const char* text);

using TranslateFunction = std::string (*)(const char* domain, const char* text);
// Process-wide: chosen once at start-up, before any batch runs; after that
// the catalogs are only read, from any thread.
void SetTranslateFunction(TranslateFunction f);

// Shorthand for the program's own texts (domain "default").
inline std::string _(const char* text) { return Translate("default", text); }

}  // namespace lorvane
