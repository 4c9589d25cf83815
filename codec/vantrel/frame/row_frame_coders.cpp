// The row-frame slice coders: each slice takes a consecutive run of rows and
// codes every row, across the full width, through the macroblock-row kernel.
#include "codec/vantrel/frame/codec_context.h"
#include "codec/vantrel/frame/frame_header.h"
#include "codec/vantrel/frame/kernel_context.h"
#include "codec/vantrel/frame/picture_planes.h"
#include "codec/vantrel/frame/slice_layout.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace vantrel {

namespace {

// How a colour space's planes look to the kernels in a row frame: its pixel
// layout, the stride of plane 1 and the bytes plane 1 moves per 16-line row,
// both in units of stride 0. Encoder and decoder share it, so both read
// plane 1 where the other wrote it.
struct row_plane_layout {
    pixel_layout layout;
    std::int32_t plane1_stride;  // x stride 0
    std::int32_t plane1_row;     // x stride 0
};

std::optional<row_plane_layout> row_layout_of(color_space space)
{
    switch (space) {
    case csNV12: return row_plane_layout{layout_nv12, 1, 8};
    case csNV16: return row_plane_layout{layout_nv16, 1, 16};
    case csNV24: return row_plane_layout{layout_nv24, 2, 32};
    case csYUY2: return row_plane_layout{layout_yuy2, 0, 0};
    case csUYVY: case csUYVA: return row_plane_layout{layout_uyvy, 0, 0};
    case csRGB24: return row_plane_layout{layout_rgb24, 0, 0};
    case csBGR24: return row_plane_layout{layout_bgr24, 0, 0};
    case csRGB32: return row_plane_layout{layout_rgba, 0, 0};
    case csBGR32: return row_plane_layout{layout_bgra, 0, 0};
    case csP216: case csP216A: return row_plane_layout{layout_p216, 1, 16};
    default: return std::nullopt;
    }
}

// The alpha plane of a row frame's pictures and its stride: the one given,
// or where the picture keeps it without one, as slice-set frames find it
// (picture_planes.h): UYVA behind the pixel lines, PA16 behind the chroma
// plane. `frame_lines` are the encoder's (a frame's when a field is coded,
// else twice the picture's); a decoder, which sees one picture, passes twice
// its lines. An encoder of a stream without alpha reads none; a decoder
// gives such a picture opaque alpha there, as into a plane it was given.
alpha_place row_alpha_of(const codec_context& c, bool encoding, std::uint8_t* alpha, std::int32_t alpha_stride,
                         std::uint8_t* plane0, std::uint8_t* plane1, std::int32_t stride0, std::int64_t frame_lines,
                         int field)
{
    if (alpha) return {alpha, alpha_stride};
    if (encoding ? !c.alpha : stride0 <= 0) return {};
    return alpha_behind(c.space, plane0, plane1, stride0, c.width, frame_lines, field);
}

// Whether the YCbCr planes of a row frame's picture hold every line the
// writers store: a packed line and a 4:2:0 or 4:2:2 CbCr line are whole
// pixel pairs (ceil(width / 2) of them), so at an odd width a P216 CbCr
// line is two bytes longer than its luma line and an NV12 or NV16 one a
// byte; the alpha plane holds a sample a pixel. Slice-set frames ask the
// same of the planes, so a caller's planes take both kinds or neither.
bool ycbcr_planes_fit(const row_plane_layout& l, const decode_planes& out, std::int32_t width)
{
    const std::int64_t w = width;
    const bool packed = l.layout == layout_uyvy || l.layout == layout_yuy2;
    const std::int64_t line0 = plane0_line_bytes(l.layout, width);
    const std::int64_t line1 = packed ? 0 : plane1_line_bytes(l.layout, width);
    const std::int64_t alpha_sample = l.layout == layout_p216 ? 2 : 1;
    const std::int64_t stride0 = out.stride0;
    if (!out.plane0 || stride0 < line0) return false;
    if (line1 && (!out.plane1 || stride0 * l.plane1_stride < line1)) return false;
    // Alpha kept behind the picture steps by the chroma stride (PA16) or
    // half the pixel stride (UYVA), which hold a line of it as they hold a
    // CbCr or pixel line.
    return !out.alpha || out.alpha_stride >= w * alpha_sample;
}

// Row frames are never coded against a reference, and use the skip syntax
// with the frame's DC precision.
void fill_row_block(kernel_context& k, const codec_context& c, bool encoding, const row_plane_layout& l,
                    std::int32_t stride0, std::int32_t alpha_stride)
{
    fill_kernel_context(k, c, encoding, {}, nullptr, 0);
    k.keep_reference = 0;
    k.code_delta = 0;
    k.bt709 = c.bt709();
    k.dc_precision = c.short_dc ? 3 : 0;
    k.mb_skip_syntax = 1;
    k.layout = l.layout;
    k.stride0 = stride0;
    k.stride1 = l.plane1_stride * stride0;
    k.alpha_stride = alpha_stride;
}

}  // namespace

