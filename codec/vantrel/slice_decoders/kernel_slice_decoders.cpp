#include "codec/vantrel/slice_decoders/kernel_slice_decoders.h"

#include "codec/vantrel/decoder/macroblock_row_entry.h"
#include "codec/vantrel/frame/kernel_context.h"
#include "codec/vantrel/rows/row_decoders.h"
#include "codec/vantrel/slice_decoders/output_form.h"
#include "codec/vantrel/slice_decoders/reference_path.h"
#include "codec/vantrel/slices/ayuv_decoder.h"
#include "codec/vantrel/slices/codec_setup.h"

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
    const std::int64_t step = c.single_picture ? out.stride0 : out.stride0 / 2;
    if (!out.plane0 || step <= 0) return false;
    if (step < f.plane0_line_bytes(w)) return false;
    if (f.has_plane1) {
        const std::int64_t step1 = step * f.plane1_stride_factor;
        if (!out.plane1 || step1 < f.plane1_line_bytes(w)) return false;
    }
    if (out.alpha) {
        const std::int64_t alpha_step = c.single_picture ? out.alpha_stride : out.alpha_stride / 2;
        if (alpha_step < std::int64_t(w) * f.alpha_bytes) return false;
    }
    return true;
}

bool decode_slice_rows(const output_form& f, codec_context& c, const decode_planes& out, slice_input in, int field,
                       int slice)
{
    const slice_layout layout = c.layout();
    kernel_context k;
    fill_kernel_context(k, c, false, {}, const_cast<std::uint8_t*>(in.data),
                        std::uint32_t(std::min<std::size_t>(in.size, UINT32_MAX / 8)));
    k.layout = f.layout;
    k.bt709 = c.bt709() ? 1 : 0;
    k.stride0 = out.stride0;
    k.stride1 = f.has_plane1 ? out.stride0 * f.plane1_stride_factor : out.stride0;
    k.alpha_stride = out.alpha ? out.alpha_stride : 0;
    k.bit_position = 0;
    const std::int64_t plane1_lines = f.plane1_lines(c.height, c.single_picture, field);
    std::vector<std::uint8_t> spill;

    const std::int32_t full = layout.columns() * 16;
    const std::int32_t edge = layout.edge_width();
    // One call of the row decoder: row r of the picture, `width` pixels from
    // pixel x, `lines` lines.
    auto call = [&](std::int32_t r, std::int32_t x, std::int32_t width, std::int32_t lines) {
        const std::int64_t line = std::int64_t(16) * r;
        k.plane0 = out.plane0 + line * out.stride0 + std::int64_t(x) * f.plane0_pixel_bytes;
        k.alpha_plane = out.alpha ? out.alpha + line * out.alpha_stride + std::int64_t(x) * f.alpha_bytes : nullptr;
        k.mb_width_left = std::int16_t(width);
        k.mb_rows = std::int16_t(lines);
        if (!f.has_plane1) {
            k.plane1 = nullptr;
            decode_macroblock_row(k);
        } else {
            const std::int64_t first = std::int64_t(f.plane1_lines_per_row) * r;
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
                    spill.assign(std::size_t(bytes * count), 0);
                } catch (const std::bad_alloc&) {
                    return false;
                }
                const std::int32_t stride1 = k.stride1;
                k.plane1 = spill.data();
                k.stride1 = std::int32_t(bytes);
                decode_macroblock_row(k);
                k.stride1 = stride1;
                for (std::int64_t n = 0; n < plane1_lines - first; ++n)
                    std::memcpy(at + n * stride1, spill.data() + n * bytes, std::size_t(f.plane1_line_bytes(width)));
            }
        }
        return k.status == 0 && k.bit_position <= std::uint64_t(in.size) * 8;
    };

    std::int32_t r = slice;
    if (full > 0) {
        for (; r < layout.full_rows(); r += 4)
            if (!call(r, 0, full, 16)) return false;
        if (layout.has_partial_row(slice) && !call(layout.full_rows(), 0, full, layout.partial_lines())) return false;
    }
    if (slice == 3 && edge != 0) {
        for (std::int32_t e = 0; e < layout.rows(); ++e)
            if (!call(e, full, edge, e < layout.full_rows() ? 16 : layout.partial_lines())) return false;
    }
    return true;
}

bool decode_slice_as(const output_form& f, codec_context& c, const decode_planes& out, slice_input in, int field,
                     int slice, std::span<std::uint8_t> reference)
{
    if (slice < 0 || slice > 3 || c.type < 0 || c.type > 5 || (!in.data && in.size != 0)) return false;
    if (!planes_fit(c, f, out)) return false;
    // The row decoders keep no records: a context that keeps them decodes
    // through the portable path, which does.
    if (c.keep_reference) return decode_slice_with_records(f, c, out, in, field, slice, reference);
    return decode_slice_rows(f, c, out, in, field, slice);
}

constexpr output_form uyvy_form{layout_uyvy, 2, false, 0, 0, 0, 1};
constexpr output_form yuy2_form{layout_yuy2, 2, false, 0, 0, 0, 1};
constexpr output_form nv12_form{layout_nv12, 1, true, 1, 8, 1, 1};
constexpr output_form nv16_form{layout_nv16, 1, true, 1, 16, 1, 1};
constexpr output_form nv24_form{layout_nv24, 1, true, 2, 16, 2, 1};
constexpr output_form p216_form{layout_p216, 2, true, 1, 16, 2, 2};

}  // namespace

bool decode_slice_yuy2_uyvy(codec_context& c, const decode_planes& out, slice_input in, int field, int slice,
                            std::span<std::uint8_t> reference)
{
    return decode_slice_as(c.space == csYUY2 ? yuy2_form : uyvy_form, c, out, in, field, slice, reference);
}

bool decode_slice_uyva(codec_context& c, const decode_planes& out, slice_input in, int field, int slice,
                       std::span<std::uint8_t> reference)
{
    // Without an alpha plane of its own the picture is decoded as UYVY: the
    // alpha is not written into memory the caller did not name.
    return decode_slice_as(uyvy_form, c, out, in, field, slice, reference);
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

void register_slice_decoders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        install_row_decoders();
        register_ayuv_decoders();
        slice_coder_table& table = slice_coders();
        if (!table.decode_macroblock_row) table.decode_macroblock_row = decode_macroblock_row;
        for (int d = 0; d < dispatcher_count; ++d)
            for (int a = 0; a < 2; ++a) {
                auto& row = table.decoders[d];
                row[csYUY2][a] = decode_slice_yuy2_uyvy;
                row[csUYVY][a] = decode_slice_yuy2_uyvy;
                row[csUYVA][a] = decode_slice_uyva;
                row[csNV12][a] = decode_slice_nv12;
                row[csNV16][a] = decode_slice_nv16;
                row[csNV24][a] = decode_slice_nv24;
                row[csP216][a] = decode_slice_p216;
                // The two-plane YA outputs are written as the NV layouts of
                // their chroma.
                row[csYA20][a] = decode_slice_nv12;
                row[csYA22][a] = decode_slice_nv16;
                row[csYA44][a] = decode_slice_nv24;
                row[csP216A][a] = decode_slice_p216;
            }
    });
}

bool init_intra_decoding()
{
    const bool ok = init_intra_codec();
    register_slice_decoders();
    return ok;
}

}  // namespace vantrel
