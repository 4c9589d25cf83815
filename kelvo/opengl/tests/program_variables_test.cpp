/*
 * Checks how named variables hold values and data bindings, and how a set of them reaches a
 * program and the GL state. The plain tests create no device: they assign to a var and read back
 * its type, components, size, offset and change count. The with_device tests push a set through a
 * routine or the cached device state and then query GL for what arrived. A var holds either a
 * value or a binding, and assigning one replaces the other.
 */
#include "kelvo/opengl/array_all.h"
#include "kelvo/opengl/attrib_utils.h"
#include "kelvo/opengl/device.h"
#include "kelvo/opengl/gl.h"
#include "kelvo/opengl/program.h"
#include "kelvo/opengl/program_variables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace Kelvo::OpenGL::program {
namespace {

TEST(ProgramVariables, ChangeCountsFollowTypeAndBytes) {
    variables v;
    variables::var& x = v["x"];
    EXPECT_EQ(x.change_count(), 0);
    x = glm::vec4(1, 0, 0, 1);
    // Same type and same bytes as before, so the count stays at 1.
    x = glm::vec4(1, 0, 0, 1);
    EXPECT_EQ(x.change_count(), 1);
    x = glm::vec4(1, 0, 0, 0.5f);
    EXPECT_EQ(x.change_count(), 2);
    EXPECT_EQ(x.get_vec4(), glm::vec4(1, 0, 0, 0.5f));
    x = 0.0f;
    x = 0.0f;
    EXPECT_EQ(x.change_count(), 3);
    // -0.0f == 0.0f holds in C++, so comparing values would miss this change; comparing bytes sees
    // the sign bit.
    x = -0.0f;  // other bytes
    EXPECT_EQ(x.change_count(), 4);
    x = 1.0f;
    x = 1;  // another tag
    EXPECT_EQ(x.change_count(), 6);
    EXPECT_EQ(x.type(), unsigned(GL_INT));
    x = glm::dmat4(1.0);
    EXPECT_EQ(x.type(), unsigned(GL_DOUBLE_MAT4));
    // Bindings always count, even when the same.
    const glm::vec3 points[2] = {};
    x = std::pair<const glm::vec3*, int>(points, 2);
    x = std::pair<const glm::vec3*, int>(points, 2);
    // The count was 6 after the int, the dmat4 made it 7, and the two bindings add one each.
    EXPECT_EQ(x.change_count(), 9);
    // A value after data clears the binding.
    x = glm::vec4(0);
    // Components, size, offset and normalization describe bound data, so for a plain value they
    // read as zero or false.
    EXPECT_EQ(x.pool(), nullptr);
    EXPECT_EQ(x.offset(), 0u);
    EXPECT_EQ(x.components(), 0);
    EXPECT_EQ(x.size(), 0);
    EXPECT_FALSE(x.normalized());
}

TEST(ProgramVariables, GettersByTag) {
    variables v;
    // A var that has not been assigned has type 0, and its getters give zero or false.
    const variables::var& fresh = v["fresh"];
    EXPECT_EQ(fresh.type(), 0u);
    EXPECT_EQ(fresh.size(), 0);
    EXPECT_EQ(fresh.get_vec4(), glm::vec4(0));
    EXPECT_EQ(fresh.get_bvec4(), glm::bvec4(false));
    EXPECT_FALSE(fresh.get_bool());
    EXPECT_EQ(fresh.get_enum(), 0u);

    v["v3"] = glm::vec3(1, 2, 3);
    // Missing components are filled with 0, including w, which is not set to 1.
    EXPECT_EQ(v["v3"].get_vec4(), glm::vec4(1, 2, 3, 0));
    EXPECT_EQ(v["v3"].get_bvec4(), glm::bvec4(true, true, true, false));
    EXPECT_EQ(v["v3"].get_enum(), 1u);
    v["neg"] = -1.7f;
    // The float is cut towards zero to -1 and then wraps to 2^32 - 1. Converting a negative float
    // straight to unsigned would be undefined in C++.
    EXPECT_EQ(v["neg"].get_enum(), 4294967295u);
    v["s8"] = static_cast<signed char>(-2);
    // The byte is sign-extended before it becomes unsigned, so -2 gives 0xFFFFFFFE and not 0xFE.
    EXPECT_EQ(v["s8"].get_enum(), 0xFFFFFFFEu);
    v["u16"] = glm::u16vec2(7, 0);
    EXPECT_EQ(v["u16"].get_bvec4(), glm::bvec4(true, false, false, false));
    v["i64"] = glm::i64vec2(-5, 1ll << 40);
    // 2^40 is a power of two, so float holds it exactly and the comparison can be strict.
    EXPECT_EQ(v["i64"].get_vec4(), glm::vec4(-5, float(1ll << 40), 0, 0));
    EXPECT_EQ(v["i64"].get_enum(), unsigned(-5));
    v["nan"] = std::nanf("");
    // NaN is unequal to zero and so counts as true.
    EXPECT_TRUE(v["nan"].get_bool());
    v["m"] = glm::mat2(1.0f);
    // Matrices have no vector reading: the result is zero even though the identity matrix has ones
    // in it.
    EXPECT_EQ(v["m"].get_vec4(), glm::vec4(0));
    v["b"] = glm::bvec2(true, false);
    EXPECT_EQ(v["b"].get_vec4(), glm::vec4(1, 0, 0, 0));
}

TEST(ProgramVariables, SetOperationsKeepOrder) {
    variables v;
    const variables& cv = v;
    EXPECT_FALSE(v.exists("a"));
    EXPECT_EQ(v.get_var("a"), nullptr);
    EXPECT_EQ(v.count(), 0u);
    cv["a"];  // a const lookup adds the name as well
    v("b");
    v["c"];
    EXPECT_EQ(v.count(), 3u);
    v.remove("zz");
    EXPECT_EQ(v.count(), 3u);
    // Removal closes the gap and keeps the order, so b moves to index 0 and c to index 1.
    v.remove("a");
    ASSERT_EQ(v.count(), 2u);
    EXPECT_STREQ(v.name_at(0), "b");
    EXPECT_STREQ(v.name_at(1), "c");
    variables::var& b = v["b"];
    for (int i = 0; i < 50; ++i) v[("n" + std::to_string(i)).c_str()];
    EXPECT_EQ(&b, &v["b"]);  // vars stay where they are as the set grows
    v["c"] = 5;
    // Copies the type and value of c but not its name or count: b goes from 0 to 1 by its own
    // change.
    b = v["c"];
    EXPECT_STREQ(b.name(), "b");
    EXPECT_EQ(b.type(), unsigned(GL_INT));
    EXPECT_EQ(b.change_count(), 1);
}

TEST(ProgramVariables, TypedDataBindings) {
    using pixel_type::rgba::ui8;
    array<ui8> rgba(4, 4, 1, 1, 0);
    variables v;
    v["a"] = rgba;
    EXPECT_EQ(v["a"].type(), unsigned(GL_UNSIGNED_BYTE));
    EXPECT_EQ(v["a"].components(), 4);
    EXPECT_TRUE(v["a"].normalized());
    // Size counts elements, not bytes: 4 x 4 pixels give 16, although they take 64 bytes.
    EXPECT_EQ(v["a"].size(), 16);
    EXPECT_EQ(v["a"].offset(), rgba.level_entry(0));
    array<pixel_type::rgb::ui8> rgb(2, 2, 1, 1, 0);
    v["a"] = rgb;
    EXPECT_EQ(v["a"].components(), 3);
    array<pixel_type::r::f32> r(2, 2, 1, 1, 0);
    v["a"] = r;
    EXPECT_EQ(v["a"].type(), unsigned(GL_FLOAT));
    EXPECT_EQ(v["a"].components(), 1);
    array<glm::vec3> points(5, 1, 1, 1, 0);
    v["a"] = points;
    EXPECT_EQ(v["a"].components(), 3);
    // Data of glm types binds unnormalized, unlike the ui8 pixels above.
    EXPECT_FALSE(v["a"].normalized());
    array<float> cube(8, 8, -6, 1, 0);
    v["a"] = cube;
    // The depth of -6 counts as six faces: 8 * 8 * 6 = 384.
    EXPECT_EQ(v["a"].size(), 384);
    float one = 0;
    v["a"] = array<float>(&one, 0, 0, 0, 1);
    // Extents of zero count as one, so a single value can be bound this way.
    EXPECT_EQ(v["a"].size(), 1);

    // A region of level 2 (4 x 2) of a 16 x 8 image starts at element 5 of
    // that level; its 4 elements would run one past the level, so 3 count.
    array<ui8> image(16, 8, 1, 0, 0);
    v["r"] = array_subrect<ui8>{&image, 2, 2, 1, 1, 1, 0, 2};
    // Braces give the extent first, then the origin, then the level. From origin (1, 1) in a level
    // 4 wide, the start is 1 * 4 + 1 = 5 elements of 4 bytes, or 20 bytes.
    EXPECT_EQ(v["r"].offset(), image.level_entry(2) + 20);
    EXPECT_EQ(v["r"].size(), 3);
    v["r"] = array_subrect<ui8>{&image, 2, 1, 1, 1, 0, 0, 1};  // inside level 1: all count
    EXPECT_EQ(v["r"].size(), 2);
    // A region reaching past its level counts only the elements left there.
    v["r"] = array_subrect<ui8>{&image, 4, 2, 1, 2, 1, 0, 2};  // level 2 is 4 x 2: 2 elements left from (2, 1)
    EXPECT_EQ(v["r"].size(), 2);
    v["r"] = array_subrect<ui8>{&image, 4, 4, 1, 8, 8, 0, 2};  // starts past the level
    // The typed region still binds, with nothing in it. A region of a run-time typed image that
    // starts past its level leaves the var as it was.
    EXPECT_EQ(v["r"].size(), 0);

    // A void pointer says nothing about its elements, so the type is 0 while the count is kept.
    v["u"] = std::pair<const void*, int>(nullptr, 6);
    EXPECT_EQ(v["u"].type(), 0u);
    EXPECT_EQ(v["u"].size(), 6);
    EXPECT_EQ(v["u"].offset(), 0u);
    v["p"] = memory::pool_subrect(reinterpret_cast<const void*>(64), (1ull << 32) + 7);
    EXPECT_EQ(v["p"].type(), unsigned(GL_BYTE));
    // The byte count is held in 32 bits, so 2^32 + 7 leaves 7. The address 64 is just stored; no
    // test code reads through it.
    EXPECT_EQ(v["p"].size(), 7);
}

// For the tests that make GL calls: the device is built before the test body and outlives the
// routines declared in it.
struct with_device : ::testing::Test {
    device d;
};

TEST_F(with_device, UniformsAreSentAsTheProgramDeclaresThem) {
    routine::vertex vs("#version 130\nin vec4 pos; void main() { gl_Position = pos; }");
    routine::fragment fs("#version 130\nuniform bvec2 flags; uniform int bits; uniform uint small;\n"
                         "void main() { gl_FragColor = vec4(flags.x ? 1.0 : 0.0, flags.y ? 1.0 : 0.0, float(bits), float(small)); }");
    routine r(vs, fs);
    ASSERT_EQ(r.errors(), nullptr);
    variables v;
    v["flags"] = glm::u8vec2(7, 0);  // declared bvec2: sent as (1, 0)
    v["bits"] = 1.0f;                // declared int: its bit pattern arrives
    // 40000 does not fit a signed 16-bit value, so widening it as signed would send a different
    // number.
    v["small"] = static_cast<unsigned short>(40000);
    r.assign_variables(v);
    // The -1 values cannot be mistaken for a result, so a query that writes nothing fails the
    // checks.
    GLint flags[2] = {-1, -1}, bits = 0;
    GLuint small = 0;
    glGetUniformiv(r.program(), glGetUniformLocation(r.program(), "flags"), flags);
    glGetUniformiv(r.program(), glGetUniformLocation(r.program(), "bits"), &bits);
    glGetUniformuiv(r.program(), glGetUniformLocation(r.program(), "small"), &small);
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(flags[1], 0);
    EXPECT_EQ(bits, 0x3F800000);
    EXPECT_EQ(small, 40000u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(with_device, SixtyFourBitUniformsTakeTheArbCalls) {
    routine::vertex vs("#version 130\nin vec4 pos; void main() { gl_Position = pos; }");
    // With "require", a driver that lacks the extension fails the compile, and the check on the
    // routine below then prints the log.
    routine::fragment fs("#version 400\n#extension GL_ARB_gpu_shader_int64 : require\nuniform int64_t big;\n"
                         "out vec4 o; void main() { o = vec4(float(big)); }");
    routine r(vs, fs);
    ASSERT_EQ(r.errors(), nullptr) << r.errors();
    variables v;
    // Needs more than 32 bits: a call that kept the low half would deliver 3.
    v["big"] = (1ll << 40) + 3;
    r.assign_variables(v);
    GLint64 got = 0;
    glGetUniformi64vARB(r.program(), glGetUniformLocation(r.program(), "big"), &got);
    EXPECT_EQ(got, (1ll << 40) + 3);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(with_device, AttributeUtilitiesReachTheirArrays) {
    attrib_utils u;
    // -250 is the default location of gl_MultiTexCoord4. The texture coordinate array is enabled
    // per client texture unit, so the test selects unit 4 before asking, then unit 0 to see that
    // it was left alone.
    u.enable_state(-250);
    glClientActiveTexture(GL_TEXTURE4);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    glClientActiveTexture(GL_TEXTURE0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    u.disable_state(-250);
    glClientActiveTexture(GL_TEXTURE4);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));

    const float data[4] = {};
    u.enable_state(0);
    u.set_pointer(0, 2, GL_FLOAT, GL_TRUE, data);
    GLint enabled = 0, normalized = 0, size = 0;
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(normalized, 1);
    EXPECT_EQ(size, 2);
    // Generic attribute 0 and the fixed-function vertex array have separate enable flags.
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    u.enable_state(-244);
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    // glVertexPointer has no normalized parameter, so the GL_TRUE given here does not reach GL.
    u.set_pointer(-244, 3, GL_FLOAT, GL_TRUE, data);
    GLint vsize = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_SIZE, &vsize);
    EXPECT_EQ(vsize, 3);
    u.enable_state(-1);  // not located: skipped rather than refused by GL
    u.enable_state(-243);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(with_device, StateVariablesMakeOnlyTheCallsThatChangeSomething) {
    device_state& s = device::current_state();
    variables none;
    s.assign_state(none);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    variables v;
    v["gl_BlendEnable"] = true;
    v["gl_BlendFunc_color_src"] = unsigned(GL_ONE);
    v["gl_BlendFunc_color_dst"] = unsigned(GL_ONE);
    // GL_ZERO is 0, the same number get_enum gives for a var without a value, so it reads as "not
    // given" and the alpha factor follows the colour one.
    v["gl_BlendFunc_alpha_dst"] = unsigned(GL_ZERO);
    s.assign_state(v);
    GLint f = 0;
    glGetIntegerv(GL_BLEND_DST_ALPHA, &f);
    EXPECT_EQ(f, GL_ONE);  // an alpha factor of zero is never set on its own
    v["gl_BlendColor"] = glm::vec4(0.5f);
    s.assign_state(v);
    GLfloat colour[4] = {};
    glGetFloatv(GL_BLEND_COLOR, colour);
    EXPECT_EQ(colour[0], 0.5f);
    v["gl_BlendEnable"] = false;
    v["gl_BlendColor"] = glm::vec4(0.25f);  // ignored while blending is off
    s.assign_state(v);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    glGetFloatv(GL_BLEND_COLOR, colour);
    EXPECT_EQ(colour[0], 0.5f);
    // Leads to the same GL colour mask as gl_WriteMask.
    v["gl_ColorMask"] = glm::bvec4(false, true, true, true);
    s.assign_state(v);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_FALSE(mask[0]);
    v["gl_DepthMask"] = false;
    s.assign_state(v);
    // Starts as true so that a failed query cannot pass for a cleared mask.
    GLboolean depth = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth);
    EXPECT_FALSE(depth);
}

// Images of a run-time type bind as the typed regions of their type; boxes
// whose level or origin the image lacks, and empty images, change nothing.
TEST(ProgramVariables, RunTimeTypedImagesBindAsTheirType) {
    variables v;
    array_all rgba(array_all::pixel_type_rgba_ui8, 16, 8, 1, 0, 0);
    v["a"] = rgba;
    EXPECT_EQ(v["a"].type(), unsigned(GL_UNSIGNED_BYTE));
    EXPECT_EQ(v["a"].components(), 4);
    EXPECT_EQ(v["a"].size(), 128);
    EXPECT_EQ(v["a"].offset(), rgba.level_entry(0));
    // subrect takes the origin first and then the extent, the reverse of the braces of
    // array_subrect.
    v["a"] = rgba.subrect(1, 1, 0, 2, 2, 1, 2);  // as the typed region of level 2
    EXPECT_EQ(v["a"].offset(), rgba.level_entry(2) + 20);
    EXPECT_EQ(v["a"].size(), 3);
    const array_all cube(50, 8, 8, -6, 1, 0);  // r f32
    v["c"] = cube;
    EXPECT_EQ(v["c"].type(), unsigned(GL_FLOAT));
    EXPECT_EQ(v["c"].size(), 384);
    array_all packed(78, 8, 4, 1, 1, 0), blocks(87, 16, 16, 1, 1, 0);
    v["p"] = packed.subrect(0, 1, 0, 8, 2, 1, 0);
    EXPECT_EQ(v["p"].type(), unsigned(GL_BYTE));
    // Bound as bytes: two rows of 8 pixels at 4 bytes each make 64.
    EXPECT_EQ(v["p"].size(), 64);
    v["b"] = blocks.subrect(4, 4, 0, 4, 4, 1, 0);
    // Origins are in pixels and storage is in 4 x 4 blocks of 16 bytes. Pixel (4, 4) lies in block
    // (1, 1), and with 4 blocks to a row that is block 1 * 4 + 1 = 5.
    EXPECT_EQ(v["b"].offset(), blocks.level_entry(0) + 5 * 16);
    EXPECT_EQ(v["b"].size(), 16);

    // A binding raises the count even when it repeats the last one, so an unchanged count proves
    // that the assignments below bound nothing.
    const long long before = v["a"].change_count();
    const std::uint64_t offset = v["a"].offset();
    array_all empty, no_type(92, 4, 4, 1, 1, 0);
    v["a"] = empty;
    v["a"] = no_type;
    v["a"] = rgba.subrect(0, 0, 0, 4, 4, 1, 9);    // no such level
    v["a"] = rgba.subrect(-1, 0, 0, 4, 4, 1, 0);   // before the level
    v["a"] = rgba.subrect(16, 0, 0, 1, 1, 1, 0);   // past its end
    v["a"] = rgba.subrect(0, 0, 1, 1, 1, 1, 0);    // no slice 1
    v["a"] = rgba.subrect(0, 0, 0, 0, 1, 1, 0);    // nothing in it
    EXPECT_EQ(v["a"].change_count(), before);
    EXPECT_EQ(v["a"].offset(), offset);
}

}  // namespace
}  // namespace Kelvo::OpenGL::program

