#include "codec/vantrel/slices/slice_encoders.h"

#include "codec/vantrel/bitstream/bit_writer.h"
#include "codec/vantrel/bitstream/block_coder.h"
#include "codec/vantrel/bitstream/code_tables.h"
#include "codec/vantrel/encoder/macroblock_coder.h"
#include "codec/vantrel/encoder/per_mode_coders.h"
#include "codec/vantrel/fast_encoder/row_encoders.h"
#include "codec/vantrel/frame/kernel_context.h"
#include "codec/vantrel/frame/picture_planes.h"
#include "codec/vantrel/loaders/block_layout.h"
#include "codec/vantrel/loaders/macroblock_loaders.h"
#include "codec/vantrel/slices/row_encoder.h"
#include "codec/vantrel/slices/slice_walk.h"

#include <algorithm>
#include <cstdint>
#include <atomic>
#include <cstring>
#include <mutex>
#include <span>

namespace vantrel {

namespace {

// Bytes of the run-coded alpha rows a macroblock keeps after its colour
// records, and the same in 16-bit values.
constexpr std::size_t alpha_rows_bytes = std::size_t(alpha_row_count) * alpha_row_bytes;
constexpr std::ptrdiff_t alpha_rows_values = std::ptrdiff_t(alpha_rows_bytes / 2);

// Status bits after which a delta picture must not stand: a difference the
// code could not carry, or a block without a record to difference against.
constexpr std::uint16_t recode_status = e_status_dc_clamped | e_status_ac_clamped | e_status_reference;

coded_chroma chroma_of_type(std::int32_t type)
{
    return type <= 1 ? coded_chroma::c420 : type <= 3 ? coded_chroma::c422 : coded_chroma::c444;
}

e_chroma_form chroma_form(coded_chroma c)
{
    return c == coded_chroma::c420 ? e_chroma_form::c420
           : c == coded_chroma::c422 ? e_chroma_form::c422
                                     : e_chroma_form::c444;
}

// The slice's reference records and their end, when the context keeps a
// reference and `reference` is the slice's own buffer.
struct reference_span {
    std::int16_t* begin = nullptr;
    const std::int16_t* end = nullptr;
};

reference_span reference_of(const codec_context& context, std::span<std::uint8_t> reference)
{
    if (!context.keep_reference || reference.size() < 128) return {};
    auto* begin = reinterpret_cast<std::int16_t*>(reference.data());
    return {begin, begin + reference.size() / 128 * 64};
}

// The coding state of one slice: the block area and coder fields, the
// writer, the reference cursor and the status raised so far.
struct slice_coding {
    alignas(16) macroblock_state state;
    bit_writer writer;
    mb_coder_context mb_context;
    mb_coder coder = nullptr;
    e_slice_coder kind = e_slice_coder::fused;
    int colour_records = 0;  // records per macroblock of a per-mode coder
    reference_span records;
    std::int16_t* cursor = nullptr;  // per-mode coders' reference cursor
    bool repeat = false;

    slice_coding(const codec_context& context, slice_output& out, e_slice_coder coder_kind, coded_chroma chroma,
                 reference_span refs, bool repeat_pass)
        : writer(std::span<std::uint8_t>(out.data, out.data ? std::min<std::size_t>(out.capacity,
                                                                                    bit_writer::max_capacity)
                                                            : 0)),
          kind(coder_kind), records(refs), repeat(repeat_pass)
    {
        std::copy(context.quant.encode_quant.begin(), context.quant.encode_quant.end(), state.quant_matrix);
        state.writer = &writer;
        state.mode = std::uint8_t(context.mode());
        const bool keep = records.begin != nullptr;
        state.keep_reference = keep ? 1 : 0;
        state.code_difference = keep && context.code_delta && !repeat ? 1 : 0;
        state.repeat_reference = repeat ? 1 : 0;
        state.coef_ref = records.begin;
        state.coef_ref_end = records.end;
        cursor = records.begin;
        if (kind != e_slice_coder::fused) {
            const e_alpha_layout layout =
                kind == e_slice_coder::per_mode_rows ? e_alpha_layout::rows : e_alpha_layout::blocks;
            const e_quantiser_variant variant = !keep                 ? e_quantiser_variant::plain
                                                : repeat              ? e_quantiser_variant::repeat
                                                : state.code_difference ? e_quantiser_variant::delta
                                                                        : e_quantiser_variant::store;
            coder = per_mode_coder(chroma_form(chroma), layout, variant);
            colour_records = per_mode_block_count(chroma_form(chroma), layout);
            mb_context.quant_table = state.quant_matrix;
            mb_context.reference_end = records.end;
            // The alpha rows take room after the colour records of each
            // macroblock: the coder's own bound keeps it free.
            if (layout == e_alpha_layout::rows && records.end)
                mb_context.reference_end =
                    records.end - records.begin >= alpha_rows_values ? records.end - alpha_rows_values : records.begin;
        }
    }

