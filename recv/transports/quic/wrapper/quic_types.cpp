/*
 * Converts ports between host and network order; families other than AF_INET, AF_UNSPEC included,
 * use the IPv6 field.
 */
#include "recv/transports/quic/wrapper/quic_types.h"

namespace tvx_quic {

uint16_t quic_addr::port() const
{
    return ntohs(sa.sa_family == AF_INET ? v4.sin_port : v6.sin6_port);
}

void quic_addr::set_port(uint16_t host_port)
{
    if (sa.sa_family == AF_INET)
        v4.sin_port = htons(host_port);
    else
        v6.sin6_port = htons(host_port);
}

}  // namespace tvx_quic
