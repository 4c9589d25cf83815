// What a discovery server sends: any bytes, cut into reads at any place,
// framed into documents and applied to a source list, must never crash and
// must keep the list within its bounds.
#include "recv/discovery/tdns/nul_delimited_buffer.h"
#include "recv/discovery/tdns/tdns_query.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Zurudezave::ZAV;
    tDNS::client::query query;
    Zivurav::nul_delimited_buffer buffer(1024, 64 * 1024);
    // The first byte picks the read size, so that documents split anywhere.
    const size_t chunk = size ? (data[0] % 64) + 1 : 1;
    for (size_t at = size ? 1 : 0; at < size;) {
        const size_t n = std::min({chunk, buffer.step(), size - at});
        std::memcpy(buffer.prepare(), data + at, n);
        at += n;
        buffer.commit(n, [&](char* text, size_t) { query.on_text(text); });
    }
    if (query.snapshot().size() > tDNS::client::query::max_sources) std::abort();
    if (query.bytes() > tDNS::client::query::max_bytes) std::abort();
    for (const tDNS::discovery_source& s : query.snapshot())
        if (s.name.empty() || s.groups.size() > tDNS::client::query::max_groups) std::abort();
    return 0;
}