    bool delta() const { return state.code_difference != 0; }

    void start_run()
    {
        state.dc_predictor = {};
        state.alpha_row.fill(opaque_alpha);
    }

    // Codes the block area as loaded (or, in the repeat pass, the records).
    void code_macroblock()
    {
        if (kind == e_slice_coder::fused) {
            encode_macroblock(state);
            return;
        }
        const bool rows = kind == e_slice_coder::per_mode_rows;
        const bool keep = records.begin != nullptr;
        std::uint8_t* alpha = alpha_rows(&state.blocks[0][0]);
        if (rows && keep && repeat) {
            // The alpha rows as the last coding loaded them.
            if (records.end - cursor < std::ptrdiff_t(64) * colour_records + alpha_rows_values) {
                mb_context.status |= e_status_reference;
                return;
            }
            std::memcpy(alpha, cursor + 64 * colour_records, alpha_rows_bytes);
        }
        alignas(16) std::uint8_t loaded_alpha[alpha_rows_bytes];
        if (rows) std::memcpy(loaded_alpha, alpha, alpha_rows_bytes);
        std::int16_t* const before = cursor;
        coder(mb_context, state, writer, cursor);
        if (rows && keep && cursor != before) {
            if (!repeat) std::memcpy(cursor, loaded_alpha, alpha_rows_bytes);
            cursor += alpha_rows_values;
        }
    }

    std::uint16_t status() const { return std::uint16_t(state.coder_status | mb_context.status); }

    // Ends the slice: its bytes, or false when it did not fit or the repeat
    // pass missed records. A delta slice that cannot stand asks for the
    // picture to be coded again without differences.
    bool finish(codec_context& context, slice_output& out)
    {
        writer.align_to_byte();
        const std::uint16_t s = status();
        if (!writer.ok() || (s & e_status_overflow)) {
            // The records already hold this picture: a delta slice coded
            // again (into a larger output) would difference against them, so
            // the picture must go out again from its records instead.
            if (delta()) std::atomic_ref<std::uint16_t>(context.reset_requested).fetch_or(e_status_overflow);
            // Should the picture fail, the decoder never sees what the
            // records now hold: the next picture starts the records over, as
            // after a change of quality.
            if (records.begin) std::atomic_ref<std::uint32_t>(context.fields_coded).store(0);
            out.used = 0;
            return false;
        }
        if (repeat && (s & e_status_reference)) return false;
        if (delta() && (s & recode_status))
            std::atomic_ref<std::uint16_t>(context.reset_requested).fetch_or(std::uint16_t(s & recode_status));
        out.used = writer.byte_length();
        return true;
    }
};

// Where the planes of a macroblock start.
struct plane_walk {
    const std::uint8_t* plane0 = nullptr;
    const std::uint8_t* plane1 = nullptr;
    const std::uint8_t* alpha = nullptr;
    std::int32_t stride = 0;
    std::int32_t alpha_stride = 0;
    loader_format format = loader_format::nv12;
    std::int64_t plane0_column = 0;
    std::int64_t plane1_column = 0;
    std::int64_t plane1_strip = 0;
    std::int64_t chroma_rows = INT64_MAX;         // chroma rows of the picture at plane1
    const std::uint8_t* last_chroma_row = nullptr;  // what rows past them repeat

    plane_walk(const codec_context& context, const slice_shape& shape, const encode_planes& in, int field)
        : plane0(in.plane0), plane1(has_chroma_plane(shape.format) ? in.plane1 : nullptr), alpha(in.alpha),
          stride(in.stride0), alpha_stride(in.alpha_stride), format(shape.format)
    {
        plane0_column = plane1_bytes_per_column(shape.format);
        plane1_column = chroma_bytes_per_column(shape.format);
        plane1_strip = std::int64_t(chroma_half_height(shape.format) ? 8 : 16) * chroma_pitch(shape.format, stride);
        if (shape.format == loader_format::uyva && !alpha && plane0) {
            // The alpha plane follows the pixel lines in the same buffer, its
            // lines half as long.
            alpha = plane0 + uyva_alpha_offset(stride, context.width, context.height, field);
            alpha_stride = stride / 2;
        }
        if (shape.format == loader_format::p216a && plane1) {
            // The 16-bit alpha plane follows the chroma plane, at its stride:
            // a picture's lines of chroma (a frame's, every one of an odd
            // count, when a field is coded, whose stride is doubled), and the
            // second field starts one line down as its chroma does.
            alpha = plane1 + p216_alpha_offset(stride, context.height);
            alpha_stride = stride;
        } else if (shape.format != loader_format::uyva) {
            alpha = nullptr;
        }
        if (plane1 && chroma_half_height(shape.format) && !context.single_picture) {
            // A field of a 4:2:0 frame takes every other chroma row of the
            // frame, so the last rows its lines would use may not exist: a
            // frame of 4n + 2 lines has no chroma row for the second field's
            // last line pair. Those lines take the last row there is.
            const std::int64_t frame_rows = (std::int64_t(context.height) + 1) / 2;
            chroma_rows = (frame_rows - field + 1) / 2;
            const std::int64_t pitch = chroma_pitch(shape.format, stride);
            last_chroma_row = chroma_rows > 0 ? plane1 + (chroma_rows - 1) * pitch : plane1 - pitch / 2;
        }
    }

