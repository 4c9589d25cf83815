// Pixels between CPU images and render destinations: write-out then
// read-back through a render target gives the bytes back; every transfer is
// cut to what the image level holds from the box's origin, and block images
// make no GL call.
#include "kelvo/opengl/array_all.h"
#include "kelvo/opengl/gl.h"
#include "kelvo/opengl/image_writers.h"
#include "kelvo/opengl/memory_pool.h"
#include "kelvo/opengl/output_target.h"
#include "kelvo/opengl/tests/texture_environment.h"
#include "kelvo/opengl/texture_all.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace Kelvo::OpenGL {
namespace {

using testing::replaced_entry_point;
using testing::take_error;

constexpr int guard_bytes = 32;
constexpr unsigned char guard = 0xA5;

void fill(array_all& a, int seed) {
    unsigned char* p = a(0, 0, 0);
    for (std::uint64_t i = 0; i < a.size_in_bytes(0); ++i)
        p[i] = static_cast<unsigned char>(0x10 + (i * 37 + std::uint64_t(seed) * 11) % 0x30);
}

void clear_with_guards(array_all& a) {
    for (int l = 0; l < a.no_mipmap_levels(); ++l) {
        unsigned char* p = a(0, 0, 0, l);
        std::memset(p, 0, std::size_t(a.size_in_bytes(l)));
        std::memset(p + a.size_in_bytes(l), guard, guard_bytes);
    }
}

bool guards_intact(const array_all& a) {
    for (int l = 0; l < a.no_mipmap_levels(); ++l) {
        const unsigned char* p = a(0, 0, 0, l) + a.size_in_bytes(l);
        for (int i = 0; i < guard_bytes; ++i)
            if (p[i] != guard) return false;
    }
    return true;
}

// Pixel (x, y) of level 0 as bytes, for comparing boxes.
bool same_pixel(const array_all& a, int ax, int ay, const array_all& b, int bx, int by) {
    return std::memcmp(a(ax, ay, 0), b(bx, by, 0), std::size_t(pixel_types::element_bytes(a.format()))) == 0;
}

int g_calls = 0;
void GLAPIENTRY counted_window_pos(GLint, GLint) { ++g_calls; }
void GLAPIENTRY counted_bind_buffer(GLenum, GLuint) { ++g_calls; }

// Bits the storage does not keep: the low green bit of 5-6-5 (stored as
// RGB5) and the alpha bit of 5-5-5-1 (no alpha in the storage, read back as 1).
std::uint16_t kept_bits(int id) { return id == 81 ? 0xFFDF : id == 82 ? 0xFFFE : 0xFFFF; }

::testing::AssertionResult same_bytes(const array_all& want, const array_all& got) {
    const std::uint16_t mask = kept_bits(want.format());
    const unsigned char* a = want(0, 0, 0);
    const unsigned char* b = got(0, 0, 0);
    for (std::uint64_t i = 0; i < want.size_in_bytes(0); ++i) {
        const unsigned char m = static_cast<unsigned char>(i % 2 ? mask >> 8 : mask);
        if ((a[i] & m) != (b[i] & m))
            return ::testing::AssertionFailure() << "byte " << i << ": " << int(a[i]) << " != " << int(b[i]);
    }
    return ::testing::AssertionSuccess();
}

const char* status_name(GLenum status) {
    switch (status) {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "incomplete attachment";
    case GL_FRAMEBUFFER_UNSUPPORTED: return "unsupported";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return "missing attachment";
    default: return "incomplete";
    }
}

// A 13 x 7 image drawn at (3, 2) of a 32 x 16 target of its own type and
// read back from there gives its bytes back, for every type GL renders
// into (it says so through the frame buffer's completeness); heap memory
// and pools.
TEST(DestinationTransfer, WriteOutThenReadBackGivesTheBytesBackForEveryRenderableType) {
    memory::pixel::upload up;
    memory::pixel::download down;
    int renderable = 0;
    for (int id = 1; id <= pixel_types::max_id; ++id) {
        if (!pixel_types::is_assigned(id) || pixel_types::is_compressed_format(id)) continue;
        texture_all colour(id, 32, 16, 1, 1, 0);
        output::target t(colour);
        t.begin();
        const GLenum status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
        take_error();  // storage this GL lacks
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            std::printf("[  SKIP    ] id %d: not renderable here, frame buffer %s (0x%X)\n", id, status_name(status),
                        status);
            continue;
        }
        ++renderable;
        for (bool pooled : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "id " << id << (pooled ? " pool" : " heap"));
            array_all source = pooled ? array_all(up, id, 13, 7, 1, 1, 0) : array_all(id, 13, 7, 1, 1, 0);
            array_all back = pooled ? array_all(down, id, 13, 7, 1, 1, guard_bytes) : array_all(id, 13, 7, 1, 1, guard_bytes);
            fill(source, id);
            clear_with_guards(back);
            t.subrect(3, 2, 13, 7) = source;
            back = t.subrect(3, 2, 13, 7);
            ASSERT_EQ(take_error(), GLenum(GL_NO_ERROR));
            EXPECT_TRUE(same_bytes(source, back));
            EXPECT_TRUE(guards_intact(back));
        }
    }
    EXPECT_GE(renderable, 1);
}

