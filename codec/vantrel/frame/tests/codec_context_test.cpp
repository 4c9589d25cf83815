/*
 * Checks what a codec context decides when it is set up from picture headers: quality, colour
 * space, held height, colour matrix, worker threads and reference buffers. Later tests follow that
 * state on into a kernel context and through the table that maps a slice to its coder. Tests on
 * the fixture start without a current-user hive file, because building a context reads the
 * processor mask from there and creates it when missing. The dispatcher test swaps entries of the
 * global slice coder table and must put them back before it ends.
 */
#include "codec/vantrel/frame/codec_context.h"
#include "codec/vantrel/frame/tests/registry_sandbox.h"
#include "platform/cpu/cpu_features.h"
#include "platform/registry/registry_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace vantrel {
namespace {

namespace reg = platform::registry;

constexpr std::uint32_t kvq(char digit) { return make_fourcc('K', 'V', 'Q', digit); }

// The compression string is read by index up to its fourth character, so a shorter name needs
// padding, as in "RGB ". The flags travel in the planes field, which carries format options such
// as format_keep_bt601 here and not a plane count.
bitmap_info_header picture(std::int32_t w, std::int32_t h, const char* compression, int bits,
                           std::uint16_t flags = 0)
{
    bitmap_info_header p;
    p.width = w;
    p.height = h;
    p.compression = make_fourcc(compression[0], compression[1], compression[2], compression[3]);
    p.bit_count = std::uint16_t(bits);
    p.planes = flags;
    return p;
}

// Contexts from the create functions are handed back through destroy_encoder, so a plain
// unique_ptr with its default delete must not own them.
struct context_deleter {
    void operator()(codec_context* c) const { destroy_encoder(c); }
};
using context_ptr = std::unique_ptr<codec_context, context_deleter>;

class CodecContext : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string dir = testing::registry_sandbox();
        // A mask written by an earlier test would change the processor flags of later contexts.
        // Removing a file that does not exist just returns false, so the first test passes here
        // too.
        std::filesystem::remove(std::filesystem::path(dir) / reg::hive_file_name(reg::hive::current_user));
    }
    static reg::store store() { return reg::store::from_environment(); }
};

TEST_F(CodecContext, EncoderQualities)
{
    const auto in = picture(64, 32, "UYVY", 16);
    // Refused qualities give a null context. The accepted values are not one range: 120 and 200
    // fail while 170 works.
    EXPECT_EQ(create_encoder(in, kvq('2'), 120), nullptr);
    EXPECT_EQ(create_encoder(in, kvq('2'), 50), nullptr);
    EXPECT_EQ(create_encoder(in, kvq('2'), 200), nullptr);
    // Pairs of the quality asked for and the one held. Accepted values may be changed: 75 becomes
    // 74 and 51 becomes 52, while 99 stays odd and 30 turns into 96.
    const std::pair<int, int> cases[] = {{170, 99}, {30, 96}, {75, 74}, {51, 52}, {99, 99}};
    for (auto [asked, used] : cases) {
        context_ptr c(create_encoder(in, kvq('2'), asked));
        ASSERT_TRUE(c) << asked;
        EXPECT_EQ(c->quality, used) << asked;
    }
}

TEST_F(CodecContext, EncoderSetUp)
{
    {
        context_ptr c(create_encoder(picture(640, 480, "RGB ", 24), kvq('3'), 90));
        EXPECT_TRUE(c->setup_ok());  // alpha codec, 24-bit RGB: coded opaque
        EXPECT_EQ(c->height, 480);
        // KVQ3 carries alpha, and UYVY at 16 bits has none, so set-up refuses it. At 24 bits the
        // same code means UYVA and passes, which also shows that a refused context can be set up
        // again.
        EXPECT_EQ(c->setup_encoder(picture(640, 480, "UYVY", 16), false), -2);
        EXPECT_EQ(c->setup_encoder(picture(640, 480, "UYVY", 24), false), 0);
        EXPECT_EQ(c->space, csUYVA);
        // The last three refusals have separate causes: a compression that is no known colour
        // space, a zero width, and a height of 40000 lines.
        EXPECT_EQ(c->setup_encoder(picture(640, 480, "H264", 24), false), -2);
        EXPECT_EQ(c->setup_encoder(picture(0, 480, "UYVY", 24), false), -2);
        EXPECT_EQ(c->setup_encoder(picture(640, 40000, "UYVY", 24), false), -2);
    }
    // The negative height counts by its magnitude. A single picture holds it doubled, 2 x 480 =
    // 960, so that halving it for the layout gives the full 480 lines again.
    context_ptr single(create_single_picture_encoder(picture(640, -480, "P216", 48), kvq('5'), 90));
    EXPECT_EQ(single->space, csP216A);
    EXPECT_EQ(single->height, 960);  // coded as pictures of height / 2 lines
    EXPECT_TRUE(single->single_picture);
    EXPECT_EQ(single->layout().lines, 480);
    // With two fields the height is held as given, and the layout describes one field of 480 / 2 =
    // 240 lines.
    context_ptr fields(create_encoder(picture(640, 480, "UYVY", 16), kvq('2'), 90));
    EXPECT_EQ(fields->height, 480);
    EXPECT_EQ(fields->layout().lines, 240);
}