    const std::uint8_t* at0(const slice_macroblock& mb) const
    {
        return plane0 + (std::int64_t(mb.strip) * 16 * stride + mb.column * plane0_column);
    }
    const std::uint8_t* at1(const slice_macroblock& mb) const
    {
        return plane1 ? plane1 + (mb.strip * plane1_strip + mb.column * plane1_column) : nullptr;
    }
    const std::uint8_t* at_alpha(const slice_macroblock& mb) const
    {
        return alpha ? alpha + (std::int64_t(mb.strip) * 16 * alpha_stride +
                                std::int64_t(mb.column) * alpha_bytes_per_column(format))
                     : nullptr;
    }
    // Whether the macroblock's chroma rows all lie inside the picture.
    bool chroma_inside(const slice_macroblock& mb) const
    {
        return !plane1 || std::int64_t(mb.strip) * 8 + (mb.rows + 1) / 2 <= chroma_rows;
    }
};

// Loads a macroblock whose chroma rows pass the picture's through a small
// copy: its lines, and its chroma rows with the missing ones repeating the
// picture's last; half-height chroma formats only (nv12, ya20).
void load_through_copy(mb_loader load, std::int16_t* blocks, const plane_walk& planes, const slice_shape& shape,
                       const slice_macroblock& mb)
{
    constexpr std::int32_t copy_stride = 64;
    alignas(16) std::uint8_t lines[16 * copy_stride];
    alignas(16) std::uint8_t chroma[8 * copy_stride];
    const std::int32_t copy_pitch = chroma_pitch(shape.format, copy_stride);
    const std::size_t line_bytes = std::size_t(planes.plane0_column / 16) * std::size_t(mb.columns);
    const std::size_t chroma_bytes = std::size_t(2 * ((mb.columns + 1) / 2));
    const std::uint8_t* p0 = planes.at0(mb);
    for (std::int32_t y = 0; y < mb.rows; ++y)
        std::memcpy(lines + y * copy_stride, p0 + std::int64_t(y) * planes.stride, line_bytes);
    const std::uint8_t* p1 = planes.at1(mb);
    const std::int64_t pitch = chroma_pitch(shape.format, planes.stride);
    for (std::int32_t j = 0; j < (mb.rows + 1) / 2; ++j) {
        const bool inside = std::int64_t(mb.strip) * 8 + j < planes.chroma_rows;
        const std::uint8_t* src =
            inside ? p1 + j * pitch : planes.last_chroma_row + std::int64_t(mb.column) * planes.plane1_column;
        std::memcpy(chroma + j * copy_pitch, src, chroma_bytes);
    }
    load(blocks, lines, chroma, nullptr, copy_stride, 0, mb.rows);
}

e_slice_coder coder_of_context(const codec_context& context)
{
    if (!context.alpha || context.second_layout) return e_slice_coder::fused;
    return e_slice_coder::per_mode_rows;
}

alpha_form alpha_of_context(const codec_context& context)
{
    if (!context.alpha) return alpha_form::none;
    return context.second_layout ? alpha_form::blocks : alpha_form::rows;
}

// ---------------------------------------------------------------------------
// The kernel path: packed 8-bit, 16-bit and RGB input coded strip by strip
// through the macroblock-row entry, which starts its predictors and running
// alpha row afresh at every call, as the slice syntax does at the first
// macroblock of a strip and at every right-edge macroblock.

bool kernel_layout_of(loader_format f, pixel_layout& layout)
{
    switch (f) {
    case loader_format::uyvy: case loader_format::uyva: layout = layout_uyvy; return true;
    case loader_format::yuy2: layout = layout_yuy2; return true;
    case loader_format::p216: case loader_format::p216a: layout = layout_p216; return true;
    case loader_format::bgr32: layout = layout_bgra; return true;
    case loader_format::rgb32: layout = layout_rgba; return true;
    case loader_format::bgr24: layout = layout_bgr24; return true;
    case loader_format::rgb24: layout = layout_rgb24; return true;
    default: return false;
    }
}

// The DC the kernels keep in a record is in eighths of a sample; the
// records the repeat pass and the portable coders read carry it less 1024.
// Coding a delta against such a record leaves the difference 1024 too high,
// which the kernels' predictor start of 1024 takes off again.
constexpr std::int16_t record_dc_offset = 1024;

// A slice's coding through the entry, over the block and the record cursor
// that its steps carry from thread to thread in the slice's cursor.
struct kernel_slice {
    kernel_context& k;
    const plane_walk& planes;
    bool alpha_rows = false;      // run-coded alpha kept after each macroblock's colour records
    int colour_records = 0;       // records the kernel writes per macroblock
    std::int16_t*& cursor;        // the next record
    const std::int16_t* end = nullptr;
    const std::uint8_t* alpha = nullptr;  // the alpha plane the kernel reads
    std::int32_t alpha_stride = 0;
    // Where the run-coded alpha rows kept in the records come from: bytes of
    // the alpha plane, the high bytes of its words, or the fourth byte of
    // 32-bit RGB pixels.
    std::int32_t alpha_sample_bytes = 1;
    std::int32_t alpha_sample_offset = 0;
    bool alpha_in_pixels = false;

