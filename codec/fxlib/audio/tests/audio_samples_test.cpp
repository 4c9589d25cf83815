// Audio kernels against a scalar reference written from the conversion rules:
// every kernel, lengths 0 to 40 and a long one, 0 to 3 channels, tight,
// padded and downward channel strides, buffers off their alignment, guard
// bytes around the destination. Then the worked values.
#include "codec/fxlib/audio/audio_samples.h"

#include "codec/fxlib/tests/kernel_harness.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// s24 occurs only as a destination and f64 only as a source; input_value and output_value report a
// test failure for the opposite use.
enum class fmt { u8, s16, s24, s32, f32, f64 };

int size_of(fmt f)
{
    switch (f) {
    case fmt::u8: return 1;
    case fmt::s16: return 2;
    case fmt::s24: return 3;
    case fmt::s32: return 4;
    case fmt::f32: return 4;
    case fmt::f64: return 8;
    }
    // Not reached for the enumerators above; it gives the function a value on every path.
    return 0;
}

// Goes through memcpy so that the reference needs neither an aligned address nor an object of type
// T behind the byte pointer.
template <class T>
T load(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void store(uint8_t* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// Step 1 of the conversion to float: the sample as a single-precision value.
float input_value(fmt f, const uint8_t* p)
{
    // Every format passes through single precision, as in the kernels, so a large s32 or a double
    // is rounded here, before the scale is applied.
    switch (f) {
    case fmt::u8: return float(int(p[0]) - 128);
    case fmt::s16: return float(load<int16_t>(p));
    case fmt::s32: return float(load<int32_t>(p));
    case fmt::f32: return load<float>(p);
    case fmt::f64: return float(load<double>(p));
    case fmt::s24: break;
    }
    ADD_FAILURE() << "no such source";
    return 0;
}

// The integer value of a scaled sample limited to [lo, hi]; a NaN meets the
// upper limit first.
int64_t limited(float v, double lo, double hi)
{
    // Works in double, where 2147483647 is exact. A float of 2^31 is therefore at or above the
    // limit, while the next lower float, 2147483520, passes and is truncated below.
    if (std::isnan(v) || double(v) >= hi) return int64_t(std::floor(hi));
    if (double(v) <= lo) return int64_t(lo);
    return int64_t(std::trunc(double(v)));
}

// Writes one scaled sample by plain 64-bit arithmetic, with no vector code and no shifts of
// negative numbers except to pick out bytes, so it reaches the result by another route than the
// kernels.
void output_value(fmt f, uint8_t* p, float scaled)
{
    switch (f) {
    case fmt::f32: store(p, scaled); return;
    case fmt::u8: {
        // The sum is formed in single precision as in the kernel; in double, values near a whole
        // number could truncate differently.
        const float v = scaled + 128.0f;
        p[0] = uint8_t(limited(v, 0, 255));
        return;
    }
    case fmt::s16: store(p, int16_t(limited(scaled, -32768, 32767))); return;
    case fmt::s32: store(p, int32_t(limited(scaled, -2147483648.0, 2147483647.0))); return;
    case fmt::s24: {
        // The limit applies at 32 bits, before the low byte is dropped, so a full-scale sample
        // gives 0x7FFFFF.
        const int64_t s32 = limited(scaled, -2147483648.0, 2147483647.0);
        // Division truncates toward zero, so negatives are rounded up in magnitude first: -1 gives
        // -(256 / 256) = -1 and -257 gives -(512 / 256) = -2.
        const int64_t s24 = s32 >= 0 ? s32 / 256 : -((-s32 + 255) / 256);  // floor
        p[0] = uint8_t(s24 & 0xFF);
        p[1] = uint8_t((s24 >> 8) & 0xFF);
        p[2] = uint8_t((s24 >> 16) & 0xFF);
        return;
    }
    case fmt::f64: break;
    }
    ADD_FAILURE() << "no such destination";
}

using run_fn = std::function<void(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                                  int32_t samples, int32_t channels, float gain)>;

// One row of the kernel table: formats and layouts tell reference() how to compute the result, and
// run calls the kernel through a common signature.
struct audio_case {
    std::string name;
    fmt source;
    bool source_planar;
    fmt destination;
    bool destination_planar;
    float k;  // 1 for the kernels that apply the gain alone
    run_fn run;
};

// Adapters from the typed kernels to byte pointers.
template <class S, class D>
run_fn planar_planar(void (*f)(const S*, int32_t, D*, int32_t, int32_t, int32_t, float))
{
    // Only the function pointer is captured, by value, so the returned object does not depend on
    // the adapter's own frame.
    return [f](const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t n, int32_t c, float g) {
        f(reinterpret_cast<const S*>(s), ss, reinterpret_cast<D*>(d), ds, n, c, g);
    };
}
// The interleaved side has no stride parameter, so the lambda accepts one and drops it; check_case
// can then call every kernel the same way.
template <class S, class D>
run_fn planar_interleaved(void (*f)(const S*, int32_t, D*, int32_t, int32_t, float))
{
    return [f](const uint8_t* s, int32_t ss, uint8_t* d, int32_t, int32_t n, int32_t c, float g) {
        f(reinterpret_cast<const S*>(s), ss, reinterpret_cast<D*>(d), n, c, g);
    };
}
// Mirror case: here the source stride is accepted and dropped.
template <class S, class D>
run_fn interleaved_planar(void (*f)(const S*, D*, int32_t, int32_t, int32_t, float))
{
    return [f](const uint8_t* s, int32_t, uint8_t* d, int32_t ds, int32_t n, int32_t c, float g) {
        f(reinterpret_cast<const S*>(s), reinterpret_cast<D*>(d), ds, n, c, g);
    };
}

// The factors are stated again here, so a wrong factor in the kernels shows up as a mismatch. They
// must be the same single-precision values, as results are compared byte for byte.
const float k_u8_in = 1.0f / 127.0f;
const float k_s16_in = 1.0f / 32767.0f;
const float k_s32_in = std::ldexp(1.0f, -31);
const float k_s32_out = std::ldexp(1.0f, 31);

// The table is built on the first call, which comes from a running test. By then the namespace
// constants computed with ldexp have their values; a namespace-scope table would depend on the
// order of definitions.
const std::vector<audio_case>& cases()
{
    static const std::vector<audio_case> all{
        {"u8_planar_to_float_planar", fmt::u8, true, fmt::f32, true, k_u8_in,
         planar_planar(fxlib::u8_planar_to_float_planar)},
        {"s16_planar_to_float_planar", fmt::s16, true, fmt::f32, true, k_s16_in,
         planar_planar(fxlib::s16_planar_to_float_planar)},
        {"s32_planar_to_float_planar", fmt::s32, true, fmt::f32, true, k_s32_in,
         planar_planar(fxlib::s32_planar_to_float_planar)},
        {"double_planar_to_float_planar", fmt::f64, true, fmt::f32, true, 1.0f,
         planar_planar(fxlib::double_planar_to_float_planar)},
        {"float_planar_to_float_planar", fmt::f32, true, fmt::f32, true, 1.0f,
         planar_planar(fxlib::float_planar_to_float_planar)},
        {"float_planar_to_u8_interleaved", fmt::f32, true, fmt::u8, false, 127.0f,
         planar_interleaved(fxlib::float_planar_to_u8_interleaved)},
        {"float_planar_to_u8_planar", fmt::f32, true, fmt::u8, true, 127.0f,
         planar_planar(fxlib::float_planar_to_u8_planar)},
        {"float_planar_to_s16_interleaved", fmt::f32, true, fmt::s16, false, 32767.0f,
         planar_interleaved(fxlib::float_planar_to_s16_interleaved)},
        {"float_planar_to_s24_interleaved", fmt::f32, true, fmt::s24, false, k_s32_out,
         [](const uint8_t* s, int32_t ss, uint8_t* d, int32_t, int32_t n, int32_t c, float g) {
             // The kernel already takes its 24-bit output as bytes, so only the source pointer
             // needs a cast.
             fxlib::float_planar_to_s24_interleaved(reinterpret_cast<const float*>(s), ss, d, n, c, g);
         }},
        {"float_planar_to_float_interleaved", fmt::f32, true, fmt::f32, false, 1.0f,
         planar_interleaved(fxlib::float_planar_to_float_interleaved)},
        {"float_planar_to_s32_interleaved", fmt::f32, true, fmt::s32, false, k_s32_out,
         planar_interleaved(fxlib::float_planar_to_s32_interleaved)},
        {"u8_interleaved_to_float_planar", fmt::u8, false, fmt::f32, true, k_u8_in,
         interleaved_planar(fxlib::u8_interleaved_to_float_planar)},
        {"s16_interleaved_to_float_planar", fmt::s16, false, fmt::f32, true, k_s16_in,
         interleaved_planar(fxlib::s16_interleaved_to_float_planar)},
        {"s16_interleaved_to_u8_planar", fmt::s16, false, fmt::u8, true, 127.0f / 32767.0f,
         interleaved_planar(fxlib::s16_interleaved_to_u8_planar)},
        {"s32_interleaved_to_float_planar", fmt::s32, false, fmt::f32, true, k_s32_in,
         interleaved_planar(fxlib::s32_interleaved_to_float_planar)},
        {"float_interleaved_to_float_planar", fmt::f32, false, fmt::f32, true, 1.0f,
         interleaved_planar(fxlib::float_interleaved_to_float_planar)},
        {"float_interleaved_to_u8_planar", fmt::f32, false, fmt::u8, true, 127.0f,
         interleaved_planar(fxlib::float_interleaved_to_u8_planar)},
        {"double_interleaved_to_float_planar", fmt::f64, false, fmt::f32, true, 1.0f,
         interleaved_planar(fxlib::double_interleaved_to_float_planar)},
    };
    return all;
}

// Where sample j of channel c lives, in bytes from the block pointer.
ptrdiff_t offset_of(bool planar, int bytes, int32_t stride, int32_t channels, int c, int j)
{
    // With 4-byte samples and a stride of 24, sample 2 of planar channel 1 is at 24 + 8 = 32.
    // Interleaved with 2 channels it is at (2 * 2 + 1) * 4 = 20.
    return planar ? ptrdiff_t(c) * stride + ptrdiff_t(j) * bytes : (ptrdiff_t(j) * channels + c) * bytes;
}

// Fills the destination one sample at a time and touches no other byte, so guards and the gaps
// between channels keep their fill pattern.
void reference(const audio_case& k, const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t n, int32_t ch,
               float gain)
{
    const int sb = size_of(k.source), db = size_of(k.destination);
    // Only this kernel treats a gain of 1 or NaN as a copy. The bytes are copied so that NaN
    // samples keep their exact bits.
    const bool plain_copy = k.name == "float_planar_to_float_planar" && (gain == 1.0f || std::isnan(gain));
    // Gain and factor are multiplied first, in single precision, as the kernels do. Scaling the
    // sample by each in turn could round differently.
    const float scale = gain * k.k;
    for (int c = 0; c < ch; ++c) {
        for (int j = 0; j < n; ++j) {
            const uint8_t* in = s + offset_of(k.source_planar, sb, ss, ch, c, j);
            uint8_t* out = d + offset_of(k.destination_planar, db, ds, ch, c, j);
            if (plain_copy) std::memcpy(out, in, 4);
            else output_value(k.destination, out, input_value(k.source, in) * scale);
        }
    }
}

// Source samples: random bytes for the integer formats; for float and double
// a mix of ordinary values and the ones at the edges of the limits.
void fill_source(fmt f, uint8_t* p, size_t bytes, uint32_t seed)
{
    // Covers the whole buffer, guards included, so a kernel that reads outside its samples gets
    // varied data instead of a constant.
    fxlib_test::fill_random(p, bytes, seed);
    if (f != fmt::f32 && f != fmt::f64) return;
    // 1e300 turns into infinity in single precision, 1e-40 is a subnormal there, and the last
    // entry, 1 - 2^-24, is the largest float below 1.
    static const double special[] = {0.0, -0.0, 1.0, -1.0, 0.5, -1.5, 0.99999, -1.01, 1.0000001, 3.0, -3.0,
                                     1e30, -1e30, 1e300, std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity(), std::nan(""), 1e-40,
                                     2147483520.0 / 2147483648.0};
    const size_t size = f == fmt::f32 ? 4 : 8;
    std::vector<uint8_t> r(bytes / size + 1);
    // A different seed keeps the choice of value apart from the bytes already in p.
    fxlib_test::fill_random(r.data(), r.size(), seed ^ 0x55u);
    // Starts at the front of the buffer, not at the block pointer. The two still line up, because
    // guard, shift and strides are whole multiples of the sample size.
    for (size_t i = 0; i + size <= bytes; i += size) {
        const uint8_t pick = r[i / size];
        // A quarter of the byte values pick a special entry. The others map 64 to 255 onto -1.5 to
        // about 1.48, so both sides of full scale are hit.
        double v = pick < 64 ? special[pick % (sizeof special / sizeof special[0])] : (int(pick) - 160) / 64.0;
        // Adds an offset of at most 1/512, so the samples are not all multiples of 1/64.
        if (pick >= 64) v += (int(r[(i / size + 1) % r.size()]) - 128) / 65536.0;
        if (f == fmt::f32) store(p + i, float(v));
        else store(p + i, v);
    }
}

// The block pointer need not be the lowest sample address: with a downward stride, the later
// channels lie below it.
struct block {
    std::vector<uint8_t> bytes;
    ptrdiff_t base = 0;  // offset of the block pointer in bytes
};

// A multiple of 16, so that the guard does not shift the alignment of what follows it.
constexpr size_t guard = 32;

// A block of ch channels of n samples with the given stride (planar) at an
// offset of `shift` samples from a 16-byte boundary, with guards either side.
block make_block(bool planar, int sample_bytes, int32_t stride, int32_t ch, int32_t n, int shift)
{
    // lo and hi bound the samples relative to the block pointer. For 3 channels of 4 floats with
    // stride -20, lo is -40 and hi is 16, a span of 56 bytes.
    ptrdiff_t lo = 0, hi = 0;
    if (planar && ch > 0) {
        lo = std::min<ptrdiff_t>(0, ptrdiff_t(ch - 1) * stride);
        hi = std::max<ptrdiff_t>(0, ptrdiff_t(ch - 1) * stride) + ptrdiff_t(n) * sample_bytes;
    } else {
        hi = ptrdiff_t(n) * std::max(ch, 0) * sample_bytes;
    }
    block b;
    // The shift applies to the lowest sample byte; with a downward stride, the block pointer lies
    // -lo bytes above it.
    const ptrdiff_t start = ptrdiff_t(guard) + shift * sample_bytes;
    b.bytes.assign(size_t(start + (hi - lo)) + guard + 16, 0x5A);
    // Moves the block pointer up by -lo so that the lowest channel begins right after the guard.
    // In the example above with shift 0, base is 32 + 40 = 72.
    b.base = start - lo;
    return b;
}

// std::vector storage is 16-byte aligned; keep the block at the same offset
// from a 16-byte boundary in every copy by working in aligned buffers.
struct aligned_delete {
    // Memory from the aligned form of new must be released with the same alignment; the default
    // deleter would call the plain form.
    void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t(16)); }
};

