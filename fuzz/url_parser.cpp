// Arbitrary text through the URL parser, then through copy and move of the
// result. A parsed IPv6 host must read back as itself, and a parsed path must
// never hold a NUL.
#include "runtime/url/parser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

using Zurudezave::ZAV::Plugins::Lib::URL::parser;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    parser p(std::string(reinterpret_cast<const char*>(data), size));
    const bool ok = p.try_parse();
    if (ok != p.error.empty()) std::abort();

    if (ok) {
        if (p.path.find('\0') != std::string::npos) std::abort();
        if (p.host_kind == parser::host_ipv6) {
            parser again("x://[" + p.host + "]");
            if (!again.try_parse() || again.host != p.host) std::abort();
        }
    }

    parser copy("zav://other/");
    copy = p;
    parser moved("");
    moved = std::move(copy);
    parser constructed(std::move(moved));
    constructed.try_parse();
    if (ok && constructed.host != p.host) std::abort();
    (void)p.host_of();
    return 0;
}
