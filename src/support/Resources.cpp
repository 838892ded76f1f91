/*
 * Keeps each embedded resource in two maps, one by lower-cased name and one by number, both
 * holding the same span; lookups throw rather than return an empty span.
 */
#include "support/Resources.h"

#include <algorithm>
#include <cctype>

#include "support/Error.h"
#include "support/Paths.h"

namespace lorvane {

void TResourceModule::Add(const std::string& name, int id, std::span<const std::uint8_t> bytes)
{
    // A repeated name or number replaces the earlier bytes.
    byName_[LowerCase(name)] = bytes;  // names match without regard to case
    byId_[id] = bytes;
}

std::span<const std::uint8_t> TResourceModule::FindByName(const std::string& name) const
{
    auto it = byName_.find(LowerCase(name));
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
