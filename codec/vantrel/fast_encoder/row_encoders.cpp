/*
 * Codes one macroblock row by choosing loaders and writers once and then walking the row from left
 * to right. The entry checks the context, starts the row's predictors and running alpha row, and
 * picks a code_row instance by mode digit and skip syntax. code_row builds one kernel for whole
 * macroblocks and one for the right edge; these fill the context's blocks, flags and alpha buffer,
 * which the writers then turn into bits. All of this state lives in the kernel_context, so a
 * macroblock must be written before the next one is loaded over it.
 */
#include "codec/vantrel/fast_encoder/row_encoders.h"

#include <algorithm>
#include <cstring>

#include "codec/vantrel/bitstream/alpha_run_codes.h"
#include "codec/vantrel/bitstream/code_tables.h"
#include "codec/vantrel/fast_encoder/block_loaders.h"
#include "codec/vantrel/fast_encoder/fdct_kernels.h"
#include "codec/vantrel/fast_encoder/rgb_loaders.h"
#include "codec/vantrel/fast_encoder/row_bit_writer.h"
#include "codec/vantrel/fast_encoder/vlc_writers.h"
#include "codec/vantrel/frame/kernel_context.h"

namespace vantrel {

namespace {

// The numeric values of both enums go to rgb_loaders_for as plain numbers, so their order must
// match what that lookup expects.
enum class e_chroma : std::uint8_t { c420, c422, c444 };
enum class e_alpha : std::uint8_t { none, buffer, blocks };

// The kernels of one macroblock form: the luma, chroma and alpha loaders (or
// the opaque fill; an RGB loader does all three as luma) and how far each
// source pointer moves on per macroblock.
struct macroblock_kernel {
    block_loader luma, chroma, alpha;
    // Steps are in bytes; the largest is 64, for 16 pixels of 4 bytes, so a byte holds them.
    std::uint8_t plane0_step, plane1_step, alpha_step;