    // `start`: the slice's first step, which fills the block and sets the
    // record cursor; later steps take both as the last step left them.
    kernel_slice(codec_context& context, const slice_shape& shape, pixel_layout layout, const plane_walk& walk,
                 slice_output& out, reference_span records, slice_cursor& steps, bool start)
        : k(steps.block), planes(walk), cursor(steps.records)
    {
        alpha = walk.alpha;
        alpha_stride = walk.alpha_stride;
        if (start) {
            fill_kernel_context(k, context, true, {}, out.data,
                                std::uint32_t(std::min<std::size_t>(out.capacity, bit_writer::max_capacity)));
            k.layout = layout;
            k.bt709 = context.bt709();
            k.stride0 = walk.stride;
            k.stride1 = chroma_pitch(shape.format, walk.stride);
            k.alpha_stride = alpha_stride;
            k.keep_reference = records.begin ? 1 : 0;
            k.code_delta = records.begin && context.code_delta ? 1 : 0;
            cursor = records.begin;
        }
        if (shape.format == loader_format::p216a) {
            alpha_sample_bytes = 2;
            alpha_sample_offset = 1;
        } else if (shape.format == loader_format::bgr32 || shape.format == loader_format::rgb32) {
            alpha_in_pixels = true;
            alpha_sample_bytes = 4;
            alpha_sample_offset = 3;
        }
        end = records.end;
        alpha_rows = shape.alpha == alpha_form::rows;
        colour_records = per_mode_block_count(chroma_form(shape.chroma),
                                              alpha_rows ? e_alpha_layout::rows : e_alpha_layout::blocks);
        if (shape.alpha == alpha_form::none) colour_records -= 4;
    }

    // The 16 alpha lines of a macroblock `width` pixels wide (16 or more: a
    // whole one) and `rows` lines high from the sample at `a` (opaque
    // without), as the run-coded alpha loaders give them inside the picture.
    void copy_alpha_rows(std::int16_t* record, const std::uint8_t* a, std::int32_t width, std::int32_t rows) const
    {
        auto* out = reinterpret_cast<std::uint8_t*>(record);
        if (!a) {
            std::memset(out, opaque_alpha, alpha_rows_bytes);
            return;
        }
        const int columns = 2 * ((std::min(width, 16) + 1) / 2);
        for (int l = 0; l < 16; ++l) {
            const std::uint8_t* line =
                a + std::int64_t(std::min(l, rows - 1)) * (alpha_in_pixels ? planes.stride : alpha_stride);
            for (int c = 0; c < 16; ++c) {
                const int x = std::min(c < columns ? c : columns - 2 + (c & 1), width - 1);
                out[16 * l + c] = line[alpha_sample_bytes * x + alpha_sample_offset];
            }
        }
    }

