// Sample-depth changes of one plane, and the decoders' names for the 16-to-8
// and 8-to-16 conversions: against references written from the formulas,
// over the harness's pictures, plus the worked values.
#include "codec/fxlib/planes/plane_depth.h"
#include "codec/fxlib/planes/plane_widen.h"
#include "codec/fxlib/tests/kernel_harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace fxlib_test;

namespace {

using plane_fn = void (*)(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t);

// i counts samples, not bytes: sample 3 is bytes 6 and 7, low byte first.
uint16_t word(const uint8_t* p, int i) { return uint16_t(p[2 * i] | p[2 * i + 1] << 8); }
void put_word(uint8_t* p, int i, uint16_t v)
{
    p[2 * i] = uint8_t(v);
    p[2 * i + 1] = uint8_t(v >> 8);
}

// One routine with the byte sizes of its samples and its formula for a single sample. convert
// works on 16-bit values at both ends, so 8-bit samples are carried in the low byte.
struct depth_case {
    const char* name;
    plane_fn fn;
    int source_bytes, destination_bytes;
    std::function<uint16_t(uint16_t)> convert;
};

const std::vector<depth_case>& cases()
{
    // The 10-bit and 12-bit to 16-bit formulas repeat the sample's top bits below the shifted
    // value, so full scale stays full scale: 1023 << 6 | 1023 >> 4 is 65472 + 63 = 65535. The
    // 8-bit expansion has no such term and ends at 0xFF00. The uint16_t casts drop whatever a
    // too-large sample shifts past bit 15.
    static const std::vector<depth_case> list{
        {"plane_u16_to_u8", fxlib::plane_u16_to_u8, 2, 1, [](uint16_t x) { return uint16_t(x >> 8); }},
        {"reduce_plane_u16_to_u8", fxlib::reduce_plane_u16_to_u8, 2, 1, [](uint16_t x) { return uint16_t(x >> 8); }},
        // Words above 1023 lie outside the format; they saturate.
        {"plane_u10_to_u8", fxlib::plane_u10_to_u8, 2, 1,
         [](uint16_t x) { return uint16_t(x >> 2 > 255 ? 255 : x >> 2); }},
        {"plane_u10_to_u16", fxlib::plane_u10_to_u16, 2, 2, [](uint16_t x) { return uint16_t(x << 6 | x >> 4); }},
        {"plane_u12_to_u16", fxlib::plane_u12_to_u16, 2, 2, [](uint16_t x) { return uint16_t(x << 4 | x >> 8); }},
        {"expand_plane_u8_to_u16", fxlib::expand_plane_u8_to_u16, 1, 2, [](uint16_t x) { return uint16_t(x << 8); }},
    };
    return list;
}

// Turns a table entry into a harness case. The lambdas hold copies of the function pointer, the
// formula and the sizes, so the finished case doesn't refer back to dc.
kernel_case harness_case(const depth_case& dc, std::function<void(size_t, uint8_t*, size_t, uint32_t)> fill)
{
    kernel_case c;
    c.name = dc.name;
    const int sb = dc.source_bytes, db = dc.destination_bytes;
    c.sources = {custom([=](int w) { return sb * w; }, [](int h) { return h; }, sb)};
    c.destinations = {custom([=](int w) { return db * w; }, [](int h) { return h; }, db)};
    const plane_fn fn = dc.fn;
    c.run = [fn](const planes& s, const planes& d, int w, int h) {
        fn(s[0].data, s[0].stride, d[0].data, d[0].stride, w, h);
    };
    const auto convert = dc.convert;
    c.reference = [=](const planes& s, const planes& d, int w, int h) {
        // No test for an empty picture is needed: with a width or height of 0 or less the loops
        // don't run and nothing is written.
        for (int r = 0; r < h; ++r)
            for (int i = 0; i < w; ++i) {
                const uint16_t x = sb == 2 ? word(s[0].row(r), i) : s[0].row(r)[i];
                const uint16_t y = convert(x);
                if (db == 2) put_word(d[0].row(r), i, y);
                else d[0].row(r)[i] = uint8_t(y);
            }
    };
    c.fill = std::move(fill);
    return c;
}

// Random words with their value limited to `bits` (the low bits set).
std::function<void(size_t, uint8_t*, size_t, uint32_t)> words_of(int bits)
{
    return [bits](size_t, uint8_t* bytes, size_t size, uint32_t seed) {
        fill_random(bytes, size, seed);
        // Odd offsets are the high bytes of little-endian words. For 10 bits the mask is (1 << 2)
        // - 1 = 3, so no word exceeds 0x3FF; for 12 bits it is 15. bits must be at least 8, or the
        // shift count would be negative.
        for (size_t i = 1; i < size; i += 2) bytes[i] &= uint8_t((1u << (bits - 8)) - 1);
    };
}

// One sample through a routine (a run of 1 and, at position 40, the tail of a
// run of 41 after the vector blocks).
uint16_t convert_one(plane_fn fn, int source_bytes, int destination_bytes, uint16_t x)
{
    std::vector<uint8_t> s(size_t(41 * source_bytes), 0), d(size_t(41 * destination_bytes), 0x5A);
    // The same sample goes to the first and the last position, with zeros between them, so both
    // places must convert it alike.
    for (int at : {0, 40}) {
        if (source_bytes == 2) put_word(s.data(), at, x);
        else s[size_t(at)] = uint8_t(x);
    }
    // Strides of 0 are enough here because a single row never steps to a second one.
    fn(s.data(), 0, d.data(), 0, 41, 1);
    const uint16_t head = destination_bytes == 2 ? word(d.data(), 0) : d[0];
    const uint16_t tail = destination_bytes == 2 ? word(d.data(), 40) : d[40];
    // A mismatch is recorded as a failure without stopping, and the caller still gets the value
    // from position 0.
    EXPECT_EQ(head, tail) << "sample " << x;
    return head;
}

}  // namespace

