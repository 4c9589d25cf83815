#pragma once
// How the platform layers and the configuration read environment variables.
// Production code passes real_getenv; tests pass a lookup over their own
// table, so that they never depend on the variables of the machine they run on.
#include <pwd.h>
#include <unistd.h>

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

// The user's home directory: $HOME when set, else the password database's entry.
inline std::string home_directory(const env_lookup& getenv)
{
    if (std::optional<std::string> home = getenv_non_empty(getenv, "HOME")) return *home;
    struct passwd pw {};
    struct passwd* result = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &pw, buffer, sizeof buffer, &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return "/";
}

}  // namespace platform
