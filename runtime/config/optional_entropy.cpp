#include "runtime/config/optional_entropy.h"

#include "runtime/log/log.h"

namespace Zurudezave::ZAV::Config {

const char k_default_optional_entropy[41] = "Ge1nPqemciJoDgywYRjhzW0EjDX76xXaxQKapAbQ";

bool is_valid_optional_entropy(std::string_view text)
{
    if (text.size() != 40) return false;
    for (const char c : text) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit) return false;
    }
    return true;
}

std::string optional_entropy(const platform::registry::store& registry)
{
    const platform::registry::hive_data machine = registry.load(platform::registry::hive::local_machine);
    const std::optional<std::string> configured =
        platform::registry::get_string(machine, k_optional_entropy_subkey, k_optional_entropy_value);
    if (!configured) return k_default_optional_entropy;
    if (!is_valid_optional_entropy(*configured)) {
        Zivurav::log_printf("CONFIG",
                            "HKEY_LOCAL_MACHINE \"%s\" \"%s\" is not 40 letters and digits; the built-in "
                            "optional entropy is used",
                            k_optional_entropy_subkey, k_optional_entropy_value);
        return k_default_optional_entropy;
    }
    return *configured;
}

}  // namespace Zurudezave::ZAV::Config