    // One call of the entry over `width` pixels of strip `strip` from macroblock
    // column `column`, `rows` lines.
    bool code(std::int32_t strip, std::int32_t column, std::int32_t width, std::int32_t rows)
    {
        const slice_macroblock mb{strip, column, rows, std::min(width, 16), true};
        k.plane0 = const_cast<std::uint8_t*>(planes.at0(mb));
        k.plane1 = const_cast<std::uint8_t*>(planes.at1(mb));
        const std::uint8_t* a = planes.at_alpha(mb);
        const std::uint8_t* const k_plane0 = planes.at0(mb);
        k.alpha_plane = const_cast<std::uint8_t*>(a);
        k.mb_width_left = std::int16_t(width);
        k.mb_rows = std::int16_t(rows);
        const std::int32_t macroblocks = (width + 15) / 16;
        const std::ptrdiff_t colour_values = std::ptrdiff_t(64) * colour_records;
        const std::ptrdiff_t per_macroblock = colour_values + (alpha_rows ? alpha_rows_values : 0);
        std::int32_t fit = 0;
        if (cursor) {
            // The kernel gets room for the colour records of the macroblocks
            // whose records (with their alpha rows) fit; the others raise
            // e_status_reference, as the portable coders' do.
            fit = std::int32_t(std::min<std::ptrdiff_t>(macroblocks, (end - cursor) / per_macroblock));
            k.coef_ref = reinterpret_cast<std::uint8_t*>(cursor);
            k.coef_ref_bytes = std::uint32_t(fit * colour_values * 2);
            // The kernel reads and writes the colour records one after
            // another: gather them, and spread them again afterwards.
            if (alpha_rows)
                for (std::int32_t i = 1; i < fit; ++i)
                    std::memmove(cursor + i * colour_values, cursor + i * per_macroblock,
                                 std::size_t(colour_values) * 2);
        }
        encode_macroblock_row(k);
        if (k.status) return false;
        if (!cursor) return true;
        auto* const written_end = reinterpret_cast<std::int16_t*>(k.coef_ref);
        for (std::int16_t* r = cursor; r < written_end; r += 64) r[0] = std::int16_t(r[0] - record_dc_offset);
        if (alpha_rows) {
            for (std::int32_t i = fit - 1; i >= 0; --i) {
                std::int16_t* record = cursor + i * per_macroblock;
                std::memmove(record, cursor + i * colour_values, std::size_t(colour_values) * 2);
                const std::uint8_t* rows_from = alpha_in_pixels ? k_plane0 : a;
                copy_alpha_rows(record + colour_values,
                                rows_from ? rows_from + std::int64_t(i) * 16 * alpha_sample_bytes : nullptr,
                                width - 16 * i, rows);
            }
        }
        cursor += fit * per_macroblock;
        k.coef_ref = nullptr;
        k.coef_ref_bytes = 0;
        return true;
    }
};

// Whether the kernel path codes this shape: a packed or 16-bit layout and a
// mode the row coders have.
bool kernel_codes(const codec_context& context, const slice_shape& shape, pixel_layout& layout)
{
    if (!kernel_layout_of(shape.format, layout)) return false;
    kernel_context probe{};
    probe.layout = layout;
    probe.mode = std::uint8_t(context.mode());
    return fast_encoder_codes(probe);
}

// Strips coded per step, and right-edge macroblocks: a strip of a wide
// picture is long enough that handing the slice on between steps costs
// little, and a step is short enough that a thread slowed by a shared core
// soon gives the rest of its slice to one that is free.
constexpr std::int32_t strips_per_step = 1;
constexpr std::int32_t edge_calls_per_step = 8;

std::int64_t kernel_slice_step(const slice_shape& shape, pixel_layout layout, codec_context& context,
                               slice_output& out, const encode_planes& in, int field, int slice,
                               std::span<std::uint8_t> reference, slice_cursor& steps)
{
    const bool start = steps.next == 0;
    if (start) {
        out.used = 0;
        if (!in.plane0 || (has_chroma_plane(shape.format) && !in.plane1)) return -1;
    }
    const reference_span records = reference_of(context, reference);
    const plane_walk planes(context, shape, in, field);
    // The packed and 16-bit kernels fill opaque alpha blocks without
    // records: such a picture with alpha blocks, a reference and no alpha
    // samples (no input the frame layer takes) goes the portable way, whose
    // records the repeat pass reads, in one step. The RGB loaders transform
    // alpha always.
    const bool rgb = layout >= layout_bgra && layout <= layout_rgb24;
    if (!rgb && shape.alpha == alpha_form::blocks && !planes.alpha && records.begin)
        return start && encode_slice_with(shape, context, out, in, field, slice, reference) ? 0 : -1;
    kernel_slice coding(context, shape, layout, planes, out, records, steps, start);
    const bool delta = coding.k.code_delta != 0;

    const slice_layout cut = context.layout();
    const slice_walk_calls walk(cut, slice);
    std::int32_t& n = steps.next;
    bool ok = true;
    if (n < walk.rows()) {
        for (std::int32_t i = 0; ok && i < strips_per_step && n < walk.rows(); ++i, ++n)
            ok = n < walk.full_calls ? coding.code(slice_layout::full_row(slice, n), 0, 16 * walk.columns, 16)
                                     : coding.code(cut.full_rows(), 0, 16 * walk.columns, cut.partial_lines());
    } else {
        for (std::int32_t i = 0; ok && i < edge_calls_per_step && n < walk.total(); ++i, ++n) {
            const std::int32_t strip = n - walk.rows();
            ok = coding.code(strip, walk.columns, cut.edge_width(), strip < cut.full_rows() ? 16 : cut.partial_lines());
        }
    }
    if (!ok) {
        if (delta) std::atomic_ref<std::uint16_t>(context.reset_requested).fetch_or(e_status_overflow);
        if (records.begin) std::atomic_ref<std::uint32_t>(context.fields_coded).store(0);
        return -1;
    }
    if (n < walk.total()) return walk.macroblocks_from(n);
    const std::uint16_t s = coding.k.coder_status;
    if (delta && (s & recode_status))
        std::atomic_ref<std::uint16_t>(context.reset_requested).fetch_or(std::uint16_t(s & recode_status));
    out.used = (std::size_t(coding.k.bit_position) + 7) / 8;
    return 0;
}

bool encode_slice_kernels(const slice_shape& shape, pixel_layout layout, codec_context& context, slice_output& out,
                          const encode_planes& in, int field, int slice, std::span<std::uint8_t> reference)
{
    // The calling thread alone takes every step of the slice.
    slice_cursor steps;
    for (;;) {
        const std::int64_t left = kernel_slice_step(shape, layout, context, out, in, field, slice, reference, steps);
        if (left <= 0) return left == 0;
    }
}

// The shape and kernel layout of a UYVA slice, from the context.
slice_shape uyva_shape(const codec_context& c)
{
    return slice_shape{loader_format::uyva, chroma_of_type(c.type), alpha_of_context(c), coder_of_context(c)};
}

// The steppers of the packed, 16-bit and RGB entries: the kernel path in
// steps, the portable path in one.
std::int64_t step_slice_shaped(const slice_shape& shape, codec_context& c, slice_output& o, const encode_planes& in,
                               int field, int slice, std::span<std::uint8_t> ref, slice_cursor& steps)
{
    pixel_layout layout;
    if (kernel_codes(c, shape, layout)) return kernel_slice_step(shape, layout, c, o, in, field, slice, ref, steps);
    if (steps.next != 0) return -1;
    return encode_slice_with(shape, c, o, in, field, slice, ref) ? 0 : -1;
}

std::int64_t step_slice_uyva(codec_context& c, slice_output& o, const encode_planes& in, int field, int slice,
                             std::span<std::uint8_t> ref, slice_cursor& steps)
{
    if (c.type < 0 || c.type > 5) return -1;
    return step_slice_shaped(uyva_shape(c), c, o, in, field, slice, ref, steps);
}

std::int64_t step_slice_any(codec_context& c, slice_output& o, const encode_planes& in, int field, int slice,
                            std::span<std::uint8_t> ref, slice_cursor& steps)
{
    slice_shape shape;
    if (!slice_shape_of(c, in, shape)) return -1;
    return step_slice_shaped(shape, c, o, in, field, slice, ref, steps);
}

std::int64_t step_slice_uyvy(codec_context& c, slice_output& o, const encode_planes& in, int field, int slice,
                             std::span<std::uint8_t> ref, slice_cursor& steps)
{
    if (in.alpha) return step_slice_uyva(c, o, in, field, slice, ref, steps);
    return step_slice_any(c, o, in, field, slice, ref, steps);
}

}  // namespace

bool slice_shape_of(const codec_context& context, const encode_planes& in, slice_shape& out)
{
    if (context.type < 0 || context.type > 5) return false;
    loader_format format;
    if (!loader_format_of_color_space(context.space, format)) return false;
    if (context.space == csUYVY && in.alpha) format = loader_format::uyva;
    out.format = format;
    out.chroma = chroma_of_type(context.type);
    out.alpha = alpha_of_context(context);
    out.coder = coder_of_context(context);
    return true;
}

bool encode_slice_with(const slice_shape& shape, codec_context& context, slice_output& out, const encode_planes& in,
                       int field, int slice, std::span<std::uint8_t> reference)
{
    out.used = 0;
    if (!in.plane0) return false;
    if (has_chroma_plane(shape.format) && !in.plane1) return false;
    const mb_loader_set& loaders =
        loaders_for(shape.format, shape.chroma, shape.alpha, context.bt709() ? rgb_matrix::bt709 : rgb_matrix::bt601);
    slice_coding coding(context, out, shape.coder, shape.chroma, reference_of(context, reference),
                        false);
    const plane_walk planes(context, shape, in, field);
    std::int16_t* const blocks = &coding.state.blocks[0][0];
    walk_slice(context.width, context.height, slice, [&](const slice_macroblock& mb) {
        if (mb.starts_run) coding.start_run();
        const mb_loader load = mb.columns < 16 ? loaders.edge[mb.columns] : mb.rows < 16 ? loaders.rows : loaders.full;
        if (planes.chroma_inside(mb))
            load(blocks, planes.at0(mb), planes.at1(mb), planes.at_alpha(mb), planes.stride, planes.alpha_stride,
                 mb.rows);
        else
            load_through_copy(load, blocks, planes, shape, mb);
        coding.code_macroblock();
        return coding.writer.ok();
    });
    return coding.finish(context, out);
}

bool encode_slice_any(codec_context& context, slice_output& out, const encode_planes& in, int field, int slice,
                      std::span<std::uint8_t> reference)
{
    slice_shape shape;
    if (!slice_shape_of(context, in, shape)) return false;
    pixel_layout layout;
    if (kernel_codes(context, shape, layout))
        return encode_slice_kernels(shape, layout, context, out, in, field, slice, reference);
    return encode_slice_with(shape, context, out, in, field, slice, reference);
}

bool encode_slice_repeat(codec_context& context, slice_output& out, const encode_planes&, int, int slice,
                         std::span<std::uint8_t> reference)
{
    out.used = 0;
    if (context.type < 0 || context.type > 5) return false;
    const reference_span records = reference_of(context, reference);
    if (!records.begin) return false;
    slice_coding coding(context, out, coder_of_context(context), chroma_of_type(context.type), records, true);
    walk_slice(context.width, context.height, slice, [&](const slice_macroblock& mb) {
        if (mb.starts_run) coding.start_run();
        coding.code_macroblock();
        return coding.writer.ok() && !(coding.status() & e_status_reference);
    });
    return coding.finish(context, out);
}

// ---------------------------------------------------------------------------
// The named entries.

namespace {

constexpr slice_shape named_shape(loader_format f, coded_chroma c, alpha_form a, e_slice_coder k)
{
    return slice_shape{f, c, a, k};
}

}  // namespace

#define VANTREL_FORM_alphaalt_fused alpha_form::blocks, e_slice_coder::fused
#define VANTREL_FORM_alphaalt_mb alpha_form::blocks, e_slice_coder::per_mode_blocks
#define VANTREL_FORM_alpha_mb alpha_form::rows, e_slice_coder::per_mode_rows
#define VANTREL_FORM_fused alpha_form::none, e_slice_coder::fused
#define VANTREL_FORM(form) VANTREL_FORM_##form

#define VANTREL_DEFINE_SLICE_CODER(fmt, digits, ch, form)                                                         \
    bool encode_slice_##fmt##_##digits##_##form(codec_context& c, slice_output& o, const encode_planes& in,        \
                                                int field, int slice, std::span<std::uint8_t> ref)                          \
    {                                                                                                             \
        static constexpr slice_shape shape = named_shape(loader_format::fmt, coded_chroma::ch, VANTREL_FORM(form)); \
        return encode_slice_with(shape, c, o, in, field, slice, ref);                                             \
    }
