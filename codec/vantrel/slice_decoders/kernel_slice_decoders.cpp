/*
 * Decodes a slice into the caller's planes by a sequence of row decoder calls. A decoder entry
 * picks an output_form and goes through decode_step_as, either in a loop over the whole slice or,
 * as a stepper, one step per call. The slice_cursor carries the call number and the kernel
 * context, with its bit position, from step to step, so the steps of a slice must run in order and
 * with the same arguments. A step returns the macroblocks left, 0 when the slice is done and -1 on
 * failure. register_slice_decoders puts both kinds of entry into the coder table.
 */
#include "codec/vantrel/slice_decoders/kernel_slice_decoders.h"

#include "codec/vantrel/decoder/macroblock_row_entry.h"
#include "codec/vantrel/frame/kernel_context.h"
#include "codec/vantrel/frame/picture_planes.h"
#include "codec/vantrel/rows/row_decoders.h"
#include "codec/vantrel/slice_decoders/output_form.h"
#include "codec/vantrel/slice_decoders/reference_path.h"
#include "codec/vantrel/slices/ayuv_decoder.h"
#include "codec/vantrel/slices/codec_setup.h"
#include "codec/vantrel/writers/rgb_writers.h"

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace vantrel {

namespace {

// Whether the planes can take every line of the picture: strides that hold
// a whole line (the pairs of an odd width included) and the planes the
// layout writes. A field's strides are its frame's doubled.
bool planes_fit(const codec_context& c, const output_form& f, const decode_planes& out)
{
    const std::int32_t w = c.width;
    std::int64_t step = c.single_picture ? out.stride0 : out.stride0 / 2;
    // An RGB picture may be stored bottom-up: its lines then go upward from
    // the top line that plane 0 points at.
    const bool rgb = is_rgb_layout(f.layout);
    // The 64-bit copy can be negated for any 32-bit stride. Other layouts keep the sign and fail
    // the next test.
    if (rgb && step < 0) step = -step;
    if (!out.plane0 || step <= 0) return false;
    if (step < f.plane0_line_bytes(w)) return false;
    if (f.has_plane1) {
        // The second plane has no stride of its own; it is derived from plane 0, and is twice as
        // long for NV24.
        const std::int64_t step1 = step * f.plane1_stride_factor;
        if (!out.plane1 || step1 < f.plane1_line_bytes(w)) return false;
    }
    if (out.alpha) {
        std::int64_t alpha_step = c.single_picture ? out.alpha_stride : out.alpha_stride / 2;
        if (rgb && alpha_step < 0) alpha_step = -alpha_step;
        if (alpha_step < std::int64_t(w) * f.alpha_bytes) return false;
    }
    return true;
}

// An edge call covers only a narrow strip of one row, so a step takes up to eight of them where it
// would take a single full-width call.
constexpr std::int32_t edge_calls_per_step = 8;

std::int64_t decode_rows_step(const output_form& f, codec_context& c, const decode_planes& out, slice_input in,
                              int field, int slice, slice_cursor& cursor)
{
    // The calls come in stream order: the slice's full rows, then the partial bottom row if the
    // slice has it, then the strip at the right edge.
    const slice_layout layout = c.layout();
    const slice_walk_calls walk(layout, slice);
    kernel_context& k = cursor.block;
    // Done on the first step only. Later steps rely on the bit position and strides kept in the
    // cursor, so resetting them would restart the stream.
    if (cursor.next == 0) {
        fill_kernel_context(k, c, false, {}, const_cast<std::uint8_t*>(in.data),
                            std::uint32_t(std::min<std::size_t>(in.size, UINT32_MAX / 8)));
        k.layout = f.layout;
        k.bt709 = c.bt709() ? 1 : 0;
        k.stride0 = out.stride0;
        k.stride1 = f.has_plane1 ? out.stride0 * f.plane1_stride_factor : out.stride0;
        k.alpha_stride = out.alpha ? out.alpha_stride : 0;
        k.bit_position = 0;
    }
    const std::int64_t plane1_lines = f.plane1_lines(c.height, c.single_picture, field);

    const std::int32_t full = layout.columns() * 16;
    const std::int32_t edge = layout.edge_width();
    // One call of the row decoder: row r of the picture, `width` pixels from
    // pixel x, `lines` lines.
    auto call = [&](std::int32_t r, std::int32_t x, std::int32_t width, std::int32_t lines) {
        // The offsets are computed in 64 bits; with a negative RGB stride they run upward from the
        // top line.
        const std::int64_t line = std::int64_t(16) * r;
        k.plane0 = out.plane0 + line * out.stride0 + std::int64_t(x) * f.plane0_pixel_bytes;
        k.alpha_plane = out.alpha ? out.alpha + line * out.alpha_stride + std::int64_t(x) * f.alpha_bytes : nullptr;
        // Width and line count are set again for each call, as the three kinds of call differ in
        // both.
        k.mb_width_left = std::int16_t(width);
        k.mb_rows = std::int16_t(lines);
        if (!f.has_plane1) {
            k.plane1 = nullptr;
            decode_macroblock_row(k);
        } else {
            const std::int64_t first = std::int64_t(f.plane1_lines_per_row) * r;
            // NV12 has one chroma line for two picture lines, rounded up: 5 lines need 3.
            const std::int64_t count = f.layout == layout_nv12 ? (lines + 1) / 2 : lines;
            std::uint8_t* at = out.plane1 + first * k.stride1 + std::int64_t(x) * f.plane1_pixel_bytes;
            if (first + count <= plane1_lines) {
                k.plane1 = at;
                decode_macroblock_row(k);
            } else {
                // The lines past the plane go to a spill buffer, the others
                // are copied where they belong.
                const std::int64_t bytes = f.plane1_line_bytes(width) + 32;
                try {
                    // The buffer belongs to the cursor, so later calls of the slice can reuse its
                    // memory.
                    cursor.spill.assign(std::size_t(bytes * count), 0);
                } catch (const std::bad_alloc&) {
                    // Running out of memory is reported as a failed slice and does not throw
                    // through the decoder.
                    return false;
                }
                const std::int32_t stride1 = k.stride1;
                k.plane1 = cursor.spill.data();
                // The row decoder must step by the spill buffer's line length here. The plane's
                // own stride is put back afterwards, because the next call computes its address
                // from it.
                k.stride1 = std::int32_t(bytes);
                decode_macroblock_row(k);
                k.stride1 = stride1;
                // Copies just the lines that exist; when the row starts at or past the end of the
                // plane, none are copied.
                for (std::int64_t n = 0; n < plane1_lines - first; ++n)
                    std::memcpy(at + n * stride1, cursor.spill.data() + n * bytes,
                                std::size_t(f.plane1_line_bytes(width)));
            }
        }
        // Besides the decoder's status, a position past the end of the input fails the slice, so
        // codes read beyond the data are not accepted.
        return k.status == 0 && k.bit_position <= std::uint64_t(in.size) * 8;
    };

    // A reference into the cursor, advanced only after a call has succeeded.
    std::int32_t& n = cursor.next;
    if (n < walk.full_calls) {
        // The full rows are dealt out to four slices in turn: slice 1 takes rows 1, 5, 9 and so
        // on.
        if (!call(slice + 4 * n, 0, full, 16)) return -1;
        ++n;
    } else if (n < walk.rows()) {
        if (!call(layout.full_rows(), 0, full, layout.partial_lines())) return -1;
        ++n;
    } else {
        for (int step = 0; step < edge_calls_per_step && n < walk.total(); ++step, ++n) {
            // Edge calls count rows from the top of the picture, one by one and not every fourth;
            // the row after the full ones has the partial line count.
            const std::int32_t e = n - walk.rows();
            if (!call(e, full, edge, e < layout.full_rows() ? 16 : layout.partial_lines())) return -1;
        }
    }
    return walk.macroblocks_from(n);
}

bool slice_args_ok(const output_form& f, const codec_context& c, const decode_planes& out, slice_input in, int slice)
{
    // Slices are numbered 0 to 3. Null data is accepted only together with a size of 0.
    if (slice < 0 || slice > 3 || c.type < 0 || c.type > 5 || (!in.data && in.size != 0)) return false;
    return planes_fit(c, f, out);
}

// The planes with the alpha plane a UYVA or PA16 picture keeps behind its
// pixels or its chroma when none is given, where the encoder reads it from
// the same buffer: the frame's lines come first when a field is decoded.
decode_planes with_alpha_behind(const codec_context& c, const decode_planes& given, int field)
{
    decode_planes out = given;
    // An alpha plane from the caller wins. A stride that is zero or negative gives no place behind
    // the pixels, so the planes are returned as they came.
    if (out.alpha || out.stride0 <= 0) return out;
    const std::int64_t frame_lines = c.single_picture ? 2 * std::int64_t(c.height) : c.height;
    const alpha_place behind = alpha_behind(c.space, out.plane0, out.plane1, out.stride0, c.width, frame_lines, field);
    if (behind.plane) {
        out.alpha = behind.plane;
        out.alpha_stride = behind.stride;
    }
    return out;
}

std::int64_t decode_step_as(const output_form& f, codec_context& c, const decode_planes& given, slice_input in,
                            int field, int slice, std::span<std::uint8_t> reference, slice_cursor& cursor)
{
    // Worked out on every step, before the check, so that the derived alpha plane is tested with
    // the others and is the same for each step.
    const decode_planes out = with_alpha_behind(c, given, field);
    // The arguments are checked on the first step only, so a caller must not change them while a
    // slice is under way.
    if (cursor.next == 0) {
        if (!slice_args_ok(f, c, out, in, slice)) return -1;
        // The row decoders keep no records: a context that keeps them
        // decodes through the portable path, which does, in one step.
        if (c.keep_reference) return decode_slice_with_records(f, c, out, in, field, slice, reference) ? 0 : -1;
        // A slice without any calls is a success and leaves the planes untouched.
        if (slice_walk_calls(c.layout(), slice).total() == 0) return 0;
    }
    return decode_rows_step(f, c, out, in, field, slice, cursor);
}

bool decode_slice_as(const output_form& f, codec_context& c, const decode_planes& out, slice_input in, int field,
                     int slice, std::span<std::uint8_t> reference)
{
    // The calling thread alone takes every step of the slice.
    slice_cursor cursor;
    for (;;) {
        const std::int64_t left = decode_step_as(f, c, out, in, field, slice, reference, cursor);
        // A positive count means more steps; 0 ends with true and -1 with false. Lines decoded
        // before a failure stay in the planes.
        if (left <= 0) return left == 0;
    }
}

// The numbers are bytes per pixel in plane 0, whether there is a second plane, its stride factor,
// lines per macroblock row and bytes per pixel, then the bytes of an alpha sample. NV24 thus has a
// double stride, 16 lines and 2 bytes per pixel.
constexpr output_form uyvy_form{layout_uyvy, 2, false, 0, 0, 0, 1};
constexpr output_form yuy2_form{layout_yuy2, 2, false, 0, 0, 0, 1};
constexpr output_form nv12_form{layout_nv12, 1, true, 1, 8, 1, 1};
constexpr output_form nv16_form{layout_nv16, 1, true, 1, 16, 1, 1};
constexpr output_form nv24_form{layout_nv24, 1, true, 2, 16, 2, 1};
constexpr output_form p216_form{layout_p216, 2, true, 1, 16, 2, 2};
constexpr output_form bgra_form{layout_bgra, 4, false, 0, 0, 0, 1};
constexpr output_form rgba_form{layout_rgba, 4, false, 0, 0, 0, 1};
constexpr output_form bgr24_form{layout_bgr24, 3, false, 0, 0, 0, 1};
constexpr output_form rgb24_form{layout_rgb24, 3, false, 0, 0, 0, 1};

// The output form of each decoder entry, by the context's colour space.
using form_choice = const output_form& (*)(const codec_context&);
// Any colour space but YUY2 gets the UYVY form, so this choice fits only the two entries that name
// it.
const output_form& yuy2_uyvy_choice(const codec_context& c) { return c.space == csYUY2 ? yuy2_form : uyvy_form; }
// The alpha goes to the plane given, or behind the pixel lines.
const output_form& uyva_choice(const codec_context&) { return uyvy_form; }
const output_form& nv12_choice(const codec_context&) { return nv12_form; }
const output_form& nv16_choice(const codec_context&) { return nv16_form; }
const output_form& nv24_choice(const codec_context&) { return nv24_form; }
const output_form& p216_choice(const codec_context&) { return p216_form; }
const output_form& rgb_choice(const codec_context& c)
{
    switch (c.space) {
    case csBGR32: return bgra_form;
    case csRGB32: return rgba_form;
    case csBGR24: return bgr24_form;
    default: return rgb24_form;
    }
}

// Taking the choice as a template argument gives each one a plain function, which can be stored in
// the stepper table.
template <form_choice Form>
std::int64_t step_slice(codec_context& c, const decode_planes& out, slice_input in, int field, int slice,
                        std::span<std::uint8_t> reference, slice_cursor& cursor)
{
    return decode_step_as(Form(c), c, out, in, field, slice, reference, cursor);
}

}  // namespace

// Like the other whole-slice entries below, it returns only when the slice is finished or has
// failed.
bool decode_slice_yuy2_uyvy(codec_context& c, const decode_planes& out, slice_input in, int field, int slice,
                            std::span<std::uint8_t> reference)
{
    return decode_slice_as(yuy2_uyvy_choice(c), c, out, in, field, slice, reference);
}

bool decode_slice_uyva(codec_context& c, const decode_planes& out, slice_input in, int field, int slice,
                       std::span<std::uint8_t> reference)
{
    return decode_slice_as(uyva_choice(c), c, out, in, field, slice, reference);
}

bool decode_slice_nv12(codec_context& c, const decode_planes& out, slice_input in, int field, int slice,
                       std::span<std::uint8_t> reference)
{
    return decode_slice_as(nv12_form, c, out, in, field, slice, reference);
}

bool decode_slice_nv16(codec_context& c, const decode_planes& out, slice_input in, int field, int slice,
                       std::span<std::uint8_t> reference)
{
    return decode_slice_as(nv16_form, c, out, in, field, slice, reference);
}

bool decode_slice_nv24(codec_context& c, const decode_planes& out, slice_input in, int field, int slice,
                       std::span<std::uint8_t> reference)
{
    return decode_slice_as(nv24_form, c, out, in, field, slice, reference);
}

bool decode_slice_p216(codec_context& c, const decode_planes& out, slice_input in, int field, int slice,
                       std::span<std::uint8_t> reference)
{
    return decode_slice_as(p216_form, c, out, in, field, slice, reference);
}

// One entry serves four RGB orders; the form is looked up from the context once and then used for
// the whole slice.
bool decode_slice_rgb(codec_context& c, const decode_planes& out, slice_input in, int field, int slice,
                      std::span<std::uint8_t> reference)
{
    return decode_slice_as(rgb_choice(c), c, out, in, field, slice, reference);
}

void register_slice_decoders()
{
    static std::once_flag once;
    // Repeated or concurrent calls fill the table once, and a caller that arrives meanwhile waits
    // until it is complete.
    std::call_once(once, [] {
        install_row_decoders();
        register_ayuv_decoders();
        slice_coder_table& table = slice_coders();
        // A row decoder that is already in the table is kept.
        if (!table.decode_macroblock_row) table.decode_macroblock_row = decode_macroblock_row;
        struct entry {
            color_space space;
            slice_decoder decoder;
            slice_stepper stepper;
        };
        // The two-plane YA outputs are written as the NV layouts of their chroma.
        const entry entries[] = {
            {csYUY2, decode_slice_yuy2_uyvy, step_slice<yuy2_uyvy_choice>},
            {csUYVY, decode_slice_yuy2_uyvy, step_slice<yuy2_uyvy_choice>},
            {csUYVA, decode_slice_uyva, step_slice<uyva_choice>},
            {csNV12, decode_slice_nv12, step_slice<nv12_choice>},
            {csNV16, decode_slice_nv16, step_slice<nv16_choice>},
            {csNV24, decode_slice_nv24, step_slice<nv24_choice>},
            {csP216, decode_slice_p216, step_slice<p216_choice>},
            {csYA20, decode_slice_nv12, step_slice<nv12_choice>},
            {csYA22, decode_slice_nv16, step_slice<nv16_choice>},
            {csYA44, decode_slice_nv24, step_slice<nv24_choice>},
            {csP216A, decode_slice_p216, step_slice<p216_choice>},
            {csBGR32, decode_slice_rgb, step_slice<rgb_choice>},
            {csRGB32, decode_slice_rgb, step_slice<rgb_choice>},
            {csBGR24, decode_slice_rgb, step_slice<rgb_choice>},
            {csRGB24, decode_slice_rgb, step_slice<rgb_choice>},
        };
        // The same pair goes into every dispatcher's slots and both values of the last index, so
        // the choice among these does not change the decoder.
        for (int d = 0; d < dispatcher_count; ++d)
            for (int a = 0; a < 2; ++a)
                for (const entry& e : entries) {
                    table.decoders[d][e.space][a] = e.decoder;
                    table.steppers[d][e.space][a] = e.stepper;
                }
    });
}

bool init_intra_decoding()
{
    const bool ok = init_intra_codec();
    // The decoders are registered even when the setup fails; the result reports the setup alone.
    register_slice_decoders();
    return ok;
}

}  // namespace vantrel