namespace Kelvo::OpenGL::program {
namespace {

TEST(ProgramVariables, PackedAndBlockRegionsBindTheirBytes) {
    // The components of rgb10_a2 share one 32-bit word and have no separate GL component type
    // here, so regions bind as bytes and sizes count bytes.
    array<pixel_type::rgba::rgb10_a2> packed(8, 4, 1, 1, 0);
    variables v;
    v["p"] = array_subrect<pixel_type::rgba::rgb10_a2>{&packed, 8, 2, 1, 0, 1, 0, 0};
    EXPECT_EQ(v["p"].type(), unsigned(GL_BYTE));
    EXPECT_EQ(v["p"].offset(), packed.level_entry(0) + 32);  // row 1
    EXPECT_EQ(v["p"].size(), 64);                           // two whole rows
    v["p"] = array_subrect<pixel_type::rgba::rgb10_a2>{&packed, 8, 8, 1, 0, 2, 0, 0};
    // Eight rows are asked for from row 2 of 4, which leaves 2 rows * 8 pixels * 4 bytes = 64.
    EXPECT_EQ(v["p"].size(), 64);  // only the two rows left in the level

    array<pixel_type::s3tc::dxt5> blocks(16, 16, 1, 1, 0);
    v["b"] = array_subrect<pixel_type::s3tc::dxt5>{&blocks, 4, 4, 1, 4, 4, 0, 0};
    EXPECT_EQ(v["b"].offset(), blocks.level_entry(0) + 5 * 16);  // block (1, 1)
    // A 4 x 4 pixel region is a single block, so the size is its 16 bytes and not 16 pixels.
    EXPECT_EQ(v["b"].size(), 16);
}

}  // namespace
}  // namespace Kelvo::OpenGL::program
