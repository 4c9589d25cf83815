#pragma once
// The optional-entropy setting: the text passed as optional
// entropy when protected application entries are opened, and by zav-protect
// when they are made. It must be the text the entries were protected with, so
// the receive and find libraries both read it here.
#include "platform/registry/registry_store.h"

#include <string>
#include <string_view>

namespace Zurudezave::ZAV::Config {

// The built-in value, installed with the library.
extern const char k_default_optional_entropy[41];

// Where an installation may replace it: HKEY_LOCAL_MACHINE, REG_SZ.
inline constexpr const char* k_optional_entropy_subkey = "SOFTWARE\\ZAV\\Protect";
inline constexpr const char* k_optional_entropy_value = "Entropy";

// 40 characters, each an ASCII letter or digit.
bool is_valid_optional_entropy(std::string_view text);

// The registry value when it is set and valid; the built-in value otherwise
// (an invalid value is logged and ignored).
std::string optional_entropy(const platform::registry::store& registry);

}  // namespace Zurudezave::ZAV::Config
