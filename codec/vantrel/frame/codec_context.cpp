/*
 * Sets up a codec context as a decoder or an encoder and holds its settings: processor features,
 * picture size, colour rules, quantiser tables, reference records and slice workers. The create
 * functions build a context, apply the FourCC, set the quality for an encoder and then run the
 * setup, whose outcome is kept in setup_ok(). The FourCC comes before the setup because the size
 * of the reference records depends on type and alpha. In the setup the size fields come before the
 * reference buffers, and the worker threads start last. Any failure to get reference memory or
 * threads turns that feature off and the context goes on without it.
 */
#include "codec/vantrel/frame/codec_context.h"

#include "codec/vantrel/frame/parallel_switch.h"
#include "codec/vantrel/loaders/loader_formats.h"
#include "platform/cpu/cpu_features.h"
#include "platform/registry/registry_store.h"

#include <cstdlib>
#include <new>

namespace vantrel {

namespace {

constexpr const char* settings_key = "Software\\Tarvix\\KVQ";
constexpr const char* processor_mask_value = "ProcessorTypeMask";
constexpr std::uint32_t all_processor_types = 255;

// Pictures above 1920 x 1080 whose width is a multiple of 16 use the workers.
constexpr std::int64_t parallel_pixel_threshold = 2073600;

// Zero and negative sides are refused; the callers pass the height without its sign.
bool size_ok(std::int32_t w, std::int32_t h) { return w > 0 && w <= max_picture_side && h > 0 && h <= max_picture_side; }

}  // namespace

codec_context::codec_context()
{
    // The workers share one team, and each is told the index of its slice.
    for (int i = 0; i < slices_per_picture; ++i) workers[i].set_owner(&team, i);
    // The qualified name calls the free function, which the member of the same name would hide.
    // Tables and quality must agree from here on, since the member skips the rebuild when the
    // quality is unchanged.
    vantrel::build_quantiser_tables(96, quant);
    quality = 96;
    const auto& cpu = platform::host_cpu_features();
    use_avx = cpu.avx;
    use_avx2 = cpu.avx2;
    use_third_level = false;

    namespace reg = platform::registry;
    const auto store = reg::store::from_environment();
    std::uint32_t mask = all_processor_types;
    if (const auto v = store.get_value(reg::hive::current_user, settings_key, processor_mask_value,
                                       reg::rrf_rt_dword)) {
        // The four bytes are stored low byte first: 01 00 00 00 gives 1. When the value is absent,
        // the branch below writes 255, which takes nothing away.
        mask = std::uint32_t(v->data[0]) | std::uint32_t(v->data[1]) << 8 | std::uint32_t(v->data[2]) << 16 |
               std::uint32_t(v->data[3]) << 24;
    } else if (!store.set_value(reg::hive::current_user, settings_key, processor_mask_value,
                                reg::value::dword(all_processor_types))) {
        // A key that cannot be created leaves the processor's own permissions in force.
        return;
    }
    // The mask can only take a feature away: 1 keeps AVX and drops AVX2, and no value turns on
    // what the processor lacks.
    use_avx = use_avx && (mask & 1);
    use_avx2 = use_avx2 && (mask & 2);
    use_third_level = use_third_level && (mask & 4);
}

// The threads use the team and the buffers of this context, so they stop before any member is
// destroyed.
codec_context::~codec_context() { stop_workers(); }

bool codec_context::set_fourcc(std::uint32_t code)
{
    const auto e = lookup_fourcc(code);
    if (!e) return false;
    fourcc = e->fourcc;
    type = e->type;
    alpha = e->alpha;
    second_layout = e->second_layout;
    return true;
}

std::int32_t codec_context::picture_lines(bool field_picture) const
{
    // An odd last line belongs to no field: 1081 lines give fields of 540.
    return field_picture ? height / 2 : height;
}

std::int32_t codec_context::plane1_stride(std::int32_t stride0) const
{
    // These two layouts have a chroma pair for each pixel, twice the bytes of a luma line: a
    // stride of 1920 gives 3840.
    return space == csNV24 || space == csYA44 ? 2 * stride0 : stride0;
}

std::int32_t codec_context::input_plane1_pitch(std::int32_t stride0) const
{
    // YA input holds luma and alpha in plane 0, two bytes a pixel, so its
    // chroma lines are narrower than a stride. The pixel loaders step by
    // these pitches: a field must start where they read its first line.
    switch (space) {
    case csNV12: return chroma_pitch(loader_format::nv12, stride0);
    case csNV16: return chroma_pitch(loader_format::nv16, stride0);
    case csNV24: return chroma_pitch(loader_format::nv24, stride0);
    case csYA20: return chroma_pitch(loader_format::ya20, stride0);
    case csYA22: return chroma_pitch(loader_format::ya22, stride0);
    case csYA44: return chroma_pitch(loader_format::ya44, stride0);
    default: return stride0;
    }
}

void codec_context::decide_parallel()
{
    // The comparison is strict: 1920 x 1080 is exactly the threshold and stays on one thread, 1920
    // x 1088 goes to the workers. For a single-picture encoder the height is still undoubled here.
    const bool big = std::int64_t(width) * height > parallel_pixel_threshold && width % 16 == 0;
    parallel_encode = parallel_decode = big;
    // The switches can only force the workers on, also for small pictures; they never turn them
    // off.
    const parallel_switch_names names = parallel_switches();
    if (switch_is_on(names.decode.c_str())) parallel_decode = true;
    if (switch_is_on(names.encode.c_str())) parallel_encode = true;
}

void codec_context::start_workers(bool encoder, std::size_t buffer_bytes)
{
    for (auto& w : workers) {
        if (!w.start(encoder, buffer_bytes)) {
            // Without all four the context codes on the calling thread.
            stop_workers();
            parallel_encode = parallel_decode = false;
            return;
        }
    }
}

void codec_context::stop_workers()
{
    for (auto& w : workers) w.stop();
}

// Works in units of 512 bytes, the luma of one macroblock, for a slice of a quarter of the
// macroblock rows, rounded up. For 1920 x 1080 with type 0 or 1 and no alpha: 120 macroblocks by
// 17 of 68 rows are 2040 units, chroma adds 1020, and 3060 * 512 is 1566720 bytes.
std::size_t codec_context::reference_bytes(std::int32_t lines, int slice) const
{
    const std::int64_t mbw = (width + 15) / 16;
    const std::int64_t rows = (std::int64_t(lines) + 15) / 16;
    const std::int64_t r = (rows + 3) / 4;
    std::int64_t chroma = 0;
    if (type <= 1)
        chroma = (mbw * r + 1) / 2;  // a Cb and a Cr block per macroblock: half a unit, rounded up
    else if (type <= 3)
        chroma = mbw * r;
    else
        chroma = 2 * mbw * r;
    const std::int64_t alpha_blocks = alpha ? mbw * r : 0;
    const std::int64_t size = (chroma + alpha_blocks + mbw * r) * 512;
    // Only the last slice gets the extra 2048 bytes per macroblock row of the whole picture, and
    // only for a width that is no multiple of 16: 1000 x 1080 adds 68 * 2048 = 139264.
    const std::int64_t extra = slice == 3 && width % 16 != 0 ? rows * 2048 : 0;
    return std::size_t(size + extra);
}

// All or nothing: when one slice's buffer cannot be had, the field's others are freed too, so the
// size of slice 0 tells whether the field has records.
bool codec_context::allocate_field_references(int field, std::int32_t lines)
{
    for (int s = 0; s < slices_per_picture; ++s) {
        if (reference[field][s].allocate(reference_bytes(lines, s))) continue;
        for (auto& b : reference[field]) b.reset();
        return false;
    }
    return true;
}

void codec_context::allocate_reference_buffers()
{
    for (auto& field : reference)
        for (auto& b : field) b.reset();
    // Without reference mode the old buffers are released and none take their place.
    if (!keep_reference) return;
    // The pictures this context codes: an encoder's are always height / 2
    // lines, a decoder's whole frames until a frame brings a field pair.
    const std::int32_t lines = coded_picture_lines();
    const int fields = single_picture ? 1 : 2;
    for (int f = 0; f < fields; ++f)
        if (!allocate_field_references(f, lines)) keep_reference = false;
}

bool codec_context::ensure_field_pair_references()
{
    // A decoder is set up for whole frames; its second field's records come
    // with the first field pair. Field 0's cover a whole frame, so a field too.
    if (!keep_reference || reference[1][0].size() != 0) return true;
    // A failure here leaves field 0's records and keep_reference as they are; the caller learns of
    // it from the result.
    return allocate_field_references(1, height / 2);
}

int codec_context::setup_decoder(const bitmap_info_header& compressed, const bitmap_info_header& output,
                                 std::uint32_t tag)
{
    // Cleared first, so that each early return leaves the context marked as not set up, even after
    // an earlier success.
    setup_ok_ = false;
    keep_reference = tag == reference_mode_tag;
    code_delta = false;
    fields_coded = 0;
    // The sign of a bitmap height tells the order of its lines, not its size, so only the
    // magnitude is compared and stored.
    const std::int32_t h = std::abs(compressed.height);
    if (compressed.width != output.width || h != std::abs(output.height)) return -2;
    if (!size_ok(compressed.width, h)) return -2;
    width = compressed.width;
    height = h;
    single_picture = true;
    // Together with single_picture this makes coded_picture_lines() the full height, which the
    // reference sizes below rely on.
    height_doubled_ = false;
    large_picture = width > 1000 || height > 1000;
    // The colour rules travel as flag bits in the header's planes field.
    keep_bt601 = compressed.planes & format_keep_bt601;
    force_bt709 = compressed.planes & format_force_bt709;
    decide_parallel();
    space = color_space_of(output);
    allocate_reference_buffers();
    if (parallel_decode) start_workers(false, 0);
    setup_ok_ = true;
    return 0;
}

int codec_context::setup_encoder(const bitmap_info_header& input, bool single, std::uint32_t tag)
{
    setup_ok_ = false;
    keep_reference = tag == reference_mode_tag;
    code_delta = false;
    fields_coded = 0;
    const std::int32_t h = std::abs(input.height);
    if (!size_ok(input.width, h)) return -2;
    width = input.width;
    height = h;
    // Taken before the height is doubled: a single picture of 720 x 576 must not count as large
    // because 1152 passes 1000.
    large_picture = width > 1000 || height > 1000;
    keep_bt601 = input.planes & format_keep_bt601;
    force_bt709 = input.planes & format_force_bt709;
    single_picture = single;
    dc_switching = input.planes & format_dc_switching;
    // The quality was usually set while switching was still off, so it is applied again to bring
    // short_dc into line.
    if (dc_switching) set_quality(quality);
    space = color_space_of(input);
    decide_parallel();
    height_doubled_ = single;
    // An encoder codes pictures of height / 2 lines. Doubling makes a single picture fit that
    // rule: 540 lines are stored as 1080 and coded as 540.
    if (single) height *= 2;
    allocate_reference_buffers();
    int result = 0;
    if (space == Invalid) result = -2;
    // An alpha codec needs input with alpha; 24-bit RGB is the one exception that is let through
    // without it.
    if (alpha && !color_space_has_alpha(space) && space != csRGB24 && space != csBGR24) result = -2;
    if (parallel_encode) start_workers(true, std::size_t(width) * std::size_t(height));
    setup_ok_ = result == 0;
    return result;
}

void codec_context::build_quantiser_tables(int q)
{
    const int r = representable_quality(q);
    // An unchanged quality leaves the rate control's peak and the reference state alone. A new one
    // resets both below, so coding against the reference starts over with the new tables.
    if (r == quality) return;
    quality = r;
    vantrel::build_quantiser_tables(r, quant);
    fields_coded = 0;
    code_delta = false;
    rate.peak = 0;
}

void codec_context::set_quality(int q)
{
    // Other values, 50 among them, keep the tables but still reach the DC switch below.
    if (q >= 51 && q <= 99) build_quantiser_tables(q);
    if (dc_switching) {
        // From 89 to 91 the earlier choice stays, so a quality moving around 90 does not flip the
        // DC precision: after 92 a request for 90 keeps long DC, after 88 it keeps short DC.
        if (q >= 92)
            short_dc = false;
        else if (q <= 88)
            short_dc = true;
    }
}

void codec_context::set_target_frame_size(std::int32_t bytes_per_frame)
{
    rate.set_target_frame_size(bytes_per_frame, single_picture);
}

void codec_context::update_rate_control(std::int32_t size)
{
    rate.update(size, quality, code_delta, reset_requested);
}

bool codec_context::workers_ready() const
{
    for (const auto& w : workers)
        if (!w.started()) return false;
    return true;
}

namespace {

codec_context* new_context()
{
    return new (std::nothrow) codec_context();
}

bitmap_info_header with_colour_rule(bitmap_info_header format)
{
    // Unless the caller asks to keep BT.601, BT.709 is forced, so bt709() is true for small
    // pictures too. The header is a copy and the caller's stays unchanged.
    if (!(format.planes & format_keep_bt601)) format.planes |= format_force_bt709;
    return format;
}

codec_context* create_encoder_for(const bitmap_info_header& input, std::uint32_t fourcc, std::int32_t q,
                                  bool single)
{
    // Refuses 50, 100 to 150 and everything from 200 up before any memory is taken. What is left
    // above 99 is 151 to 199, which becomes 99 below; anything under 50 becomes 50, which leaves
    // the tables at the constructor's 96.
    if (q == 50 || (q >= 100 && q <= 150) || q >= 200) return nullptr;
    codec_context* c = new_context();
    if (!c) return nullptr;
    const auto format = with_colour_rule(input);
    c->set_fourcc(fourcc);
    const std::int32_t clamped = q > 150 ? 99 : q < 50 ? 50 : q;
    c->set_quality(clamped);
    c->setup_encoder(format, single);
    return c;
}

}  // namespace

codec_context* create_decoder(const bitmap_info_header& compressed, std::uint32_t fourcc)
{
    codec_context* c = new_context();
    if (!c) return nullptr;
    const auto format = with_colour_rule(compressed);
    c->set_fourcc(fourcc);
    // The same header serves as input and output, so the sizes always match and the output colour
    // space is read from it.
    c->setup_decoder(format, format);
    return c;
}

codec_context* create_encoder(const bitmap_info_header& input, std::uint32_t fourcc, std::int32_t quality)
{
    return create_encoder_for(input, fourcc, quality, false);
}

codec_context* create_single_picture_encoder(const bitmap_info_header& input, std::uint32_t fourcc,
                                             std::int32_t quality)
{
    return create_encoder_for(input, fourcc, quality, true);
}

int destroy_decoder(codec_context* context)
{
    delete context;
    return 0;
}

int destroy_encoder(codec_context* context)
{
    delete context;
    return 0;
}

int set_target_frame_size(codec_context* context, std::int32_t bytes_per_frame)
{
    // A null context is ignored and the result is still 0.
    if (context) context->set_target_frame_size(bytes_per_frame);
    return 0;
}

}  // namespace vantrel
