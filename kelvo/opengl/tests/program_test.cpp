/*
 * Compiles small shader stages, links them into routines and checks the outcome by reading back
 * pixels, buffers and GL state. The drawing tests share one path: a variables set is filled by
 * name, assign_variables and assign_state push it, a quad covering the viewport is drawn and the
 * centre pixel is read. The library caches what it last sent, so several tests change GL directly
 * to tell a skipped call from a repeated one. Stages have to exist before the routine that links
 * them, and values have to be in the set before it is pushed.
 */
#include "kelvo/opengl/device.h"
#include "kelvo/opengl/gl.h"
#include "kelvo/opengl/program.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace Kelvo::OpenGL::program {
namespace {

// The device is built before a test body starts and destroyed after it ends, so the stages,
// routines and pools that are locals of the body are gone before it.
struct programs : ::testing::Test {
    device d;
};

// pos goes straight to gl_Position, so positions are given in clip coordinates and no matrix has
// to be set.
const char* const vertex_text = "#version 130\nin vec4 pos;\nvoid main() { gl_Position = pos; }";
const char* const fragment_text = "#version 130\nuniform vec4 colour;\nvoid main() { gl_FragColor = colour; }";

// Corners in triangle strip order: the two triangles cover clip space from -1 to 1, so the centre
// pixel is covered whatever the viewport size.
const glm::vec4 quad[4] = {{-1, -1, 0, 1}, {1, -1, 0, 1}, {-1, 1, 0, 1}, {1, 1, 0, 1}};

// Half the viewport's width and height serve as window coordinates, which is its centre when the
// viewport starts at (0, 0). One RGBA pixel of four bytes fits the default pack alignment of 4.
glm::u8vec4 centre_pixel() {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glm::u8vec4 px(0);
    glReadPixels(viewport[2] / 2, viewport[3] / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &px);
    return px;
}

// Rounds to nearest, as GL does when it stores a colour in 8 bits: 0.2 becomes 51, 0.4 becomes 102
// and 0.6 becomes 153. Plain truncation could land one lower when the float product falls just
// short.
glm::u8vec4 expected(glm::vec4 c) {
    return glm::u8vec4(std::lround(255 * c.r), std::lround(255 * c.g), std::lround(255 * c.b), std::lround(255 * c.a));
}

// Clearing to zero first means that a draw that covers nothing reads back as zero, not as the
// colour of an earlier draw. There is no glUseProgram or array setup here, so the two assign calls
// have to provide both before glDrawArrays.
void draw(const routine& r, const variables& v) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    r.assign_variables(v);
    r.assign_state(v);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

TEST_F(programs, LinkedStagesDrawTheColourOfTheirVariables) {
    routine::vertex vs(vertex_text);
    routine::fragment fs(fragment_text);
    ASSERT_EQ(vs.errors(), nullptr);
    ASSERT_EQ(fs.errors(), nullptr);
    routine r(vs, fs);
    ASSERT_EQ(r.errors(), nullptr);
    variables v;
    const glm::vec4 colour(0.2f, 0.4f, 0.6f, 1.0f);
    v["colour"] = colour;
    // The int is the number of vec4 elements; the component count and GL type follow from the
    // pointer's type. quad has static storage, so the pointer stays valid for the later draws.
    v["pos"] = std::pair<const glm::vec4*, int>(quad, 4);
    EXPECT_EQ(v["pos"].components(), 4);
    EXPECT_EQ(v["pos"].type(), unsigned(GL_FLOAT));
    draw(r, v);
    EXPECT_EQ(centre_pixel(), expected(colour));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // A uniform changed behind the library: the same set again sends nothing,
    // another set sends its values.
    glUniform4f(glGetUniformLocation(r.program(), "colour"), 0, 0, 0, 0);
    draw(r, v);
    EXPECT_EQ(centre_pixel(), glm::u8vec4(0));
    // Holds equal values under a different set. The colour returning shows that the skip depends
    // on which set was pushed last and not on the values alone.
    variables other;
    other["colour"] = colour;
    other["pos"] = std::pair<const glm::vec4*, int>(quad, 4);
    draw(r, other);
    EXPECT_EQ(centre_pixel(), expected(colour));
    // A change of the value in the first set is sent on its next push.
    v["colour"] = glm::vec4(1, 0, 0, 1);
    draw(r, v);
    EXPECT_EQ(centre_pixel(), glm::u8vec4(255, 0, 0, 255));
}

TEST_F(programs, BlendingThroughTheCacheAndBehindIt) {
    routine::vertex vs(vertex_text);
    routine::fragment fs(fragment_text);
    routine r(vs, fs);
    variables v;
    v["colour"] = glm::vec4(1.0f, 1.0f, 1.0f, 0.5f);
    v["pos"] = std::pair<const glm::vec4*, int>(quad, 4);
    v["gl_BlendEnable"] = true;
    v["gl_BlendFunc_color_src"] = unsigned(GL_SRC_ALPHA);
    v["gl_BlendFunc_color_dst"] = unsigned(GL_ONE_MINUS_SRC_ALPHA);
    draw(r, v);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint f = 0;
    glGetIntegerv(GL_BLEND_DST_ALPHA, &f);
    EXPECT_EQ(f, GL_ONE_MINUS_SRC_ALPHA);  // the alpha factors followed the colour ones
    // Over a cleared target, colour is 1.0 * 0.5 + 0 = 0.5, stored as 128. Alpha is scaled by
    // itself, 0.5 * 0.5 = 0.25, stored as 64.
    EXPECT_EQ(centre_pixel(), glm::u8vec4(128, 128, 128, 64));

    glDisable(GL_BLEND);  // behind the cache: the same state again makes no call
    r.assign_state(v);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    // sync() sends the cached blend state to GL without relying on a difference, so blending comes
    // back although the cache did not see the glDisable.
    device::current_state().m_blend_state.sync();
    EXPECT_TRUE(glIsEnabled(GL_BLEND));

    v["gl_BlendEnable"] = false;
    r.assign_state(v);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    v["gl_WriteMask"] = glm::bvec4(true, false, true, true);
    r.assign_state(v);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_FALSE(mask[1]);
    EXPECT_EQ(device::current_state().m_write_mask, glm::bvec4(true, false, true, true));
    // A missing gl_WriteMask does not keep the last mask: the next assign_state turns green writes
    // on again.
    v.remove("gl_WriteMask");
    r.assign_state(v);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[1]);
}

