// The tracker's GL preview: the key and weight values it writes, and its
// fragment text compiled into a host shader on Mesa's software renderer, whose
// key alpha and spill colour are read back over a small picture of chroma
// values and compared with the formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kelvo/opengl/device.h"
#include "kelvo/opengl/gl.h"
#include "kelvo/opengl/program.h"
#include "vision/object_tracking.h"

namespace {

using Kelvo::OpenGL::program::routine;
using Kelvo::OpenGL::program::variables;
using Zurudezave::Optic::object_tracking_data;

// Reads back the key of one slot: x and y are its Cb and Cr, z the factor applied to the chroma
// distance and w the value the product is subtracted from.
glm::vec4 key_of(variables& v, int slot)
{
    return v[("tracking_ref_" + std::to_string(slot) + "_cb_cr_mul_add").c_str()].get_vec4();
}
// Reads back the spill weights of one slot, red, green and blue in x, y and z. The fourth
// component is 0 in each expected value here.
glm::vec4 weights_of(variables& v, int slot)
{
    return v[("tracking_wgt_" + std::to_string(slot) + "_r_g_b").c_str()].get_vec4();
}

TEST(tracker_gl_preview, key_and_weights_of_the_parameters)
{
    // Defaults: the skin-like key colour, red strictly largest.
    object_tracking_data p;
    variables v;
    p.GL_set_shader_values(0, v);
    const glm::vec4 key = key_of(v, 0);
    EXPECT_NEAR(key.x, 0.4455f, 1e-4f);
    EXPECT_NEAR(key.y, 0.6133f, 1e-4f);
    // With these two numbers the alpha is 3.8889 - 11.111 d for a chroma distance d: fully keyed
    // up to d = 0.26 and gone from d = 0.35, a soft edge 0.09 wide, the square of the 0.3
    // smoothness.
    EXPECT_NEAR(key.z, 11.111f, 1e-3f);
    EXPECT_NEAR(key.w, 3.8889f, 1e-4f);
    EXPECT_EQ(weights_of(v, 0), glm::vec4(1, 0, 0, 0));

    struct colour_case {
        float r, g, b;
        glm::vec4 weights;
    };
    // The weight is 1 for the channel that exceeds both others and 0 elsewhere. A tie for the
    // largest value gives no weight at all.
    const colour_case cases[] = {
        {0.2f, 0.9f, 0.1f, {0, 1, 0, 0}}, {0.2f, 0.3f, 0.8f, {0, 0, 1, 0}},
        {0.6f, 0.6f, 0.1f, {0, 0, 0, 0}},  // r = g > b: no strictly largest channel
        {0.5f, 0.5f, 0.5f, {0, 0, 0, 0}},
    };
    for (const colour_case& c : cases) {
        p.color().r() = c.r, p.color().g() = c.g, p.color().b() = c.b;
        p.GL_set_shader_values(0, v);
        EXPECT_EQ(weights_of(v, 0), c.weights) << c.r << " " << c.g << " " << c.b;
    }

    // Smoothness 0 keeps a soft edge of 0.01; tolerance 0 puts the key at 0.
    object_tracking_data hard;
    hard.smoothness() = 0.0f;
    hard.tolerance_c() = 0.0f;
    hard.GL_set_shader_values(1, v);
    // A factor of 100 means the alpha falls from 1 to 0 over a distance of 0.01. A finite factor
    // is needed here, as a zero-width edge would call for a division by zero.
    EXPECT_NEAR(key_of(v, 1).z, 100.0f, 1e-3f);
    EXPECT_EQ(key_of(v, 1).w, 0.0f);

    // A key colour outside the gamut is clamped to the chroma range.
    object_tracking_data blue;
    // Blue enters Cb with 0.439, so a value of 2 adds 0.878 to the offset and passes 1, where it
    // is cut. Cr stays inside the range and is left alone.
    blue.color().r() = 0.0f, blue.color().g() = 0.0f, blue.color().b() = 2.0f;
    blue.GL_set_shader_values(2, v);
    EXPECT_EQ(key_of(v, 2).x, 1.0f);
    EXPECT_EQ(key_of(v, 2).y, 0.422f);
}

TEST(tracker_gl_preview, slots_are_independent_and_a_repeat_changes_nothing)
{
    object_tracking_data p;
    variables v;
    p.GL_set_shader_values(3, v);
    // Writing one slot creates exactly its two variables. This is checked before the lookups with
    // [], since assigning through [] also creates names and so could hide a missing one.
    EXPECT_EQ(v.count(), 2u);
    EXPECT_TRUE(v.exists("tracking_ref_3_cb_cr_mul_add"));
    EXPECT_TRUE(v.exists("tracking_wgt_3_r_g_b"));
    p.GL_set_shader_values(0, v);
    // The counts are taken after both slots have been written, so a later rise can come only from
    // the calls below.
    const long long key3 = v["tracking_ref_3_cb_cr_mul_add"].change_count();
    const long long key0 = v["tracking_ref_0_cb_cr_mul_add"].change_count();
    const long long wgt0 = v["tracking_wgt_0_r_g_b"].change_count();

    // Storing equal values must not count as a change, because the program re-sends a variable on
    // the strength of that.
    p.GL_set_shader_values(0, v);
    EXPECT_EQ(v["tracking_ref_0_cb_cr_mul_add"].change_count(), key0);
    EXPECT_EQ(v["tracking_wgt_0_r_g_b"].change_count(), wgt0);

    // A new colour reaches slot 0 and leaves slot 3 as it was.
    p.color().g() = 0.9f;
    // Green at 0.9 now exceeds the default red of 200 / 255, so the weights move from red to green
    // along with the key.
    p.GL_set_shader_values(0, v);
    EXPECT_GT(v["tracking_ref_0_cb_cr_mul_add"].change_count(), key0);
    EXPECT_GT(v["tracking_wgt_0_r_g_b"].change_count(), wgt0);
    EXPECT_EQ(v["tracking_ref_3_cb_cr_mul_add"].change_count(), key3);
    EXPECT_EQ(weights_of(v, 3), glm::vec4(1, 0, 0, 0));
}

TEST(tracker_gl_preview, texts)
{
    const std::string fragment = object_tracking_data::p_GL_fragment_program();
    // The text is meant to be pasted into a host shader, so it must bring neither a #version line
    // nor a main of its own. The exact line count catches accidental edits.
    EXPECT_EQ(std::count(fragment.begin(), fragment.end(), '\n'), 31);
    EXPECT_EQ(fragment.find("#version"), std::string::npos);
    EXPECT_EQ(fragment.find("main"), std::string::npos);
    EXPECT_STREQ(object_tracking_data::p_GL_vertex_program(), "");
    EXPECT_EQ(object_tracking_data::p_GL_fragment_program(), object_tracking_data::p_GL_fragment_program());
}

// The formulas the fragment text implements, for one (Y', Cb, Cr) sample.
float expected_alpha(glm::vec4 key, glm::vec3 col)
{
    // The distance is the sum of the absolute Cb and Cr differences, and luma plays no part. A
    // sample exactly on the key gets clamp(w), so w must be at least 1 for full opacity there.
    const float d = std::fabs(col.y - key.x) + std::fabs(col.z - key.y);
    return std::clamp(key.w - d * key.z, 0.0f, 1.0f);
}

glm::vec3 expected_spill(glm::vec4 w, glm::vec3 c)
{
    // One affine function of the sample per key channel, blended by the weights. As the weights
    // hold a single 1 or none, the result is one of the three colours or black.
    const glm::vec3 r(0.1528f + c.x + 0.2098f * c.y - 0.5142f * c.z, -0.0884f + 0.8793f * c.y + 0.2967f * c.z,
                      0.2618f + 0.3577f * c.y + 0.1207f * c.z);
    const glm::vec3 g(-0.7623f + c.x + 0.7063f * c.y + 0.8124f * c.z, 0.4398f + 0.5923f * c.y - 0.4684f * c.z,
                      0.5560f - 0.5146f * c.y + 0.4070f * c.z);
    const glm::vec3 b(0.0891f + c.x - 0.2162f * c.y + 0.0388f * c.z, 0.4015f + 0.0280f * c.y + 0.1722f * c.z,
                      -0.0652f + 0.1578f * c.y + 0.9720f * c.z);
    return w.x * r + w.y * g + w.z * b;
}

// A host shader: each pixel of a size x size picture is the sample
// (luma, Cb, Cr) with Cb growing to the right and Cr upward; show 0 draws the
// spill colour, 1 the key alpha as grey.
constexpr int k_size = 32;
// Passes the corner positions through unchanged, so they must already be in clip space.
const char* const k_vertex_text = "#version 130\nin vec4 pos;\nvoid main() { gl_Position = pos; }\n";

// Builds the complete fragment shader. The order matters: GLSL wants #version first, and the
// support symbol must be defined before the text that tests for it. The 32.0 written in main has
// to stay equal to k_size, or the samples no longer match sample_at.
std::string host_fragment(bool support)
{
    std::string text = "#version 130\n";
    if (support) text += "#define tracking_support_0\n";
    text += object_tracking_data::p_GL_vertex_program();
    text += object_tracking_data::p_GL_fragment_program();
    text +=
        "uniform float luma;\n"
        "uniform float show;\n"
        "void main()\n"
        "{\n"
        "    vec3 col = vec3( luma, gl_FragCoord.x / 32.0, gl_FragCoord.y / 32.0 );\n"
        "    gl_FragColor = show > 0.5 ? vec4( vec3( tracking_alpha_0( col ) ), 1.0 )\n"
        "                              : vec4( tracking_spill_0( col ), 1.0 );\n"
        "}\n";
    return text;
}

// The half is there because gl_FragCoord lies at pixel centres: pixel 0 samples 0.5 / 32 =
// 0.015625. Rows count upwards from the bottom, as in glReadPixels.
glm::vec3 sample_at(float luma, int x, int y) { return {luma, (x + 0.5f) / k_size, (y + 0.5f) / k_size}; }

// The device is a member of the fixture, so it exists before a test body compiles its shaders and
// outlives the routines held as locals there.
struct preview_shader : ::testing::Test {
    Kelvo::OpenGL::device device;

