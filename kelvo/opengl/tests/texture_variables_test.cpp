// Textures and image bindings in program variables: what a var records, and
// a compute routine that samples one texture through a sampler uniform and
// writes another through an image binding, read back with glGetTexImage.
#include "kelvo/opengl/program.h"
#include "kelvo/opengl/program_variables.h"
#include "kelvo/opengl/tests/texture_environment.h"
#include "kelvo/opengl/texture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kelvo::OpenGL::program {
namespace {

using Kelvo::OpenGL::testing::take_error;

TEST(TextureVariables, AVarRecordsTheTextureOrTheImageBinding) {
    texture_all t(texture_all::pixel_type_rgba_ui8, 4, 4, 1, 1, 0);
    texture_all empty;
    variables v;
    variables::var& x = v["x"];
    x = t;
    EXPECT_EQ(x.type(), unsigned(GL_SAMPLER_1D));
    EXPECT_EQ(x.change_count(), 1);
    x = t;  // a binding always counts
    EXPECT_EQ(x.change_count(), 2);
    x = variables::image_write_only(t, 0);
    EXPECT_EQ(x.type(), unsigned(GL_SAMPLER_2D));
    EXPECT_EQ(x.size(), 0);
    EXPECT_EQ(x.components(), 0);
    EXPECT_EQ(x.pool(), nullptr);
    x = empty;  // the shared empty texture, which binds name 0 at most
    EXPECT_EQ(x.type(), unsigned(GL_SAMPLER_1D));
    EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
}

TEST(TextureVariables, ASamplerIsReadAndAnImageWrittenAtEachPush) {
    routine::compute cs(
        "#version 430\nlayout(local_size_x = 4, local_size_y = 4) in;\n"
        "uniform sampler2D source;\n"
        "layout(rgba8) writeonly uniform image2D target;\n"
        "layout(rgba8) readonly uniform image2D extra;\n"
        "void main() {\n"
        "  ivec2 p = ivec2(gl_GlobalInvocationID.xy);\n"
        "  vec4 c = texelFetch(source, p, 0);\n"
        "  vec4 e = imageLoad(extra, ivec2(0));\n"
        "  imageStore(target, p, vec4(c.b, c.g, c.r, e.a));\n"
        "}");
    ASSERT_EQ(cs.errors(), nullptr) << cs.errors();
    routine r(cs);
    ASSERT_EQ(r.errors(), nullptr) << r.errors();

    texture_all source(texture_all::pixel_type_rgba_ui8, 4, 4, 1, 1, 0);
    texture_all target(texture_all::pixel_type_rgba_ui8, 4, 4, 1, 1, 0);
    texture_all extra(texture_all::pixel_type_rgba_ui8, 2, 2, 1, 1, 0);
    std::vector<unsigned char> pixels(4 * 4 * 4);
    for (int i = 0; i < 16; ++i) {
        pixels[std::size_t(i) * 4 + 0] = static_cast<unsigned char>(10 * i);
        pixels[std::size_t(i) * 4 + 1] = static_cast<unsigned char>(5 + i);
        pixels[std::size_t(i) * 4 + 2] = static_cast<unsigned char>(200 - i);
        pixels[std::size_t(i) * 4 + 3] = 255;
    }
    glTextureSubImage2DEXT(source.texture_info().texture_name, GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGBA,
                           GL_UNSIGNED_BYTE, pixels.data());
    const unsigned char alpha[4] = {0, 0, 0, 77};
    glTextureSubImage2DEXT(extra.texture_info().texture_name, GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA,
                           GL_UNSIGNED_BYTE, alpha);
    ASSERT_EQ(take_error(), GLenum(GL_NO_ERROR));
    // A sampler that the first push must set: nearest, so texels stay whole.
    source.sampler() = texture_base::sampler_nearest;

    variables v;
    v["source"] = source;
    v["target"] = variables::image_write_only(target);
    v["extra"] = extra;  // a texture for an image uniform: read only, level 0
    compute(r, v, glm::ivec2(1, 1));
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    ASSERT_EQ(take_error(), GLenum(GL_NO_ERROR));

    std::vector<unsigned char> out(pixels.size());
    glGetTextureImageEXT(target.texture_info().texture_name, GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(out[std::size_t(i) * 4 + 0], pixels[std::size_t(i) * 4 + 2]);
        EXPECT_EQ(out[std::size_t(i) * 4 + 1], pixels[std::size_t(i) * 4 + 1]);
        EXPECT_EQ(out[std::size_t(i) * 4 + 2], pixels[std::size_t(i) * 4 + 0]);
        EXPECT_EQ(out[std::size_t(i) * 4 + 3], 77);
    }
    GLint mag = 0;
    glGetTextureParameterivEXT(source.texture_info().texture_name, GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    EXPECT_EQ(mag, GL_NEAREST);

    // The image unit of the write binding holds the target, write only.
    const int unit = [&] {
        for (const routine::sampler_entry& e : r.samplers())
            if (std::string(e.m_name) == "target") return e.m_unit;
        return -1;
    }();
    ASSERT_GE(unit, 0);
    GLint name = -1, access = -1;
    glGetIntegeri_v(GL_IMAGE_BINDING_NAME, GLuint(unit), &name);
    glGetIntegeri_v(GL_IMAGE_BINDING_ACCESS, GLuint(unit), &access);
    EXPECT_EQ(name, GLint(target.texture_info().texture_name));
    EXPECT_EQ(access, GL_WRITE_ONLY);
    EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace Kelvo::OpenGL::program
