#pragma once
// How the platform layers and the configuration read environment variables.
// Production code passes real_getenv; tests pass a lookup over their own
// table, so that they never depend on the variables of the machine they run on.
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// Returns the variable's text, or nothing when it is not set. A variable set
// to the empty text gives the empty text; callers decide what that means.
using env_lookup = std::function<std::optional<std::string>(const char* name)>;

inline std::optional<std::string> real_getenv(const char* name)
{
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

// The variable's text when it is set and non-empty.
inline std::optional<std::string> getenv_non_empty(const env_lookup& lookup, const char* name)
{
    if (!lookup) return std::nullopt;
    std::optional<std::string> value = lookup(name);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

}  // namespace platform