bool codec_context::decode_row_slice(const decode_planes& given, std::span<const std::uint8_t> rows, int slice,
                                     int field)
{
    const auto kernel = slice_coders().decode_macroblock_row;
    const auto l = row_layout_of(space);
    if (!kernel || !l) return false;
    const std::int32_t lines = height;
    // The alpha plane found behind the picture is checked like a given one.
    const alpha_place alpha_plane = row_alpha_of(*this, false, given.alpha, given.alpha_stride, given.plane0,
                                               given.plane1, given.stride0, 2 * std::int64_t(lines), field);
    decode_planes out = given;
    out.alpha = alpha_plane.plane;
    out.alpha_stride = alpha_plane.stride;
    // An RGB picture may be stored bottom-up; either way a line must fit.
    if (l->layout >= layout_bgra && l->layout <= layout_rgb24) {
        const std::int64_t line = plane0_line_bytes(l->layout, width);
        if (!out.plane0 || std::abs(std::int64_t(out.stride0)) < line) return false;
        if (out.alpha && l->layout >= layout_bgr24 && std::abs(std::int64_t(out.alpha_stride)) < width) return false;
    } else if (!ycbcr_planes_fit(*l, out, width)) {
        return false;
    }
    const row_run run = row_frame_rows((lines + 15) / 16, slice);
    std::size_t pos = 0;
    for (std::int32_t r = 0; r < run.first; ++r) {
        const auto length = read_u24(rows, pos);
        if (!length || *length < slice_length_bytes) return false;
        pos += *length;
    }
    kernel_context k;
    fill_row_block(k, *this, false, *l, out.stride0, alpha_plane.stride);
    for (std::int32_t r = run.first; r < run.first + run.count; ++r) {
        const auto length = read_u24(rows, pos);
        if (!length || *length < slice_length_bytes || *length > rows.size() - pos) return false;
        k.stream = const_cast<std::uint8_t*>(rows.data() + pos);
        k.stream_bytes = *length;
        k.bit_position = 24;
        k.plane0 = out.plane0 + std::int64_t(16) * r * out.stride0;
        k.plane1 = out.plane1 ? out.plane1 + std::int64_t(l->plane1_row) * r * out.stride0 : nullptr;
        k.alpha_plane = alpha_plane.plane ? alpha_plane.plane + std::int64_t(16) * r * alpha_plane.stride : nullptr;
        k.mb_width_left = std::int16_t(width);
        k.mb_rows = std::int16_t(std::min(16, lines - 16 * r));
        kernel(k);
        // A row whose data passes its length is an error of that row.
        if (k.status || k.bit_position > *length * 8) return false;
        pos += *length;
    }
    return true;
}

// Rows coded per step of a row-frame slice: each is one call of the kernel,
// long enough that handing the slice to another thread costs little.
constexpr std::int32_t rows_per_step = 1;

bool codec_context::encode_row_slice(slice_output& out, const encode_planes& in, int field, int slice)
{
    // The calling thread alone takes every step of the slice.
    slice_cursor cursor;
    for (;;) {
        const std::int64_t left = encode_row_step(out, in, field, slice, cursor);
        if (left <= 0) return left == 0;
    }
}

std::int64_t codec_context::encode_row_step(slice_output& out, const encode_planes& in, int field, int slice,
                                            slice_cursor& cursor)
{
    kernel_context& k = cursor.block;
    std::size_t& pos = cursor.bytes;
    const auto l = row_layout_of(space);
    if (cursor.next == 0) {
        out.used = 0;
        if (!l) return 0;  // nothing is coded for these colour spaces: the frame carries no rows
    }
    const auto kernel = slice_coders().encode_macroblock_row;
    if (!l || !kernel) return -1;
    const std::int32_t lines = height / 2;
    const row_run run = row_frame_rows((lines + 15) / 16, slice);
    const alpha_place alpha_plane =
        row_alpha_of(*this, true, const_cast<std::uint8_t*>(in.alpha), in.alpha_stride,
                     const_cast<std::uint8_t*>(in.plane0), const_cast<std::uint8_t*>(in.plane1), in.stride0,
                     height, field);
    if (cursor.next == 0) {
        fill_row_block(k, *this, true, *l, in.stride0, alpha_plane.stride);
        pos = 0;
    }
    for (std::int32_t n = 0; n < rows_per_step && cursor.next < run.count; ++n, ++cursor.next) {
        const std::int32_t r = run.first + cursor.next;
        if (out.capacity - pos < slice_length_bytes) return -1;
        std::uint8_t* row = out.data + pos;
        store_u24(row, 0);
        k.stream = row;
        k.stream_bytes = std::uint32_t(std::min<std::size_t>(out.capacity - pos, max_u24));
        k.bit_position = 24;
        k.plane0 = const_cast<std::uint8_t*>(in.plane0 + std::int64_t(16) * r * in.stride0);
        k.plane1 = in.plane1 ? const_cast<std::uint8_t*>(in.plane1 + std::int64_t(l->plane1_row) * r * in.stride0)
                             : nullptr;
        k.alpha_plane = alpha_plane.plane ? alpha_plane.plane + std::int64_t(16) * r * alpha_plane.stride : nullptr;
        k.mb_width_left = std::int16_t(width);
        k.mb_rows = std::int16_t(std::min(16, lines - 16 * r));
        kernel(k);
        const std::size_t bytes = (std::size_t(k.bit_position) + 7) / 8;
        if (k.status || bytes > k.stream_bytes) return -1;
        store_u24(row, std::uint32_t(bytes));
        pos += bytes;
    }
    if (cursor.next < run.count) return std::int64_t(run.count - cursor.next) * ((width + 15) / 16);
    out.used = pos;
    return 0;
}

}  // namespace vantrel
