// PNM and TGA files read through the loaded image, compared pixel for pixel
// with ImageMagick's reading of the same file: pictures ImageMagick wrote in
// every kind, depth and origin, files made by hand where it writes none, and
// the files the library's own writers make. Also the other byte sources
// (memory, downloads, the file fallback) that reach the same readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kelvo/bitmaps/freeimage_decode.h"
#include "kelvo/bitmaps/image_writer.h"
#include "kelvo/bitmaps/loaded_image.h"
#include "kelvo/bitmaps/tests/http_test_server.h"
#include "kelvo/bitmaps/tests/test_pictures.h"
#include "kelvo/bitmaps/wide_text.h"

namespace {

using namespace Kelvo::Bitmaps;
using io::read_with_info;
using bytes = std::vector<std::uint8_t>;

// The command name of ImageMagick 6 built with 16 bits a channel. It starts each command line and
// also appears in the skip messages.
constexpr const char* convert = "convert-im6.q16";

// The static makes the shell look for the program once per process; later calls reuse the answer.
bool have_convert()
{
    static const bool found = std::system((std::string("command -v ") + convert + " >/dev/null 2>&1").c_str()) == 0;
    return found;
}

// The arguments go to the shell as they are, so callers must quote their paths. Output is thrown
// away, and all that is left of a failure is the false result.
bool run(const std::string& arguments)
{
    return std::system((std::string(convert) + " " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

// A file that cannot be opened gives an empty vector, which the size checks of the callers turn
// into a failure.
bytes file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and the file
// is complete before another program or the library opens it.
void put_file(const std::string& path, const bytes& b)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// ImageMagick's reading of the file's first picture, turned upright, as RGBA
// of 16 bits a channel and brought to 8 bits rounded: its own 8-bit output
// truncates samples of other depths, where the library rounds.
bytes reference_rgba(const std::string& path, const std::string& work)
{
    const std::string out = work + ".ref.rgba";
    // The quotes keep the shell from treating [0] as a pattern. On failure the empty result stands
    // for a picture that could not be read.
    if (!run("'" + path + "[0]' -auto-orient -depth 16 rgba:'" + out + "'")) return {};
    const bytes wide = file_bytes(out);
    bytes narrow(wide.size() / 2);
    for (std::size_t i = 0; i < narrow.size(); ++i) {
        // The low byte of each sample comes first in the raw output.
        const unsigned v = wide[2 * i] | wide[2 * i + 1] << 8;
        // Adding half the divisor rounds to nearest: 128 gives 65407 / 65535 = 0 and 129 gives
        // 65662 / 65535 = 1. The largest sum, for 65535, is 16744192 and fits in 32 bits.
        narrow[i] = static_cast<std::uint8_t>((v * 255u + 32767u) / 65535u);
    }
    return narrow;
}

// The loaded image's pixels as RGBA, top line first.
bytes loaded_rgba(const read_with_info& image)
{
    bytes out;
    for (int y = 0; y < image.yres(); ++y)
        for (int x = 0; x < image.xres(); ++x) {
            // Alpha starts at 255, so grey and colour pictures without alpha come out opaque, as
            // the reference has them.
            std::uint8_t r = 0, g = 0, b = 0, a = 255;
            // The type has to be looked at first, because it says which bitmap the image may be
            // cast to.
            switch (image.type()) {
            case read_with_info::y_u8: r = g = b = static_cast<const bitmap<pixel_y_u8>&>(image)(x, y).y; break;
            case read_with_info::bgr_u8: {
                const pixel_bgr_u8 p = static_cast<const bitmap<pixel_bgr_u8>&>(image)(x, y);
                r = p.r, g = p.g, b = p.b;
                break;
            }
            case read_with_info::bgra_u8: {
                const pixel_bgra_u8 p = static_cast<const bitmap<pixel_bgra_u8>&>(image)(x, y);
                r = p.r, g = p.g, b = p.b, a = p.a;
                break;
            }
            // Returning nothing, and not a partly filled picture, makes the size comparison in the
            // caller stop before pixels are compared.
            default: ADD_FAILURE() << "unexpected type " << image.type(); return {};
            }
            out.insert(out.end(), {r, g, b, a});
        }
    return out;
}

// Reads the file through the loaded image and compares every pixel with ImageMagick's reading.
void expect_read_as_imagemagick_reads(const std::string& path, read_with_info::e_bitmap_type type, int w, int h)
{
    // Each byte of the path is widened to one wide character, which is right for plain ASCII paths
    // such as those the tests build.
    const read_with_info image(std::wstring(path.begin(), path.end()).c_str(), 0);
    // These checks return from this function only, so in a table-driven test the rows that follow
    // are still run.
    ASSERT_EQ(image.type(), type);
    ASSERT_EQ(image.xres(), w);
    ASSERT_EQ(image.yres(), h);
    const bytes expected = reference_rgba(path, path);
    // Four bytes a pixel. An empty reference, from a command that failed, is caught here and not
    // taken for a match.
    ASSERT_EQ(expected.size(), std::size_t(w) * h * 4) << "ImageMagick could not read " << path;
    const bytes got = loaded_rgba(image);
    ASSERT_EQ(got.size(), expected.size());
    // Counts each differing channel but prints only the first four: the counter is raised only
    // after a mismatch is seen. The byte index is turned back into a place, so with a width of 7
    // byte 32 is pixel 8, at (1, 1).
    int wrong = 0;
    for (std::size_t i = 0; i < got.size(); i += 4)
        for (int c = 0; c < 4; ++c)
            if (got[i + c] != expected[i + c] && wrong++ < 4)
                ADD_FAILURE() << "pixel (" << i / 4 % w << ", " << i / 4 / w << ") channel " << "RGBA"[c] << ": "
                              << int(got[i + c]) << ", ImageMagick " << int(expected[i + c]);
    EXPECT_EQ(wrong, 0);
}

// The size is also spelled out in the command line and in the expected headers of the table below,
// and has to change together with them. At 7 pixels a line of packed bits does not fill its byte.
constexpr int source_w = 7;
constexpr int source_h = 5;

// A source picture with runs (the first line and a half are one colour, for
// run-length coding), no two other pixels alike, and alpha from 0 to 255.
bytes source_rgba()
{
    bytes p;
    for (int y = 0; y < source_h; ++y)
        for (int x = 0; x < source_w; ++x) {
            if (y == 0 || (y == 1 && x < 3)) {
                p.insert(p.end(), {40, 80, 120, 200});
                continue;
            }
            // For x = 3, y = 1 this gives 202, 20, 150, 148; the 20 is 276 wrapped at 256.
            p.insert(p.end(), {std::uint8_t((x * 37 + y * 91) % 256), std::uint8_t((x * 53 + y * 17 + 100) % 256),
                               std::uint8_t((x * 11 + y * 67 + 50) % 256), std::uint8_t((x * 29 + y * 61) % 256)});
        }
    // The last byte is the alpha of the last pixel, and five from the end is the alpha of the
    // pixel before it. Setting them makes sure that both ends of the range occur.
    p[p.size() - 1] = 0;
    p[p.size() - 5] = 255;
    return p;
}

TEST(pnm_tga_files, written_by_imagemagick_read_pixel_for_pixel)
{
    // Without ImageMagick there is neither an input nor a reference, so the whole test is skipped.
    if (!have_convert()) GTEST_SKIP() << convert << " is not installed";
    test::temp_dir dir;
    const std::string source = io::wide_to_narrow(dir.file("source.rgba"));
    put_file(source, source_rgba());

    struct row {
        const char* name;
        const char* extension;
        const char* options;
        read_with_info::e_bitmap_type type;
        // What the file's header must say, so that each row tests what its name says.
        std::string pnm_magic;
        // Rows for anymaps leave these at 0 and they are not looked at; an empty pnm_magic is what
        // marks a TGA row.
        int tga_type, tga_depth, tga_descriptor, tga_map_bits;
    };
    constexpr auto grey = read_with_info::y_u8;
    constexpr auto bgr = read_with_info::bgr_u8;
    constexpr auto bgra = read_with_info::bgra_u8;
    // TGA types 1, 2 and 3 are mapped, true colour and grey, and 8 more means run-length coded: 9,
    // 10 and 11. In the descriptors 0x00 is bottom left, 0x10 bottom right, 0x20 top left and 0x30
    // top right, with the number of alpha bits added: 0x18 is bottom right with 8 alpha bits, 0x01
    // bottom left with one. Mapped pictures are expected as colour, because the map is resolved
    // while reading.
    const row rows[] = {
        {"plain bits", "pbm", "-alpha off -compress none", grey, "P1\n7 5\n", 0, 0, 0, 0},
        {"raw bits", "pbm", "-alpha off", grey, "P4\n7 5\n", 0, 0, 0, 0},
        {"plain grey", "pgm", "-alpha off -colorspace gray -compress none", grey, "P2\n7 5\n255\n", 0, 0, 0, 0},
        {"raw grey", "pgm", "-alpha off -colorspace gray", grey, "P5\n7 5\n255\n", 0, 0, 0, 0},
        {"raw grey of 16 bits", "pgm", "-alpha off -colorspace gray -depth 16", grey, "P5\n7 5\n65535\n", 0, 0, 0, 0},
        {"raw grey, maxval 15", "pgm", "-alpha off -colorspace gray -depth 4", grey, "P5\n7 5\n15\n", 0, 0, 0, 0},
        {"plain colour", "ppm", "-alpha off -compress none", bgr, "P3\n7 5\n255\n", 0, 0, 0, 0},
        {"plain colour of 16 bits", "ppm", "-alpha off -compress none -depth 16", bgr, "P3\n7 5\n65535\n", 0, 0, 0, 0},
        {"raw colour", "ppm", "-alpha off", bgr, "P6\n7 5\n255\n", 0, 0, 0, 0},
        {"raw colour of 16 bits", "ppm", "-alpha off -depth 16", bgr, "P6\n7 5\n65535\n", 0, 0, 0, 0},
        {"raw colour, maxval 31", "ppm", "-alpha off -depth 5", bgr, "P6\n7 5\n31\n", 0, 0, 0, 0},
        {"true colour, bottom left", "tga", "-alpha off -type TrueColor", bgr, "", 2, 24, 0x00, 0},
        {"true colour, top left", "tga", "-alpha off -type TrueColor -orient TopLeft", bgr, "", 2, 24, 0x20, 0},
        {"true colour, top right", "tga", "-alpha off -type TrueColor -orient TopRight", bgr, "", 2, 24, 0x30, 0},
        {"true colour, bottom right", "tga", "-alpha off -type TrueColor -orient BottomRight", bgr, "", 2, 24, 0x10, 0},
        {"true colour, run-length", "tga", "-alpha off -type TrueColor -compress RLE", bgr, "", 10, 24, 0x00, 0},
        {"grey", "tga", "-alpha off -type Grayscale", grey, "", 3, 8, 0x00, 0},
        {"grey, run-length, top right", "tga", "-alpha off -type Grayscale -compress RLE -orient TopRight", grey, "", 11, 8, 0x30, 0},
        {"colour-mapped", "tga", "-alpha off -type Palette", bgr, "", 1, 8, 0x00, 24},
        {"colour-mapped, run-length", "tga", "-alpha off -type Palette -compress RLE", bgr, "", 9, 8, 0x00, 24},
        {"colour map of 16-bit entries", "tga", "-alpha off -type Palette -depth 5", bgr, "", 1, 8, 0x00, 16},
        {"16 bits", "tga", "-alpha off -type TrueColor -depth 5", bgr, "", 2, 16, 0x00, 0},
        {"16 bits, run-length, top left", "tga", "-alpha off -type TrueColor -depth 5 -compress RLE -orient TopLeft", bgr, "", 10, 16, 0x20, 0},
        {"16 bits with an alpha bit", "tga", "-type TrueColorAlpha -depth 5", bgra, "", 2, 16, 0x01, 0},
        {"32 bits with alpha", "tga", "-type TrueColorAlpha", bgra, "", 2, 32, 0x08, 0},
        {"32 bits with alpha, run-length, bottom right", "tga", "-type TrueColorAlpha -compress RLE -orient BottomRight", bgra, "",
         10, 32, 0x18, 0},
    };
    // Many rows share an extension, so the number gives each one a file of its own.
    int n = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = io::wide_to_narrow(dir.file("case" + std::to_string(n++) + "." + r.extension));
        // The source is bare samples with no header, so its size and depth must come before it.
        // The row's options follow it and apply to the output.
        ASSERT_TRUE(run("-size 7x5 -depth 8 rgba:'" + source + "' " + r.options + " '" + path + "'"));
        const bytes file = file_bytes(path);
        if (!r.pnm_magic.empty()) {
            // The length is cut to the size of the file, so one that is too short fails the
            // comparison and is not read past its end.
            ASSERT_EQ(std::string(file.begin(), file.begin() + std::min(file.size(), r.pnm_magic.size())), r.pnm_magic);
        } else {
            // The header bytes up to index 17 are read next, so a shorter file has to stop here.
            ASSERT_GE(file.size(), 18u);
            EXPECT_EQ(file[2], r.tga_type);
            EXPECT_EQ(file[16], r.tga_depth);
            EXPECT_EQ(file[17], r.tga_descriptor);
            // Byte 7 is the size of a colour map entry in bits, and 0 where the picture has no
            // map.
            EXPECT_EQ(file[7], r.tga_map_bits);
        }
        expect_read_as_imagemagick_reads(path, r.type, source_w, source_h);
    }
}

// Little-endian 16-bit values.
bytes le16(std::initializer_list<unsigned> values)
{
    bytes b;
    // 0x7c00 becomes 0x00, 0x7c, the order in which TGA stores its 16-bit pixels.
    for (unsigned v : values) b.insert(b.end(), {std::uint8_t(v & 0xff), std::uint8_t(v >> 8)});
    return b;
}
// Appends to its own copy of the left side, so a header and its pixel bytes can be joined inside a
// table row.
bytes operator+(bytes a, const bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// Keeps the readable parts of a file as text. Zero bytes cannot go through a literal this way, so
// they are given as bytes{...}.
bytes text(const std::string& s) { return bytes(s.begin(), s.end()); }

TEST(pnm_tga_files, made_by_hand_read_as_imagemagick_reads_them)
{
    // The expected pixels come from ImageMagick alone; the table gives only type and size, so
    // there is nothing to compare without it.
    if (!have_convert()) GTEST_SKIP() << convert << " is not installed";
    test::temp_dir dir;
    struct row {
        const char* name;
        const char* extension;
        bytes file;
        read_with_info::e_bitmap_type type;
        int w, h;
    };
    // Numbers to check a row by: with a maximum of 1000 the pairs 1, 243 and 3, 231 are 499 and
    // 999, high byte first. With a maximum of 100, 49 is 124.95 and gives 125. In the map from
    // index 3, pixel value 3 names the first entry, stored as blue 10, green 20, red 30, alpha 40.
    // The grey packets hold 4 + 2 + 3 = 9 pixels, just the 3 by 3 picture, and the first run ends
    // one pixel into the second line.
    const row rows[] = {
        // Comments wherever white space may stand, header and samples alike,
        // then a second picture that is not read.
        {"comments everywhere, two pictures", "ppm",
         text("P3#a\n#b\n 3 #c\n2\n#d\n255 #e\n0 127 255 # x\n 254 1 2\n#y\n3 4 5 6 7 8\n10 20 30 40 50 60P6 1 1 255\n\1\2\3"),
         read_with_info::bgr_u8, 3, 2},
        {"raw grey, maxval 100", "pgm", text("P5 4 1 100\n") + bytes{0, 1, 49, 100}, read_with_info::y_u8, 4, 1},
        {"raw colour, maxval 1000", "ppm", text("P6\n2 1\n1000\n") + bytes{0, 0, 0, 1, 1, 243, 2, 0, 3, 231, 3, 232},
         read_with_info::bgr_u8, 2, 1},
        {"two raw grey pictures", "pgm", text("P5 2 1 255\n\x10\x20P5 2 1 255\n\x90\xa0"), read_with_info::y_u8, 2, 1},
        // 15 bits a pixel after a 5-byte image ID, bottom line first.
        {"15 bits with an image ID", "tga",
         bytes{5, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 15, 0} + text("hello") +
             le16({0x7c00, 0x03e0, 0x001f, 0x7fff, 0x4210, 0x0421}),
         read_with_info::bgr_u8, 3, 2},
        // A map of 32-bit entries with alpha for indices 3 to 5.
        {"colour map from index 3, entries with alpha", "tga",
         bytes{0, 1, 1, 3, 0, 3, 0, 32, 0, 0, 0, 0, 2, 0, 2, 0, 8, 0x28} +
             bytes{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 255} + bytes{3, 4, 5, 3},
         read_with_info::bgra_u8, 2, 2},
        // Packets run across lines: four of 50, 60 and 70 as they are, three of 80.
        {"grey runs across lines", "tga",
         bytes{0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 3, 0, 8, 0x20} + bytes{0x83, 50, 0x01, 60, 70, 0x82, 80},
         read_with_info::y_u8, 3, 3},
    };
    int n = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = io::wide_to_narrow(dir.file("hand" + std::to_string(n++) + "." + r.extension));
        put_file(path, r.file);
        expect_read_as_imagemagick_reads(path, r.type, r.w, r.h);
    }
}

// There is no skip at the top, because writing and reading back need only the library. The
// comparison with ImageMagick is left out further down when the program is missing.
TEST(pnm_tga_files, what_the_library_writes_reads_back_here_and_in_imagemagick)
{
    test::temp_dir dir;
    const bitmap<pixel_y_u8> grey = test::asymmetric_picture<pixel_y_u8>();
    const bitmap<pixel_bgr_u8> colour = test::asymmetric_picture<pixel_bgr_u8>();
    const bitmap<pixel_bgra_u8> alpha = test::asymmetric_picture<pixel_bgra_u8>();
    // FreeImage's writers pick the kind of anymap from the picture (P5 for
    // grey, P6 for colour) whatever the extension, and have none with alpha;
    // TGA takes all three, grey as a colour map.
    for (const char* extension : {"ppm", "pgm", "pbm", "pnm", "tga"}) {
        SCOPED_TRACE(extension);
        const bool tga = std::string(extension) == "tga";
        const std::string stem = std::string("w.") + extension;
        const std::wstring g = dir.file("g" + stem), c = dir.file("c" + stem), a = dir.file("a" + stem);
        ASSERT_TRUE(io::write(g.c_str(), grey));
        ASSERT_TRUE(io::write(c.c_str(), colour));
        // Writing with alpha must work for TGA and must report failure for the anymap extensions.
        EXPECT_EQ(io::write(a.c_str(), alpha), tga);

        const read_with_info g_back(g.c_str(), 0);
        const read_with_info c_back(c.c_str(), 0);
        ASSERT_FALSE(g_back.error());
        if (tga) {
            // Grey went out as a colour map, so it comes back as a colour picture. One channel is
            // compared with the grey value that was written.
            ASSERT_EQ(g_back.type(), read_with_info::bgr_u8);
            const bitmap<pixel_bgr_u8>& p = g_back;
            for (int y = 0; y < test::picture_h; ++y)
                for (int x = 0; x < test::picture_w; ++x) EXPECT_EQ(p(x, y).g, grey(x, y).y);
        } else {
            ASSERT_EQ(g_back.type(), read_with_info::y_u8);
            EXPECT_TRUE(test::same_pixels<pixel_y_u8>(g_back, grey));
        }
        ASSERT_EQ(c_back.type(), read_with_info::bgr_u8);
        EXPECT_TRUE(test::same_pixels<pixel_bgr_u8>(c_back, colour));
        // For the other extensions no file with alpha was written, so there is none to read back.
        if (tga) {
            const read_with_info a_back(a.c_str(), 0);
            ASSERT_EQ(a_back.type(), read_with_info::bgra_u8);
            EXPECT_TRUE(test::same_pixels<pixel_bgra_u8>(a_back, alpha));
        }
        // Moves on to the next extension and does not end the test, so the read-back checks and
        // the memory check at the end still run.
        if (!have_convert()) continue;
        for (const std::wstring& written : tga ? std::vector<std::wstring>{g, c, a} : std::vector<std::wstring>{g, c}) {
            const read_with_info back(written.c_str(), 0);
            // The expected type is the library's own reading of the same file, so this call really
            // tests the size and the pixels. The types were checked above.
            expect_read_as_imagemagick_reads(io::wide_to_narrow(written), back.type(), test::picture_w, test::picture_h);
        }
    }

    // Encoded into memory and read from memory, footer and all.
    const io::write_to_memory encoded(L"x.tga", alpha);
    ASSERT_FALSE(encoded.error());
    // Memory carries no path, so the name is given only for its extension.
    const read_with_info from_memory(L"x.tga", encoded.data().data(), encoded.data().size());
    ASSERT_EQ(from_memory.type(), read_with_info::bgra_u8);
    EXPECT_TRUE(from_memory.has_alpha());
    EXPECT_TRUE(test::same_pixels<pixel_bgra_u8>(from_memory, alpha));
}

TEST(pnm_tga_files, reach_the_readers_by_name_memory_download_and_file_fallback)
{
    // The samples are 10, 20, 30 and 40, 50, 60. The first equals a newline, so it also shows that
    // just one separator byte is skipped after the header. None is zero, so the literal reaches
    // the string whole.
    const std::string ppm = "P6 2 1 255\n\x0a\x14\x1e\x28\x32\x3c";
    // The same two pixels as the anymap, stored blue first, so that one set of checks serves both.
    const bytes tga = bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0x20} + bytes{30, 20, 10, 60, 50, 40};
    // A failed ASSERT leaves only this lambda, so the remaining sources are still tried.
    auto expect_pixels = [](const read_with_info& image) {
        ASSERT_EQ(image.type(), read_with_info::bgr_u8);
        const bitmap<pixel_bgr_u8>& p = image;
        EXPECT_EQ(p(0, 0).r, 10);
        EXPECT_EQ(p(0, 0).b, 30);
        EXPECT_EQ(p(1, 0).r, 40);
        EXPECT_EQ(p(1, 0).b, 60);
    };
    // Any anymap extension reads any kind; .pnm is known too.
    for (const wchar_t* name : {L"x.ppm", L"x.PGM", L"x.pbm", L"x.pnm"}) {
        SCOPED_TRACE(io::wide_to_narrow(name));
        EXPECT_TRUE(read_with_info::is_readable(name));
        expect_pixels(read_with_info(name, ppm.data(), ppm.size()));
    }
    EXPECT_TRUE(read_with_info::is_readable(L"x.targa"));
    expect_pixels(read_with_info(L"x.tga", tga.data(), tga.size()));
    // Bytes of the other format under a name are refused, not guessed at.
    EXPECT_TRUE(read_with_info(L"x.tga", ppm.data(), ppm.size()).error());
    EXPECT_TRUE(read_with_info(L"x.ppm", tga.data(), tga.size()).error());

    // Downloads go by the reply's media type, parameters and case aside.
    test::http_test_server server;
    // The path has no extension, so only the media type of the reply can name the format.
    const std::wstring url = server.url("/pic");
    for (const char* type : {"image/x-portable-pixmap", "Image/X-Portable-Anymap; charset=binary"}) {
        SCOPED_TRACE(type);
        // The reply must be set before the image is made, because the constructor does the
        // download.
        server.reply({{test::http_test_server::head(200, type, static_cast<long>(ppm.size())) + ppm}});
        expect_pixels(read_with_info(url.c_str(), 0));
    }
    for (const char* type : {"image/x-tga", "image/x-targa"}) {
        SCOPED_TRACE(type);
        // Built from iterators because the TGA header holds zero bytes, which would end a C
        // string.
        server.reply({{test::http_test_server::head(200, type, static_cast<long>(tga.size())) +
                       std::string(tga.begin(), tga.end())}});
        expect_pixels(read_with_info(url.c_str(), 0));
    }

    // The file fallback, for files that could not be read in one block.
    test::temp_dir dir;
    const std::string path = io::wide_to_narrow(dir.file("f.tga"));
    put_file(path, tga);
    // The picture comes back as a bare FreeImage pointer that the test must unload itself.
    FIBITMAP* image = io::decode_file(FIF_TARGA, path);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(image), 2u);
    EXPECT_EQ(FreeImage_GetScanLine(image, 0)[3 + FI_RGBA_RED], 40);
    FreeImage_Unload(image);
    EXPECT_EQ(io::decode_file(FIF_TARGA, path + ".missing"), nullptr);
    // The file exists but holds the other format. Here, as for the missing file, the result must
    // be null, so there is nothing to unload.
    EXPECT_EQ(io::decode_file(FIF_PPM, path), nullptr);
}

}  // namespace
