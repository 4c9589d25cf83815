#pragma once
// The frame rate of a video message as an exact fraction n/d, and the colour
// description: primaries, transfer function and matrix, with the mappings
// from the code points of ITU-T H.273.
#include "kelvo/ipc/export.h"

#include <cstdint>

namespace Kelvo::Zuzuzerodured3 {

namespace video {

enum e_color_primaries : uint32_t { color_primaries_bt601 = 0, color_primaries_bt709 = 1, color_primaries_bt2020 = 2 };
enum e_transfer_function : uint32_t {
    transfer_function_bt601 = 0,
    transfer_function_bt709 = 1,
    transfer_function_hlg = 2,
    transfer_function_pq = 3,
};
enum e_matrix_coefficients : uint32_t {
    matrix_coefficients_bt601 = 0,
    matrix_coefficients_bt709 = 1,
    matrix_coefficients_bt2020 = 2,
};

class KELVO_KC3_API frame_rate_type {
public:
    frame_rate_type() = default;
    frame_rate_type(int32_t n, int32_t d) : m_n(n), m_d(d) {}
    frame_rate_type(const frame_rate_type&) = default;
    // The difference a - b, not reduced.
    frame_rate_type(const frame_rate_type& a, const frame_rate_type& b);
    frame_rate_type& operator=(const frame_rate_type&) = default;

    int32_t& n() { return m_n; }
    int32_t n() const { return m_n; }
    int32_t& d() { return m_d; }
    int32_t d() const { return m_d; }

    explicit operator int() const;
    explicit operator double() const;
    explicit operator float() const;
    // The length of one frame in units of which t make a second.
    long long frame_time(long long t) const;
    double time_in_s() const;
    double time_in_ms() const;
    double frames_per_second() const;

    // Cross products in 32-bit arithmetic, as other processes compare them.
    bool operator==(const frame_rate_type& o) const { return lhs(o) == rhs(o); }
    bool operator!=(const frame_rate_type& o) const { return lhs(o) != rhs(o); }
    bool operator<(const frame_rate_type& o) const { return lhs(o) < rhs(o); }
    bool operator<=(const frame_rate_type& o) const { return lhs(o) <= rhs(o); }
    bool operator>(const frame_rate_type& o) const { return lhs(o) > rhs(o); }
    bool operator>=(const frame_rate_type& o) const { return lhs(o) >= rhs(o); }

private:
    int32_t lhs(const frame_rate_type& o) const { return int32_t(uint32_t(m_n) * uint32_t(o.m_d)); }
    int32_t rhs(const frame_rate_type& o) const { return int32_t(uint32_t(o.m_n) * uint32_t(m_d)); }

    int32_t m_n = 30000;
    int32_t m_d = 1001;
};

inline const frame_rate_type frame_rate_type_23_97{24000, 1001};
inline const frame_rate_type frame_rate_type_24{24000, 1000};
inline const frame_rate_type frame_rate_type_25{30000, 1200};
inline const frame_rate_type frame_rate_type_29_97{30000, 1001};
inline const frame_rate_type frame_rate_type_30{30000, 1000};
inline const frame_rate_type frame_rate_type_59_94{60000, 1001};
inline const frame_rate_type frame_rate_type_60{60000, 1000};

}  // namespace video

namespace utilities {

KELVO_KC3_API video::e_color_primaries h273_to_kc3_color_primaries(uint8_t code);
KELVO_KC3_API video::e_transfer_function h273_to_kc3_transfer_function(uint8_t code);
KELVO_KC3_API video::e_matrix_coefficients h273_to_kc3_matrix_coefficients(uint8_t code);
KELVO_KC3_API video::e_matrix_coefficients matrix_coefficients_from_color_primaries(video::e_color_primaries p);

}  // namespace utilities

}  // namespace Kelvo::Zuzuzerodured3
