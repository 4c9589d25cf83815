// One byte kernel for every layout: each image is seen as lines of bytes, and
// each new line is made from the two estimates of the source lines around it.
#include "vision/super_resolution.h"

#include <pmmintrin.h>
#include <smmintrin.h>

#include <cstdint>
#include <cstring>

namespace Zurudezave::Optic::super_resolution {

namespace {

using Kelvo::Bitmaps::bitmap;
using Kelvo::Bitmaps::bitmap_422;
using Kelvo::Bitmaps::pixel_y_u8;
using bytes = bitmap<pixel_y_u8>;

// The two estimates of byte a between u (line above) and d (line below): the
// lower one for the half-line below a, the upper one for the half-line above.
// Outside the range of u and d both are a; inside, the nearer neighbour is
// kept and the other estimate mirrors it about a, so lower + upper = 2a.
inline void estimates(__m128i u, __m128i a, __m128i d, __m128i& lower, __m128i& upper)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_min_epu8(u, d), hi = _mm_max_epu8(u, d);
    const __m128i inside = _mm_cmpeq_epi8(_mm_or_si128(_mm_subs_epu8(a, hi), _mm_subs_epu8(lo, a)), zero);
    const __m128i du = _mm_or_si128(_mm_subs_epu8(u, a), _mm_subs_epu8(a, u));
    const __m128i dd = _mm_or_si128(_mm_subs_epu8(d, a), _mm_subs_epu8(a, d));
    const __m128i d_nearer = _mm_xor_si128(_mm_cmpeq_epi8(_mm_subs_epu8(du, dd), zero), _mm_set1_epi8(-1));
    const __m128i twice = _mm_add_epi8(a, a);
    const __m128i lower_in = _mm_blendv_epi8(_mm_sub_epi8(twice, u), d, d_nearer);
    const __m128i upper_in = _mm_blendv_epi8(u, _mm_sub_epi8(twice, d), d_nearer);
    lower = _mm_blendv_epi8(a, lower_in, inside);
    upper = _mm_blendv_epi8(a, upper_in, inside);
}

// Loads and stores of a block of N bytes (16, 4 or 1); the narrow blocks go
// through a register so that nothing past a line's last byte is touched.
template <int N, bool SrcAligned>
inline __m128i load(const std::uint8_t* p)
{
    if constexpr (N == 16) {
        if constexpr (SrcAligned) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        else return _mm_lddqu_si128(reinterpret_cast<const __m128i*>(p));
    } else if constexpr (N == 4) {
        int v;
        std::memcpy(&v, p, 4);
        return _mm_cvtsi32_si128(v);
    } else {
        return _mm_cvtsi32_si128(*p);
    }
}

template <int N>
inline void store(std::uint8_t* p, __m128i v)
{
    if constexpr (N == 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    } else if constexpr (N == 4) {
        const int x = _mm_cvtsi128_si32(v);
        std::memcpy(p, &x, 4);
    } else {
        *p = static_cast<std::uint8_t>(_mm_cvtsi128_si32(v));
    }
}

struct step_lines {
    const std::uint8_t* u;
    const std::uint8_t* a;
    const std::uint8_t* d;
    std::uint8_t* lower;        // receives the lower estimate
    std::uint8_t* average;      // line above, where the upper estimate is averaged in; null on the first line
    std::uint8_t* copy;         // doubling kernel: the copy of a; null otherwise
};

template <int N, bool SrcAligned>
inline void block(const step_lines& l, int x)
{
    _mm_prefetch(reinterpret_cast<const char*>(l.d + x + 512), _MM_HINT_NTA);
    const __m128i a = load<N, SrcAligned>(l.a + x);
    __m128i lower, upper;
    estimates(load<N, SrcAligned>(l.u + x), a, load<N, SrcAligned>(l.d + x), lower, upper);
    if (l.copy != nullptr) store<N>(l.copy + x, a);
    if (l.average != nullptr) store<N>(l.average + x, _mm_avg_epu8(load<N, true>(l.average + x), upper));
    store<N>(l.lower + x, lower);
}

template <bool SrcAligned>
void walk_line(const step_lines& l, int width)
{
    int x = 0;
    for (; x + 16 <= width; x += 16) block<16, SrcAligned>(l, x);
    for (; x + 4 <= width; x += 4) block<4, SrcAligned>(l, x);
    for (; x < width; ++x) block<1, SrcAligned>(l, x);
}

// The field kernel (n lines to n) and the doubling kernel (n lines to 2n).
// The destination's alignment only picks the instance: stores are unaligned.
template <bool SrcAligned, bool DstAligned>
void kernel(const bytes& src, bytes& dst, bool doubling)
{
    (void)DstAligned;
    const int n = src.yres(), width = src.xres();
    if (n <= 0 || width <= 0) return;
    for (int i = 0; i < n; ++i) {
        step_lines l;
        l.a = &src(0, i).y;
        l.u = i > 0 ? &src(0, i - 1).y : l.a;
        l.d = i + 1 < n ? &src(0, i + 1).y : l.a;
        if (doubling) {
            l.copy = &dst(0, 2 * i).y;
            l.lower = &dst(0, 2 * i + 1).y;
            l.average = i > 0 ? &dst(0, 2 * i - 1).y : nullptr;
        } else {
            l.copy = nullptr;
            l.lower = &dst(0, i).y;
            l.average = i > 0 ? &dst(0, i - 1).y : nullptr;
        }
        walk_line<SrcAligned>(l, width);
    }
}

void run(const bytes& src, bytes& dst, bool doubling)
{
    const bool sa = src.is_aligned(16), da = dst.is_aligned(16);
    if (sa && da) kernel<true, true>(src, dst, doubling);
    else if (sa) kernel<true, false>(src, dst, doubling);
    else if (da) kernel<false, true>(src, dst, doubling);
    else kernel<false, false>(src, dst, doubling);
}

// Byte views of an image: its first line, its line width in bytes, its lines
// and its stride.
template <typename T>
int line_bytes(const bitmap<T>& image)
{
    return image.xres() * static_cast<int>(sizeof(T));
}
template <typename T>
int line_bytes(const bitmap_422<T>& image)
{
    return 4 * ((image.m_xres + 1) / 2);
}

template <typename Image>
bytes byte_view(const Image& image)
{
    bytes v;
    v.reference_in_bytes(reinterpret_cast<const pixel_y_u8*>(image.m_data), line_bytes(image), image.m_yres,
                         image.m_stride_in_bytes);
    return v;
}

bytes field_view(const bytes& image, int field)
{
    bytes v;
    v.reference_in_bytes(image.ptr(field), image.xres(), image.yres() / 2, 2 * image.stride_in_bytes());
    return v;
}

bytes flipped_view(const bytes& image)
{
    bytes v;
    v.reference_in_bytes(image.ptr(image.yres() - 1), image.xres(), image.yres(), -image.stride_in_bytes());
    return v;
}

void decomb_bytes(bytes& image)
{
    bytes f1 = field_view(image, 1);
    run(field_view(image, 0), f1, false);
}

void decomb_bytes(const bytes& src, bytes& dst)
{
    if (src() == dst() && src.stride_in_bytes() == dst.stride_in_bytes()) return decomb_bytes(dst);
    run(field_view(src, 0), dst, true);
}

void rescale_bytes(const bytes& src, bytes& dst, bool top_field)
{
    if (top_field) return run(src, dst, true);
    bytes fd = flipped_view(dst);
    run(flipped_view(src), fd, true);
}

void f1_to_f0_bytes(const bytes& src, bytes& dst)
{
    bytes fd = flipped_view(dst);
    run(flipped_view(src), fd, false);
}

// A destination view takes its line width from the source, since exactly the
// source's bytes are written on every line.
template <typename Image>
bytes destination_view(const Image& src, const Image& dst)
{
    bytes v = byte_view(dst);
    v.reference_in_bytes(v(), line_bytes(src), v.yres(), v.stride_in_bytes());
    return v;
}

}  // namespace

