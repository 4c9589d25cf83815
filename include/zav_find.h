#pragma once
// The find library's exported interface: six flat functions with C linkage
// and the two records that cross the library boundary. Usable from C and C++.
//
// A finder lists the sources on the network: those announced by mDNS, those
// listed by discovery servers and plugins, and the source applications
// configured on this machine. It starts listening when it is created.
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZAV_FIND_API __attribute__((visibility("default")))

// What ZAV_find_create takes; a null record counts as all zero. Every field
// is 8 bytes wide.
typedef struct ZAV_find_create_settings {
    // Group names separated by commas or spaces, double quotes grouping a name
    // that holds either. Null or empty: the setting "zav.groups.recv", and when
    // that is empty too, the single group "public".
    const char* groups;
    // True: sources that answer from this machine's own addresses or 127.0.0.1
    // are left out, and the groups are also handed to the discovery servers.
    bool local_filter;
    uint8_t padding[7];
    // Items host or host:port (port 5960 when none is given), comma-separated,
    // queried directly. Null: the setting "zav.networks.ips".
    const char* extra_addresses;
    // Null or empty: the setting "zav.networks.discovery".
    const char* discovery_servers;
    // A JSON configuration laid over the process configuration for this finder.
    const char* config_json;
} ZAV_find_create_settings;

// One listed source (24 bytes).
typedef struct ZAV_source {
    const char* name;     // UTF-8: machine name, a space, its own name in parentheses
    const char* address;  // the source's address or URL
    // 0 found by mDNS; 2 found by mDNS, announced with "routing"; 3 found by
    // mDNS, announced with "routing_server"; 1 listed by a plugin or a
    // discovery server; 4 a configured source application, whose address is
    // "zav-app:" followed by its name as a percent-encoded URL path.
    uint32_t kind;
    uint32_t padding;
} ZAV_source;

// The finder's update event. fd is an eventfd (non-blocking, close-on-exec)
// that is readable while the event is set. It is set whenever a list of the
// finder changes, and once after creation when plugin, discovery-server or
// application sources are already known.
//   - A wait with a timeout is poll() on fd for POLLIN; poll does not clear it.
//   - The event resets itself when taken: read() 8 bytes from fd. A read that
//     returns 8 means the event was set (it is now clear); -1 with EAGAIN
//     means it was not. A zero-wait check is that read alone.
// The record and its descriptor belong to the finder: do not close fd; both
// stay valid until ZAV_find_destroy.
typedef struct ZAV_find_update_event {
    int fd;
} ZAV_find_update_event;

typedef struct ZAV_find_instance_type* ZAV_find_instance;

// Always true.
ZAV_FIND_API bool ZAV_find_is_supported_CPU(void);
// A finder for the settings (or null for all zero); it starts listening at once.
ZAV_FIND_API ZAV_find_instance ZAV_find_create(const ZAV_find_create_settings* settings);
// Destroys the finder; null is ignored. Lists already returned stay valid.
ZAV_FIND_API void ZAV_find_destroy(ZAV_find_instance finder);
// The finder's update event; null for a null finder.
ZAV_FIND_API ZAV_find_update_event* ZAV_find_get_update_HANDLE(ZAV_find_instance finder);
// A new snapshot of the sources sorted by name (natural order, digit runs
// compared as numbers, without regard to case), and their number in *count.
// Null with *count 0 when nothing is known, for a null finder, or when memory
// runs out; null for a null count pointer. A non-null result (even with a
// count of 0) must be given back with ZAV_find_free_sources; the records
// past the count, up to the block's size, are zero.
ZAV_FIND_API const ZAV_source* ZAV_find_get_sources(ZAV_find_instance finder, uint32_t* count);
// Frees a list returned by ZAV_find_get_sources; null is ignored. The finder
// is not used and may already be destroyed.
ZAV_FIND_API void ZAV_find_free_sources(ZAV_find_instance finder, const ZAV_source* sources);

#ifdef __cplusplus
}
#define ZAV_FIND_STATIC_ASSERT(e, m) static_assert(e, m)
#else
#define ZAV_FIND_STATIC_ASSERT(e, m) _Static_assert(e, m)
#endif

ZAV_FIND_STATIC_ASSERT(sizeof(ZAV_find_create_settings) == 40, "ZAV_find_create_settings is 40 bytes");
ZAV_FIND_STATIC_ASSERT(offsetof(ZAV_find_create_settings, local_filter) == 8, "local filter flag at 8");
ZAV_FIND_STATIC_ASSERT(offsetof(ZAV_find_create_settings, extra_addresses) == 16, "extra addresses at 16");
ZAV_FIND_STATIC_ASSERT(offsetof(ZAV_find_create_settings, discovery_servers) == 24, "discovery servers at 24");
ZAV_FIND_STATIC_ASSERT(offsetof(ZAV_find_create_settings, config_json) == 32, "configuration at 32");
ZAV_FIND_STATIC_ASSERT(sizeof(ZAV_source) == 24, "ZAV_source is 24 bytes");
ZAV_FIND_STATIC_ASSERT(offsetof(ZAV_source, address) == 8, "address at 8");
ZAV_FIND_STATIC_ASSERT(offsetof(ZAV_source, kind) == 16, "kind at 16");
#undef ZAV_FIND_STATIC_ASSERT