TEST_F(CodecContext, ColourMatrixDecision)
{
    context_ptr big(create_encoder(picture(1920, 1080, "UYVY", 16), kvq('2'), 90));
    EXPECT_TRUE(big->large_picture);
    EXPECT_TRUE(big->bt709());
    // 1000 x 1000 is still not a large picture, so BT.709 can only come from the request made by
    // the create function.
    context_ptr edge(create_encoder(picture(1000, 1000, "UYVY", 16), kvq('2'), 90));
    EXPECT_FALSE(edge->large_picture);
    EXPECT_TRUE(edge->bt709());  // the create functions ask for BT.709 unless told to keep BT.601
    context_ptr kept(create_encoder(picture(1000, 1000, "UYVY", 16, format_keep_bt601), kvq('2'), 90));
    EXPECT_FALSE(kept->bt709());
    // One column wider than the edge case above, and the request to keep BT.601 still decides.
    context_ptr kept_big(create_encoder(picture(1001, 720, "UYVY", 16, format_keep_bt601), kvq('2'), 90));
    EXPECT_FALSE(kept_big->bt709());

    // Set up directly, without a create function to ask for a matrix, the context goes by size.
    // The second set-up shows that the choice is made anew and does not stick from the large
    // picture.
    codec_context plain;
    plain.set_fourcc(kvq('2'));
    ASSERT_EQ(plain.setup_encoder(picture(1920, 1080, "UYVY", 16), false), 0);
    EXPECT_TRUE(plain.bt709());  // large
    ASSERT_EQ(plain.setup_encoder(picture(720, 576, "UYVY", 16), false), 0);
    EXPECT_FALSE(plain.bt709());
}

TEST_F(CodecContext, DecoderSetUp)
{
    codec_context c;
    c.set_fourcc(kvq('2'));
    // The output height may be negative; 480 lines are held either way, and decoding starts out as
    // a single picture.
    EXPECT_EQ(c.setup_decoder(picture(640, 480, "KVQ2", 16), picture(640, -480, "UYVY", 16)), 0);
    EXPECT_EQ(c.space, csUYVY);
    EXPECT_EQ(c.height, 480);
    EXPECT_EQ(c.layout().lines, 480);
    // The layout is worked out from this flag at the time of the call, so changing it halves the
    // lines without another set-up.
    c.single_picture = false;  // as a two-field frame sets it
    EXPECT_EQ(c.layout().lines, 240);
    // Input and output must agree in both width and height; two columns or two lines of difference
    // are enough to refuse.
    EXPECT_EQ(c.setup_decoder(picture(640, 480, "KVQ2", 16), picture(642, 480, "UYVY", 16)), -2);
    EXPECT_EQ(c.setup_decoder(picture(640, 480, "KVQ2", 16), picture(640, 482, "UYVY", 16)), -2);
    EXPECT_FALSE(c.keep_reference);
    // Reference keeping is off until set-up is given the tag.
    EXPECT_EQ(c.setup_decoder(picture(640, 480, "KVQ2", 16), picture(640, 480, "UYVY", 16), reference_mode_tag), 0);
    EXPECT_TRUE(c.keep_reference);
}

