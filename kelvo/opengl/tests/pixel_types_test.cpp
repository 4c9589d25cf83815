/*
 * Checks the pixel type table that maps an integer id to its block geometry and OpenGL formats.
 * The first tests walk ids inside and outside the range 1 to 96 and compare the lookup functions
 * with the compile-time tags that visit_pixel_type hands out. Then chosen entries are pinned by
 * number, and the last test compares the table's formats with the ones used for transfers. That
 * test ends by uploading one pixel per uncompressed type, so it needs a working GL context.
 */
#include "kelvo/opengl/device.h"
#include "kelvo/opengl/pixel_formats.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace Kelvo::OpenGL {
namespace {

using namespace pixel_types;

TEST(PixelTypes, UnassignedAndOutOfRangeIdsGiveZero) {
    // -1, 0 and 97 lie outside the range; the other 13 are gaps inside it, which must read as zero
    // just the same.
    for (int id : {-1, 0, 97, 6, 15, 24, 30, 36, 42, 51, 59, 68, 77, 79, 83, 92}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(element_bytes(id), 0);
        EXPECT_EQ(block_size_x(id), 0);
        EXPECT_EQ(block_size_y(id), 0);
        EXPECT_EQ(block_size_z(id), 0);
        EXPECT_EQ(block_slice_z(id), 0);
        EXPECT_EQ(internal_format(id), 0u);
        EXPECT_EQ(data_format(id), 0u);
        EXPECT_EQ(data_type(id), 0u);
        EXPECT_FALSE(is_compressed_format(id));
        EXPECT_FALSE(visit_pixel_type(id, [](auto) {}));
    }
}

TEST(PixelTypes, VisitReachesEachOf83TagsWithItsOwnId) {
    std::set<int> seen;
    // The loop runs past both ends so that a visit for an id outside 1 to 96 would raise the
    // count.
    for (int id = -2; id <= 100; ++id)
        visit_pixel_type(id, [&](auto tag) {
            using T = typename decltype(tag)::type;
            EXPECT_EQ(T::id, id);
            EXPECT_EQ(int(sizeof(T)), element_bytes(id));
            EXPECT_EQ(T::compressed, is_compressed_format(id));
            seen.insert(id);
        });
    // 96 ids less the 13 gaps tested above leave 83.
    EXPECT_EQ(seen.size(), 83u);
    for (int id = 1; id <= 96; ++id) EXPECT_EQ(seen.count(id) == 1, is_assigned(id)) << id;
}

TEST(PixelTypes, IrregularEntriesAsListed) {
    EXPECT_EQ(pixel_type_constants::pixel_type_bptc_bh6h_unsigned, 96);
    EXPECT_EQ(internal_format(96), unsigned(GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT));
    EXPECT_EQ(pixel_type_constants::pixel_type_bptc_bh6h, 95);
    EXPECT_EQ(internal_format(95), unsigned(GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT));
    EXPECT_EQ(pixel_type_constants::pixel_type_luminance_alpha_f16, 40);
    EXPECT_EQ(pixel_type_constants::pixel_type_rgba_rgb10_a2, 78);
    EXPECT_EQ(pixel_type_constants::pixel_type_s3tc_dxt1, 84);
    EXPECT_EQ(pixel_type_constants::none, -1);
    EXPECT_EQ(pixel_type::bptc::bh6h_signed::id, 96);

    EXPECT_TRUE(is_compressed_format(84));
    EXPECT_TRUE(is_compressed_format(96));
    EXPECT_FALSE(is_compressed_format(92));
    EXPECT_EQ(block_slice_z(84), 4);
    EXPECT_EQ(block_size_z(84), 1);
    EXPECT_EQ(block_size_x(69), 1);
    // For a compressed id an element is a whole block: 8 bytes for 4x4 DXT1 pixels.
    EXPECT_EQ(element_bytes(84), 8);
    EXPECT_EQ(element_bytes(86), 16);

    EXPECT_EQ(internal_format(81), unsigned(GL_RGB5));
    EXPECT_EQ(internal_format(82), unsigned(GL_RGB5));
    EXPECT_NE(data_type(81), data_type(82));
    EXPECT_EQ(data_format(25), unsigned(GL_LUMINANCE));  // intensity reads as luminance
    EXPECT_EQ(internal_format(2), unsigned(GL_SIGNED_ALPHA8_NV));
    EXPECT_EQ(internal_format(8), unsigned(GL_RGB8I));
}

TEST(PixelTypes, TransfersUseFormatsGlAccepts) {
    const std::set<int> integer_ids{8, 10, 11, 12, 17, 19, 20, 21, 44, 46, 47, 48,
                                    53, 55, 56, 61, 63, 64, 65, 70, 72, 73, 74};
    for (int id = 1; id <= 96; ++id) {
        EXPECT_EQ(geometry_of(id).integer, integer_ids.count(id) == 1) << id;
        const gl_triple table = formats_of(id), transfer = transfer_formats_of(id);
        if (integer_ids.count(id)) {
            // GL rejects an integer internal format paired with a plain data format, so these ids
            // need an _INTEGER one.
            EXPECT_NE(transfer.data_format, table.data_format) << id;
        }
        EXPECT_EQ(transfer.internal_format, table.internal_format);
        EXPECT_EQ(transfer.data_type, table.data_type);
    }
    EXPECT_EQ(transfer_formats_of(82).data_format, unsigned(GL_RGBA));
    EXPECT_EQ(transfer_formats_of(94).data_format, unsigned(GL_RGBA));
    EXPECT_EQ(transfer_formats_of(70).data_format, unsigned(GL_RGBA_INTEGER));
    EXPECT_EQ(transfer_formats_of(10).data_format, unsigned(GL_BGR_INTEGER));

    // Every uncompressed type whose internal format the driver knows takes its
    // transfer formats for an upload (the NV signed formats are not on Mesa).
    device d;
    ASSERT_FALSE(d.error());
    GLuint texture;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    std::vector<unsigned char> pixel(16);
    int uploaded = 0;
    for (int id = 1; id <= 96; ++id) {
        if (!is_assigned(id) || is_compressed_format(id)) continue;
        const gl_triple t = transfer_formats_of(id);
        // glGetError hands back one flag a call, so errors left by the previous id are drained or
        // they would be blamed on this one.
        while (glGetError() != GL_NO_ERROR) {
        }
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(t.internal_format), 1, 1, 0, t.data_format, t.data_type, pixel.data());
        const GLenum error = glGetError();
        const bool nv_signed = t.internal_format == GL_SIGNED_ALPHA8_NV || t.internal_format == GL_SIGNED_INTENSITY8_NV ||
                               t.internal_format == GL_SIGNED_LUMINANCE8_NV ||
                               t.internal_format == GL_SIGNED_LUMINANCE8_ALPHA8_NV;
        // The upload ran, but its outcome depends on the driver, so its error is not checked and
        // it is not counted.
        if (nv_signed) continue;
        EXPECT_EQ(error, GLenum(GL_NO_ERROR)) << "id " << id;
        ++uploaded;
    }
    // 83 assigned ids less 12 compressed make 71, of which four have NV signed formats.
    EXPECT_EQ(uploaded, 71 - 4);
    glDeleteTextures(1, &texture);
}

}  // namespace
}  // namespace Kelvo::OpenGL
