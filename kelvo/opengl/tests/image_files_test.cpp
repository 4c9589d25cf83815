// Image files: DDS and BMP writers read back through the library's reader,
// their headers, and DDS data that must not make the reader overrun or
// allocate more than it carries.
#include "kelvo/opengl/array_all.h"
#include "kelvo/opengl/image_writers.h"
#include "kelvo/opengl/memory_pool.h"
#include "kelvo/opengl/resource.h"
#include "kelvo/opengl/texture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace Kelvo::OpenGL {
namespace {

namespace fw = file::write;

// The process id keeps parallel runs apart in a shared temporary folder. Within one run the same
// name gives the same path, so the tests remove their files.
std::string temp_path(const std::string& name) {
    return ::testing::TempDir() + "kelvo_image_files_" + std::to_string(::getpid()) + "_" + name;
}
// Widens char by char without decoding, so the path has to be plain ASCII.
std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }
// A file that does not exist gives an empty vector, which the tests use to see that a refused
// write left no data.
std::vector<unsigned char> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}
// Reads a little-endian word on any host. Each byte is widened before the shift, because a byte of
// 0x80 or more shifted by 24 as an int would reach the sign bit. The caller keeps at + 3 inside
// the data.
std::uint32_t word(const std::vector<unsigned char>& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
// The pattern depends on both position and level: level 0 starts 1, 8, 15 and level 1 starts 14,
// 21, 28. A shifted row or a swapped level therefore shows up in a byte comparison.
void fill(array_all& a) {
    for (int l = 0; l < a.no_mipmap_levels(); ++l)
        for (std::uint64_t i = 0; i < a.size_in_bytes(l); ++i) a(0, 0, 0, l)[i] = static_cast<unsigned char>(i * 7 + l * 13 + 1);
}
array_all from_bytes(const std::vector<unsigned char>& bytes, const wchar_t* extension = L"dds") {
    resource::resource r(bytes.data(), bytes.size());
    return array_all(r, extension);
}

TEST(ImageFiles, EveryWrittenTypeReadsBackEqual) {
    // Going through the ids and asking the writer's own tables brings a newly supported type under
    // test without a change here.
    for (int id = 1; id <= pixel_types::max_id; ++id) {
        const bool plain = fw::implementation::dds_format_code(id) != 0;
        const bool block = fw::implementation::dds_block_fourcc(id) != 0;
        if (!plain && !block) continue;
        struct shape {
            int x, y, z, levels;
        };
        // Uncompressed writers keep level 0 only; block writers every level,
        // cube maps level 0 of their faces.
        const shape shapes[] = {{13, 7, 1, plain ? 1 : 0}, {13, 7, 3, 1}, {5, 5, -6, 1}, {1, 1, 1, 1}};
        // 13 x 7 is no multiple of 4, so block types must round up to 4 x 2 blocks. A z of -6
        // means a cube map, 3 a volume.
        for (const shape& s : shapes)
            for (bool gz : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "id " << id << " " << s.x << "x" << s.y << "x" << s.z
                                                  << (gz ? " gz" : ""));
                array_all image(id, s.x, s.y, s.z, s.levels, 0);
                fill(image);
                const std::string path = temp_path("t.dds");
                ASSERT_TRUE(fw::dds(wide(path).c_str(), image, gz));
                // The reader is not told whether the file was compressed; it has to find out from
                // the data.
                resource::file f(wide(path).c_str());
                array_all back(f);
                // Removed before the assertions, so a failed one leaves no file behind.
                std::remove(path.c_str());
                // The file does not keep type 84 apart from 85, so both come back as 85; the bytes
                // must still be equal.
                ASSERT_EQ(back.format(), id == 84 ? 85 : id);
                // An ASSERT, because the loop below indexes the levels of both images by this
                // count.
                ASSERT_EQ(back.no_mipmap_levels(), image.no_mipmap_levels());
                EXPECT_EQ(back.zres_with_cube_map(0), image.zres_with_cube_map(0));
                for (int l = 0; l < image.no_mipmap_levels(); ++l)
                    ASSERT_EQ(std::memcmp(back(0, 0, 0, l), image(0, 0, 0, l), std::size_t(image.size_in_bytes(l))), 0)
                        << "level " << l;
            }
    }
    // Types 69 and 94 have no DDS form here. The writer must refuse them and leave no data at the
    // path.
    array_all rgba(69, 4, 4, 1, 1, 0);
    EXPECT_FALSE(fw::dds(wide(temp_path("no.dds")).c_str(), rgba, false));
    EXPECT_FALSE(fw::dds(wide(temp_path("no.dds")).c_str(), array_all(94, 4, 4, 1, 1, 0), false));
    EXPECT_TRUE(read_bytes(temp_path("no.dds")).empty());
}

