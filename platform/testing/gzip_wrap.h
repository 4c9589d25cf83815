#pragma once
// Test data wrapped as a gzip file (deflate, level 6), for the readers of
// gzip-wrapped documents. Bytes is std::string or a vector of bytes.
#include <zlib.h>

namespace platform::testing {

template <class Bytes>
Bytes gzip_wrap(const Bytes& plain)
{
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&z, static_cast<uLong>(plain.size())) + 32, typename Bytes::value_type{});
    z.next_in = reinterpret_cast<Bytef*>(const_cast<typename Bytes::value_type*>(plain.data()));
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace platform::testing