// An owned copy of a byte vector at a 16-byte boundary. Offsets into the vector hold here too, so
// one base serves the kernel's buffer and the reference's.
struct aligned_bytes {
    std::unique_ptr<uint8_t[], aligned_delete> p;
    size_t size;
    explicit aligned_bytes(const std::vector<uint8_t>& v)
        : p(new (std::align_val_t(16)) uint8_t[v.size()]), size(v.size())
    {
        std::memcpy(p.get(), v.data(), v.size());
    }
};

// Runs one kernel and the reference on equal inputs and compares whole buffers. Each problem
// raises failures, which the caller uses to stop early.
void check_case(const audio_case& k, int32_t n, int32_t ch, int stride_shape, int shift, float gain, int& failures)
{
    const int sb = size_of(k.source), db = size_of(k.destination);
    auto stride_for = [&](int bytes) {
        const int32_t row = n * bytes;
        // Shape 0 packs the channels tightly, shape 1 leaves a gap of 3 samples, and the last runs
        // downwards with a gap of 1 sample. Tight rows reach the single-run path of
        // float_planar_to_float_planar.
        switch (stride_shape) {
        case 0: return row;
        case 1: return row + 3 * bytes;
        default: return -(row + bytes);
        }
    };
    const int32_t ss = k.source_planar ? stride_for(sb) : 0;
    const int32_t ds = k.destination_planar ? stride_for(db) : 0;
    block src = make_block(k.source_planar, sb, ss, ch, n, shift);
    // The seed depends only on the shape of the case, so a failing case sees the same data again
    // on the next run.
    fill_source(k.source, src.bytes.data(), src.bytes.size(), uint32_t(n * 977 + ch * 31 + stride_shape * 7 + shift));
    // Gives the destination another shift than the source (0 to 1, 1 to 2, 3 to 0), so the two are
    // not aligned alike.
    block dst = make_block(k.destination_planar, db, ds, ch, n, (shift + 1) % 4);

    // got and want start from the same fill, so any byte written outside the samples shows up as a
    // difference.
    aligned_bytes s(src.bytes), got(dst.bytes), want(dst.bytes);
    reference(k, s.p.get() + src.base, ss, want.p.get() + dst.base, ds, n, ch, gain);
    k.run(s.p.get() + src.base, ss, got.p.get() + dst.base, ds, n, ch, gain);

    const std::string where = k.name + " samples " + std::to_string(n) + " channels " + std::to_string(ch) +
                              " stride shape " + std::to_string(stride_shape) + " shift " + std::to_string(shift) +
                              " gain " + std::to_string(gain);
    // Comparing bytes also tells -0.0 from 0.0 and checks the bits of a NaN, which a float
    // comparison would not.
    if (std::memcmp(got.p.get(), want.p.get(), got.size) != 0) {
        for (size_t i = 0; i < got.size; ++i) {
            if (got.p[i] != want.p[i]) {
                // Reports only the first differing byte, counted from the block pointer, so a
                // negative number can mean a guard byte or a downward channel.
                ADD_FAILURE() << where << ": byte " << (ptrdiff_t(i) - dst.base) << " is " << int(got.p[i])
                              << ", expected " << int(want.p[i]);
                break;
            }
        }
        ++failures;
    }
    // The kernels take a const source; this checks that the samples and their guards are unchanged
    // afterwards.
    if (std::memcmp(s.p.get(), src.bytes.data(), s.size) != 0) {
        ADD_FAILURE() << where << ": source written";
        ++failures;
    }
}

}  // namespace

