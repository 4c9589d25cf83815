// Builds a configuration from arbitrary JSON text (the application layer,
// no_global) and splits the same bytes as a server list. Apps entries reach
// the protected-value code with a key file that does not exist, and host
// names reach a resolver that never asks the network.
#include "runtime/config/configuration.h"
#include "runtime/config/server_list.h"

#include <arpa/inet.h>

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace Zurudezave::ZAV::Config;

namespace {

bool offline_resolver(const std::string& host, in_addr& address)
{
    if (host != "localhost") return false;
    return ::inet_pton(AF_INET, "127.0.0.1", &address) == 1;
}

validation_context fuzz_context()
{
    validation_context c;
    c.optional_entropy = "FuzzFuzzFuzzFuzzFuzzFuzzFuzzFuzzFuzzFuzz";
    c.key_files = {"/nonexistent/zav-fuzz/machine.key", "/nonexistent/zav-fuzz/user.key"};
    c.resolve_ipv4 = offline_resolver;
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const validation_context context = fuzz_context();
    const scoped_validation_context scope(context);

    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::unique_ptr<configuration> config = configuration::from_json(text.c_str(), true);
    for (const auto& [name, value] : config->values()) {
        // Every stored value is a key of the table with the table's type.
        const config_value* row = find_key_row(name);
        if (!row || row->type != value.type) std::abort();
        if (value.type == e_config_array &&
            (value.array_index < 0 || uint64_t(value.array_index) >= config->arrays().size()))
            std::abort();
        if (value.type != e_config_array && value.array_index != -1) std::abort();
    }

    const std::vector<std::string> items = split_server_list(text.data(), text.size());
    for (const std::string& item : items)
        if (item.empty()) std::abort();
    (void)split_commas(text);
    return 0;
}