TEST(ImageFiles, DdsHeaders) {
    struct row {
        int id, x, y, z, levels;
        std::uint32_t flags, linear, depth, mips, caps2;
        std::size_t data;
    };
    // A depth above 1 adds 0x800000 to the flags, and written mip levels add 0x20000. For plain
    // types linear is one slice: 8 x 4 pixels of 4 bytes are 128, though four slices store 512.
    // For block types it covers all of level 0: type 88 has 4 blocks x 16 bytes x 4 slices = 256,
    // and level 1 adds 2 slices of 16, giving 288. The cube map of type 84 stores only level 0 of
    // its six faces, despite its five levels.
    const row rows[] = {
        {16, 8, 4, 1, 1, 0x81006, 128, 0, 0, 0, 128},
        {16, 8, 4, 4, 1, 0x881006, 128, 4, 0, 0, 512},
        {16, 8, 8, -6, 1, 0x81007, 256, 0, 0, 0xFE00, 1536},
        {87, 256, 256, 1, 9, 0xA1006, 65536, 0, 9, 0, 87408},
        {88, 8, 8, 4, 2, 0x8A1006, 256, 4, 2, 0, 288},
        {84, 16, 16, -6, 5, 0x81007, 6 * 128, 0, 0, 0xFE00, 6 * 128},
        {93, 1, 1, 1, 1, 0x81006, 16, 0, 0, 0, 16},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "id " << r.id << " " << r.x << "x" << r.y << "x" << r.z);
        array_all image(r.id, r.x, r.y, r.z, r.levels, 0);
        fill(image);
        const std::string path = temp_path("h.dds");
        ASSERT_TRUE(fw::dds(wide(path).c_str(), image, false));
        const std::vector<unsigned char> b = read_bytes(path);
        std::remove(path.c_str());
        // The data starts at 128: 4 bytes of magic and a header of 124. The offsets below count
        // from the start of the file, magic included.
        ASSERT_EQ(b.size(), 128 + r.data);
        EXPECT_EQ(word(b, 8), r.flags);
        EXPECT_EQ(word(b, 20), r.linear);
        EXPECT_EQ(word(b, 24), r.depth);
        EXPECT_EQ(word(b, 28), r.mips);
        EXPECT_EQ(word(b, 112), r.caps2);
    }
    // Pixel formats: f16 by FourCC 113, r ui8 by masks.
    array_all half(75, 2, 2, 1, 1, 0), red(43, 2, 2, 1, 1, 0);
    const std::string path = temp_path("pf.dds");
    ASSERT_TRUE(fw::dds(wide(path).c_str(), half, false));
    std::vector<unsigned char> b = read_bytes(path);
    // The flags at 80 say which fields count: 0x4 means the code at 84, 0x40 means the bit count
    // at 88 and the masks from 92.
    EXPECT_EQ(word(b, 80), 0x4u);
    EXPECT_EQ(word(b, 84), 113u);
    ASSERT_TRUE(fw::dds(wide(path).c_str(), red, false));
    b = read_bytes(path);
    std::remove(path.c_str());
    EXPECT_EQ(word(b, 80), 0x40u);
    EXPECT_EQ(word(b, 88), 8u);
    EXPECT_EQ(word(b, 92), 0xFFu);
}