    // Draws the quad once with the given output and returns the pixels, bottom row first. show is
    // stored before assign_variables, because that call hands the values to the program.
    std::vector<glm::u8vec4> draw(const routine& r, variables& v, float show)
    {
        v["show"] = show;
        glViewport(0, 0, k_size, k_size);
        // Clears alpha to 0 while the shader writes 1, so a pixel the quad missed differs from one
        // drawn black.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        r.assign_variables(v);
        r.assign_state(v);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        std::vector<glm::u8vec4> pixels(k_size * k_size);
        glReadPixels(0, 0, k_size, k_size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
};

// In triangle-strip order: bottom left, bottom right, top left, top right. The two triangles cover
// the whole viewport.
const glm::vec4 k_quad[4] = {{-1, -1, 0, 1}, {1, -1, 0, 1}, {-1, 1, 0, 1}, {1, 1, 0, 1}};

int level(float v) { return int(std::lround(255.0f * std::clamp(v, 0.0f, 1.0f))); }

TEST_F(preview_shader, key_alpha_and_spill_match_the_formulas)
{
    routine::vertex vs(k_vertex_text);
    const std::string text = host_fragment(true);
    routine::fragment fs(text.c_str());
    // errors() is null after a successful compile, and the message is streamed only when the
    // assertion fails.
    ASSERT_EQ(fs.errors(), nullptr) << fs.errors();
    routine r(vs, fs);
    ASSERT_EQ(r.errors(), nullptr) << r.errors();

    struct key_case {
        const char* name;
        float r, g, b, tolerance, smoothness, luma;
    };
    const key_case cases[] = {
        {"default", 200 / 255.0f, 137 / 255.0f, 119 / 255.0f, 0.7f, 0.3f, 0.5f},
        {"green", 0.1f, 0.8f, 0.2f, 0.5f, 0.1f, 0.6f},
        {"blue", 0.1f, 0.2f, 0.9f, 0.4f, 0.5f, 0.3f},
        {"no spill", 0.6f, 0.6f, 0.1f, 0.7f, 0.3f, 0.5f},
        {"hard edge", 0.7f, 0.3f, 0.3f, 0.3f, 0.0f, 0.5f},
    };
    // One set for every case, as a host keeps it: the program re-sends only
    // what changed in it.
    variables v;
    // The variable takes a pointer and a count. The array has static lifetime, so the pointer
    // stays valid for each draw.
    v["pos"] = std::pair<const glm::vec4*, int>(k_quad, 4);
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.name);
        object_tracking_data p;
        p.color().r() = c.r, p.color().g() = c.g, p.color().b() = c.b;
        p.tolerance_c() = c.tolerance;
        p.smoothness() = c.smoothness;
        p.GL_set_shader_values(0, v);
        v["luma"] = c.luma;
        // The expected pixels are computed from the values actually written, so this test covers
        // the shader text alone; the values have their own test above.
        const glm::vec4 key = key_of(v, 0), weights = weights_of(v, 0);

        const std::vector<glm::u8vec4> alpha = draw(r, v, 1.0f);
        const std::vector<glm::u8vec4> spill = draw(r, v, 0.0f);
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        int keyed = 0, faded = 0, bad = 0;
        for (int y = 0; y < k_size; ++y)
            for (int x = 0; x < k_size; ++x) {
                const glm::vec3 col = sample_at(c.luma, x, y);
                const float a = expected_alpha(key, col);
                const glm::vec3 s = expected_spill(weights, col);
                const glm::u8vec4 pa = alpha[y * k_size + x], ps = spill[y * k_size + x];
                // The clamp makes exact comparison valid: fully keyed and fully faded samples are
                // exactly 1 and 0.
                keyed += a == 1.0f;
                faded += a == 0.0f;
                // One level of slack covers rounding in the shader's arithmetic and in the
                // conversion to 8 bits. Alpha is drawn as grey, so its red channel is enough.
                const bool ok = std::abs(pa.r - level(a)) <= 1 && std::abs(ps.r - level(s.x)) <= 1 &&
                                std::abs(ps.g - level(s.y)) <= 1 && std::abs(ps.b - level(s.z)) <= 1;
                // bad counts each mismatch, but only the first five are printed, which keeps a
                // wholly wrong picture readable.
                if (!ok && ++bad <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " alpha " << int(pa.r) << " want " << level(a)
                                  << " spill " << int(ps.r) << "," << int(ps.g) << "," << int(ps.b) << " want "
                                  << level(s.x) << "," << level(s.y) << "," << level(s.z);
            }
        EXPECT_EQ(bad, 0);
        // The picture shows a keyed patch around the key chroma, faded elsewhere.
        EXPECT_GT(keyed, 0);
        EXPECT_GT(faded, 0);
        // Without a strictly largest channel the weights are zero, so the spill picture must be
        // black; the 255 comes from the host's fixed alpha and shows the pixels were drawn.
        if (weights == glm::vec4(0)) {
            EXPECT_TRUE(std::all_of(spill.begin(), spill.end(), [](glm::u8vec4 p) { return p == glm::u8vec4(0, 0, 0, 255); }));
        }
    }

    // Tolerance 0: nothing is keyed.
    object_tracking_data none;
    // The key's w is then 0, so the alpha is clamp(-d * z), which is 0 even for a sample that hits
    // the key chroma exactly.
    none.tolerance_c() = 0.0f;
    none.GL_set_shader_values(0, v);
    const std::vector<glm::u8vec4> alpha = draw(r, v, 1.0f);
    EXPECT_TRUE(std::all_of(alpha.begin(), alpha.end(), [](glm::u8vec4 p) { return p.r == 0; }));
}

TEST_F(preview_shader, without_the_support_symbol_the_functions_pass_the_sample_through)
{
    routine::vertex vs(k_vertex_text);
    const std::string text = host_fragment(false);
    routine::fragment fs(text.c_str());
    ASSERT_EQ(fs.errors(), nullptr) << fs.errors();
    routine r(vs, fs);
    ASSERT_EQ(r.errors(), nullptr) << r.errors();
    variables v;
    // The key and weights are set as usual, which shows that a host may keep supplying them when
    // the symbol is left out.
    object_tracking_data().GL_set_shader_values(0, v);
    v["pos"] = std::pair<const glm::vec4*, int>(k_quad, 4);
    v["luma"] = 0.25f;
    const std::vector<glm::u8vec4> alpha = draw(r, v, 1.0f);
    const std::vector<glm::u8vec4> spill = draw(r, v, 0.0f);
    for (int y = 0; y < k_size; ++y)
        for (int x = 0; x < k_size; ++x) {
            const glm::vec3 col = sample_at(0.25f, x, y);
            // With the functions passing through, the alpha is 1 for all samples, however far from
            // the key.
            ASSERT_EQ(alpha[y * k_size + x].r, 255);
            // The spill output is the sample itself: red holds the luma, 0.25 or level 64, green
            // the Cb growing to the right and blue the Cr growing upwards.
            const glm::u8vec4 p = spill[y * k_size + x];
            ASSERT_TRUE(std::abs(p.r - level(col.x)) <= 1 && std::abs(p.g - level(col.y)) <= 1 &&
                        std::abs(p.b - level(col.z)) <= 1)
                << x << "," << y;
        }
}

}  // namespace
