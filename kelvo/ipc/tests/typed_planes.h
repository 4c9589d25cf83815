#pragma once
// The planes a video message views, in the object's view order, and the byte
// pattern the two-process tests write into them, so that both processes can
// describe a frame the same way.
#include "kelvo/ipc/video_message.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace kc3_testing {

struct plane {
    const uint8_t* data;
    int64_t row_bytes;
    int64_t lines;
    int64_t stride;
};

template <class B>
void add_plane(std::vector<plane>& out, const B& b, int64_t row_bytes)
{
    if (b.m_data) out.push_back({reinterpret_cast<const uint8_t*>(b.m_data), row_bytes, b.m_yres, b.m_stride_in_bytes});
}

inline std::vector<plane> planes_of(const Kelvo::Zuzuzerodured3::video::message& m)
{
    std::vector<plane> p;
    add_plane(p, m.ycbcr(), (int64_t(m.ycbcr().m_xres) + 1) / 2 * 4);
    add_plane(p, m.alpha(), m.alpha().m_xres);
    add_plane(p, m.y(), m.y().m_xres);
    add_plane(p, m.cb(), m.cb().m_xres);
    add_plane(p, m.cr(), m.cr().m_xres);
    add_plane(p, m.cbcr(), 2 * int64_t(m.cbcr().m_xres));
    add_plane(p, m.bgra(), 4 * int64_t(m.bgra().m_xres));
    add_plane(p, m.ycbcra(), 4 * int64_t(m.ycbcra().m_xres));
    add_plane(p, m.y_16(), 2 * int64_t(m.y_16().m_xres));
    add_plane(p, m.cbcr_16(), 4 * int64_t(m.cbcr_16().m_xres));
    add_plane(p, m.alpha_16(), 2 * int64_t(m.alpha_16().m_xres));
    return p;
}

inline uint8_t pattern_byte(uint32_t format, size_t plane_index, int64_t line, int64_t byte)
{
    return uint8_t(format * 13 + plane_index * 7 + line * 3 + byte);
}

// The byte a stress writer fills sequence number seq's frame with.
inline uint8_t stream_byte(uint32_t writer, uint32_t seq)
{
    return uint8_t(writer * 31 + seq * 7 + 1);
}

inline void write_pattern(Kelvo::Zuzuzerodured3::video::message& m)
{
    const auto ps = planes_of(m);
    for (size_t k = 0; k < ps.size(); ++k)
        for (int64_t y = 0; y < ps[k].lines; ++y) {
            auto* row = const_cast<uint8_t*>(ps[k].data + y * ps[k].stride);
            for (int64_t x = 0; x < ps[k].row_bytes; ++x) row[x] = pattern_byte(m.data_format(), k, y, x);
        }
}

// "format:offset,offset,...:same" with offsets from the message data and
// whether every byte holds the pattern.
inline std::string describe(const Kelvo::Zuzuzerodured3::video::message& m)
{
    const auto ps = planes_of(m);
    std::ostringstream out;
    out << m.data_format() << ":";
    bool same = true;
    for (size_t k = 0; k < ps.size(); ++k) {
        out << (k ? "," : "") << (ps[k].data - m.ptr(0));
        for (int64_t y = 0; y < ps[k].lines && same; ++y)
            for (int64_t x = 0; x < ps[k].row_bytes; ++x)
                if (ps[k].data[y * ps[k].stride + x] != pattern_byte(m.data_format(), k, y, x)) {
                    same = false;
                    break;
                }
    }
    out << ":" << (same ? "same" : "changed");
    return out.str();
}

}  // namespace kc3_testing