TEST_F(programs, UniformListsArraysSamplersAndBlocks) {
    routine::vertex vs("#version 430\nin vec4 pos;\nuniform float w[3];\nuniform mat4 m;\n"
                       "void main() { gl_Position = m * pos * (w[0] + w[1] + w[2]); }");
    routine::fragment fs("#version 430\nuniform sampler2D c; uniform sampler2D a; uniform isampler2D n;\n"
                         "uniform sampler3D b;\nlayout(std140) uniform params { vec4 tint; };\n"
                         "layout(std430) buffer results { vec4 r[]; };\nout vec4 o;\n"
                         "void main() { o = texture(a, vec2(0)) + texture(c, vec2(0)) + texture(b, vec3(0)) + "
                         "vec4(texture(n, vec2(0))) + tint; r[0] = o; }");
    routine r(vs, fs);
    ASSERT_EQ(r.errors(), nullptr) << r.errors();
    std::vector<std::string> names;
    for (auto& u : r.uniforms()) names.push_back(u.m_name);
    // An array gets one entry per element, whereas GL reports it as the single name "w[0]".
    for (const char* n : {"w[0]", "w[1]", "w[2]", "m", "n", "params", "results"})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
    // Guards against adding an index to a name that already ends in one.
    EXPECT_EQ(std::count(names.begin(), names.end(), std::string("w[0][0]")), 0);
    // Keeps size() - 2 below from wrapping around.
    ASSERT_GE(r.uniforms().size(), 2u);
    const auto& last = r.uniforms().back();
    EXPECT_STREQ(last.m_name, "results");
    EXPECT_EQ(last.m_type, unsigned(GL_SHADER_STORAGE_BLOCK));
    // Plain uniforms come first in rising location order, then uniform blocks, then storage
    // blocks. The loop stops two short of the end because it compares locations of plain uniforms.
    EXPECT_EQ(r.uniforms()[r.uniforms().size() - 2].m_type, unsigned(GL_UNIFORM_BLOCK));
    for (std::size_t i = 1; i + 2 < r.uniforms().size(); ++i)
        EXPECT_LT(r.uniforms()[i - 1].m_location, r.uniforms()[i].m_location);
    ASSERT_EQ(r.samplers().size(), 3u);  // the integer sampler is a plain uniform
    std::vector<int> units;
    for (auto& s : r.samplers()) units.push_back(s.m_unit);
    // Sorted because the test fixes the set of units, not which sampler gets which: three samplers
    // take 0, 1 and 2 without a gap.
    std::sort(units.begin(), units.end());
    EXPECT_EQ(units, (std::vector<int>{0, 1, 2}));
    for (auto& s : r.samplers()) {
        GLint unit = -1;
        // No variables have been assigned yet, so the units must have been stored in the program
        // when the routine was built.
        glGetUniformiv(r.program(), s.m_location, &unit);
        EXPECT_EQ(unit, s.m_unit);
    }
}