VANTREL_PLANAR_SLICE_CODERS(VANTREL_DEFINE_SLICE_CODER)
#undef VANTREL_DEFINE_SLICE_CODER

// The AYUV coders of the second layout code alpha blocks with the per-mode
// coders; those of the standard layout take the fused coder when the stream
// has no alpha and the run-coded alpha coders when it has.
#define VANTREL_DEFINE_AYUV_alphaalt_mb(digits, ch)                                                              \
    bool encode_slice_ayuv_##digits##_alphaalt_mb(codec_context& c, slice_output& o, const encode_planes& in,     \
                                                  int field, int slice, std::span<std::uint8_t> ref)                        \
    {                                                                                                            \
        static constexpr slice_shape shape =                                                                     \
            named_shape(loader_format::ayuv, coded_chroma::ch, VANTREL_FORM(alphaalt_mb));                       \
        return encode_slice_with(shape, c, o, in, field, slice, ref);                                            \
    }
#define VANTREL_DEFINE_AYUV_alpha_fused(digits, ch)                                                              \
    bool encode_slice_ayuv_##digits##_alpha_fused(codec_context& c, slice_output& o, const encode_planes& in,     \
                                                  int field, int slice, std::span<std::uint8_t> ref)                        \
    {                                                                                                            \
        static constexpr slice_shape with_alpha = named_shape(loader_format::ayuv, coded_chroma::ch,             \
                                                              VANTREL_FORM(alpha_mb));                           \
        static constexpr slice_shape without = named_shape(loader_format::ayuv, coded_chroma::ch,                \
                                                           VANTREL_FORM(fused));                                 \
        return encode_slice_with(c.alpha ? with_alpha : without, c, o, in, field, slice, ref);                   \
    }