TEST_F(CodecContext, ProcessorMaskIsCreatedWhenMissing)
{
    // Expectations are compared with the host's own features, so the test also holds on a machine
    // without AVX.
    const auto& cpu = platform::host_cpu_features();
    {
        codec_context c;
        EXPECT_EQ(c.use_avx, cpu.avx);
        EXPECT_EQ(c.use_avx2, cpu.avx2);
        EXPECT_FALSE(c.use_third_level);
    }
    // The context above has gone by now; the value it wrote while being built remains in the
    // store.
    const auto v = store().get_value(reg::hive::current_user, "Software\\Tarvix\\KVQ", "ProcessorTypeMask",
                                     reg::rrf_rt_reg_dword);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->type, reg::reg_dword);
    EXPECT_EQ(v->data, reg::value::dword(255).data);

    ASSERT_TRUE(store().set_value(reg::hive::current_user, "Software\\Tarvix\\KVQ", "ProcessorTypeMask",
                                  reg::value::dword(1)));
    // The mask is read when a context is built, so each new value needs a new context. Mask 1
    // leaves AVX as the host has it and takes AVX2 away; mask 0 takes both.
    codec_context masked;
    EXPECT_EQ(masked.use_avx, cpu.avx);
    EXPECT_FALSE(masked.use_avx2);
    ASSERT_TRUE(store().set_value(reg::hive::current_user, "Software\\Tarvix\\KVQ", "ProcessorTypeMask",
                                  reg::value::dword(0)));
    codec_context none;
    EXPECT_FALSE(none.use_avx);
    EXPECT_FALSE(none.use_avx2);
}

TEST_F(CodecContext, ParallelDecision)
{
    // By the picture's size alone: this program's own switches are off, and
    // the machine's are not looked at.
    struct row {
        int w, h;
        bool parallel;
    };
    // Not a plain threshold: 3842 x 2160 is larger than 3840 x 2160 and yet is not coded in
    // parallel.
    const row rows[] = {{1920, 1080, false}, {3840, 2160, true}, {3842, 2160, false}, {2048, 1088, true}};
    for (const auto& r : rows) {
        codec_context c;
        c.set_fourcc(kvq('0'));
        ASSERT_EQ(c.setup_decoder(picture(r.w, r.h, "KVQ0", 16), picture(r.w, r.h, "UYVY", 16)), 0);
        EXPECT_EQ(c.parallel_decode, r.parallel) << r.w << "x" << r.h;
        // Set-up starts the worker threads itself, and leaves them unstarted when the decision is
        // against parallel work.
        EXPECT_EQ(c.workers[0].started(), r.parallel) << r.w << "x" << r.h;
        // An encoder of single pictures decides on the picture's size, not
        // on the doubled height it then holds.
        codec_context e;
        e.set_fourcc(kvq('0'));
        ASSERT_EQ(e.setup_encoder(picture(r.w, r.h, "UYVY", 16), true), 0);
        EXPECT_EQ(e.parallel_encode, r.parallel) << r.w << "x" << r.h;
    }
}

TEST_F(CodecContext, ReferenceBuffers)
{
    codec_context c;
    c.set_fourcc(kvq('5'));
    // 1918 columns round up to 120 macroblocks and 1080 lines to 68, which four slices share as 17
    // rows each.
    ASSERT_EQ(c.setup_encoder(picture(1918, 1080, "UYVY", 24), true, reference_mode_tag), 0);
    // 120 columns, 68 rows, 17 per slice; luma, chroma and alpha of 4:4:4 with alpha.
    const std::size_t per_slice = std::size_t(120 * 17 + 2 * 120 * 17 + 120 * 17) * 512;
    for (int s = 0; s < 3; ++s) EXPECT_EQ(c.reference[0][s].size(), per_slice);
    // The last slice holds one more macroblock per row of the picture: 68 x 2048 = 139264 bytes on
    // top of 4177920.
    EXPECT_EQ(c.reference[0][3].size(), per_slice + 68 * 2048);  // and the right-edge column
    EXPECT_EQ(c.reference[1][0].size(), 0u);                     // single pictures need one field
    EXPECT_EQ(std::uintptr_t(c.reference[0][1].data()) % 16, 0u);
}