TEST(ImageFiles, RegionWritersStayInsideTheirLevel) {
    array_all image(16, 8, 8, 4, 1, 0);
    fill(image);
    array<pixel_type::bgra::ui8>& typed = image;
    const std::string path = temp_path("r.dds");
    // Two rows of every slice of an 8-row volume.
    ASSERT_TRUE(fw::dds(wide(path).c_str(), array_subrect<pixel_type::bgra::ui8>{&typed, 3, 2, 4, 1, 5, 0, 0}, false));
    const std::vector<unsigned char> b = read_bytes(path);
    ASSERT_EQ(b.size(), 128u + 3 * 2 * 4 * 4);
    // The region is stored without gaps: a row is 3 pixels of 4 bytes, so the second row starts at
    // 12 and the second slice at 24, although the rows of the image are 32 bytes apart.
    EXPECT_EQ(std::memcmp(&b[128], image(1, 5, 0), 12), 0);
    EXPECT_EQ(std::memcmp(&b[128 + 12], image(1, 6, 0), 12), 0);
    EXPECT_EQ(std::memcmp(&b[128 + 24], image(1, 5, 1), 12), 0);
    // In turn: past the right and lower edge, five slices of four, a negative x, level 1 of an
    // image with one level, and an empty width.
    const array_subrect<pixel_type::bgra::ui8> outside[] = {
        {&typed, 8, 2, 1, 1, 7, 0, 0}, {&typed, 3, 2, 5, 0, 0, 0, 0}, {&typed, 3, 2, 1, -1, 0, 0, 0},
        {&typed, 3, 2, 1, 0, 0, 0, 1}, {&typed, 0, 2, 1, 0, 0, 0, 0},
    };
    for (const auto& r : outside) EXPECT_FALSE(fw::dds(wide(temp_path("x.dds")).c_str(), r, false));
    EXPECT_TRUE(read_bytes(temp_path("x.dds")).empty());
    std::remove(path.c_str());
}

TEST(ImageFiles, BmpOfAVolumeStacksItsSlices) {
    array_all image(69, 4, 2, 3, 1, 0);
    fill(image);
    const std::string path = temp_path("v.bmp");
    ASSERT_TRUE(fw::bmp(wide(path).c_str(), static_cast<const array<pixel_type::rgba::ui8>&>(image)));
    const std::vector<unsigned char> b = read_bytes(path);
    std::remove(path.c_str());
    // 54 bytes of headers and 4 x 2 x 3 pixels of 4 bytes: 54 + 96 = 150. The height in the header
    // is 2 rows x 3 slices = 6.
    ASSERT_EQ(b.size(), 150u);
    EXPECT_EQ(word(b, 2), 150u);
    EXPECT_EQ(word(b, 18), 4u);
    EXPECT_EQ(word(b, 22), 6u);
    EXPECT_EQ(std::memcmp(&b[54], image(0, 1, 0), 16), 0);  // last row of slice 0 first
    EXPECT_EQ(std::memcmp(&b[54 + 16], image(0, 0, 0), 16), 0);
    array<pixel_type::rgba::ui8>& typed = image;
    // Refused on two counts: x runs from 1 to 5 in a width of 4, and four slices are asked of
    // three.
    EXPECT_FALSE(fw::bmp(wide(path).c_str(), array_subrect<pixel_type::rgba::ui8>{&typed, 4, 2, 4, 1, 0, 0, 0}));
}