// Boxes at odd offsets of wider images: rows a level apart on both sides,
// and nothing outside the aimed box changes.
TEST(DestinationTransfer, BoxesLandWhereTheyAreAimed) {
    // Integer types (rgba i32, r i8) travel another way than the others.
    for (int id : {69, 74, 44}) {
        SCOPED_TRACE(id);
        const std::size_t bytes = std::size_t(pixel_types::element_bytes(id));
        texture_all colour(id, 32, 16, 1, 1, 0);
        array_all blank(id, 32, 16, 1, 1, 0);
        std::memset(blank(0, 0, 0), 0, std::size_t(blank.size_in_bytes(0)));
        colour = blank;
        output::target t(colour);
        array_all source(id, 17, 9, 1, 1, 0), back(id, 11, 10, 1, 1, guard_bytes);
        fill(source, 3);
        clear_with_guards(back);
        t.subrect(5, 1, 6, 5) = source.subrect(3, 2, 6, 5);
        t.subrect(20, 3, 9, 1) = source.subrect(0, 8, 9, 1);  // one row
        back.subrect(2, 4, 6, 5) = t.subrect(5, 1, 6, 5);
        ASSERT_EQ(take_error(), GLenum(GL_NO_ERROR));
        const unsigned char zero[16] = {};
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 11; ++x) {
                const bool inside = x >= 2 && x < 8 && y >= 4 && y < 9;
                if (inside)
                    EXPECT_TRUE(same_pixel(back, x, y, source, x + 1, y - 2)) << x << "," << y;
                else
                    EXPECT_EQ(std::memcmp(back(x, y, 0), zero, bytes), 0) << x << "," << y;
            }
        EXPECT_TRUE(guards_intact(back));
        // The whole destination read into a whole image of its size: row 0 is
        // the bottom row, where the drawn box's first row went.
        array_all all(id, 32, 16, 1, 1, 0);
        all = t;
        EXPECT_TRUE(same_pixel(all, 5, 1, source, 3, 2));
        EXPECT_TRUE(same_pixel(all, 10, 5, source, 8, 6));
        EXPECT_EQ(std::memcmp(all(11, 1, 0), zero, bytes), 0);
        EXPECT_TRUE(same_pixel(all, 20, 3, source, 0, 8));
        EXPECT_TRUE(same_pixel(all, 28, 3, source, 8, 8));
        EXPECT_EQ(std::memcmp(all(29, 3, 0), zero, bytes), 0);
        EXPECT_EQ(std::memcmp(all(20, 4, 0), zero, bytes), 0);
    }
}

