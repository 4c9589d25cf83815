// What the transfers between CPU images and textures plan before any GL
// call: pack settings of downloads, the byte address each upload call reads,
// and where the bytes come from. The tables are checked as plans and, where
// GL can show it, against what GL is left with and what lands.
#include "kelvo/opengl/array_all.h"
#include "kelvo/opengl/gl.h"
#include "kelvo/opengl/memory_pool.h"
#include "kelvo/opengl/tests/texture_environment.h"
#include "kelvo/opengl/texture.h"
#include "kelvo/opengl/transfer_plan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace Kelvo::OpenGL {
namespace {

using testing::take_error;
using transfer::box;
using transfer::image_level;
using transfer::memory_path;
using transfer::texture_level;

// Level `level` of an image of that id and level-0 size, at a made-up address.
image_level level_of(int id, int x, int y, int z, int level = 0) {
    // Offsets in a plan count from the start of the level, so a row can expect offset 0 although
    // the level's address is not 0. Eight entries are set, the rest are zero.
    static const std::uint64_t entries[16] = {0x10000, 0x20000, 0x30000, 0x40000, 0x50000, 0x60000, 0x70000, 0x80000};
    image_level l;
    EXPECT_TRUE(transfer::describe({id, x, y, z, 8, entries, nullptr}, level, l));
    return l;
}

// Takes the size of the level itself, where level_of() takes the size of level 0: level 2 of a 13
// x 7 x 3 chain is level_of(60, 13, 7, 3, 2) beside tex(GL_TEXTURE_3D, 3, 1, 1, 2).
texture_level tex(unsigned int target, int w, int h, int d, int level = 0) { return {target, 1, level, w, h, d}; }

// GL numbers the six face targets in a row, so face_x + n is face n: +2 is +Y, +4 is +Z.
constexpr unsigned int face_x = GL_TEXTURE_CUBE_MAP_POSITIVE_X;

// Feeds plan_download() one row at a time and compares the plan: the pitch GL would be given, how
// many reads it takes, and which bytes of the image level they cover.
TEST(TransferPlan, DownloadsSetThePackPitchOfTheImageLevel) {
    struct row {
        const char* name;
        int texture_id;
        image_level image;
        texture_level texture;
        // x, y and z place the texture level inside the image. The face range matters to cube maps
        // alone; rows of other targets pass 0 and 6 and still expect one read.
        int x, y, z, first_face, faces;
        struct {
            bool ok;
            int row_length, image_height, reads;
            unsigned int first_target;
            // offset is the first byte written, stride the distance from one slice or face to the
            // next, and end one past the last byte written, all counted from the start of the
            // image level.
            std::uint64_t offset, stride, end;
        } want;
    };
    const decltype(row::want) refused{false, 0, 0, 0, 0, 0, 0, 0};
    // A pitch of 0 makes GL use the size of the read itself, which fits when image and texture
    // level are equally wide or high. A 64 x 32 level at (16, 8) of 128 x 64 with 4-byte pixels
    // starts at (8 * 128 + 16) * 4 = 4160 and ends at 20288. Faces fill the image's slices from z
    // on, and a range past -Z is cut: 5 faces from face 4 make 2 reads. Image slices halve with
    // the level but layers do not, so level 1 of a 3-slice image cannot take 3 layers.
    const row rows[] = {
        {"whole 64 x 32 level", 69, level_of(69, 64, 32, 1), tex(GL_TEXTURE_2D, 64, 32, 1), 0, 0, 0, 0, 6,
         {true, 0, 0, 1, GL_TEXTURE_2D, 0, 8192, 8192}},
        {"into (16, 8) of 128 x 64", 69, level_of(69, 128, 64, 1), tex(GL_TEXTURE_2D, 64, 32, 1), 16, 8, 0, 0, 6,
         {true, 128, 64, 1, GL_TEXTURE_2D, (8 * 128 + 16) * 4, 32768, (8 * 128 + 16) * 4 + (31 * 128 + 64) * 4}},
        {"1D level", 43, level_of(43, 13, 1, 1), tex(GL_TEXTURE_1D, 13, 1, 1), 0, 0, 0, 0, 6,
         {true, 0, 0, 1, GL_TEXTURE_1D, 0, 13, 13}},
        {"8 x 8 x 4 into 16 x 16 x 8", 69, level_of(69, 16, 16, 8), tex(GL_TEXTURE_3D, 8, 8, 4), 0, 0, 0, 0, 6,
         {true, 16, 16, 1, GL_TEXTURE_3D, 0, 1024, ((3 * 16 + 7) * 16 + 8) * 4}},
        {"level 2 of a 13 x 7 x 3 chain", 60, level_of(60, 13, 7, 3, 2), tex(GL_TEXTURE_3D, 3, 1, 1, 2), 0, 0, 0,
         0, 6, {true, 0, 0, 1, GL_TEXTURE_3D, 0, 9, 9}},
        {"layers of a higher level", 69, level_of(69, 13, 7, 3, 1), tex(GL_TEXTURE_2D_ARRAY, 6, 3, 3, 1), 0, 0, 0,
         0, 6, refused},
        {"six faces", 69, level_of(69, 8, 8, -6), tex(GL_TEXTURE_CUBE_MAP, 8, 8, 6), 0, 0, 0, 0, 6,
         {true, 0, 0, 6, face_x, 0, 256, 6 * 256}},
        {"face +Y alone into slice 1", 69, level_of(69, 8, 8, 2), tex(GL_TEXTURE_CUBE_MAP, 8, 8, 6), 0, 0, 1, 2,
         1, {true, 0, 0, 1, face_x + 2, 256, 256, 512}},
        {"faces past -Z", 69, level_of(69, 8, 8, -6), tex(GL_TEXTURE_CUBE_MAP, 8, 8, 6), 0, 0, 0, 4, 5,
         {true, 0, 0, 2, face_x + 4, 0, 256, 512}},
        {"no faces", 69, level_of(69, 8, 8, -6), tex(GL_TEXTURE_CUBE_MAP, 8, 8, 6), 0, 0, 0, 0, 0, refused},
        {"faces past the image's slices", 69, level_of(69, 8, 8, 2), tex(GL_TEXTURE_CUBE_MAP, 8, 8, 6), 0, 0, 0,
         0, 6, refused},
        {"level larger than the image", 69, level_of(69, 8, 8, 1), tex(GL_TEXTURE_2D, 13, 7, 1), 0, 0, 0, 0, 6,
         refused},
        {"origin pushes it out", 69, level_of(69, 13, 7, 1), tex(GL_TEXTURE_2D, 13, 7, 1), 1, 0, 0, 0, 6, refused},
        {"negative origin", 69, level_of(69, 13, 7, 1), tex(GL_TEXTURE_2D, 4, 4, 1), -1, 0, 0, 0, 6, refused},
        {"no pixel type", 6, level_of(69, 13, 7, 1), tex(GL_TEXTURE_2D, 4, 4, 1), 0, 0, 0, 0, 6, refused},
        {"pixels into a block image", 69, level_of(84, 16, 16, 1), tex(GL_TEXTURE_2D, 16, 16, 1), 0, 0, 0, 0, 6,
         refused},
        // Blocks land as stored: no pack setting, one run of bytes.
        {"64 x 64 dxt1 level", 84, level_of(84, 64, 64, 1), tex(GL_TEXTURE_2D, 64, 64, 1), 0, 0, 0, 0, 6,
         {true, 0, 0, 1, GL_TEXTURE_2D, 0, 2048, 2048}},
        {"its level 5", 84, level_of(84, 64, 64, 1, 5), tex(GL_TEXTURE_2D, 2, 2, 1, 5), 0, 0, 0, 0, 6,
         {true, 0, 0, 1, GL_TEXTURE_2D, 0, 8, 8}},
        {"dxt1 at pixel (4, 8)", 84, level_of(84, 64, 64, 1), tex(GL_TEXTURE_2D, 16, 16, 1), 4, 8, 0, 0, 6,
         {true, 0, 0, 1, GL_TEXTURE_2D, (1 + 16 * 2) * 8, 2048, (1 + 16 * 2) * 8 + 128}},
        {"dxt5 faces", 87, level_of(87, 8, 8, -6), tex(GL_TEXTURE_CUBE_MAP, 8, 8, 6), 0, 0, 0, 0, 6,
         {true, 0, 0, 6, face_x, 0, 64, 6 * 64}},
        {"dxt1 blocks into 4-byte elements", 84, level_of(69, 16, 16, 1), tex(GL_TEXTURE_2D, 16, 16, 1), 2, 1, 0,
         0, 6, {true, 0, 0, 1, GL_TEXTURE_2D, (16 + 2) * 4, 1024, (16 + 2) * 4 + 128}},
        {"dxt1 into 16-byte blocks", 84, level_of(87, 16, 16, 1), tex(GL_TEXTURE_2D, 16, 16, 1), 0, 0, 0, 0, 6,
         refused},
        {"1D block texture", 84, level_of(84, 16, 1, 1), tex(GL_TEXTURE_1D, 16, 1, 1), 0, 0, 0, 0, 6, refused},
        {"blocks past the level", 84, level_of(84, 16, 16, 1), tex(GL_TEXTURE_2D, 16, 16, 1), 4, 0, 0, 0, 6,
         refused},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const transfer::download_plan p =
            transfer::plan_download(r.texture_id, r.image, r.texture, r.x, r.y, r.z, r.first_face, r.faces);
        ASSERT_EQ(p.ok, r.want.ok);
        if (!r.want.ok) continue;
        EXPECT_EQ(p.row_length, r.want.row_length);
        EXPECT_EQ(p.image_height, r.want.image_height);
        EXPECT_EQ(p.reads, r.want.reads);
        EXPECT_EQ(p.first_target, r.want.first_target);
        EXPECT_EQ(p.offset, r.want.offset);
        EXPECT_EQ(p.stride, r.want.stride);
        EXPECT_EQ(p.end, r.want.end);
        // An end past level_bytes would have GL write beyond the level's memory; the 128 x 64 row
        // ends at 20288 of 32768.
        EXPECT_LE(p.end, r.image.level_bytes);
    }
}

// The same settings on GL: whatever an earlier transfer left, a download
// leaves the image level's pitch, no skip values and alignment 1.
TEST(TransferPlan, DownloadsLeaveThosePackSettingsInGl) {
    struct row {
        const char* name;
        int x, y, z;              // texture
        int ix, iy, iz, ox, oy, oz;  // image and box origin
        int row_length, image_height;
    };
    // Each pitch is set on its own: a wider image sets the row length, a higher one the image
    // height, a larger volume both.
    const row rows[] = {
        {"same size", 13, 7, 1, 13, 7, 1, 0, 0, 0, 0, 0},
        {"wider image", 13, 7, 1, 17, 7, 1, 3, 0, 0, 17, 0},
        {"higher image", 13, 7, 1, 13, 9, 1, 0, 2, 0, 0, 9},
        {"larger volume", 5, 3, 2, 9, 8, 4, 2, 1, 1, 9, 8},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        texture_all texture(69, r.x, r.y, r.z, 1, 0);
        array_all image(69, r.ix, r.iy, r.iz, 1, 0);
        // 99 matches no expected value, so a download that skipped a setting, even one that has to
        // be 0, would be caught.
        glPixelStorei(GL_PACK_ROW_LENGTH, 99);
        glPixelStorei(GL_PACK_IMAGE_HEIGHT, 99);
        // The assignment carries out the download, and with it the pack settings read back below.
        image.subrect(r.ox, r.oy, r.oz, r.x, r.y, r.z, 0) = texture;
        GLint row_length = -1, image_height = -1, alignment = -1, skip[3] = {-1, -1, -1};
        glGetIntegerv(GL_PACK_ROW_LENGTH, &row_length);
        glGetIntegerv(GL_PACK_IMAGE_HEIGHT, &image_height);
        glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
        glGetIntegerv(GL_PACK_SKIP_PIXELS, &skip[0]);
        glGetIntegerv(GL_PACK_SKIP_ROWS, &skip[1]);
        glGetIntegerv(GL_PACK_SKIP_IMAGES, &skip[2]);
        EXPECT_EQ(row_length, r.row_length);
        EXPECT_EQ(image_height, r.image_height);
        EXPECT_EQ(alignment, 1);
        EXPECT_EQ(skip[0] | skip[1] | skip[2], 0);
        EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
    }
}

// Same scheme for plan_upload(), which reads a box of the image and writes a box of the texture.
// The extent that remains is what fits both boxes and both levels.
TEST(TransferPlan, UploadsReadFromTheBoxesFirstPixel) {
    struct row {
        const char* name;
        int texture_id;
        image_level image;
        texture_level texture;
        // `to` lies in the texture level, `from` in the image level; for a cube map, z in `to` is
        // the face.
        box to, from;
        struct {
            bool ok;
            int nx, ny, nz, calls;
            unsigned int first_target;
            // The slice or layer the call writes to; for cube maps it stays 0, because the face is
            // chosen through first_target.
            int z;
            std::uint64_t offset, stride;
            int row_length, image_height;
            // 0 for pixel types. For block types it is what one call hands over: 192 bytes for
            // three dxt5 layers in a single call, but 32 for each of six dxt1 faces.
            std::uint64_t image_size;
        } want;
    };
    const decltype(row::want) refused{false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // For pixels the offset is (y * width + x) * bytes: (2, 3) of a 64 wide alpha level gives 3 *
    // 64 + 2 = 194. For blocks it counts in blocks: pixel (8, 4) of 13 x 7 is block (2, 1) with 4
    // to a row, so (4 + 2) * 16 = 96. A block upload reads one unbroken run, so 8 x 8 out of 16 x
    // 16 is refused: its second block row does not follow the first in memory. A width such as 6
    // or 5 passes only where it reaches the texture's edge.
    const row rows[] = {
        {"alpha 10 x 5 at (2, 3) of 64 x 32", 1, level_of(1, 64, 32, 1), tex(GL_TEXTURE_2D, 10, 5, 1),
         {0, 0, 0, 10, 5, 1}, {2, 3, 0, 10, 5, 1}, {true, 10, 5, 1, 1, GL_TEXTURE_2D, 0, 194, 2048, 64, 32, 0}},
        {"one row of it", 1, level_of(1, 64, 32, 1), tex(GL_TEXTURE_2D, 10, 5, 1), {0, 0, 0, 10, 1, 1},
         {2, 3, 0, 10, 1, 1}, {true, 10, 1, 1, 1, GL_TEXTURE_2D, 0, 194, 2048, 64, 32, 0}},
        {"as wide and high as its level", 1, level_of(1, 64, 32, 1), tex(GL_TEXTURE_2D, 64, 32, 1),
         {0, 0, 0, 64, 32, 1}, {0, 0, 0, 64, 32, 1}, {true, 64, 32, 1, 1, GL_TEXTURE_2D, 0, 0, 2048, 0, 0, 0}},
        {"bgr ui16 at (1, 1) of 8 x 4", 9, level_of(9, 8, 4, 1), tex(GL_TEXTURE_2D, 8, 4, 1), {0, 0, 0, 2, 2, 1},
         {1, 1, 0, 2, 2, 1}, {true, 2, 2, 1, 1, GL_TEXTURE_2D, 0, 54, 192, 8, 4, 0}},
        {"box (3, 2, 1) of 13 x 7 x 3 into (1, 5, 2)", 69, level_of(69, 13, 7, 3), tex(GL_TEXTURE_3D, 11, 9, 4),
         {1, 5, 2, 5, 3, 2}, {3, 2, 1, 5, 3, 2}, {true, 5, 3, 2, 1, GL_TEXTURE_3D, 2, ((7 + 2) * 13 + 3) * 4,
         13 * 7 * 4, 13, 7, 0}},
        {"layer 2 of a layered texture", 43, level_of(43, 13, 7, 3), tex(GL_TEXTURE_2D_ARRAY, 13, 7, 3),
         {0, 0, 2, 13, 7, 1}, {0, 0, 2, 13, 7, 1}, {true, 13, 7, 1, 1, GL_TEXTURE_2D_ARRAY, 2, 2 * 91, 91, 0, 0, 0}},
        {"level 1 of a 64 x 64 cube", 69, level_of(69, 64, 64, -6, 1), tex(GL_TEXTURE_CUBE_MAP, 32, 32, 6, 1),
         {0, 0, 0, 32, 32, 6}, {0, 0, 0, 32, 32, 6}, {true, 32, 32, 6, 6, 34069, 0, 0, 4096, 0, 0, 0}},
        {"face +Y from slice 3", 69, level_of(69, 8, 8, -6), tex(GL_TEXTURE_CUBE_MAP, 8, 8, 6),
         {0, 0, 2, 8, 8, 1}, {0, 0, 3, 8, 8, 1}, {true, 8, 8, 1, 1, 34071, 0, 3 * 256, 256, 0, 0, 0}},
        {"box larger than its level", 69, level_of(69, 4, 3, 1), tex(GL_TEXTURE_2D, 13, 7, 1),
         {2, 1, 0, 13, 7, 1}, {1, 1, 0, 100, 100, 100}, {true, 3, 2, 1, 1, GL_TEXTURE_2D, 0, (4 + 1) * 4, 48, 4, 3,
         0}},
        {"negative origin", 69, level_of(69, 4, 3, 1), tex(GL_TEXTURE_2D, 13, 7, 1), {-1, 0, 0, 5, 5, 1},
         {0, 0, 0, 5, 5, 1}, refused},
        {"origin past the level", 69, level_of(69, 4, 3, 1), tex(GL_TEXTURE_2D, 13, 7, 1), {0, 0, 0, 5, 5, 1},
         {4, 0, 0, 5, 5, 1}, refused},
        {"no pixel type", 92, level_of(69, 4, 3, 1), tex(GL_TEXTURE_2D, 13, 7, 1), {0, 0, 0, 5, 5, 1},
         {0, 0, 0, 5, 5, 1}, refused},
        // Block types: pixel offsets on block edges, divided by 4 for the address.
        {"6 x 6 dxt1", 84, level_of(84, 6, 6, 1), tex(GL_TEXTURE_2D, 6, 6, 1), {0, 0, 0, 6, 6, 1},
         {0, 0, 0, 6, 6, 1}, {true, 6, 6, 1, 1, GL_TEXTURE_2D, 0, 0, 32, 0, 0, 32}},
        {"6 x 6 dxt5", 87, level_of(87, 6, 6, 1), tex(GL_TEXTURE_2D, 6, 6, 1), {0, 0, 0, 6, 6, 1},
         {0, 0, 0, 6, 6, 1}, {true, 6, 6, 1, 1, GL_TEXTURE_2D, 0, 0, 64, 0, 0, 64}},
        {"bptc at pixel (8, 4) of 13 x 7", 93, level_of(93, 13, 7, 1), tex(GL_TEXTURE_2D, 5, 3, 1),
         {0, 0, 0, 5, 3, 1}, {8, 4, 0, 5, 3, 1}, {true, 5, 3, 1, 1, GL_TEXTURE_2D, 0, 96, 128, 0, 0, 32}},
        {"dxt1 cube faces", 84, level_of(84, 8, 8, -6), tex(GL_TEXTURE_CUBE_MAP, 8, 8, 6), {0, 0, 0, 8, 8, 6},
         {0, 0, 0, 8, 8, 6}, {true, 8, 8, 6, 6, face_x, 0, 0, 32, 0, 0, 32}},
        {"dxt5 layers", 87, level_of(87, 8, 8, 3), tex(GL_TEXTURE_2D_ARRAY, 8, 8, 3), {0, 0, 0, 8, 8, 3},
         {0, 0, 0, 8, 8, 3}, {true, 8, 8, 3, 1, GL_TEXTURE_2D_ARRAY, 0, 0, 64, 0, 0, 192}},
        {"block offset off the edge", 84, level_of(84, 16, 16, 1), tex(GL_TEXTURE_2D, 16, 16, 1),
         {0, 0, 0, 8, 4, 1}, {2, 0, 0, 8, 4, 1}, refused},
        {"two block rows narrower than the image", 84, level_of(84, 16, 16, 1), tex(GL_TEXTURE_2D, 16, 16, 1),
         {0, 0, 0, 8, 8, 1}, {0, 0, 0, 8, 8, 1}, refused},
        {"partial blocks short of the texture's edge", 84, level_of(84, 6, 4, 1), tex(GL_TEXTURE_2D, 16, 16, 1),
         {0, 0, 0, 6, 4, 1}, {0, 0, 0, 6, 4, 1}, refused},
        {"1D block texture", 84, level_of(84, 16, 1, 1), tex(GL_TEXTURE_1D, 16, 1, 1), {0, 0, 0, 16, 1, 1},
         {0, 0, 0, 16, 1, 1}, refused},
        {"8-byte blocks into 16-byte ones", 87, level_of(84, 8, 8, 1), tex(GL_TEXTURE_2D, 8, 8, 1),
         {0, 0, 0, 8, 8, 1}, {0, 0, 0, 8, 8, 1}, refused},
        {"blocks into pixels", 69, level_of(84, 8, 8, 1), tex(GL_TEXTURE_2D, 8, 8, 1), {0, 0, 0, 8, 8, 1},
         {0, 0, 0, 8, 8, 1}, refused},
        {"pixels into blocks", 84, level_of(69, 8, 8, 1), tex(GL_TEXTURE_2D, 8, 8, 1), {0, 0, 0, 8, 8, 1},
         {0, 0, 0, 8, 8, 1}, refused},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const transfer::upload_plan p = transfer::plan_upload(r.texture_id, r.image, r.texture, r.to, r.from);
        ASSERT_EQ(p.ok, r.want.ok);
        if (!r.want.ok) continue;
        EXPECT_EQ(p.nx, r.want.nx);
        EXPECT_EQ(p.ny, r.want.ny);
        EXPECT_EQ(p.nz, r.want.nz);
        EXPECT_EQ(p.calls, r.want.calls);
        EXPECT_EQ(p.first_target, r.want.first_target);
        EXPECT_EQ(p.z, r.want.z);
        EXPECT_EQ(p.offset, r.want.offset);
        EXPECT_EQ(p.stride, r.want.stride);
        EXPECT_EQ(p.row_length, r.want.row_length);
        EXPECT_EQ(p.image_height, r.want.image_height);
        EXPECT_EQ(p.image_size, r.want.image_size);
        // Pixel plans carry image_size 0, so the bound says something for blocks alone. The last
        // call starts calls - 1 strides on: six dxt1 faces end at 5 * 32 + 32 = 192.
        if (p.blocks) {
            EXPECT_LE(p.offset + std::uint64_t(p.calls - 1) * p.stride + p.image_size, r.image.level_bytes);
        }
    }
}

// Where a transfer's bytes come from or go to, by image memory and type,
// in both directions; every row also moves its box through GL and back.
enum class path { heap, pool_buffer, pool_mapping, compressed };
const char* name_of(path p) {
    // Without a default label, a compiler can warn when a new path has no name here; the return
    // below serves values outside the enum.
    switch (p) {
    case path::heap: return "heap";
    case path::pool_buffer: return "pool bound to the pixel buffer target";
    case path::pool_mapping: return "pool through its mapped address";
    case path::compressed: return "compressed blocks";
    }
    return "?";
}

// Each row first asks memory_path_of() which way the bytes should go, then makes a real transfer
// with an image in that pool and compares the bytes. Upload rows end with continue; what follows
// in the loop is for downloads.
TEST(TransferPlan, SourceChoiceTakesEveryPathAndMovesTheBytes) {
    // The pools are declared ahead of the rows that point at them and the images that use them, so
    // they are destroyed last.
    memory::pixel::upload pixel_up;
    memory::general::upload general_up;
    memory::vertex::dynamic vertices;
    memory::pixel::download pixel_down;
    memory::vertex::r2vb r2vb;
    memory::shader_storage::download storage;
    struct row {
        const char* name;
        bool upload;
        memory::pool* pool;
        int id;
        // The expected way depends on the pool, not on the type: the vertex pool goes through its
        // mapping for pixels and for blocks alike.
        memory_path memory;
    };
    const row rows[] = {
        {"heap pixels up", true, nullptr, 69, memory_path::heap},
        {"unpack pool up", true, &pixel_up, 69, memory_path::pool_buffer},
        {"general upload pool up", true, &general_up, 60, memory_path::pool_buffer},
        {"vertex pool up, mapped", true, &vertices, 71, memory_path::pool_mapping},
        {"heap blocks up", true, nullptr, 84, memory_path::heap},
        {"unpack pool blocks up", true, &pixel_up, 87, memory_path::pool_buffer},
        {"mapped pool blocks up", true, &vertices, 84, memory_path::pool_mapping},
        {"heap pixels down", false, nullptr, 69, memory_path::heap},
        {"pack pool down", false, &pixel_down, 69, memory_path::pool_buffer},
        {"r2vb pool down", false, &r2vb, 43, memory_path::pool_buffer},
        {"storage pool down, mapped", false, &storage, 76, memory_path::pool_mapping},
        {"pack pool blocks down", false, &pixel_down, 84, memory_path::pool_buffer},
    };
    // Filled by upload rows only and checked after the loop, so removing the last row of a path
    // makes the test fail.
    std::set<path> seen_up;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const bool blocks = pixel_types::is_compressed_format(r.id);
        const int bytes = pixel_types::element_bytes(r.id);
        // Pixels: a 5 x 4 box at (3, 2) of 13 x 7 into (1, 2) of an 11 x 9
        // texture; blocks: the second block row of 16 x 8 into the first.
        const int w = blocks ? 16 : 13, h = blocks ? 8 : 7;
        // Only an upload puts its source in the pool under test; for a download the pool holds the
        // destination, and this image stays on the heap.
        array_all source = r.upload && r.pool ? array_all(*r.pool, r.id, w, h, 1, 1, 0) : array_all(r.id, w, h, 1, 1, 0);
        unsigned char* s = source(0, 0, 0);
        // Bytes run from 0x10 to 0x3F and repeat after 48, so none equals the zero fill or the
        // 0xA5 of the guard bytes.
        for (std::uint64_t i = 0; i < source.size_in_bytes(0); ++i) s[i] = static_cast<unsigned char>(0x10 + i % 0x30);
        array_all zero(r.id, w, h, 1, 1, 0);
        std::memset(zero(0, 0, 0), 0, std::size_t(zero.size_in_bytes(0)));

        texture_all texture(r.id, blocks ? 16 : 11, blocks ? 8 : 9, 1, 1, 0);
        // Offsets are in pixels even for blocks: y = 4 in the source is its second block row.
        texture_all_subrect to = blocks ? texture.subrect(0, 0, 16, 4) : texture.subrect(1, 2, 5, 4);
        const array_all_subrect from = blocks ? source.subrect(0, 4, 16, 4) : source.subrect(3, 2, 5, 4);

        image_level il;  // the choice looks at the image's pool alone
        il.pool = r.pool;
        const memory_path memory =
            transfer::memory_path_of(il, r.upload ? GL_PIXEL_UNPACK_BUFFER : GL_PIXEL_PACK_BUFFER);
        EXPECT_EQ(memory, r.memory);
        if (r.upload) {
            // Maps the chosen memory onto the local enum. Block rows record compressed as well, so
            // one row can count for two paths.
            seen_up.insert(memory == memory_path::heap ? path::heap
                           : memory == memory_path::pool_buffer ? path::pool_buffer
                                                                : path::pool_mapping);
            if (blocks) seen_up.insert(path::compressed);
            // Zeroes what the source-sized image covers, 11 x 7 of the 11 x 9 texture. The box at
            // rows 2 to 5 lies inside, so bytes that match afterwards came from the upload.
            texture.subrect() = zero.subrect();
            // Assigning to a subrect uploads into the texture; it does not point `to` at another
            // box.
            to = from;
            // The pitch of a box goes back to 0: draws and whole levels rely on it.
            GLint row_length = -1, image_height = -1;
            glGetIntegerv(GL_UNPACK_ROW_LENGTH, &row_length);
            glGetIntegerv(GL_UNPACK_IMAGE_HEIGHT, &image_height);
            EXPECT_EQ(row_length, 0);
            EXPECT_EQ(image_height, 0);
            array_all back(r.id, texture.xres(0), texture.yres(0), 1, 1, 0);
            back = texture;
            EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
            // Blocks move one block row of four blocks, 16 pixels wide; pixels move 4 rows of 5,
            // which is 20 bytes a row at 4 bytes a pixel.
            const int rows_moved = blocks ? 1 : 4, row_bytes = blocks ? 4 * bytes : 5 * bytes;
            for (int y = 0; y < rows_moved; ++y) {
                const int step = blocks ? 4 : 1;
                EXPECT_EQ(std::memcmp(back(blocks ? 0 : 1, (blocks ? 0 : 2) + y * step, 0),
                                      source(blocks ? 0 : 3, (blocks ? 4 : 2) + y * step, 0), std::size_t(row_bytes)),
                          0)
                    << "row " << y;
            }
            continue;
        }
        // Downloads: the whole texture level into a box of a wider image in
        // the pool, with guard bytes after the level.
        texture.subrect() = blocks ? source.subrect() : source.subrect(0, 0, 11, 7);
        // For pixels the image leaves a margin around the box: 11 x 9 at (2, 1) ends at (13, 10)
        // of 14 x 11. For blocks, 16 x 8 at y = 4 runs to the image's last row, right up to the
        // guard bytes.
        const int iw = blocks ? 16 : 14, ih = blocks ? 12 : 11;
        array_all back = r.pool ? array_all(*r.pool, r.id, iw, ih, 1, 1, 32) : array_all(r.id, iw, ih, 1, 1, 32);
        unsigned char* b = back(0, 0, 0);
        std::memset(b, 0, std::size_t(back.size_in_bytes(0)));
        std::memset(b + back.size_in_bytes(0), 0xA5, 32);
        // The block level lands whole, 16 x 8, though the box says 11 x 9: plan_download() takes
        // an origin and the size of the texture level, not the size of a box.
        back.subrect(blocks ? 0 : 2, blocks ? 4 : 1, 0, 11, 9, 1, 0) = texture;
        EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
        b = back(0, 0, 0);
        for (int i = 0; i < 32; ++i) ASSERT_EQ(b[back.size_in_bytes(0) + std::uint64_t(i)], 0xA5);
        if (blocks) {
            // The source is as large as the texture here, 8 blocks, so its whole level is compared
            // in one run.
            EXPECT_EQ(std::memcmp(back(0, 4, 0), source(0, 0, 0), std::size_t(source.size_in_bytes(0))), 0);
        } else {
            EXPECT_EQ(std::memcmp(back(2, 1, 0), source(0, 0, 0), std::size_t(11 * bytes)), 0);
            // Image row 7 is the box's y of 1 plus texture row 6, the last row uploaded; texture
            // rows 7 and 8 were not filled and are not compared. A wrong pitch would shift this
            // row even with the first one right.
            EXPECT_EQ(std::memcmp(back(2, 7, 0), source(0, 6, 0), std::size_t(11 * bytes)), 0);
        }
    }
    // A row per path the box upload can take.
    for (path p : {path::heap, path::pool_buffer, path::pool_mapping, path::compressed})
        EXPECT_TRUE(seen_up.count(p)) << "no upload row takes the path: " << name_of(p);
}

}  // namespace
}  // namespace Kelvo::OpenGL
