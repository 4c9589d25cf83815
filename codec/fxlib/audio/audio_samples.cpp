/*
 * Converts blocks of audio samples between integer and floating-point formats, applying a gain on
 * the way. The public functions choose a reader type, a writer type and two layout flags at
 * compile time and fold the gain and full-scale factor into one scale. convert_block then walks
 * the channels: planar-to-planar channels go to convert_run, which can work on vectors, and other
 * layouts use a scalar loop with element steps. float_planar_to_float_planar walks its channels
 * itself, because some gains turn it into a plain copy. No state is kept between calls.
 */
#include "codec/fxlib/audio/audio_samples.h"

#include <smmintrin.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace fxlib {

namespace {

// Full-scale factors as the nearest single-precision values.
constexpr float k_u8_in = 1.0f / 127.0f;
constexpr float k_s16_in = 1.0f / 32767.0f;
// The 32-bit factors use 2^31 and not 2^31 - 1, which single precision cannot hold. As powers of
// two they change only the exponent of a normal value, so they add no rounding of their own.
constexpr float k_s32_in = 1.0f / 2147483648.0f;
// Both full-scale factors in one, so s16 reaches u8 with a single multiplication and no float
// block in between: 32767 becomes 127 before the 128 offset is added.
constexpr float k_s16_to_u8 = 127.0f / 32767.0f;
constexpr float k_u8_out = 127.0f;
constexpr float k_s16_out = 32767.0f;
constexpr float k_s32_out = 2147483648.0f;

// Sample readers: one source sample as the single-precision value to be
// scaled, and the same for four consecutive samples.
struct from_u8 {
    using type = uint8_t;
    // The midpoint 128 is taken off as an integer, so 0 gives -128, 128 gives 0 and 255 gives 127,
    // all exact in single precision.
    static float get(const type* p) { return float(int(*p) - 128); }
    static __m128 get4(const type* p)
    {
        // Copying exactly four bytes keeps the read inside the run and asks for no alignment of p.
        int32_t bytes;
        std::memcpy(&bytes, p, 4);
        // The bytes are widened to 32 bits before the subtraction; in 8 bits, values below 128
        // would wrap.
        const __m128i v = _mm_sub_epi32(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(bytes)), _mm_set1_epi32(128));
        return _mm_cvtepi32_ps(v);
    }
};