TEST_F(CodecContext, ReferenceBuffersHoldEveryRecordOfTheirSlice)
{
    // 128 bytes a coded block; run-coded alpha keeps its 16 rows of 16 bytes.
    struct stream {
        char digit;
        int blocks;
        int alpha_row_bytes;
    };
    // Digits 7 and 9 code alpha as four more blocks, 8 + 4 = 12 and 12 + 4 = 16, so they have no
    // run-coded bytes. A KVQ3 macroblock needs 128 x 8 + 256 = 1280 bytes.
    const stream streams[] = {{'0', 6, 0},  {'1', 6, 256}, {'2', 8, 0},   {'3', 8, 256},
                              {'4', 12, 0}, {'5', 12, 256}, {'7', 12, 0}, {'9', 16, 0}};
    struct size {
        std::int32_t w, h;
        bool fields;
    };
    // Slices of one, three or an odd number of rows, with and without an edge column.
    const size sizes[] = {{64, 48, false}, {64, 80, true}, {47, 35, false}, {1, 1, false}, {80, 208, true}};
    for (const stream& st : streams)
        for (const size& sz : sizes) {
            codec_context c;
            c.set_fourcc(kvq(st.digit));
            // AYUV at 32 bits is accepted by all the codes listed, with or without alpha, so one
            // input format serves the whole table.
            ASSERT_EQ(c.setup_encoder(picture(sz.w, sz.h, "AYUV", 32), !sz.fields, reference_mode_tag), 0);
            const slice_layout layout = c.layout();
            for (int f = 0; f < (sz.fields ? 2 : 1); ++f)
                for (int s = 0; s < slices_per_picture; ++s) {
                    const std::int64_t needed =
                        layout.macroblocks_in_slice(s) * (128 * st.blocks + st.alpha_row_bytes);
                    // A lower bound, since buffers may be larger than their records need.
                    EXPECT_GE(std::int64_t(c.reference[f][s].size()), needed)
                        << "KVQ" << st.digit << " " << sz.w << "x" << sz.h << " field " << f << " slice " << s;
                }
        }
}

}  // namespace
}  // namespace vantrel

#include "codec/vantrel/frame/kernel_context.h"

namespace vantrel {
namespace {

// Status and bit position are given junk first, so the zeros expected later prove that filling
// resets them. AVX is switched on by hand to make the result independent of the host.
TEST_F(CodecContext, KernelContextFilling)
{
    codec_context c;
    c.set_fourcc(kvq('9'));
    ASSERT_EQ(c.setup_encoder(picture(64, 64, "UYVY", 24), true, reference_mode_tag), 0);
    c.code_delta = true;
    c.use_avx = true;
    kernel_context k;
    k.status = 9;
    k.bit_position = 1234;
    std::uint8_t stream[16];
    fill_kernel_context(k, c, true, c.reference[0][2].span(), stream, 16);
    EXPECT_EQ(k.quant, c.quant.encode_quant);
    // The mode is the digit of the FourCC, 9, and not the codec type, which is 5 for this code.
    EXPECT_EQ(k.mode, 9);
    EXPECT_EQ(k.coef_ref, c.reference[0][2].data());
    EXPECT_EQ(k.coef_ref_bytes, c.reference[0][2].size());
    EXPECT_EQ(k.keep_reference, 1);
    EXPECT_EQ(k.code_delta, 1);
    EXPECT_EQ(k.use_avx, 1);
    EXPECT_EQ(k.stream, stream);
    EXPECT_EQ(k.stream_bytes, 16u);
    EXPECT_EQ(k.bit_position, 0u);
    EXPECT_EQ(k.status, 0);
    EXPECT_EQ(k.mb_skip_syntax, 0);
    EXPECT_EQ(k.dc_precision, 0);
    EXPECT_EQ(k.fault_hook, nullptr);  // the kernels are bounds-safe: no hook ends the process

    // The same kernel context is filled again for decoding, with no reference. The context still
    // has AVX on, so the zero below comes from the direction alone.
    fill_kernel_context(k, c, false, {}, stream, 16);
    EXPECT_EQ(k.quant, c.quant.decode_quant);
    EXPECT_EQ(k.use_avx, 0);  // decoding runs the portable kernels
    EXPECT_EQ(k.use_avx2, 0);
}

}  // namespace
}  // namespace vantrel

#include "codec/vantrel/frame/frame_header.h"
#include "codec/vantrel/frame/slice_coders.h"