TEST_F(programs, UniformBlocksTakePoolRanges) {
    routine::vertex vs(vertex_text);
    routine::fragment fs("#version 140\nlayout(std140) uniform params { vec4 tint; };\n"
                         "void main() { gl_FragColor = tint; }");
    routine r(vs, fs);
    ASSERT_EQ(r.errors(), nullptr);
    memory::uniform::upload pool;
    // One vec4 takes 16 bytes in a std140 block.
    memory::pool_subrect block = pool.subrect_alloc(16);
    const glm::vec4 tint(0, 1, 0, 1);
    block = memory::pool_subrect(&tint, 16);
    variables v;
    v["params"] = block;
    v["pos"] = std::pair<const glm::vec4*, int>(quad, 4);
    // Puts the block on binding point 0, where the pool range has to arrive for the pixel to turn
    // green.
    glUniformBlockBinding(r.program(), glGetUniformBlockIndex(r.program(), "params"), 0);
    draw(r, v);
    EXPECT_EQ(centre_pixel(), glm::u8vec4(0, 255, 0, 255));
}

TEST_F(programs, FragmentOnlyProgramsHaveUniformsAndTheBuiltInAttributes) {
    routine::fragment fs(fragment_text);
    routine r(fs);
    ASSERT_EQ(r.errors(), nullptr);
    ASSERT_EQ(r.uniforms().size(), 1u);
    EXPECT_STREQ(r.uniforms()[0].m_name, "colour");
    // A lower bound, since the list may hold more than the thirteen built-in entries.
    EXPECT_GE(r.attributes().size(), 13u);
    EXPECT_EQ(r.attributes().front().m_location, attrib_utils::default_location_gl_Color);

    // Through the fixed-function vertex array.
    variables v;
    v["colour"] = glm::vec4(0, 0, 1, 1);
    // With no vertex stage the fixed-function transform applies. Its matrices start as identity,
    // so the quad keeps its clip coordinates.
    v["gl_Vertex"] = std::pair<const glm::vec4*, int>(quad, 4);
    draw(r, v);
    EXPECT_EQ(centre_pixel(), glm::u8vec4(0, 0, 255, 255));
}