#define ZAV_OPTIC_Y_X2_DEFINE(IMAGE)                                              \
    void y_x2::decomb(IMAGE& image)                                               \
    {                                                                             \
        bytes v = byte_view(image);                                               \
        decomb_bytes(v);                                                          \
    }                                                                             \
    void y_x2::decomb(const IMAGE& source, IMAGE& destination)                    \
    {                                                                             \
        bytes d = destination_view(source, destination);                          \
        decomb_bytes(byte_view(source), d);                                       \
    }                                                                             \
    void y_x2::rescale(const IMAGE& source, IMAGE& destination, bool top_field)   \
    {                                                                             \
        bytes d = destination_view(source, destination);                          \
        rescale_bytes(byte_view(source), d, top_field);                           \
    }                                                                             \
    void y_x2::f0_to_f1(const IMAGE& source, IMAGE& destination)                  \
    {                                                                             \
        bytes d = destination_view(source, destination);                          \
        run(byte_view(source), d, false);                                         \
    }                                                                             \
    void y_x2::f1_to_f0(const IMAGE& source, IMAGE& destination)                  \
    {                                                                             \
        bytes d = destination_view(source, destination);                          \
        f1_to_f0_bytes(byte_view(source), d);                                     \
    }

ZAV_OPTIC_Y_X2_DEFINE(Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_y_u8>)
ZAV_OPTIC_Y_X2_DEFINE(Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_a_u8>)
ZAV_OPTIC_Y_X2_DEFINE(Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_cb_u8>)
ZAV_OPTIC_Y_X2_DEFINE(Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_cr_u8>)
ZAV_OPTIC_Y_X2_DEFINE(Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_cbcr_u8>)
ZAV_OPTIC_Y_X2_DEFINE(Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_ycbcra_u8>)
ZAV_OPTIC_Y_X2_DEFINE(Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_bgra_u8>)
ZAV_OPTIC_Y_X2_DEFINE(Kelvo::Bitmaps::bitmap_422<Kelvo::Bitmaps::pixel_ycbcr_u8>)

#undef ZAV_OPTIC_Y_X2_DEFINE

}  // namespace Zurudezave::Optic::super_resolution
