// The mDNS message parser on arbitrary datagrams, followed by what the
// engine does with a parsed message: the header checks, the record walk,
// the response cache's merge and expiry, and parsing a second datagram into
// the same message.
#include "recv/discovery/mdns/mdns_message.h"
#include "recv/discovery/mdns/response_cache.h"

#include <cstddef>
#include <cstdint>

using namespace Zurudezave::ZAV::Zivurav;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)mdns_header_acceptable(data, size);
    mdns_message m;
    m.source = 0x0100000A;
    m.parse(data, size);
    // What one datagram may make the engine hold.
    if (m.byte_size() > max_message_bytes) __builtin_trap();
    std::vector<mdns_name> goodbyes;
    (void)m.service_records(zav_service_name(), 1000, &goodbyes);
    for (const auto& a : m.answers) (void)m.txt_of(a.target);

    response_cache cache;
    cache.offer(m, 1000);
    // Half of the input again, as a later datagram of the same responder.
    mdns_message later;
    later.source = m.source;
    later.parse(data + size / 2, size - size / 2);
    cache.offer(later, 2000);
    cache.offer(m, 3000);
    cache.expire(200000);
    if (cache.bytes() > response_cache::max_source_bytes) __builtin_trap();

    m.parse(data, size);  // a continuation datagram appends
    if (m.byte_size() > max_message_bytes) __builtin_trap();
    return 0;
}