struct from_s16 {
    using type = int16_t;
    static float get(const type* p) { return float(*p); }
    static __m128 get4(const type* p)
    {
        // Reads exactly 8 bytes, which are the four samples, and sign-extends them before the
        // conversion to float.
        return _mm_cvtepi32_ps(_mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
    }
};

struct from_s32 {
    using type = int32_t;
    // Single precision holds 24 significant bits, so large samples are rounded here: 2147483647
    // becomes 2^31 and then scales to exactly 1.0 at gain 1.
    static float get(const type* p) { return float(*p); }
    static __m128 get4(const type* p) { return _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
};

struct from_double {
    using type = double;
    static float get(const type* p) { return float(*p); }
    static __m128 get4(const type* p)
    {
        // Each load narrows two doubles into the low half of a vector; joining the two low halves
        // keeps the order p[0] to p[3].
        return _mm_movelh_ps(_mm_cvtpd_ps(_mm_loadu_pd(p)), _mm_cvtpd_ps(_mm_loadu_pd(p + 2)));
    }
};

struct from_float {
    using type = float;
    static float get(const type* p) { return *p; }
    static __m128 get4(const type* p) { return _mm_loadu_ps(p); }
};

// Sample writers: take the scaled value x * s. Integer writers limit the top
// first, so a NaN ends up at the top of the range, then the bottom, then
// truncate.
struct to_float {
    using type = float;
    // Float output is not limited: values beyond 1.0, infinities and NaN are stored as they come.
    static void put(type* p, float v) { *p = v; }
    static void put4(type* p, __m128 v) { _mm_storeu_ps(p, v); }
};

struct to_u8 {
    using type = uint8_t;
    // The offset goes on before the truncation, so the cast sees a non-negative number and rounds
    // down over the whole range. For -0.5 at gain 1, -63.5 + 128 = 64.5 gives 64; truncating first
    // would give 65.
    static void put(type* p, float v)
    {
        v = v + 128.0f;
        // A comparison with NaN is false, so NaN takes the 255 branch. Writing the test the other
        // way round would let NaN through to the next line.
        v = v < 255.0f ? v : 255.0f;
        v = v > 0.0f ? v : 0.0f;
        *p = uint8_t(int(v));
    }
    static void put4(type* p, __m128 v)
    {
        v = _mm_add_ps(v, _mm_set1_ps(128.0f));
        v = _mm_min_ps(v, _mm_set1_ps(255.0f));  // a NaN in v gives the second operand
        v = _mm_max_ps(v, _mm_setzero_ps());
        __m128i i = _mm_cvttps_epi32(v);
        // The values already lie in 0 to 255, so the saturating packs change nothing; they only
        // narrow 32 bits to 16 and then to 8. The four results end up in the lowest four bytes.
        i = _mm_packus_epi16(_mm_packus_epi32(i, i), i);
        const int32_t bytes4 = _mm_cvtsi128_si32(i);
        std::memcpy(p, &bytes4, 4);
    }
};

// Has no put4, so convert_run would compile to its scalar loop for this writer.
struct to_s16 {
    using type = int16_t;
    static void put(type* p, float v)
    {
        // Limiting in float keeps the cast below within range: 40000 and NaN become 32767, and
        // -49150.5 becomes -32768.
        v = v < 32767.0f ? v : 32767.0f;
        v = v > -32768.0f ? v : -32768.0f;
        *p = int16_t(int(v));
    }
};

// Shared by the s32 and s24 writers. The upper test compares with 2^31 because 2147483647 has no
// single-precision form; the largest float below 2^31 is 2147483520, which fits an int32_t. The
// lower limit, -2^31, is exact in both types, so it can be applied in float.
int32_t to_int32_limited(float v)
{
    if (!(v < 2147483648.0f)) return 2147483647;  // 2^31 and above, and NaN
    v = v > -2147483648.0f ? v : -2147483648.0f;
    return int32_t(v);
}

struct to_s32 {
    using type = int32_t;
    static void put(type* p, float v) { *p = to_int32_limited(v); }
};

// A 24-bit writer addresses samples of 3 bytes through its own pointer type.
struct s24_sample {
    // Separate bytes give the type an alignment of 1, so a 24-bit sample may start at any address.
    uint8_t b[3];
};
// Pointer steps in convert_block count whole samples, so padding here would spread the output out.
static_assert(sizeof(s24_sample) == 3);

// Limits at 32 bits and keeps the upper 24. The shift carries the sign, so it rounds toward minus
// infinity: a scaled value of -1 is still -1 after it and is stored as FF FF FF. Full scale
// 0x7FFFFFFF becomes 0x7FFFFF, stored as FF FF 7F.
struct to_s24 {
    using type = s24_sample;
    static void put(type* p, float v)
    {
        const int32_t s = to_int32_limited(v) >> 8;
        p->b[0] = uint8_t(s);
        p->b[1] = uint8_t(s >> 8);
        p->b[2] = uint8_t(s >> 16);
    }
};

// Strides count bytes, so the step is taken on a byte pointer that keeps the constness of T. Both
// factors are widened before the product, which could exceed 32 bits. With a stride of -64,
// channel 2 starts 128 bytes below base.
template <class T>
T* channel_start(T* base, int32_t channel, int32_t stride)
{
    using byte = std::conditional_t<std::is_const_v<T>, const uint8_t, uint8_t>;
    return reinterpret_cast<T*>(reinterpret_cast<byte*>(base) + ptrdiff_t(channel) * ptrdiff_t(stride));
}

// Compares the two runs as half-open address ranges, so buffers that merely touch do not count as
// overlapping. The sizes are taken per type, as n samples may cover different byte counts on each
// side.
template <class R, class W>
bool overlapping(const typename R::type* s, const typename W::type* d, ptrdiff_t n)
{
    const auto* s0 = reinterpret_cast<const uint8_t*>(s);
    const auto* d0 = reinterpret_cast<const uint8_t*>(d);
    const uintptr_t sb = uintptr_t(s0), se = sb + uintptr_t(n) * sizeof(typename R::type);
    const uintptr_t db = uintptr_t(d0), de = db + uintptr_t(n) * sizeof(typename W::type);
    return sb < de && db < se;
}

// One contiguous run of n samples. Four at a time where the writer has a
// vector form and the buffers do not overlap (or coincide exactly, as for an
// in-place gain); the vector and scalar forms compute the same values.
template <class R, class W>
void convert_run(const typename R::type* s, typename W::type* d, ptrdiff_t n, float scale)
{
    // All three loops continue from the same j: a run of 15 takes one step of 8, one of 4 and
    // three single samples.
    ptrdiff_t j = 0;
    if constexpr (requires(typename W::type* p, __m128 v) { W::put4(p, v); }) {
        // Starting at the same address is enough only if the sample sizes match, since each store
        // then lands on samples already read. With u8 to float, the first four results would cover
        // 16 source bytes, 12 of them still unread.
        const bool in_place = static_cast<const void*>(s) == static_cast<const void*>(d) &&
                              sizeof(typename R::type) == sizeof(typename W::type);
        if (in_place || !overlapping<R, W>(s, d, n)) {
            const __m128 sv = _mm_set1_ps(scale);
            for (; j + 8 <= n; j += 8) {
                const __m128 a = _mm_mul_ps(R::get4(s + j), sv);
                const __m128 b = _mm_mul_ps(R::get4(s + j + 4), sv);
                W::put4(d + j, a);
                W::put4(d + j + 4, b);
            }
            for (; j + 4 <= n; j += 4) W::put4(d + j, _mm_mul_ps(R::get4(s + j), sv));
        }
    }
    // Finishes the tail, or does the whole run when the buffers overlap or the writer has no
    // vector form.
    for (; j < n; ++j) W::put(d + j, R::get(s + j) * scale);
}

// A block: each channel from its source layout to its destination layout.
template <class R, class W, bool source_planar, bool destination_planar>
void convert_block(const typename R::type* source, int32_t source_stride, typename W::type* destination,
                   int32_t destination_stride, int32_t samples, int32_t channels, float scale)
{
    // Counts of zero or less stop here, so the code below can assume at least one sample and one
    // channel.
    if (samples <= 0 || channels <= 0) return;
    for (int32_t c = 0; c < channels; ++c) {
        // A planar channel starts at a byte offset, an interleaved one c elements into the block.
        // The stride of an interleaved side is never used.
        const typename R::type* s = source_planar ? channel_start(source, c, source_stride) : source + c;
        typename W::type* d = destination_planar ? channel_start(destination, c, destination_stride) : destination + c;
        if constexpr (source_planar && destination_planar) {
            convert_run<R, W>(s, d, samples, scale);
        } else {
            // Steps in elements. With 2 channels, sample 3 of channel 1 is at element 1 + 3 * 2 =
            // 7. The wide type keeps j * ds out of 32-bit arithmetic.
            const ptrdiff_t ss = source_planar ? 1 : channels;
            const ptrdiff_t ds = destination_planar ? 1 : channels;
            for (ptrdiff_t j = 0; j < samples; ++j) W::put(d + j * ds, R::get(s + j * ss) * scale);
        }
    }
}

}  // namespace

void u8_planar_to_float_planar(const uint8_t* source, int32_t source_stride, float* destination,
                               int32_t destination_stride, int32_t samples, int32_t channels, float gain)
{
    convert_block<from_u8, to_float, true, true>(source, source_stride, destination, destination_stride, samples,
                                                 channels, gain * k_u8_in);
}

void s16_planar_to_float_planar(const int16_t* source, int32_t source_stride, float* destination,
                                int32_t destination_stride, int32_t samples, int32_t channels, float gain)
{
    convert_block<from_s16, to_float, true, true>(source, source_stride, destination, destination_stride, samples,
                                                  channels, gain * k_s16_in);
}

void s32_planar_to_float_planar(const int32_t* source, int32_t source_stride, float* destination,
                                int32_t destination_stride, int32_t samples, int32_t channels, float gain)
{
    convert_block<from_s32, to_float, true, true>(source, source_stride, destination, destination_stride, samples,
                                                  channels, gain * k_s32_in);
}

void double_planar_to_float_planar(const double* source, int32_t source_stride, float* destination,
                                   int32_t destination_stride, int32_t samples, int32_t channels, float gain)
{
    // Doubles carry no full-scale factor; the gain is applied after the narrowing to single
    // precision.
    convert_block<from_double, to_float, true, true>(source, source_stride, destination, destination_stride,
                                                     samples, channels, gain);
}

void float_planar_to_float_planar(const float* source, int32_t source_stride, float* destination,
                                  int32_t destination_stride, int32_t samples, int32_t channels, float gain)
{
    if (samples <= 0 || channels <= 0) return;
    // A NaN gain counts as no gain here, while in the other functions it makes the scale NaN.
    // Copying also keeps the bits of each sample.
    const bool copy = gain == 1.0f || std::isnan(gain);
    // 64-bit, because samples * 4 can exceed an int32_t; such a row then matches no stride.
    const int64_t row_bytes = int64_t(samples) * 4;
    // Rows that follow each other without gaps on both sides become one run, leaving one tail
    // instead of one per channel. A downward stride is negative and cannot match.
    if (channels >= 2 && source_stride == row_bytes && destination_stride == row_bytes) {
        const ptrdiff_t n = ptrdiff_t(samples) * channels;
        if (!copy) convert_run<from_float, to_float>(source, destination, n, gain);
        else if (source != destination) std::memmove(destination, source, size_t(n) * 4);
        return;
    }
    for (int32_t c = 0; c < channels; ++c) {
        const float* s = channel_start(source, c, source_stride);
        float* d = channel_start(destination, c, destination_stride);
        // memmove accepts overlapping rows; equal pointers skip even that, so the memory is not
        // written.
        if (!copy) convert_run<from_float, to_float>(s, d, samples, gain);
        else if (s != d) std::memmove(d, s, size_t(samples) * 4);
    }
}

void float_planar_to_u8_interleaved(const float* source, int32_t source_stride, uint8_t* destination,
                                    int32_t samples, int32_t channels, float gain)
{
    // The 0 stands for the destination stride, which the interleaved path ignores. At gain 1, 1.0
    // becomes 127 + 128 = 255 and -1.0 becomes 1.
    convert_block<from_float, to_u8, true, false>(source, source_stride, destination, 0, samples, channels,
                                                  gain * k_u8_out);
}

void float_planar_to_u8_planar(const float* source, int32_t source_stride, uint8_t* destination,
                               int32_t destination_stride, int32_t samples, int32_t channels, float gain)
{
    convert_block<from_float, to_u8, true, true>(source, source_stride, destination, destination_stride, samples,
                                                 channels, gain * k_u8_out);
}

void float_planar_to_s16_interleaved(const float* source, int32_t source_stride, int16_t* destination,
                                     int32_t samples, int32_t channels, float gain)
{
    convert_block<from_float, to_s16, true, false>(source, source_stride, destination, 0, samples, channels,
                                                   gain * k_s16_out);
}

void float_planar_to_s24_interleaved(const float* source, int32_t source_stride, uint8_t* destination,
                                     int32_t samples, int32_t channels, float gain)
{
    // Uses the 32-bit factor because to_s24 limits at 32 bits before dropping the low byte.
    convert_block<from_float, to_s24, true, false>(source, source_stride, reinterpret_cast<s24_sample*>(destination),
                                                   0, samples, channels, gain * k_s32_out);
}

void float_planar_to_float_interleaved(const float* source, int32_t source_stride, float* destination,
                                       int32_t samples, int32_t channels, float gain)
{
    convert_block<from_float, to_float, true, false>(source, source_stride, destination, 0, samples, channels, gain);
}

void float_planar_to_s32_interleaved(const float* source, int32_t source_stride, int32_t* destination,
                                     int32_t samples, int32_t channels, float gain)
{
    convert_block<from_float, to_s32, true, false>(source, source_stride, destination, 0, samples, channels,
                                                   gain * k_s32_out);
}

void u8_interleaved_to_float_planar(const uint8_t* source, float* destination, int32_t destination_stride,
                                    int32_t samples, int32_t channels, float gain)
{
    convert_block<from_u8, to_float, false, true>(source, 0, destination, destination_stride, samples, channels,
                                                  gain * k_u8_in);
}

void s16_interleaved_to_float_planar(const int16_t* source, float* destination, int32_t destination_stride,
                                     int32_t samples, int32_t channels, float gain)
{
    convert_block<from_s16, to_float, false, true>(source, 0, destination, destination_stride, samples, channels,
                                                   gain * k_s16_in);
}

void s16_interleaved_to_u8_planar(const int16_t* source, uint8_t* destination, int32_t destination_stride,
                                  int32_t samples, int32_t channels, float gain)
{
    // The one conversion here with integers on both sides; it stays in float from the reader to
    // the writer.
    convert_block<from_s16, to_u8, false, true>(source, 0, destination, destination_stride, samples, channels,
                                                gain * k_s16_to_u8);
}

void s32_interleaved_to_float_planar(const int32_t* source, float* destination, int32_t destination_stride,
                                     int32_t samples, int32_t channels, float gain)
{
    convert_block<from_s32, to_float, false, true>(source, 0, destination, destination_stride, samples, channels,
                                                   gain * k_s32_in);
}

void float_interleaved_to_float_planar(const float* source, float* destination, int32_t destination_stride,
                                       int32_t samples, int32_t channels, float gain)
{
    convert_block<from_float, to_float, false, true>(source, 0, destination, destination_stride, samples, channels,
                                                     gain);
}

void float_interleaved_to_u8_planar(const float* source, uint8_t* destination, int32_t destination_stride,
                                    int32_t samples, int32_t channels, float gain)
{
    convert_block<from_float, to_u8, false, true>(source, 0, destination, destination_stride, samples, channels,
                                                  gain * k_u8_out);
}

void double_interleaved_to_float_planar(const double* source, float* destination, int32_t destination_stride,
                                        int32_t samples, int32_t channels, float gain)
{
    convert_block<from_double, to_float, false, true>(source, 0, destination, destination_stride, samples, channels,
                                                      gain);
}

}  // namespace fxlib