TEST(fxlib_audio, every_kernel_matches_the_reference)
{
    std::vector<int32_t> lengths;
    // Lengths up to 40 meet every remainder of the 8-sample loop, with and without full steps
    // before it; 1003 is 125 steps of 8 and a tail of 3.
    for (int32_t n = 0; n <= 40; ++n) lengths.push_back(n);
    lengths.push_back(1003);
    // 1 and NaN select the copy in float_planar_to_float_planar, 0.5 scales down, and -2.75 flips
    // the sign and pushes many samples past the integer limits.
    const float gains[] = {1.0f, 0.5f, -2.75f, std::nanf("")};
    for (const audio_case& k : cases()) {
        int failures = 0;
        for (int32_t n : lengths)
            for (int32_t ch : {0, 1, 2, 3})
                for (int shape = 0; shape < 3; ++shape)
                    for (int shift : {0, 1, 3})
                        for (float gain : gains) {
                            check_case(k, n, ch, shape, shift, gain, failures);
                            // FAIL returns from the test body, so the kernels after this one in
                            // the table are not run.
                            if (failures >= 5) FAIL() << k.name << ": giving up";
                        }
    }
}

TEST(fxlib_audio, negative_counts_convert_nothing)
{
    for (const audio_case& k : cases()) {
        alignas(16) uint8_t src[64] = {};
        alignas(16) uint8_t dst[64];
        std::memset(dst, 0x5A, sizeof dst);
        // One negative count at a time, with the other positive, so each check is needed on its
        // own.
        k.run(src, 16, dst, 16, -4, 2, 0.5f);
        k.run(src, 16, dst, 16, 4, -2, 0.5f);
        for (uint8_t b : dst) ASSERT_EQ(b, 0x5A) << k.name;
    }
}

