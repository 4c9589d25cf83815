#pragma once
// The address of a source configured in the plugin file, as used to recognise
// plugin sources that duplicate it. An address written with the scheme
// "ZAV-RZ-CRYPTO-V1" is protected: after "ZAV-RZ-CRYPTO-V1://" comes the
// base64 text of a machine-scope protected blob holding the URL.
#include "platform/protect/protect.h"
#include "platform/registry/registry_store.h"
#include "runtime/url/parser.h"

#include <optional>
#include <string>
#include <string_view>

namespace Zurudezave::ZAV::plugins {

inline constexpr std::string_view k_protected_source_scheme = "ZAV-RZ-CRYPTO-V1";
inline constexpr size_t k_protected_source_prefix = 19;  // the scheme and "://"

// The optional-entropy text of protected source addresses: 53 printable
// characters. An installation may replace it under HKEY_LOCAL_MACHINE
// "SOFTWARE\ZAV\Protect", REG_SZ "PluginSourceEntropy"; it must be the text
// the stored addresses were protected with.
extern const char k_default_source_entropy[54];
inline constexpr const char* k_source_entropy_subkey = "SOFTWARE\\ZAV\\Protect";
inline constexpr const char* k_source_entropy_value = "PluginSourceEntropy";
bool is_valid_source_entropy(std::string_view text);
// The registry value when set and valid, else the built-in text.
std::string source_entropy(const platform::registry::store& registry);

// The parsed address, or nothing: a text that is not a URL, a protected
// address that does not decode or open, or whose URL does not parse.
std::optional<Plugins::Lib::URL::parser> read_source_address(const std::string& ip_text, const std::string& entropy,
                                                             const platform::protect::key_files& keys);

// The text of a protected address for url (for tools and tests).
std::optional<std::string> protect_source_address(std::string_view url, const std::string& entropy,
                                                  const platform::protect::key_files& keys);

}  // namespace Zurudezave::ZAV::plugins