// A "DDS " DXT1 volume is stored slice after slice; the image groups four.
TEST(ImageFiles, SliceOrderedBlockVolumesAreRegrouped) {
    // 8 x 8 pixels are 2 x 2 blocks of 8 bytes, so each of the six slices has four blocks.
    std::vector<unsigned char> file(128 + 6 * 4 * 8, 0);
    auto put = [&](std::size_t at, std::uint32_t v) { std::memcpy(&file[at], &v, 4); };
    std::memcpy(&file[0], "DDS ", 4);
    put(4, 124);
    put(8, 0x881006);
    put(12, 8);
    put(16, 8);
    put(24, 6);
    put(80, 0x4);
    std::memcpy(&file[84], "DXT1", 4);
    // Tags the first byte of each block with its origin, slice in the high digit and block in the
    // low one: 0x31 is block 1 of slice 3.
    for (int s = 0; s < 6; ++s)
        for (int j = 0; j < 4; ++j) file[128 + (s * 4 + j) * 8] = static_cast<unsigned char>(s * 16 + j);
    const array_all image = from_bytes(file);
    ASSERT_EQ(image.format(), 85);
    const unsigned char* p = image(0, 0, 0);
    // Inside a group the slices of one block position lie together: block 0 of slices 0 to 3, then
    // block 1 of the same slices. The first group takes 4 x 4 = 16 blocks, so the second starts at
    // block 16.
    const int first[] = {0x00, 0x10, 0x20, 0x30, 0x01, 0x11};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(p[i * 8], first[i]) << i;
    EXPECT_EQ(p[16 * 8], 0x40);  // second group: slices 4 and 5 in pairs
    EXPECT_EQ(p[17 * 8], 0x50);
    EXPECT_EQ(p[18 * 8], 0x41);
    // The same bytes as "DDSR" are taken unchanged, also into a pool.
    std::memcpy(&file[0], "DDSR", 4);
    const array_all raw = from_bytes(file);
    EXPECT_EQ(std::memcmp(raw(0, 0, 0), &file[128], file.size() - 128), 0);
    // Declared before the image that lives in it, so it is destroyed after that image.
    memory::general::upload pool;
    resource::resource r(file.data(), file.size());
    const array_all pooled(pool, r, L".dds");
    ASSERT_EQ(pooled.pool(), &pool);
    EXPECT_EQ(std::memcmp(pooled(0, 0, 0), &file[128], file.size() - 128), 0);
}

