#include "runtime/config/validators.h"

#include "runtime/config/base64.h"
#include "runtime/config/dpapi.h"
#include "runtime/config/server_list.h"
#include "runtime/config/text_to_int.h"
#include "runtime/config/validation_context.h"
#include "runtime/log/log.h"

#include <arpa/inet.h>
#include <cstring>
#include <sys/stat.h>

namespace Zurudezave::ZAV::Config {

namespace {

// Opens one protected member: base64, then the machine-scope stand-in for
// DPAPI with the optional entropy. Empty when it does not open; `error`,
// when given, then says why.
std::vector<uint8_t> open_protected(const std::string& text, const validation_context& context,
                                    std::string* error = nullptr)
{
    const std::vector<uint8_t> blob = Zivurav::base64_decode(text.c_str());
    return Zivurav::dpapi_unprotect(blob, context.optional_entropy.c_str(), false, context.key_files, error);
}

// An entry that is enabled but cannot be used is said once, by its name
// alone: its path and arguments are protected values and never logged.
void warn_left_out(const std::string& name, const std::string& reason)
{
    Zivurav::log_security_printf("CONFIG", "configured application \"%s\" left out: %s", name.c_str(), reason.c_str());
}

const std::string* member(const config_entry& entry, const char* name)
{
    const auto it = entry.find(name);
    return it == entry.end() ? nullptr : &it->second;
}

// The opened path names something that exists: its text up to the first zero byte.
bool path_exists(const std::vector<uint8_t>& opened)
{
    const char* text = reinterpret_cast<const char*>(opened.data());
    const std::string path(text, ::strnlen(text, opened.size()));
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

}  // namespace

bool validate_apps(std::string& /*text*/, config_entry_list* entries)
{
    if (!entries) return false;
    const validation_context context = current_validation_context();
    config_entry_list kept;
    for (config_entry& entry : *entries) {
        const std::string* enable = member(entry, "enable");
        if (enable && *enable == "false") continue;
        const std::string* name = member(entry, "name");
        if (!name || name->empty()) {
            Zivurav::log_security_printf("CONFIG", "an entry of zav.networks.apps without a name left out");
            continue;
        }
        const std::string* path = member(entry, "path");
        if (!path || path->empty()) {
            warn_left_out(*name, "it has no path");
            continue;
        }
        std::string why;
        const std::vector<uint8_t> opened_path = open_protected(*path, context, &why);
        if (opened_path.empty()) {
            // Above all a key file that this user may not read: the machine
            // key is root's alone unless its access is granted otherwise.
            warn_left_out(*name, "its path does not open with this machine's key: " +
                                     (why.empty() ? std::string("it opens to nothing") : why));
            continue;
        }
        if (!path_exists(opened_path)) {
            warn_left_out(*name, "its path names no file");
            continue;
        }
        entry["path"].assign(opened_path.begin(), opened_path.end());
        const auto args = entry.find("args");
        if (args != entry.end() && !args->second.empty()) {
            const std::vector<uint8_t> opened_args = open_protected(args->second, context);
            if (!opened_args.empty()) args->second.assign(opened_args.begin(), opened_args.end());
        }
        kept.push_back(std::move(entry));
    }
    *entries = std::move(kept);
    return !entries->empty();
}

bool validate_discovery_servers(std::string& text, config_entry_list* /*entries*/)
{
    const validation_context context = current_validation_context();
    std::string rebuilt;
    for (std::string& item : split_server_list(text.data(), text.size())) {
        int port = 0;
        const size_t colon = item.rfind(':');
        if (colon != std::string::npos) {
            const std::optional<int> n = text_to_int(item.substr(colon + 1));
            port = (n && *n >= 1 && *n <= 65535) ? *n : 0;
            item.resize(colon);
        }
        in_addr address {};
        if (::inet_pton(AF_INET, item.c_str(), &address) != 1) {
            if (item.empty()) continue;
            if (!context.resolve_ipv4(item, address)) continue;
        }
        char dotted[INET_ADDRSTRLEN] = {};
        if (!::inet_ntop(AF_INET, &address, dotted, sizeof dotted)) continue;
        if (!rebuilt.empty()) rebuilt.push_back(',');
        rebuilt.append(dotted);
        if (port != 0) {
            rebuilt.push_back(':');
            rebuilt.append(std::to_string(port));
        }
    }
    text = std::move(rebuilt);
    return true;
}

bool validate_log_level(std::string& text, config_entry_list* entries)
{
    if (entries) return false;
    // The level names followed by "print"; the last two are not accepted.
    static const char* const names[] = {"trace", "debug", "info", "warning", "error", "critical", "off", "print"};
    for (size_t i = 0; i < 6; ++i)
        if (text == names[i]) return true;
    return false;
}

}  // namespace Zurudezave::ZAV::Config