TEST(fxlib_audio, float_planar_gain_in_place)
{
    // Gain 0.5 on the buffer itself halves every sample, vector steps and tail alike.
    for (int32_t n : {1, 7, 8, 13, 40}) {
        // Two tight channels make one run of 2n samples: for n = 7, the 14 samples take one step
        // of 8, one of 4 and two single ones.
        std::vector<float> a(size_t(n) * 2), expected(a.size());
        for (size_t i = 0; i < a.size(); ++i) a[i] = float(i) - 3.25f;
        for (size_t i = 0; i < a.size(); ++i) expected[i] = a[i] * 0.5f;
        fxlib::float_planar_to_float_planar(a.data(), n * 4, a.data(), n * 4, n, 2, 0.5f);
        EXPECT_EQ(a, expected) << n;
        // A single row of n samples, so only the first half of the buffer changes, and the path is
        // the per-channel one. Both gains are powers of two, so the exact comparison holds.
        fxlib::float_planar_copy(a.data(), n * 8, a.data(), n * 8, n, 1, 2.0f);
        for (int32_t j = 0; j < n; ++j) EXPECT_EQ(a[size_t(j)], expected[size_t(j)] * 2.0f);
    }
}

TEST(fxlib_audio, float_planar_copy_onto_itself_writes_nothing)
{
    // A read-only page: any store into it would end the test program.
    const long page = sysconf(_SC_PAGESIZE);
    // The page must be writable at first so that it can be filled; it is made read-only just
    // before the calls.
    void* mem = mmap(nullptr, size_t(page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mem, MAP_FAILED);
    auto* f = static_cast<float*>(mem);
    for (int i = 0; i < 64; ++i) f[i] = float(i);
    ASSERT_EQ(mprotect(mem, size_t(page), PROT_READ), 0);
    fxlib::float_planar_to_float_planar(f, 32 * 4, f, 32 * 4, 32, 2, 1.0f);  // one contiguous block
    fxlib::float_planar_to_float_planar(f, 40 * 4, f, 40 * 4, 20, 1, 1.0f);  // channel by channel
    // Three tight rows of 16 samples, so the NaN gain is tried on the single-run path as well.
    fxlib::float_planar_to_float_planar(f, 64, f, 64, 16, 3, std::nanf(""));  // NaN gain copies too
    EXPECT_EQ(f[63], 63.0f);
    munmap(mem, size_t(page));
}

TEST(fxlib_audio, worked_values)
{
    const float nan = std::nanf("");
    // To float.
    auto u8 = [](uint8_t v, float gain) {
        // With a single channel the strides are multiplied by 0, so their values do not affect the
        // result.
        float out;
        fxlib::u8_planar_to_float_planar(&v, 1, &out, 4, 1, 1, gain);
        return out;
    };
    EXPECT_EQ(u8(255, 1.0f), 1.0f);
    // Written as the same single-precision product the kernel forms, so equality can be exact; the
    // next line checks it against the decimal value.
    EXPECT_EQ(u8(0, 1.0f), -128.0f * (1.0f / 127.0f));
    EXPECT_NEAR(u8(0, 1.0f), -1.0078740, 1e-7);
    EXPECT_EQ(u8(128, 1.0f), 0.0f);
    EXPECT_EQ(u8(255, 0.5f), 0.5f);
    auto s16 = [](int16_t v) {
        float out;
        fxlib::s16_interleaved_to_float_planar(&v, &out, 4, 1, 1, 1.0f);
        return out;
    };
    EXPECT_EQ(s16(32767), 1.0f);
    EXPECT_NEAR(s16(-32768), -1.0000305, 1e-7);

    // From float to integers.
    struct row {
        // An input at gain 1 and the output expected for each integer format, with s24 as its
        // three stored bytes.
        float in;
        int s16, u8, s32;
        uint8_t s24[3];
    };
    // For 0.99999, 32766.67 truncates to 32766, 126.999 + 128 to 254, and 2147462144 / 256 =
    // 8388524 is 0x7FFFAC, stored low byte first. At -1.0, s16 gives -32767 and not -32768,
    // because its factor is 32767, while s32 reaches the bottom of its range.
    const row rows[] = {
        {1.0f, 32767, 255, 2147483647, {0xFF, 0xFF, 0x7F}},
        {-1.0f, -32767, 1, -2147483647 - 1, {0x00, 0x00, 0x80}},
        {0.5f, 16383, 191, 1073741824, {0x00, 0x00, 0x40}},
        {0.0f, 0, 128, 0, {0, 0, 0}},
        {-1.5f, -32768, 0, -2147483647 - 1, {0x00, 0x00, 0x80}},
        {0.99999f, 32766, 254, 2147462144, {0xAC, 0xFF, 0x7F}},
        {-1.01f, -32768, 0, -2147483647 - 1, {0x00, 0x00, 0x80}},
        {nan, 32767, 255, 2147483647, {0xFF, 0xFF, 0x7F}},
    };
    for (const row& r : rows) {
        int16_t s16_out;
        uint8_t u8_out, u8_planar_out;
        int32_t s32_out;
        uint8_t s24_out[3];
        fxlib::float_planar_to_s16_interleaved(&r.in, 4, &s16_out, 1, 1, 1.0f);
        fxlib::float_planar_to_u8_interleaved(&r.in, 4, &u8_out, 1, 1, 1.0f);
        // The same input through the interleaved-source kernel must agree with the planar-source
        // one.
        fxlib::float_interleaved_to_u8_planar(&r.in, &u8_planar_out, 1, 1, 1, 1.0f);
        fxlib::float_planar_to_s32_interleaved(&r.in, 4, &s32_out, 1, 1, 1.0f);
        fxlib::float_planar_to_s24_interleaved(&r.in, 4, s24_out, 1, 1, 1.0f);
        EXPECT_EQ(s16_out, r.s16) << r.in;
        EXPECT_EQ(u8_out, r.u8) << r.in;
        EXPECT_EQ(u8_planar_out, r.u8) << r.in;
        EXPECT_EQ(s32_out, r.s32) << r.in;
        EXPECT_EQ(std::vector<uint8_t>(s24_out, s24_out + 3), std::vector<uint8_t>(r.s24, r.s24 + 3)) << r.in;
    }

    // A gain of 0.5 halves the distance from 128, also from s16 straight to u8.
    int16_t full = 32767;
    uint8_t out;
    // 32767 scales to about 63.5; adding 128 gives about 191.5, which truncates to 191.
    fxlib::s16_interleaved_to_u8_planar(&full, &out, 1, 1, 1, 0.5f);
    EXPECT_EQ(out, 191);
    const float one = 1.0f;
    fxlib::float_planar_to_u8_planar(&one, 4, &out, 1, 1, 1, 0.5f);
    EXPECT_EQ(out, 191);

    // Interleaving puts channel c's sample j at element j * channels + c.
    const float planar[6] = {1, 2, 3, 10, 20, 30};
    float inter[6], back[6];
    // The source stride of 12 bytes is one row of three floats.
    fxlib::float_planar_to_float_interleaved(planar, 12, inter, 3, 2, 1.0f);
    EXPECT_EQ(std::vector<float>(inter, inter + 6), (std::vector<float>{1, 10, 2, 20, 3, 30}));
    // The way back uses a gain of 2, so the result shows both the layout and the scaling: 10 at
    // element 1 returns as 20 at the start of the second row.
    fxlib::float_interleaved_to_float_planar(inter, back, 12, 3, 2, 2.0f);
    EXPECT_EQ(std::vector<float>(back, back + 6), (std::vector<float>{2, 4, 6, 20, 40, 60}));
}
