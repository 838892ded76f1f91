// Data compiled into the program, found by name or number.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>

namespace lorvane {

// A module's embedded resources: each has a name and a number; the bytes
// belong to the program (static data) and outlive the table.
class TResourceModule {
public:
    void Add(const std::string& name, int id, std::span<const std::uint8_t> bytes);
    // Throw EngineError(ResourceNotFound) for an unknown name or number.
    std::span<const std::uint8_t> FindByName(const std::string& name) const;
    std::span<const std::uint8_t> FindById(int id) const;

private:
    std::map<std::string, std::span<const std::uint8_t>> byName_;
    std::map<int, std::span<const std::uint8_t>> byId_;
};

}  // namespace lorvane