// Destinations larger than the image, boxes past their level, a level that
// is not there: nothing past any level is read or written, nothing crashes.
TEST(DestinationTransfer, HostileSizesTouchNothingOutsideTheImage) {
    texture_all colour(69, 64, 64, 1, 1, 0);
    output::target t(colour);
    t = glm::vec4(0.5f);
    array_all small(69, 5, 3, 2, 2, guard_bytes);
    clear_with_guards(small);
    small = t;                                      // 64 x 64 into 5 x 3
    small.subrect(4, 2, 0, 100, 100, 1, 0) = t;     // one pixel left from (4, 2)
    small.subrect(1, 0, 0, 50, 50, 1, 1) = t;       // level 1 is 2 x 1
    small.subrect(0, 0, 1, 9, 9, 1, 0) = t.subrect(0, 0, 9, 9);  // slice 1
    small.subrect(5, 0, 0, 1, 1, 1, 0) = t;         // past the level: nothing
    small.subrect(0, 0, 0, 4, 4, 1, 7) = t;         // no such level
    small.subrect(-1, 0, 0, 4, 4, 1, 0) = t;
    EXPECT_TRUE(guards_intact(small));
    EXPECT_EQ(small(0, 0, 0)[0], 128);
    EXPECT_EQ(small(1, 0, 0, 1)[0], 128);
    // Drawing the small image into the large destination draws 5 x 3 only
    // (ASan sees any read past the level).
    fill(small, 1);
    t = glm::vec4(0.0f);
    t = small;
    t.subrect(10, 10, 40, 40) = small.subrect(3, 1, 0, 40, 40, 1, 0);
    array_all all(69, 64, 64, 1, 1, 0);
    all = t;
    EXPECT_TRUE(same_pixel(all, 4, 2, small, 4, 2));
    EXPECT_EQ(all(5, 0, 0)[0], 0);
    EXPECT_TRUE(same_pixel(all, 11, 11, small, 4, 2));
    EXPECT_EQ(all(12, 10, 0)[0], 0);
    EXPECT_EQ(all(10, 12, 0)[0], 0);
    EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
}

// Block images, empty images and images without a pixel type make no GL
// call in either direction.
TEST(DestinationTransfer, BlockAndEmptyImagesMakeNoCall) {
    texture_all colour(69, 16, 16, 1, 1, 0);
    output::target t(colour);
    replaced_entry_point<PFNGLWINDOWPOS2IPROC> pos(glWindowPos2i, counted_window_pos);
    replaced_entry_point<PFNGLBINDBUFFERPROC> bind(glBindBuffer, counted_bind_buffer);
    g_calls = 0;
    for (int id : {84, 87, 93, -1, 97}) {
        array_all image(id, 16, 16, 1, 1, 0);
        image = t;
        image.subrect() = t.subrect(0, 0, 4, 4);
        t = image;
        t.subrect(0, 0, 4, 4) = image.subrect();
    }
    array_all empty;
    t = empty;
    empty = t;
    EXPECT_EQ(g_calls, 0);
}

void GLAPIENTRY counted_active_texture(GLenum) { ++g_calls; }

