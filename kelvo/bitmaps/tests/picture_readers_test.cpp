// The library's own PNM and TGA readers on inputs made by hand: what each
// fault in the bytes is refused for, and the readings no other program's
// files show (opaque 32-bit pixels, grey with alpha, the size bound).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "kelvo/bitmaps/image_limits.h"
#include "kelvo/bitmaps/loaded_image.h"
#include "kelvo/bitmaps/pnm_reader.h"
#include "kelvo/bitmaps/tga_reader.h"

namespace {

using namespace Kelvo::Bitmaps;
using bytes = std::vector<std::uint8_t>;

// The literal becomes a std::string by way of a char pointer, so a zero byte would end it early.
// Samples that hold zeros are therefore appended as bytes{...} and not spelled inside the literal.
bytes text(const std::string& s) { return bytes(s.begin(), s.end()); }
// The left side is taken by value and grown, so the operands at the call stay unchanged and a
// header can be joined to several parts in one expression.
bytes operator+(bytes a, const bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The defaults describe a complete header for an uncompressed 24-bit picture of 2 by 1, so 2 * 1 *
// 3 = 6 pixel bytes finish the file. A test changes just the fields it is about.
struct tga_fields {
    std::uint8_t id_length = 0, map_type = 0, image_type = 2;
    std::uint16_t first_index = 0, map_length = 0;
    std::uint8_t map_bits = 0;
    std::uint16_t width = 2, height = 1;
    // In the descriptor the low four bits count the alpha bits, 0x10 means lines run from the
    // right and 0x20 means the top line comes first. 0x20 alone is thus upright, with no alpha.
    std::uint8_t depth = 24, descriptor = 0x20;
};

// Lays the fields out at their fixed places in the 18-byte TGA header. An image ID, colour map and
// pixels, where a test needs them, have to be appended in that order.
bytes tga_header(const tga_fields& f)
{
    // Bytes 8 to 11, the picture's origin, have no field in tga_fields and keep this zero.
    bytes h(18, 0);
    h[0] = f.id_length, h[1] = f.map_type, h[2] = f.image_type;
    // 16-bit fields go low byte first: 300 is 0x012c and is stored as 0x2c, 0x01.
    h[3] = f.first_index & 0xff, h[4] = f.first_index >> 8;
    h[5] = f.map_length & 0xff, h[6] = f.map_length >> 8;
    h[7] = f.map_bits;
    h[12] = f.width & 0xff, h[13] = f.width >> 8;
    h[14] = f.height & 0xff, h[15] = f.height >> 8;
    h[16] = f.depth, h[17] = f.descriptor;
    return h;
}

// Works on a copy, so one base header can serve many rows. The change is a plain function pointer,
// which only a lambda without captures converts to.
tga_fields with(tga_fields f, void (*change)(tga_fields&))
{
    change(f);
    return f;
}

// R, G, B, A of a pixel of a picture read by one of the readers (top line 0).
std::array<int, 4> rgba(FIBITMAP* image, int x, int y)
{
    const unsigned bpp = FreeImage_GetBPP(image);
    const BYTE* p = FreeImage_GetScanLine(image, static_cast<int>(FreeImage_GetHeight(image)) - 1 - y) + x * (bpp / 8);
    // The stored byte is taken as the grey value itself, without a look at the palette.
    if (bpp == 8) return {p[0], p[0], p[0], 255};
    // A 24-bit pixel has no fourth byte, and reading one would touch the next pixel, so it counts
    // as opaque.
    return {p[FI_RGBA_RED], p[FI_RGBA_GREEN], p[FI_RGBA_BLUE], bpp == 32 ? p[FI_RGBA_ALPHA] : 255};
}

// The error is compared as text, so a message reworded in a reader must be reworded in the rows
// too.
struct refusal {
    const char* name;
    bytes input;
    const char* error;
};

// Takes the reader as a function pointer so that both formats are held to the same rule: no
// picture, the exact message, and an offset that does not point past the input.
void expect_refusals(io::picture_read (*reader)(const std::uint8_t*, std::size_t), const std::vector<refusal>& cases)
{
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.name);
        const io::picture_read r = reader(c.input.data(), c.input.size());
        EXPECT_EQ(r.image, nullptr);
        // This returns from the function when it fails, so the rows after it do not run; the
        // EXPECT checks let the loop go on.
        ASSERT_NE(r.error, nullptr);
        EXPECT_STREQ(r.error, c.error);
        // Equality is allowed, since a fault may lie at the very end of the data.
        EXPECT_LE(r.offset, c.input.size());
    }
}

