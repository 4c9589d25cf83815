#include "recv/transports/quic/quic_stream_key.h"

namespace ZAV_quic {

int quic_stream_key_compare(const stream_key& a, const stream_key& b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

}  // namespace ZAV_quic
