/*
 * Does the arithmetic of frame rates held as fractions and maps colour description codes to the
 * enums used here. The conversion operators keep the sign of the fraction, while the named time
 * and rate functions drop it.
 */
#include "kelvo/ipc/frame_rate.h"

#include <cmath>
#include <cstdlib>

namespace Kelvo::Zuzuzerodured3 {

namespace video {

// Cross-multiplies without reducing: 30/1 minus 25/2 gives 35/2. Unsigned products make an
// overflow wrap instead of being undefined.
frame_rate_type::frame_rate_type(const frame_rate_type& a, const frame_rate_type& b)
    : m_n(int32_t(uint32_t(a.m_n) * uint32_t(b.m_d) - uint32_t(a.m_d) * uint32_t(b.m_n))),
      m_d(int32_t(uint32_t(a.m_d) * uint32_t(b.m_d)))
{
}

frame_rate_type::operator int() const
{
    // Adding 0.5 before truncation rounds a positive rate to the nearest integer: 30000/1001 gives
    // 30. A zero denominator gives 0.
    return m_d ? int(double(m_n) / m_d + 0.5) : 0;
}

frame_rate_type::operator double() const
{
    return double(m_n) / m_d;
}

frame_rate_type::operator float() const
{
    return float(m_n) / float(m_d);
}

long long frame_rate_type::frame_time(long long t) const
{
    if (m_n == 0) return 0;
    // Half of n is added to round the quotient: t = 10,000,000 at 30000/1001 gives 333667.
    return std::llabs((t * m_d + m_n / 2) / m_n);
}

double frame_rate_type::time_in_s() const
{
    return std::fabs(double(m_d) / m_n);
}

double frame_rate_type::time_in_ms() const
{
    return std::fabs(1000.0 * m_d / m_n);
}

double frame_rate_type::frames_per_second() const
{
    return std::fabs(double(m_n) / m_d);
}

}  // namespace video

namespace utilities {

using namespace video;

e_color_primaries h273_to_kc3_color_primaries(uint8_t c)
{
    return c == 5 || c == 6 ? color_primaries_bt601 : c == 9 ? color_primaries_bt2020 : color_primaries_bt709;
}

e_transfer_function h273_to_kc3_transfer_function(uint8_t c)
{
    // Codes 14 and 15, the BT.2020 curves, fall through to BT.709, which has practically the same
    // curve; other unlisted codes end there too.
    return c == 5 || c == 6 ? transfer_function_bt601
           : c == 16        ? transfer_function_pq
           : c == 18        ? transfer_function_hlg
                            : transfer_function_bt709;
}

e_matrix_coefficients h273_to_kc3_matrix_coefficients(uint8_t c)
{
    return c == 5 || c == 6 ? matrix_coefficients_bt601 : c == 9 ? matrix_coefficients_bt2020 : matrix_coefficients_bt709;
}

e_matrix_coefficients matrix_coefficients_from_color_primaries(e_color_primaries p)
{
    return p == color_primaries_bt601    ? matrix_coefficients_bt601
           : p == color_primaries_bt2020 ? matrix_coefficients_bt2020
                                         : matrix_coefficients_bt709;
}

}  // namespace utilities

}  // namespace Kelvo::Zuzuzerodured3