TEST(pnm_reader, refuses_each_fault_for_what_it_is)
{
    // Twelve bytes are all the samples of a 2 by 2 colour picture at 8 bits (2 * 2 * 3), so the P6
    // rows of that size fail for their header and not for missing samples.
    const bytes pixels12(12, 7);
    // Sizes behind the short rows: a maximum of 256 needs two bytes a sample, so 2 by 1 in colour
    // takes 12 bytes and 11 are too few; 9 packed bits take 2 bytes a line, so two lines take 4
    // and 3 are too few. Bytes 0x03, 0xe9 are 1001, one past 1000. A picture of 30000 by 30000
    // with twelve bytes must be reported as short data, and one of 3000000000 by 3000000000 as too
    // large.
    expect_refusals(io::read_pnm, {
        {"other magic", text("P7 1 1 255\n") + pixels12, "not a portable anymap"},
        {"magic running on", text("P61 1 255\n") + pixels12, "not a portable anymap"},
        {"magic alone", text("P6"), "header cut short"},
        {"no height", text("P6 2 #comment\n"), "header cut short"},
        {"raw without its separator", text("P6 2 2 255"), "header cut short"},
        {"zero width", text("P6 0 2 255\n") + pixels12, "a width or height of 0"},
        {"zero height", text("P1 2 0\n01"), "a width or height of 0"},
        {"maxval 0", text("P6 2 2 0\n") + pixels12, "a maximum value outside 1 to 65535"},
        {"maxval 65536", text("P5 2 2 65536\n") + pixels12, "a maximum value outside 1 to 65535"},
        {"letters in a size", text("P6 2x2 255\n") + pixels12, "a header value runs into other bytes"},
        {"maxval running on", text("P5 2 1 255x") + bytes{1, 2}, "a header value runs into other bytes"},
        {"sign in a size", text("P6 -2 2 255\n") + pixels12, "a number was expected"},
        {"size past 32 bits", text("P6 99999999999 1 255\n") + pixels12, "a number is too large"},
        {"size past 31 bits", text("P5 3000000000 3000000000 65535\n") + pixels12, "picture too large to decode"},
        {"raw samples short", text("P6 2 2 255\n") + bytes(11, 7), "pixel data cut short"},
        {"16-bit samples short", text("P6 2 1 256\n") + bytes(11, 7), "pixel data cut short"},
        {"packed bits short", text("P4 9 2\n") + bytes(3, 0), "pixel data cut short"},
        {"huge header, few bytes", text("P6 30000 30000 255\n") + pixels12, "pixel data cut short"},
        {"plain samples short", text("P3 1 1 255\n1 2"), "pixel data cut short"},
        {"plain sample missing", text("P2 3 1 255\n1 2  # no third\n"), "pixel data cut short"},
        {"raw sample past maxval", text("P5 2 1 100\n") + bytes{50, 101}, "a sample past the maximum value"},
        {"16-bit sample past maxval", text("P5 1 1 1000\n") + bytes{0x03, 0xe9}, "a sample past the maximum value"},
        {"plain sample past maxval", text("P2 2 1 100\n50 101"), "a sample past the maximum value"},
        {"plain sample not a number", text("P2 2 1 100\n50 x1"), "a number was expected"},
        {"plain bit not a bit", text("P1 2 2\n0 1 2 0"), "a bit that is neither 0 nor 1"},
    });
}