namespace vantrel {
namespace {

// Number of the recorder that ran last. It is set to -1 before each call, so a call that reaches
// no recorder cannot pass on an old value.
int dispatched = -1;

// The table holds plain function pointers, which carry no state, so the row number is built into
// the function as a template argument.
template <int d>
bool record_decode(codec_context&, const decode_planes&, slice_input, int, int, std::span<std::uint8_t>)
{
    dispatched = d;
    return true;
}

template <int d>
bool record_encode(codec_context&, slice_output&, const encode_planes&, int, int, std::span<std::uint8_t>)
{
    dispatched = d;
    return true;
}

// Each dispatcher reaches its own row of the slice coder table, and the
// slice entries pick the dispatcher from the codec type and alpha layout.
TEST(SliceDispatchers, EachReachesItsRowOfTheTable)
{
    slice_coder_table& table = slice_coders();
    // Restored on the last line of the test. The checks in between are EXPECT and not ASSERT,
    // because an early return would leave the recorders in the table for later tests.
    const slice_coder_table saved = table;
    const slice_decoder decoders[] = {record_decode<0>, record_decode<1>, record_decode<2>,
                                      record_decode<3>, record_decode<4>, record_decode<5>};
    const slice_encoder encoders[] = {record_encode<0>, record_encode<1>, record_encode<2>,
                                      record_encode<3>, record_encode<4>, record_encode<5>};
    for (int d = 0; d < dispatcher_count; ++d) {
        // The last index is the alpha flag. The context below gets the same colour space and alpha
        // = true, or its calls would miss these slots.
        table.decoders[d][csUYVY][1] = decoders[d];
        table.encoders[d][csUYVY][1] = encoders[d];
    }
    auto c = std::make_unique<codec_context>();
    c->space = csUYVY;
    c->alpha = true;
    using decode_entry = bool (codec_context::*)(const decode_planes&, slice_input, int, int);
    using encode_entry = bool (codec_context::*)(slice_output&, const encode_planes&, int, int);
    // Listed in the order of the dispatcher numbers, so that entry d must reach recorder d.
    const decode_entry decode_entries[] = {&codec_context::decode_slice_420, &codec_context::decode_slice_420_alt,
                                           &codec_context::decode_slice_422, &codec_context::decode_slice_422_alt,
                                           &codec_context::decode_slice_444, &codec_context::decode_slice_444_alt};
    const encode_entry encode_entries[] = {&codec_context::encode_slice_420, &codec_context::encode_slice_420_alt,
                                           &codec_context::encode_slice_422, &codec_context::encode_slice_422_alt,
                                           &codec_context::encode_slice_444, &codec_context::encode_slice_444_alt};
    std::uint8_t bytes[16] = {};
    for (int d = 0; d < dispatcher_count; ++d) {
        dispatched = -1;
        EXPECT_TRUE(((*c).*decode_entries[d])({}, {}, 0, 0));
        EXPECT_EQ(dispatched, d);
        slice_output out{bytes, sizeof bytes, 0};
        dispatched = -1;
        EXPECT_TRUE(((*c).*encode_entries[d])(out, {}, 0, 0));
        EXPECT_EQ(dispatched, d);
        // The recorder leaves the output untouched, so the bytes counted here come from the
        // framing alone.
        EXPECT_EQ(out.used, slice_length_bytes) << "framed behind its length field";
    }
    // Types 0..5 through encode_slice, with and without the second layout.
    for (int type = 0; type < 6; ++type)
        for (const bool second : {false, true}) {
            c->type = type;
            c->second_layout = second;
            slice_output out{bytes, sizeof bytes, 0};
            dispatched = -1;
            EXPECT_TRUE(c->encode_slice(out, {}, 0, 0));
            // Two types share a chroma format, and the layout picks within the pair: type 3 with
            // the second layout gives 2 + 1 = 3, type 5 without it gives 4.
            EXPECT_EQ(dispatched, (type / 2) * 2 + (second ? 1 : 0)) << type;
        }
    c->type = 6;
    slice_output out{bytes, sizeof bytes, 0};
    EXPECT_FALSE(c->encode_slice(out, {}, 0, 0)) << "no dispatcher for other types";
    table = saved;
}

}  // namespace
}  // namespace vantrel