// Every routine with samples of its own depth, and the 10-bit routines also
// with words outside it, where every path must agree.
TEST(plane_depth, every_routine_matches_the_reference)
{
    for (const depth_case& dc : cases()) {
        SCOPED_TRACE(dc.name);
        const std::string name = dc.name;
        // The sample depth is taken from the routine's name. A new table entry with limited input
        // needs u10 or u12 in its name, otherwise it runs only with no fill of its own.
        if (name.find("u10") != std::string::npos) {
            run_kernel_case(harness_case(dc, words_of(10)));
            run_kernel_case(harness_case(dc, nullptr));
        } else if (name.find("u12") != std::string::npos) {
            run_kernel_case(harness_case(dc, words_of(12)));
        } else {
            run_kernel_case(harness_case(dc, nullptr));
        }
    }
}

TEST(plane_depth, worked_values)
{
    using fxlib::plane_u10_to_u16;
    using fxlib::plane_u10_to_u8;
    using fxlib::plane_u12_to_u16;
    using fxlib::plane_u16_to_u8;
    // The reductions drop low bits without rounding: 0x00FF gives 0 rather than 1, and in 10 bits
    // 3 gives 0 while 4 is the first value to give 1.
    EXPECT_EQ(0, convert_one(plane_u16_to_u8, 2, 1, 0x00FF));
    EXPECT_EQ(255, convert_one(plane_u16_to_u8, 2, 1, 0xFF00));
    EXPECT_EQ(128, convert_one(plane_u16_to_u8, 2, 1, 0x8080));
    EXPECT_EQ(0, convert_one(plane_u10_to_u8, 2, 1, 3));
    EXPECT_EQ(1, convert_one(plane_u10_to_u8, 2, 1, 4));
    EXPECT_EQ(128, convert_one(plane_u10_to_u8, 2, 1, 512));
    EXPECT_EQ(255, convert_one(plane_u10_to_u8, 2, 1, 1023));
    // Sample 1 shows the plain shift, since its repeated bits are 0. Mid scale shows the
    // repetition: 512 >> 4 adds 32, and for 12 bits 2048 >> 8 adds 8.
    EXPECT_EQ(64, convert_one(plane_u10_to_u16, 2, 2, 1));
    EXPECT_EQ(512 * 64 + 32, convert_one(plane_u10_to_u16, 2, 2, 512));
    EXPECT_EQ(65535, convert_one(plane_u10_to_u16, 2, 2, 1023));
    EXPECT_EQ(16, convert_one(plane_u12_to_u16, 2, 2, 1));
    EXPECT_EQ(2048 * 16 + 8, convert_one(plane_u12_to_u16, 2, 2, 2048));
    EXPECT_EQ(65535, convert_one(plane_u12_to_u16, 2, 2, 4095));
    EXPECT_EQ(0xFF00, convert_one(fxlib::expand_plane_u8_to_u16, 1, 2, 0xFF));
}

// 16 samples 0, 4, ... 60 give 0, 1, ... 15 in place.
TEST(plane_depth, u10_to_u8_keeps_sample_order)
{
    uint16_t s[16];
    uint8_t d[16];
    // Each value is four times its index, so the result equals the index and any swapped group of
    // samples shows up at once.
    for (int i = 0; i < 16; ++i) s[i] = uint16_t(4 * i);
    fxlib::plane_u10_to_u8(reinterpret_cast<const uint8_t*>(s), 32, d, 16, 16, 1);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(i, d[i]);
}

// The decoders' alpha layout: a 16-bit plane reduced into the plane right
// behind the UYVY rows, at half the output stride.
TEST(plane_depth, u16_alpha_lands_behind_the_uyvy_rows)
{
    constexpr int w = 17, h = 3;
    std::vector<uint16_t> alpha(size_t(w * h));
    // i * 1000 peaks at 50000 and fits 16 bits. The XOR changes only the low byte, which the
    // reduction must ignore: for i = 1, 1000 is 0x03E8, stored as 0x0317, and the expected result
    // is still 3.
    for (int i = 0; i < w * h; ++i) alpha[size_t(i)] = uint16_t((i * 1000) ^ 0x00FF);
    // 102 UYVY bytes, 51 alpha bytes and 16 spare bytes, all preset to 0x5A so that a write
    // outside the alpha plane can be seen.
    std::vector<uint8_t> out(size_t(2 * w * h + w * h + 16), 0x5A);
    const int32_t stride = 2 * w;
    // The alpha plane starts at byte 3 * 34 = 102. Half the output stride is 17, equal to the
    // width, so its rows lie back to back.
    fxlib::reduce_plane_u16_to_u8(reinterpret_cast<const uint8_t*>(alpha.data()), 2 * w, out.data() + h * stride,
                                  stride / 2, w, h);
    for (int i = 0; i < 2 * w * h; ++i) ASSERT_EQ(0x5A, out[size_t(i)]) << "UYVY byte " << i;
    for (int i = 0; i < w * h; ++i) EXPECT_EQ(alpha[size_t(i)] >> 8, out[size_t(2 * w * h + i)]) << i;
    // The alpha plane ends at byte 153; the spare bytes from there on must be unchanged.
    for (int i = 3 * w * h; i < int(out.size()); ++i) EXPECT_EQ(0x5A, out[size_t(i)]);
}
