#include "recv/discovery/plugins/source_address.h"

#include "runtime/config/base64.h"
#include "runtime/config/dpapi.h"
#include "runtime/log/log.h"

#include <strings.h>

#include <vector>

namespace Zurudezave::ZAV::plugins {

const char k_default_source_entropy[54] = "pT7q-Lw2!Zr9:Kc4@Hv8#Ns1$Bx6%Md3^Fy5&Gj0*Qe2+Wu7=Ra9";

bool is_valid_source_entropy(std::string_view text)
{
    if (text.size() != 53) return false;
    for (const char c : text)
        if (c < 0x21 || c > 0x7e) return false;
    return true;
}

std::string source_entropy(const platform::registry::store& registry)
{
    const platform::registry::hive_data machine = registry.load(platform::registry::hive::local_machine);
    const std::optional<std::string> configured =
        platform::registry::get_string(machine, k_source_entropy_subkey, k_source_entropy_value);
    if (!configured) return k_default_source_entropy;
    if (!is_valid_source_entropy(*configured)) {
        Zivurav::log_printf("PLUGINS",
                            "HKEY_LOCAL_MACHINE \"%s\" \"%s\" is not 53 printable characters; the built-in "
                            "optional entropy is used",
                            k_source_entropy_subkey, k_source_entropy_value);
        return k_default_source_entropy;
    }
    return *configured;
}

std::optional<Plugins::Lib::URL::parser> read_source_address(const std::string& ip_text, const std::string& entropy,
                                                             const platform::protect::key_files& keys)
{
    try {
        Plugins::Lib::URL::parser url(ip_text);
        if (!url.try_parse()) return std::nullopt;
        if (url.scheme.size() != k_protected_source_scheme.size() ||
            strncasecmp(url.scheme.c_str(), k_protected_source_scheme.data(), k_protected_source_scheme.size()) != 0)
            return url;
        if (ip_text.size() <= k_protected_source_prefix) return std::nullopt;
        const std::vector<uint8_t> blob = Zivurav::base64_decode(ip_text.c_str() + k_protected_source_prefix);
        if (blob.empty()) return std::nullopt;
        const std::vector<uint8_t> plain = Zivurav::dpapi_unprotect(blob, entropy.c_str(), false, keys);
        if (plain.empty()) return std::nullopt;
        std::string text(plain.begin(), plain.end());
        text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
        Plugins::Lib::URL::parser opened(std::move(text));
        if (!opened.try_parse()) return std::nullopt;
        return opened;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> protect_source_address(std::string_view url, const std::string& entropy,
                                                  const platform::protect::key_files& keys)
{
    const std::optional<std::vector<uint8_t>> blob = platform::protect::protect(
        std::vector<uint8_t>(url.begin(), url.end()), entropy, true, keys);
    if (!blob) return std::nullopt;
    return std::string(k_protected_source_scheme) + "://" + Zivurav::base64_encode(*blob);
}

}  // namespace Zurudezave::ZAV::plugins
