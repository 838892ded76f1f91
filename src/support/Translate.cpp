/*
 * Keeps one process-wide translation function in an atomic; Translate calls it when one is set and
 * otherwise returns the English text unchanged.
 */
#include "support/Translate.h"

#include <atomic>

namespace lorvane {

namespace {
std::atomic<TranslateFunction> gTranslate{nullptr};
}

std::string Translate(const char* domain, const char* text)
{
    TranslateFunction f = gTranslate.load(std::memory_order_acquire);
    return f ? f(domain, text) : std::string(text);
}

void SetTranslateFunction(TranslateFunction f) { gTranslate.store(f, std::memory_order_release); }

}  // namespace lorvane
