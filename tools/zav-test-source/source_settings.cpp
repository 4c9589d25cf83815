#include "tools/zav-test-source/source_settings.h"

#include <arpa/inet.h>

namespace Zurudezave::ZAV::TestSource {

std::string check_settings(const source_settings& s)
{
    if (s.width < 16 || s.width > 7680 || s.height < 16 || s.height > 4320 || s.width % 2 || s.height % 2)
        return "the picture size must be even, from 16x16 to 7680x4320";
    if (s.frame_rate_n < 1 || s.frame_rate_d < 1 || s.frame_rate_n > 240 * s.frame_rate_d ||
        s.frame_rate_d > 1001 * s.frame_rate_n)
        return "the frame rate must lie between 1/1001 and 240 frames per second";
    if (s.colour > 0xffffff) return "the colour must be RRGGBB";
    in_addr a{};
    if (inet_pton(AF_INET, s.bind_address.c_str(), &a) != 1) return "the bind address must be an IPv4 address";
    return {};
}

}  // namespace Zurudezave::ZAV::TestSource
