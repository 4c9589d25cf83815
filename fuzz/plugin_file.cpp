// The plugin file reader on arbitrary text: the entries it collects and the
// source addresses read from them (protected ones fail to open: no key file).
#include "recv/discovery/plugins/plugin_file.h"
#include "recv/discovery/plugins/source_address.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Zurudezave::ZAV::plugins;
    const plugin_file_contents c = parse_plugin_file(std::string_view(reinterpret_cast<const char*>(data), size));
    const platform::protect::key_files keys{"/nonexistent/zav-fuzz/machine.key", "/nonexistent/zav-fuzz/user.key"};
    for (const plugin_file_source& s : c.sources) (void)read_source_address(s.ip, k_default_source_entropy, keys);
    return 0;
}