TEST(ImageFiles, HostileDdsDataMakesNoImage) {
    std::vector<unsigned char> good(128 + 64, 0);
    auto put = [](std::vector<unsigned char>& f, std::size_t at, std::uint32_t v) { std::memcpy(&f[at], &v, 4); };
    std::memcpy(&good[0], "DDS ", 4);
    put(good, 4, 124);
    put(good, 8, 0x81006);
    put(good, 12, 4);
    put(good, 16, 4);
    // The mask form, 0x40, with the alpha bit 0x1 added. Blue has the lowest mask, which makes
    // this the bgra type 16.
    put(good, 80, 0x41);
    put(good, 88, 32);
    put(good, 92, 0xFF0000);
    put(good, 96, 0xFF00);
    put(good, 100, 0xFF);
    put(good, 104, 0xFF000000u);
    // The unchanged file must be accepted, or the refusals below would prove nothing about the
    // changed field.
    ASSERT_EQ(from_bytes(good).format(), 16);
    EXPECT_EQ(from_bytes(good, nullptr).format(), 16);  // a null extension reads as DDS
    EXPECT_EQ(from_bytes(good, L".PNG").format(), array_all::none);

    struct change {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        std::uint32_t flags;  // header flags to set with it, 0 to keep
    };
    // Each row spoils one field of the good file. The depth rows keep the flags, so a bad depth is
    // refused even without its flag; -6 must not pass as the image class's own mark for a cube
    // map. A cube map would need 6 x 64 = 384 bytes where the file has 64.
    const change changes[] = {
        {"magic", 0, 0x12345678, 0},
        {"header size 0", 4, 0, 0},
        {"header size 128", 4, 128, 0},
        {"negative width", 16, 0xFFFFFFFCu, 0},
        {"negative height", 12, 0xFFFFFFF0u, 0},
        {"depth -6", 24, 0xFFFFFFFAu, 0},
        {"huge width", 16, 0x7FFFFFFF, 0},
        {"huge volume", 24, 0x7FFFFFFF, 0},
        {"mip count 32", 28, 32, 0xA1006},
        {"negative mip count", 28, 0xFFFFFFFFu, 0xA1006},
        {"mip count past the data", 28, 9, 0xA1006},
        {"DX10", 84, 0x30315844, 0},
        {"bit count 24 with alpha", 88, 24, 0},
        {"cube map without faces", 112, 0x200, 0x81007},
        {"cube map past the data", 112, 0xFE00, 0x81007},
    };
    for (const change& c : changes) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> f = good;
        put(f, c.at, c.value);
        if (c.flags) put(f, 8, c.flags);
        // The code at 84 counts only when the pixel format flags say so, and the good file uses
        // masks.
        if (c.at == 84) put(f, 80, 0x4);
        EXPECT_EQ(from_bytes(f).format(), array_all::none);
    }
    // Mip count 0 reads as one level.
    std::vector<unsigned char> zero = good;
    put(zero, 8, 0xA1006);
    put(zero, 28, 0);
    EXPECT_EQ(from_bytes(zero).no_mipmap_levels(), 1);
    // Every cut of the file is refused without reading past it.
    for (std::size_t n = 0; n < good.size(); ++n) {
        // The copy is exactly n bytes long, so reading further would leave its storage. From n =
        // 128 on the header is complete and only the pixels are short; n = 0 gives an empty
        // buffer.
        std::vector<unsigned char> cut(good.begin(), good.begin() + std::ptrdiff_t(n));
        EXPECT_EQ(from_bytes(cut).format(), array_all::none) << n;
    }
}

TEST(ImageFiles, PngDataReadIntoAPoolLandsInThePool) {
    // A 2 x 1 RGBA image, zlib-compressed rows with filter type 0.
    const unsigned char rows[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    unsigned char z[64];
    // Holds the buffer's capacity going in and the compressed length coming out, which becomes the
    // length of the IDAT chunk.
    uLongf zn = sizeof z;
    ASSERT_EQ(compress(z, &zn, rows, sizeof rows), Z_OK);
    std::vector<unsigned char> png = {137, 80, 78, 71, 13, 10, 26, 10};
    auto chunk = [&](const char* type, const unsigned char* d, std::uint32_t n) {
        // PNG stores lengths with the high byte first, unlike the DDS words above.
        for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<unsigned char>(n >> s));
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), d, d + n);
        png.insert(png.end(), 4, 0);  // checksums are not checked
    };
    // Width 2, height 1, 8 bits a channel and colour type 6, which is RGBA; the remaining zeros
    // are the default methods and no interlacing.
    const unsigned char ihdr[13] = {0, 0, 0, 2, 0, 0, 0, 1, 8, 6, 0, 0, 0};
    chunk("IHDR", ihdr, 13);
    chunk("IDAT", z, std::uint32_t(zn));
    chunk("IEND", nullptr, 0);
    memory::general::upload pool;
    resource::resource r(png.data(), png.size());
    const array_all pooled(pool, r, L"png");
    ASSERT_TRUE(pooled.holds());
    EXPECT_EQ(pooled.pool(), &pool);
    EXPECT_EQ(pooled.xres(0), 2);
    EXPECT_EQ(pooled.yres(0), 1);
    // Filter type 0 leaves a row as it is, so the two pixels are the 8 bytes after the filter
    // byte.
    EXPECT_EQ(std::memcmp(pooled(0, 0, 0), rows + 1, 8), 0);
}

}  // namespace
}  // namespace Kelvo::OpenGL
