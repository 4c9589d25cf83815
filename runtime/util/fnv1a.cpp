#include "runtime/util/fnv1a.h"

namespace Zurudezave::ZAV::Zivurav {

uint32_t fnv1a_32(const void* data, uint64_t length, uint32_t seed)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (uint64_t i = 0; i < length; ++i) seed = (seed ^ bytes[i]) * 16777619u;
    return seed;
}

}  // namespace Zurudezave::ZAV::Zivurav