TEST(pnm_reader, reads_headers_and_samples_as_the_format_allows)
{
    struct row {
        const char* name;
        bytes input;
        unsigned bpp;
        // Pixels from the left end of the top line. The pictures in the table are one line high,
        // so this covers them whole.
        std::vector<std::array<int, 4>> first_pixels;
    };
    // A sample becomes sample * 255 / maxval, rounded. 0x8080 of 65535 is exactly 128; 1 of 1000
    // is 0.255 and gives 0; 999 of 1000 is 254.745 and gives 255. Bits and grey come out at 8 bits
    // a pixel, colour at 24.
    const std::vector<row> rows = {
        // Plain bits need no space between them; 1 is black.
        {"packed plain bits", text("P1\n3 1\n101"), 8, {{0, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}}},
        // A comment may end the last header token and stand for its separator.
        {"comment after maxval", text("P5 2 1 255#c\n") + bytes{10, 20}, 8, {{10, 10, 10, 255}, {20, 20, 20, 255}}},
        // The byte after the separator is a sample even when it looks like space.
        {"sample that looks like space", text("P5 2 1 255\n\n\n"), 8, {{10, 10, 10, 255}, {10, 10, 10, 255}}},
        // 16-bit samples are big-endian, scaled and rounded: 129 of 65535 is just
        // past half of one 8-bit step, so it gives 1.
        {"16-bit", text("P6 1 1 65535\n") + bytes{0xff, 0xff, 0x80, 0x80, 0x00, 0x81}, 24, {{255, 128, 1, 255}}},
        {"maxval 1", text("P2 2 1 1\n0 1"), 8, {{0, 0, 0, 255}, {255, 255, 255, 255}}},
        // Halves round up: 500 of 1000 is 127.5, 1 of 100 is 2.55.
        {"halves", text("P2 3 1 1000\n500 1 999"), 8, {{128, 128, 128, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}}},
        {"maxval 100", text("P5 2 1 100\n") + bytes{1, 50}, 8, {{3, 3, 3, 255}, {128, 128, 128, 255}}},
        // 2 of 3 is 170; a second picture after the first is left alone.
        {"two pictures", text("P2 1 1 3 2 P2 1 1 3 0"), 8, {{170, 170, 170, 255}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const io::picture_read read = io::read_pnm(r.input.data(), r.input.size());
        // Must stop here, because the checks below read from the picture. The error is streamed
        // only on failure, so it is not touched when there is a picture.
        ASSERT_NE(read.image, nullptr) << read.error;
        EXPECT_EQ(FreeImage_GetBPP(read.image.get()), r.bpp);
        for (std::size_t x = 0; x < r.first_pixels.size(); ++x)
            EXPECT_EQ(rgba(read.image.get(), static_cast<int>(x), 0), r.first_pixels[x]) << "x " << x;
    }
}

TEST(tga_reader, refuses_each_fault_for_what_it_is)
{
    const tga_fields truecolour;
    // A complete file of this kind is the header, two map entries of three bytes and two index
    // bytes. The rows below break one part of that at a time.
    const tga_fields mapped = with(truecolour, [](tga_fields& f) {
        f.image_type = 1, f.map_type = 1, f.map_length = 2, f.map_bits = 24, f.depth = 8;
    });
    const bytes map2(6, 9);
    // In a run-length picture each packet starts with a byte whose high bit marks a run and whose
    // low seven bits hold the pixel count less one.
    const tga_fields coded = with(truecolour, [](tga_fields& f) { f.image_type = 10; });
    // With a picture of two pixels, 0x82 is a run of three and 0x02 three raw pixels, both too
    // many. 0x01 promises two raw pixels, six bytes, and gets four. 0x80 fills one pixel and
    // leaves the other without a packet. For the maps, a first index of 255 with two entries would
    // need index 256, and a first index of 1 leaves index 0 without an entry.
    expect_refusals(io::read_tga, {
        {"short header", bytes(17, 0), "header cut short"},
        {"no image", tga_header(with(truecolour, [](tga_fields& f) { f.image_type = 0; })), "an image type that is not read"},
        {"huffman coded", tga_header(with(truecolour, [](tga_fields& f) { f.image_type = 32; })) + bytes(6, 0),
         "an image type that is not read"},
        {"map type 2", tga_header(with(truecolour, [](tga_fields& f) { f.map_type = 2; })) + bytes(6, 0),
         "a colour map type other than 0 or 1"},
        {"mapped without map", tga_header(with(mapped, [](tga_fields& f) { f.map_type = 0; })) + bytes(2, 0),
         "a colour-mapped picture without a colour map"},
        {"mapped with empty map", tga_header(with(mapped, [](tga_fields& f) { f.map_length = 0; })) + bytes(2, 0),
         "a colour-mapped picture without a colour map"},
        {"zero width", tga_header(with(truecolour, [](tga_fields& f) { f.width = 0; })), "a width or height of 0"},
        {"zero height", tga_header(with(truecolour, [](tga_fields& f) { f.height = 0; })), "a width or height of 0"},
        {"interleaved", tga_header(with(truecolour, [](tga_fields& f) { f.descriptor = 0x40; })) + bytes(6, 0),
         "interleaved lines are not read"},
        {"true colour of 8 bits", tga_header(with(truecolour, [](tga_fields& f) { f.depth = 8; })) + bytes(2, 0),
         "a pixel depth the image type cannot have"},
        {"grey of 24 bits", tga_header(with(truecolour, [](tga_fields& f) { f.image_type = 3; })) + bytes(6, 0),
         "a pixel depth the image type cannot have"},
        {"indices of 24 bits", tga_header(with(mapped, [](tga_fields& f) { f.depth = 24; })) + map2 + bytes(6, 0),
         "a pixel depth the image type cannot have"},
        {"map entries of 8 bits", tga_header(with(mapped, [](tga_fields& f) { f.map_bits = 8; })) + bytes(4, 0),
         "a colour map entry size other than 15, 16, 24 or 32"},
        {"map past 8-bit indices", tga_header(with(mapped, [](tga_fields& f) { f.first_index = 255; })) + map2 + bytes(2, 0),
         "a colour map past the indices' range"},
        {"image ID short", tga_header(with(truecolour, [](tga_fields& f) { f.id_length = 40; })) + bytes(20, 0),
         "image ID cut short"},
        {"map short", tga_header(mapped) + bytes(5, 9), "colour map cut short"},
        {"pixels short", tga_header(truecolour) + bytes(5, 0), "pixel data cut short"},
        {"huge header, few bytes", tga_header(with(truecolour, [](tga_fields& f) { f.width = f.height = 65535; })) + bytes(64, 0),
         "pixel data cut short"},
        {"index past the map", tga_header(mapped) + map2 + bytes{1, 2}, "a colour index past the map"},
        {"index below the map", tga_header(with(mapped, [](tga_fields& f) { f.first_index = 1; })) + map2 + bytes{1, 0},
         "a colour index past the map"},
        {"run past the picture", tga_header(coded) + bytes{0x82, 1, 2, 3}, "a run-length packet reaches past the picture"},
        {"raw packet past the picture", tga_header(coded) + bytes{0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9},
         "a run-length packet reaches past the picture"},
        {"raw packet past the data", tga_header(coded) + bytes{0x01, 1, 2, 3, 4}, "pixel data cut short"},
        {"second packet missing", tga_header(coded) + bytes{0x80, 1, 2, 3}, "pixel data cut short"},
        {"coded index past the map", tga_header(with(mapped, [](tga_fields& f) { f.image_type = 9; })) + map2 + bytes{0x81, 2},
         "a colour index past the map"},
    });
}

TEST(tga_reader, alpha_follows_the_descriptor)
{
    // 32-bit pixels without alpha bits are opaque whatever their fourth byte.
    const bytes pixels{1, 2, 3, 0, 4, 5, 6, 128};
    // The descriptor stays 0x20, which declares no alpha bits although each pixel has four bytes.
    const tga_fields f32 = with(tga_fields{}, [](tga_fields& f) { f.depth = 32; });
    // The joined file is a temporary that lives until the end of this statement, long enough for
    // the call; its size is the 18 header bytes plus the pixels.
    const io::picture_read opaque = io::read_tga((tga_header(f32) + pixels).data(), 18 + pixels.size());
    ASSERT_NE(opaque.image, nullptr) << opaque.error;
    EXPECT_EQ(FreeImage_GetBPP(opaque.image.get()), 24u);
    // Pixels are stored blue first, so 4, 5, 6 reads as red 6, green 5, blue 4, and the 128 is
    // ignored.
    EXPECT_EQ(rgba(opaque.image.get(), 1, 0), (std::array<int, 4>{6, 5, 4, 255}));
    // 0x28 is 0x20 for the top line first plus 8 alpha bits; the pixel bytes are the same as
    // before.
    const bytes with_alpha_bits = tga_header(with(f32, [](tga_fields& f) { f.descriptor = 0x28; })) + pixels;
    const io::picture_read alpha = io::read_tga(with_alpha_bits.data(), with_alpha_bits.size());
    ASSERT_NE(alpha.image, nullptr) << alpha.error;
    // A pixel with alpha 0 still keeps its colours.
    EXPECT_EQ(rgba(alpha.image.get(), 0, 0), (std::array<int, 4>{3, 2, 1, 0}));
    EXPECT_EQ(rgba(alpha.image.get(), 1, 0), (std::array<int, 4>{6, 5, 4, 128}));

    // Grey with alpha: 16-bit grey pixels with 8 alpha bits.
    const bytes grey_alpha =
        tga_header(with(tga_fields{}, [](tga_fields& f) { f.image_type = 3, f.depth = 16, f.descriptor = 0x28; })) +
        bytes{200, 10, 50, 255};
    const io::picture_read ga = io::read_tga(grey_alpha.data(), grey_alpha.size());
    ASSERT_NE(ga.image, nullptr) << ga.error;
    // Each pixel is the grey byte and then its alpha. The helper reports an alpha other than 255
    // only for 32-bit pictures, so the 10 also shows that grey with alpha was widened to 32 bits.
    EXPECT_EQ(rgba(ga.image.get(), 0, 0), (std::array<int, 4>{200, 200, 200, 10}));
    EXPECT_EQ(rgba(ga.image.get(), 1, 0), (std::array<int, 4>{50, 50, 50, 255}));
}

TEST(tga_reader, sixteen_bit_indices_name_entries_from_the_first_index)
{
    // Entries of 15 bits for indices 300 and 301; bottom line first, each
    // line from the right.
    const bytes file = tga_header(with(tga_fields{}, [](tga_fields& f) {
                           // Entries of 15 bits take two bytes, low byte first: 0x7c00 is full red
                           // for index 300 and 0x001f full blue for index 301.
                           f.image_type = 1, f.map_type = 1, f.first_index = 300, f.map_length = 2, f.map_bits = 15;
                           // 0x10 without 0x20 starts at the bottom right corner. Indices are two
                           // bytes as well: 0x2c, 0x01 is 300, followed by 301 three times.
                           f.depth = 16, f.height = 2, f.descriptor = 0x10;
                       })) +
                       bytes{0x00, 0x7c, 0x1f, 0x00} + bytes{0x2c, 0x01, 0x2d, 0x01, 0x2d, 0x01, 0x2d, 0x01};
    const io::picture_read r = io::read_tga(file.data(), file.size());
    ASSERT_NE(r.image, nullptr) << r.error;
    EXPECT_EQ(FreeImage_GetBPP(r.image.get()), 24u);
    EXPECT_EQ(rgba(r.image.get(), 0, 0), (std::array<int, 4>{0, 0, 255, 255}));
    // The first stored index belongs here, in the bottom right corner, and is the only red one.
    // Reading from the left or from the top would put the red elsewhere.
    EXPECT_EQ(rgba(r.image.get(), 1, 1), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(rgba(r.image.get(), 0, 1), (std::array<int, 4>{0, 0, 255, 255}));
}

TEST(picture_readers, hold_to_the_decoded_image_bound)
{
    // The samples are complete (64 * 64 * 3 bytes), so the bound alone decides whether the picture
    // is read.
    const bytes ppm = text("P6 64 64 255\n") + bytes(64 * 64 * 3, 7);
    const bytes tga = tga_header(with(tga_fields{}, [](tga_fields& f) { f.width = f.height = 64; })) + bytes(64 * 64 * 3, 7);
    // 24-bit pictures are charged with a 32-bit copy besides, as the other formats are.
    const std::uint64_t cost = io::decoded_image_cost(64, 64, 24, true);
    // One byte under the cost must refuse and the exact cost must pass: the bound is inclusive.
    for (const std::uint64_t bound : {cost - 1, cost}) {
        SCOPED_TRACE(bound);
        io::set_max_decoded_image_bytes(bound);
        const bool fits = bound == cost;
        const io::picture_read p = io::read_pnm(ppm.data(), ppm.size());
        const io::picture_read t = io::read_tga(tga.data(), tga.size());
        EXPECT_EQ(p.image != nullptr, fits);
        EXPECT_EQ(t.image != nullptr, fits);
        if (!fits) {
            EXPECT_STREQ(p.error, "picture too large to decode");
        }
        // The loaded image has to report the same refusal as the readers called directly.
        EXPECT_EQ(io::read_with_info(L"x.ppm", ppm.data(), ppm.size()).error(), !fits);
        EXPECT_EQ(io::read_with_info(L"x.tga", tga.data(), tga.size()).error(), !fits);
    }
    // The bound outlives the test, so it is put back for the tests that follow. The loop uses only
    // EXPECT checks, which do not return before this line.
    io::set_max_decoded_image_bytes(io::default_max_decoded_image_bytes);
}

}  // namespace