    // The loaders read at the context's pointers, so these move on after the last of them has run.
    // plane1 moves without a null test; the entry gives it a value beforehand.
    void operator()(kernel_context& k) const
    {
        luma(k);
        if (chroma) chroma(k);
        if (alpha) alpha(k);
        k.plane0 += plane0_step;
        k.plane1 += plane1_step;
        if (k.alpha_plane) k.alpha_plane += alpha_step;
    }
};

struct layout_loaders {
    const block_loader_forms *luma, *c420, *c422, *c444, *alpha_dct, *alpha_buffer;
    std::uint8_t plane1_step, alpha_step;
    std::uint8_t rgb_pixel_bytes;  // 3 or 4 for the RGB layouts, else 0
    // The default is 16 pixels of 2 bytes, which fits packed 4:2:2 and 16-bit luma alike. The NV
    // layouts, with 1 byte of luma per pixel, override it with 16.
    std::uint8_t plane0_step = 32;
};

// Whether a layout has loaders, and its loaders in one instruction-set form.
bool has_loaders(std::uint8_t layout)
{
    switch (layout) {
    case layout_uyvy: case layout_yuy2: case layout_p216:
    case layout_bgra: case layout_rgba: case layout_bgr24: case layout_rgb24:
    case layout_nv12: case layout_nv16: case layout_nv24: return true;
    default: return false;
    }
}

layout_loaders loaders_of(std::uint8_t layout, const block_loader_table& t)
{
    switch (layout) {
    case layout_yuy2:
        return {&t.yuy2_luma, &t.yuy2_chroma420, &t.yuy2_chroma422, &t.yuy2_chroma444, &t.a8_alphadct, &t.a8_alpha, 0, 16, 0};
    case layout_p216:
        return {&t.p216_luma, &t.p216_chroma420, &t.p216_chroma422, &t.p216_chroma444, &t.pa16_alphadct, &t.pa16_alpha, 32, 32, 0};
    // RGB pixels carry their own alpha (or none), whatever the alpha plane holds.
    case layout_bgra:
    case layout_rgba:
        return {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 4};
    case layout_bgr24:
    case layout_rgb24:
        return {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 3};
    // Luma bytes, and chroma pairs at plane 1; no alpha plane: the alpha
    // modes code them opaque.
    case layout_nv12:
        return {&t.nv_luma, &t.nv12_chroma420, &t.nv12_chroma422, &t.nv12_chroma444, nullptr, nullptr, 16, 0, 0, 16};
    case layout_nv16:
        return {&t.nv_luma, &t.nv16_chroma420, &t.nv16_chroma422, &t.nv16_chroma444, nullptr, nullptr, 16, 0, 0, 16};
    case layout_nv24:
        return {&t.nv_luma, &t.nv24_chroma420, &t.nv24_chroma422, &t.nv24_chroma444, nullptr, nullptr, 32, 0, 0, 16};
    // UYVY lands here. The entry has turned away layouts without loaders by then, so no other
    // value arrives from it.
    default:
        return {&t.uyvy_luma, &t.uyvy_chroma420, &t.uyvy_chroma422, &t.uyvy_chroma444, &t.a8_alphadct, &t.a8_alpha, 0, 16, 0};
    }
}

block_loader form_of(const block_loader_forms& f, bool edge, bool short_strip)
{
    return edge ? (short_strip ? f.corner : f.right) : (short_strip ? f.bottom : f.full);
}

macroblock_kernel kernel_for(const kernel_context& k, const layout_loaders& l, e_chroma chroma, e_alpha alpha, bool plane, bool edge,
                             bool short_strip)
{
    // One RGB loader fills luma, chroma and alpha, so the other two stay null and planes 1 and
    // alpha do not move. The plane 0 step is 64 bytes for 4-byte pixels and 48 for 3-byte ones.
    if (l.rgb_pixel_bytes != 0) {
        const block_loader_forms* f = rgb_loaders_for(rgb_loaders_for(k), l.rgb_pixel_bytes, unsigned(chroma), unsigned(alpha));
        return {form_of(*f, edge, short_strip), nullptr, nullptr, std::uint8_t(16 * l.rgb_pixel_bytes), 0, 0};
    }
    const block_loader_forms& c = chroma == e_chroma::c420 ? *l.c420 : chroma == e_chroma::c422 ? *l.c422 : *l.c444;
    block_loader a = nullptr;
    // An alpha mode needs its alpha filled even without a plane, or with a layout that has no
    // alpha loader: both cases fall back to the opaque fill.
    if (alpha == e_alpha::buffer) a = plane && l.alpha_buffer ? form_of(*l.alpha_buffer, edge, short_strip) : fill_alpha_buffer_opaque;
    if (alpha == e_alpha::blocks) a = plane && l.alpha_dct ? form_of(*l.alpha_dct, edge, short_strip) : fill_alpha_blocks_opaque;
    return {form_of(*l.luma, edge, short_strip), form_of(c, edge, short_strip), a, l.plane0_step, l.plane1_step,
            std::uint8_t(alpha == e_alpha::none ? 0 : l.alpha_step)};
}

// Ends with the whole bytes committed: the next macroblock's first DC code
// goes in unchecked, and the run codes may leave up to 63 bits pending.
void write_alpha_buffer(kernel_context& k, row_bit_writer& w)
{
    put_alpha_run_codes(k.alpha_buffer.data(), 16, k.alpha_row.data(),
                        [&](std::uint32_t code, unsigned length) { w.put_checked(code, length); });
    w.flush_bytes();
}

// Compares all 16 lines with the one running row. An opaque macroblock at the start of a row
// matches, as the entry fills that row with 255.
bool alpha_is_running_row(const kernel_context& k)
{
    for (int l = 0; l < 16; ++l)
        if (std::memcmp(k.alpha_buffer.data() + 16 * l, k.alpha_row.data(), 16) != 0) return false;
    return true;
}

// Each 31 macroblocks take an escape of five zero bits and the rest takes a table code. A run of
// 70 gives two escapes and the code for 8; a run of 31 gives one escape and the code for 0, so a
// closing code is always written.
void put_skip_run(row_bit_writer& w, unsigned run, const vlc_tables& t)
{
    w.flush_bytes();
    for (; run >= 31; run -= 31) w.put_checked(0, 5);
    w.put_checked(t.skip_run_codes[run], t.skip_run_lengths[run]);
}

// Block numbers go down before across: 0 and 1 are the left half, 2 and 3 the right. These lists
// only gather flags and weights, for which the order makes no difference.
constexpr unsigned luma_list[] = {0, 2, 1, 3};
constexpr unsigned alpha_list[] = {12, 14, 13, 15};
constexpr unsigned c420_list[] = {4, 6}, c422_list[] = {4, 6, 5, 7}, c444_list[] = {4, 6, 5, 7, 8, 10, 9, 11};

template <e_chroma C, e_alpha A, bool Skip>
void code_row(kernel_context& k, const layout_loaders& l)
{
    const bool plane = k.alpha_plane != nullptr;
    // Holds for the whole row: a picture of 1080 lines ends in a strip of 8, and there every
    // macroblock takes the bottom or corner form.
    const bool short_strip = k.mb_rows < 16;
    const macroblock_kernel full = kernel_for(k, l, C, A, plane, false, short_strip);
    const macroblock_kernel edge = kernel_for(k, l, C, A, plane, true, short_strip);
    const block_group_writers& chroma_writers = C == e_chroma::c420   ? vlc_write_chroma420_blocks
                                                : C == e_chroma::c422 ? vlc_write_chroma422_blocks
                                                                      : vlc_write_chroma444_blocks;
    const unsigned* chroma_list = C == e_chroma::c420 ? c420_list : C == e_chroma::c422 ? c422_list : c444_list;
    const unsigned chroma_count = C == e_chroma::c420 ? 2 : C == e_chroma::c422 ? 4 : 8;
    const vlc_tables& t = codec_tables();

    const fdct_kernel_set& transforms = fdct_kernels_for(k);
    // Skip rows take the plain transform whatever the context holds; choose_fdct_kernel has a say
    // in dense rows alone.
    k.transform_kernel = Skip ? transforms.plain : choose_fdct_kernel(transforms, k);
    row_bit_writer w;
    w.resume(k.stream, k.stream_bytes, k.bit_position);
    unsigned skip_run = 0;
    const std::int32_t width = k.mb_width_left;
    // A width of 40 gives two full macroblocks and an edge of 8 pixels. An overflow ends the loop
    // early, since the row has failed by then.
    for (std::int32_t left = width; left > 0 && !w.overflow; left -= 16) {
        if (left >= 16) {
            // A full macroblock sees the pixels that remain after it, while the edge form below
            // sees its own pixel count, from 1 to 15.
            k.mb_width_left = std::int16_t(left - 16);
            full(k);
        } else {
            k.mb_width_left = std::int16_t(left);
            edge(k);
        }
        if constexpr (!Skip) {
            vlc_write_luma_blocks.plain(k, w);
            chroma_writers.plain(k, w);
            if constexpr (A == e_alpha::blocks) vlc_write_alpha_blocks.plain(k, w);
            if constexpr (A == e_alpha::buffer) write_alpha_buffer(k, w);
            continue;
        }
        // A zero flag means no DC difference and no AC coefficient, so coded stays 0 only if every
        // block can be left out.
        std::uint8_t coded = 0;
        int score = 0;
        for (unsigned b : luma_list) {
            coded |= k.block_flags[b];
            score += block_flag_weights_luma[k.block_flags[b]];
        }
        for (unsigned i = 0; i < chroma_count; ++i) {
            coded |= k.block_flags[chroma_list[i]];
            score += block_flag_weights_chroma[k.block_flags[chroma_list[i]]];
        }
        // Stays true in the modes without alpha, where the colour blocks alone decide whether to
        // skip.
        bool flat_alpha = true;
        if constexpr (A == e_alpha::blocks) {
            for (unsigned b : alpha_list) {
                flat_alpha = flat_alpha && k.block_flags[b] == 0;
                coded |= k.block_flags[b];
                score += block_flag_weights_luma[k.block_flags[b]];
            }
        }
        // Run-coded alpha: the decoder rebuilds a skipped macroblock's alpha,
        // and that of alpha bit 1, from the running row alone.
        if constexpr (A == e_alpha::buffer) flat_alpha = alpha_is_running_row(k);
        // Nothing is written yet, only counted. Skipping leaves the decoder's DC predictors right,
        // because zero flags mean that each DC equalled its prediction.
        if (coded == 0 && flat_alpha) {
            ++skip_run;
            continue;
        }
        // Written before every coded macroblock, also for a run of 0, as the decoder expects a run
        // code there.
        put_skip_run(w, skip_run, t);
        skip_run = 0;
        // The flag weights add up to an estimate of which form suits the macroblock: below zero
        // takes the plain writers and form bit 1, otherwise the flagged ones and bit 0.
        const bool plain = score < 0;
        w.put(plain ? 1 : 0, 1);
        (plain ? vlc_write_luma_blocks.plain : vlc_write_luma_blocks.flagged)(k, w);
        (plain ? chroma_writers.plain : chroma_writers.flagged)(k, w);
        if constexpr (A != e_alpha::none) {
            // Commits the pending bytes so that the alpha bit and the codes after it have room.
            w.flush_bytes();
            w.put(flat_alpha ? 1 : 0, 1);
            if (!flat_alpha) {
                if constexpr (A == e_alpha::blocks) (plain ? vlc_write_alpha_blocks.plain : vlc_write_alpha_blocks.flagged)(k, w);
                else write_alpha_buffer(k, w);
            }
        }
    }
    // Macroblocks skipped at the end of the row have no coded one after them to carry their run,
    // so it goes out here.
    if (Skip && skip_run > 0 && !w.overflow) put_skip_run(w, skip_run, t);
    // Gives 8 for a width of 40 and 0 for 32, the same as a finished loop leaves, also when an
    // overflow cut the loop short.
    k.mb_width_left = std::int16_t(width % 16);
    const std::uint32_t end = w.finish();
    // Tested after finish, so an overflow raised there counts too. A failed row leaves
    // bit_position where the row began.
    if (w.overflow) {
        k.status = 1;
        return;
    }
    k.bit_position = end;
}

using row_coder = void (*)(kernel_context& k, const layout_loaders& l);

// Index 0 is the dense coder and 1 the skip coder, as the entry picks them.
template <e_chroma C, e_alpha A>
constexpr row_coder row_coders[2] = {code_row<C, A, false>, code_row<C, A, true>};

// By mode digit; the empty entries have no coder.
const row_coder* row_coders_of(std::uint8_t mode)
{
    // Modes 6 and 8 and those from 10 up give null, which callers take as a refusal.
    switch (mode) {
    case 0: return row_coders<e_chroma::c420, e_alpha::none>;
    case 1: return row_coders<e_chroma::c420, e_alpha::buffer>;
    case 2: return row_coders<e_chroma::c422, e_alpha::none>;
    case 3: return row_coders<e_chroma::c422, e_alpha::buffer>;
    case 4: return row_coders<e_chroma::c444, e_alpha::none>;
    case 5: return row_coders<e_chroma::c444, e_alpha::buffer>;
    case 7: return row_coders<e_chroma::c422, e_alpha::blocks>;
    case 9: return row_coders<e_chroma::c444, e_alpha::blocks>;
    default: return nullptr;
    }
}

}  // namespace

void kernel_nop_enc(kernel_context& k) { k.status = 1; }

// Covers layout and mode only; the entry can still fail a context for a missing plane or stream.
bool fast_encoder_codes(const kernel_context& k) { return has_loaders(k.layout) && row_coders_of(k.mode); }

void encode_macroblock_row_kernels(kernel_context& k)
{
    const row_coder* coders = row_coders_of(k.mode);
    // The range test relies on the NV layouts having consecutive values.
    const bool two_planes = k.layout == layout_p216 || (k.layout >= layout_nv12 && k.layout <= layout_nv24);
    if (!has_loaders(k.layout) || !coders || !k.plane0 || !k.stream || (two_planes && !k.plane1)) {
        kernel_nop_enc(k);
        return;
    }
    // An empty row is no failure: it writes nothing and leaves status alone, unlike the refusals
    // above.
    if (k.mb_width_left <= 0 || k.mb_rows <= 0) return;
    const bool whole_samples = (k.dc_precision & 3) != 0;
    // Both starts are mid grey: 128 in whole samples, and 128 x 8 = 1024 on the finer scale.
    const std::uint16_t start = whole_samples ? 128 : 1024;
    k.dc_predictors = {start, start, start, start};
    k.alpha_row.fill(255);
    // Kept so that the caller's multiplier can be put back after the row. An overflow returns from
    // the coder and not from here, so it is restored then as well.
    const std::int16_t dc_multiplier = k.quant[0];
    if (whole_samples) k.quant[0] = 4096;
    set_rgb_matrix(k);
    std::uint8_t* const plane1 = k.plane1;
    if (!plane1) k.plane1 = k.plane0;  // moved on alongside, never read
    const layout_loaders l = loaders_of(k.layout, block_loaders_for(k));
    coders[k.mb_skip_syntax != 0 ? 1 : 0](k, l);
    // Undoes the borrowed pointer so that the caller finds plane1 null again; plane0 stays moved
    // on past the row.
    if (!plane1) k.plane1 = nullptr;
    k.quant[0] = dc_multiplier;
}

}  // namespace vantrel