#define VANTREL_DEFINE_AYUV(fmt, digits, ch, form) VANTREL_DEFINE_AYUV_##form(digits, ch)
VANTREL_AYUV_SLICE_CODERS(VANTREL_DEFINE_AYUV)
#undef VANTREL_DEFINE_AYUV
#undef VANTREL_DEFINE_AYUV_alpha_fused
#undef VANTREL_DEFINE_AYUV_alphaalt_mb

// The packed and RGB coders serve every group: the shape comes from the
// context (and, for UYVY, from whether an alpha plane came with it).
bool encode_slice_yuy2(codec_context& c, slice_output& o, const encode_planes& in, int field, int slice,
                       std::span<std::uint8_t> ref)
{
    return encode_slice_any(c, o, in, field, slice, ref);
}
bool encode_slice_uyvy(codec_context& c, slice_output& o, const encode_planes& in, int field, int slice,
                       std::span<std::uint8_t> ref)
{
    if (in.alpha) return encode_slice_uyva(c, o, in, field, slice, ref);
    return encode_slice_any(c, o, in, field, slice, ref);
}
bool encode_slice_uyva(codec_context& c, slice_output& o, const encode_planes& in, int field, int slice,
                       std::span<std::uint8_t> ref)
{
    if (c.type < 0 || c.type > 5) return false;
    const slice_shape shape = uyva_shape(c);
    pixel_layout layout;
    if (kernel_codes(c, shape, layout)) return encode_slice_kernels(shape, layout, c, o, in, field, slice, ref);
    return encode_slice_with(shape, c, o, in, field, slice, ref);
}
bool encode_slice_rgb(codec_context& c, slice_output& o, const encode_planes& in, int field, int slice,
                      std::span<std::uint8_t> ref)
{
    return encode_slice_any(c, o, in, field, slice, ref);
}
bool encode_slice_p216(codec_context& c, slice_output& o, const encode_planes& in, int field, int slice,
                       std::span<std::uint8_t> ref)
{
    return encode_slice_any(c, o, in, field, slice, ref);
}