// A rectangle of a destination copied into a box of every texture shape:
// one slice, layer or face of level 0 changes, on the texture's own target.
// The whole rectangle goes: the box gives only where it starts, and the copy
// is cut only at what the level holds from there.
TEST(DestinationTransfer, FrameBufferCopiesLandInTheAimedSliceOfEveryShape) {
    texture_all colour(69, 32, 16, 1, 1, 0);
    output::target t(colour);
    array_all picture(69, 32, 16, 1, 1, 0);
    fill(picture, 5);
    t = picture;
    struct shape {
        const char* name;
        int x, y, z;
        unsigned long flags;
        int tx, ty, tz;
    };
    const shape shapes[] = {
        {"1D", 13, 1, 1, 0, 4, 0, 0},
        {"2D", 13, 7, 1, 0, 5, 2, 0},
        {"3D", 13, 7, 3, 0, 1, 3, 2},
        {"cube", 7, 7, -6, 0, 2, 1, 3},
        {"1D array", 13, 5, 1, texture_all::texture_flags_is_array, 3, 1, 0},
        {"2D array", 13, 7, 3, texture_all::texture_flags_is_array, 6, 0, 1},
    };
    for (const shape& s : shapes) {
        SCOPED_TRACE(s.name);
        texture_all texture(69, s.x, s.y, s.z, 1, s.flags);
        texture.clear();
        texture.subrect(s.tx, s.ty, s.tz, 1, 1, 1, 0) = t.subrect(3, 2, 30, 14);
        ASSERT_EQ(take_error(), GLenum(GL_NO_ERROR));
        const array_all back(texture);
        const int depth = back.is_cube_map() ? 6 : back.zres(0);
        const unsigned char zero[4] = {};
        int wrong = 0;
        for (int z = 0; z < depth; ++z)
            for (int y = 0; y < back.yres(0); ++y)
                for (int x = 0; x < back.xres(0); ++x) {
                    const bool inside = z == s.tz && x >= s.tx && y >= s.ty;
                    const unsigned char* want = inside ? picture(3 + x - s.tx, 2 + y - s.ty, 0) : zero;
                    wrong += std::memcmp(back(x, y, z), want, 4) != 0;
                }
        EXPECT_EQ(wrong, 0);
    }
    // A rectangle smaller than the level and larger than the box: all of it.
    texture_all wide(69, 32, 16, 1, 1, 0);
    wide.clear();
    wide.subrect(2, 1, 0, 4, 3, 1, 0) = t.subrect(3, 2, 10, 6);
    {
        const array_all back(wide);
        const unsigned char zero[4] = {};
        int wrong = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool inside = x >= 2 && x < 12 && y >= 1 && y < 7;
                wrong += std::memcmp(back(x, y, 0), inside ? picture(x + 1, y + 1, 0) : zero, 4) != 0;
            }
        EXPECT_EQ(wrong, 0);
    }
    // The whole destination into a whole texture, and block textures, which
    // take no copy and make no GL call.
    texture_all whole(69, 32, 16, 1, 1, 0);
    whole = t;
    const array_all back(whole);
    EXPECT_EQ(std::memcmp(back(0, 0, 0), picture(0, 0, 0), std::size_t(picture.size_in_bytes(0))), 0);
    replaced_entry_point<PFNGLACTIVETEXTUREPROC> active(glActiveTexture, counted_active_texture);
    g_calls = 0;
    for (int id : {84, 87, 93}) {
        texture_all blocks(id, 16, 16, 1, 1, 0);
        blocks = t;
        blocks.subrect() = t.subrect(0, 0, 8, 8);
    }
    EXPECT_EQ(g_calls, 0);
}

std::vector<unsigned char> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
    in.close();
    std::remove(path.c_str());
    return bytes;
}

// A BMP of a destination region is the BMP of the image drawn there.
TEST(DestinationTransfer, BmpOfADestinationIsTheBmpOfItsPixels) {
    texture_all colour(69, 32, 16, 1, 1, 0);
    output::target t(colour);
    t = glm::vec4(0.0f);
    array_all image(69, 5, 3, 1, 1, 0);
    fill(image, 9);
    for (int i = 0; i < 15; ++i) image(i % 5, i / 5, 0)[3] = 0xFF;  // a BMP keeps alpha; keep it plain
    t.subrect(7, 4, 5, 3) = image;
    const std::string base = ::testing::TempDir() + "kelvo_destination_" + std::to_string(::getpid());
    const std::wstring from_target(base.begin(), base.end()), from_image = from_target + L"_image";
    ASSERT_TRUE(file::write::bmp(from_target.c_str(), t.subrect(7, 4, 5, 3)));
    ASSERT_TRUE(file::write::bmp(from_image.c_str(), static_cast<const array<pixel_type::rgba::ui8>&>(image)));
    const std::vector<unsigned char> a = read_file(base), b = read_file(base + "_image");
    EXPECT_EQ(a.size(), 54u + 5 * 3 * 4);
    EXPECT_EQ(a, b);
    ASSERT_TRUE(file::write::bmp(from_target.c_str(), t));
    EXPECT_EQ(read_file(base).size(), 54u + 32 * 16 * 4);
    EXPECT_FALSE(file::write::bmp(from_target.c_str(), t.subrect(0, 0, 0, 4)));
    EXPECT_TRUE(read_file(base).empty());
}

}  // namespace
}  // namespace Kelvo::OpenGL