TEST_F(programs, EmptyRoutineAndDefaultLocations) {
    routine empty;
    EXPECT_EQ(empty.program(), 0u);
    ASSERT_EQ(empty.attributes().size(), 13u);
    // Built-in attributes have negative locations, clear of GL's own, which start at 0, and of -1,
    // which means not found. gl_Index resolves to -243 by name but is not among these thirteen.
    const int expected_locations[13] = {-256, -255, -254, -253, -252, -251, -250, -249, -248, -247, -246, -245, -244};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(empty.attributes()[i].m_location, expected_locations[i]);
    EXPECT_EQ(routine::get_default_location("gl_Index"), -243);
    EXPECT_EQ(routine::get_default_location("gl_MultiTexCoord4"), -250);
    EXPECT_EQ(routine::get_default_location("gl_Other"), -1);
    EXPECT_TRUE(empty.can_render_primitive(GL_POINTS));

    variables v;
    v["gl_Color"] = std::pair<const glm::vec4*, int>(quad, 4);
    empty.assign_variables(v);
    EXPECT_TRUE(glIsEnabled(GL_COLOR_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
    // A location no longer used is disabled once.
    routine::vertex vs(vertex_text);
    routine::fragment fs(fragment_text);
    routine r(vs, fs);
    // r declares pos and not gl_Color, so the array at -256 is switched off in GL. Its cache entry
    // stays, marked disabled, which is why at() can still find it.
    r.assign_variables(v);
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    EXPECT_FALSE(device::current_state().m_program_state.m_attributes.at(-256).m_enabled);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(programs, StagesJoinAndBlankTheirSources) {
    // GL's source length counts the terminating null, and glGetShaderSource writes it too, so the
    // last character is dropped. The size test keeps an empty source from wrapping to a huge
    // length.
    auto source_of = [](const routine::base& s) {
        GLint n = 0;
        glGetShaderiv(s.shader(), GL_SHADER_SOURCE_LENGTH, &n);
        std::string text(std::size_t(n), '\0');
        glGetShaderSource(s.shader(), n, nullptr, text.data());
        text.resize(text.size() ? text.size() - 1 : 0);
        return text;
    };
    // A newline follows each source. Text after #else or #endif becomes the same number of spaces,
    // with line ends kept, so positions in compiler messages still match: " // no" turns into six
    // spaces.
    struct row {
        const char* first;
        const char* second;  // null: one source
        std::string reaches;
    } rows[] = {
        {"a", "b", "a\nb\n"},
        {"#if 1\n#else // no\n#endif // comment\r\nx", nullptr, "#if 1\n#else      \n#endif           \r\nx\n"},
        {"#if 0", "#else", "#if 0\n#else\n"},
        {"#else one\n#else two", nullptr, "#else    \n#else    \n"},
    };
    for (const row& r : rows) {
        // A null second text must stay out of the list, so the one-source rows use a one-element
        // list.
        routine::vertex stage = r.second ? routine::vertex({r.first, r.second}) : routine::vertex({r.first});
        EXPECT_EQ(source_of(stage), r.reaches);
        EXPECT_NE(stage.errors(), nullptr);  // none of these is a whole shader
    }
    // Lengths shorter than the texts take only that many characters.
    const char* texts[2] = {"abc", "defg"};
    const int lengths[2] = {1, 2};
    struct sized : routine::base {
        sized(const char** t, const int* l) : base(GL_VERTEX_SHADER, t, 2, l, false) {}
    } cut(texts, lengths);
    EXPECT_EQ(source_of(cut), "a\nde\n");
    // Warnings asked for and an empty log: none.
    routine::vertex clean(vertex_text, true);
    EXPECT_EQ(clean.errors(), nullptr);
    EXPECT_EQ(clean.warnings(), nullptr);
    // Files and resources are sources too.
    const std::string text = fragment_text;
    // The size leaves out the terminating null, so this source and the array below are taken by
    // length.
    resource::resource blob(text.data(), text.size());
    routine::fragment from_blob(blob);
    EXPECT_EQ(from_blob.errors(), nullptr);
    array<char> chars(const_cast<char*>(text.c_str()), int(text.size()), 1, 1, 1);
    routine::fragment from_array(chars);
    EXPECT_EQ(from_array.errors(), nullptr);
    // A failed stage fails the link with the link log.
    routine::fragment broken("void main() { nonsense; }");
    ASSERT_NE(broken.errors(), nullptr);
    routine::vertex vs(vertex_text);
    routine failed(vs, broken);
    EXPECT_NE(failed.errors(), nullptr);
    // A failed link leaves the uniform list empty, so errors() has to be consulted before relying
    // on it.
    EXPECT_TRUE(failed.uniforms().empty());
}

TEST_F(programs, BinaryRoundTripAndShortBinaries) {
    routine::vertex vs(vertex_text);
    routine::fragment fs(fragment_text);
    routine r(vs, fs);
    // The conversion hands over a heap array that the caller must delete, or null when there is no
    // binary to give.
    std::unique_ptr<array<unsigned char>> binary(static_cast<array<unsigned char>*>(r));
    if (!binary) GTEST_SKIP() << "the driver keeps no program binaries";
    routine restored(*binary);
    ASSERT_EQ(restored.errors(), nullptr);
    ASSERT_EQ(restored.uniforms().size(), r.uniforms().size());
    for (std::size_t i = 0; i < r.uniforms().size(); ++i)
        EXPECT_STREQ(restored.uniforms()[i].m_name, r.uniforms()[i].m_name);
    ASSERT_EQ(restored.attributes().size(), r.attributes().size());
    // Without a compute stage the group size reads as 1 in all three directions.
    EXPECT_EQ(restored.local_group_size(), glm::ivec3(1));

    unsigned char two[2] = {1, 2};
    routine short_one(array<unsigned char>(two, 2, 1, 1, 1));
    EXPECT_STREQ(short_one.errors(), "Unable to use precompiled binary data.");
    std::vector<unsigned char> garbage(64, 0x5A);
    routine refused(array<unsigned char>(garbage.data(), 64, 1, 1, 1));
    EXPECT_STREQ(refused.errors(), "Unable to use precompiled binary data.");
}

TEST_F(programs, ComputeRoutinesDispatchWithTheirGroupSize) {
    // The row stride of 8 is the local width 4 times the two groups across, which gives each
    // invocation its own index: x = 5, y = 1 writes r[13] = 113.
    routine::compute cs("#version 430\nlayout(local_size_x = 4, local_size_y = 2) in;\n"
                        "layout(std430) buffer results { uint r[]; };\n"
                        "uniform uint base;\n"
                        "void main() { uint i = gl_GlobalInvocationID.y * 8u + gl_GlobalInvocationID.x; r[i] = base + i; }");
    ASSERT_EQ(cs.errors(), nullptr) << cs.errors();
    routine r(cs);
    ASSERT_EQ(r.errors(), nullptr);
    EXPECT_EQ(r.local_group_size(), glm::ivec3(4, 2, 1));
    memory::shader_storage::download pool;
    variables v;
    v["results"] = pool.subrect_alloc(16 * 4);
    v["base"] = 100u;
    glShaderStorageBlockBinding(r.program(), glGetProgramResourceIndex(r.program(), GL_SHADER_STORAGE_BLOCK, "results"), 0);
    compute(r, v, glm::ivec2(2, 2));
    // Shader writes to a storage buffer are not ordered against later reads without a barrier, so
    // it must come before the copy below.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    std::vector<unsigned> out(16);
    // Assigning to a pool_subrect that wraps client memory copies bytes into that memory: 16
    // values of 4 bytes are 64.
    memory::pool_subrect(out.data(), 64) = pool;
    for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(out[i], 100 + i);
}

TEST_F(programs, GeometryStagesLimitThePrimitive) {
    routine::vertex vs(vertex_text);
    routine::geometry gs({"#version 150\nlayout(triangles) in; layout(triangle_strip, max_vertices = 3) out;\n"
                          "void main() { for (int i = 0; i < 3; ++i) { gl_Position = gl_in[i].gl_Position; EmitVertex(); } }"},
                         GL_TRIANGLES, GL_TRIANGLE_STRIP);
    ASSERT_EQ(gs.errors(), nullptr) << gs.errors();
    routine::fragment fs(fragment_text);
    routine r(vs, gs, fs);
    ASSERT_EQ(r.errors(), nullptr) << r.errors();
    // With a geometry stage the draw mode has to suit its input primitive, or GL refuses the draw.
    // A routine without one, such as the empty routine above, accepts GL_POINTS.
    EXPECT_TRUE(r.can_render_primitive(GL_TRIANGLES));
    EXPECT_FALSE(r.can_render_primitive(GL_POINTS));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace Kelvo::OpenGL::program
