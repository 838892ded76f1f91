#include "support/Resources.h"

#include <algorithm>
#include <cctype>

#include "support/Error.h"

namespace lorvane {

namespace {
// Resource names are matched without regard to case, as on the original platform.
std::string Upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}
}  // namespace

void TResourceModule::Add(const std::string& name, int id, std::span<const std::uint8_t> bytes)
{
    byName_[Upper(name)] = bytes;
    byId_[id] = bytes;
}

std::span<const std::uint8_t> TResourceModule::FindByName(const std::string& name) const
{
    auto it = byName_.find(Upper(name));
    if (it == byName_.end()) throw EngineError(ErrorCause::ResourceNotFound, name);
    return it->second;
}

std::span<const std::uint8_t> TResourceModule::FindById(int id) const
{
    auto it = byId_.find(id);
    if (it == byId_.end()) throw EngineError(ErrorCause::ResourceNotFound, std::to_string(id));
    return it->second;
}

}  // namespace lorvane
