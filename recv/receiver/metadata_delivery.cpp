/*
 * Sorts metadata texts by the name after their "<zav_" prefix and passes a text on through the
 * application's callbacks. Routing only reads the payload; delivery makes its own terminated copy
 * for the request and then fills the buffer the application returned.
 */
#include "recv/receiver/metadata_delivery.h"

#include "recv/receiver/intake/message_text.h"

#include <cstring>
#include <string>
#include <string_view>

namespace Zurudezave::ZAV::Zivurav {

e_metadata_route route_metadata(const message_view& message, int failover_depth)
{
    const std::size_t length = message.payload.size();
    const std::string_view text(reinterpret_cast<const char*>(message.payload.data()), length);
    if (length < 5 || text.substr(0, 5) != "<zav_") return e_metadata_route::deliver;
    const std::string_view name = text.substr(5);
    auto named = [&](std::string_view n, std::size_t at_least) {
        // Only the start of the name is compared, and at_least is the prefix plus the name:
        // "<zav_close" is 5 + 5 = 10 bytes. What follows the name does not matter.
        return length >= at_least && name.substr(0, n.size()) == n;
    };
    if (named("version", 12)) return e_metadata_route::version;
    if (named("close", 10)) return e_metadata_route::close;
    if (named("multicast_v2", 17)) return e_metadata_route::multicast;
    if (failover_depth >= 1) {
        if (named("routing", 12)) return e_metadata_route::routing;
        if (named("failover", 13)) return e_metadata_route::failover;
    }
    return e_metadata_route::deliver;
}

void deliver_metadata(const message_view& message, ::ZAV_recv_callbacks* callbacks)
{
    if (!callbacks) return;
    // The application reads the text up to its NUL, so one must end it even
    // when the source left it out.
    const std::string text = terminated_copy(message.payload);
    metadata_frame_info info{16, uint32_t(message.payload.size()), 0};
    // The timecode stays 0 when the kind header yields no 64-bit value.
    if (auto tc = read_u64_le(message.kind_header, 0)) info.timecode = int64_t(*tc);
    void* buffer = nullptr;
    const uintptr_t token = callbacks->metadata_request(&info, &buffer, text.c_str());
    if (!token || !buffer) return;
    // An empty payload skips the copy, since length - 1 would otherwise wrap.
    if (info.length != 0) {
        std::memcpy(buffer, message.payload.data(), info.length);
        static_cast<char*>(buffer)[info.length - 1] = 0;
    }
    callbacks->metadata_done(token, false, &info);
}

}  // namespace Zurudezave::ZAV::Zivurav