// ---------------------------------------------------------------------------
// Registration.

namespace {

#define VANTREL_ROW_ENTRY(fmt, digits, ch, form) encode_slice_##fmt##_##digits##_##form,
// By format (nv12 ... ya44), then chroma (420, 422, 444), then form.
constexpr slice_encoder planar_entries[6 * 3 * 4] = {
    VANTREL_PLANAR_SLICE_CODERS(VANTREL_ROW_ENTRY)
};
// By chroma, then alphaalt_mb and alpha_fused.
constexpr slice_encoder ayuv_entries[3 * 2] = {VANTREL_AYUV_SLICE_CODERS(VANTREL_ROW_ENTRY)};
#undef VANTREL_ROW_ENTRY

void fill_encoders(slice_coder_table& table)
{
    for (int d = 0; d < dispatcher_count; ++d) {
        const int chroma = d / 2;
        const bool second = d % 2 == 1;
        for (int a = 0; a < 2; ++a) {
            // alphaalt_fused, alphaalt_mb, alpha_mb, fused
            const int form = second ? (a ? 0 : 1) : (a ? 2 : 3);
            for (int f = 0; f < 6; ++f) table.encoders[d][csNV12 + f][a] = planar_entries[(f * 3 + chroma) * 4 + form];
            table.encoders[d][csAYUV][a] = ayuv_entries[chroma * 2 + (second ? 0 : 1)];
            table.encoders[d][csYUY2][a] = encode_slice_yuy2;
            table.encoders[d][csUYVY][a] = encode_slice_uyvy;
            table.encoders[d][csUYVA][a] = encode_slice_uyva;
            for (color_space s : {csRGB24, csBGR24, csRGB32, csBGR32}) table.encoders[d][s][a] = encode_slice_rgb;
            table.encoders[d][csP216][a] = encode_slice_p216;
            table.encoders[d][csP216A][a] = encode_slice_p216;
            // The same entries, in steps.
            table.encode_steppers[d][csYUY2][a] = step_slice_any;
            table.encode_steppers[d][csUYVY][a] = step_slice_uyvy;
            table.encode_steppers[d][csUYVA][a] = step_slice_uyva;
            for (color_space s : {csRGB24, csBGR24, csRGB32, csBGR32, csP216, csP216A})
                table.encode_steppers[d][s][a] = step_slice_any;
        }
    }
    table.reference_encoder = encode_slice_repeat;
    table.encode_macroblock_row = encode_macroblock_row;
}

}  // namespace

void register_slice_encoders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        init_codec_tables();
        fill_encoders(slice_coders());
    });
}

}  // namespace vantrel
