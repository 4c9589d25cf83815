#include "codec/vantrel/frame/codec_context.h"
#include "codec/vantrel/frame/frame_header.h"
#include "codec/vantrel/bitstream/crash_capture.h"

#include <algorithm>

namespace vantrel {

namespace {

// Field 1 starts one line further in every plane; the field's strides are doubled.
decode_planes field_planes(const decode_planes& out, int field, std::int32_t plane1_line)
{
    decode_planes f = out;
    f.stride0 = out.stride0 * 2;
    f.alpha_stride = out.alpha_stride * 2;
    if (field == 1) {
        f.plane0 = out.plane0 + out.stride0;
        if (f.plane1) f.plane1 = out.plane1 + plane1_line;
        if (f.alpha) f.alpha = out.alpha + out.alpha_stride;
    }
    return f;
}

}  // namespace

bool codec_context::decode_slice(const decode_planes& out, slice_input in, int field, int slice)
{
    if (row_format) return decode_row_slice(out, {in.data, in.size}, slice);
    const int d = dispatcher_of(type, second_layout);
    if (d < 0 || space <= Invalid || space >= color_space_count) return false;
    const slice_decoder decoder = slice_coders().decoders[d][space][alpha ? 1 : 0];
    if (!decoder) return false;
    return decoder(*this, out, in, field, slice, reference[field][slice].span());
}

bool codec_context::decode_picture(const decode_planes& out, std::span<const std::uint8_t> frame, int field)
{
    // Bad data ends a slice with an error; what is still caught here is a
    // fault no check ruled out, kept in the crash files for later study.
    bool faulted = false;
    bool ok = false;
    try {
        ok = decode_picture_slices(out, frame, field, faulted);
    } catch (...) {
        faulted = true;
    }
    if (!faulted) return ok;
    const std::int32_t lines = picture_lines(field != 0 || !single_picture);
    const std::size_t plane_bytes = out.stride0 > 0 && lines > 0 ? std::size_t(out.stride0) * std::size_t(lines) : 0;
    capture_crash(frame, {out.plane0, out.plane0 ? plane_bytes : 0});
    return false;
}

bool codec_context::decode_picture_slices(const decode_planes& out, std::span<const std::uint8_t> frame, int field,
                                          bool& faulted)
{
    if (frame.size() < slice_set_header_bytes) return false;
    row_format = false;
    // The quality first: a change of tables would clear the difference flag.
    const bool difference = frame[0] < 50;
    set_quality(difference ? frame[0] + 50 : frame[0]);
    code_delta = difference;

    std::array<slice_input, slices_per_picture> inputs{};
    std::size_t p = field == 0 ? slice_set_header_bytes : load_u24(frame.data() + 1);
    for (int i = 0; i < slices_per_picture; ++i) {
        const auto length = read_u24(frame, p);
        if (!length || *length < slice_length_bytes) return false;
        slice_length[i] = std::int32_t(*length);
        const std::size_t data = p + slice_length_bytes;
        inputs[i] = {frame.data() + data, std::min<std::size_t>(*length - slice_length_bytes, frame.size() - data)};
        p += *length;
    }

    bool ok = true;
    if (parallel_decode && workers[0].started()) {
        for (int i = 0; i < slices_per_picture; ++i) {
            workers[i].decode_job = out;
            workers[i].coded = inputs[i];
            workers[i].field = field;
            workers[i].signal_start();
        }
        for (auto& w : workers) {
            w.wait_done();
            ok = ok && w.ok;
            faulted = faulted || w.faulted;
        }
        return ok;
    }
    for (int i = 0; i < slices_per_picture && ok; ++i) ok = decode_slice(out, inputs[i], field, i);
    return ok;
}

bool codec_context::decode_frame(const decode_planes& out, std::span<const std::uint8_t> frame)
{
    if (!setup_ok_ || frame.size() < slice_set_header_bytes || !out.plane0) return false;
    const frame_kind kind = kind_of_frame(frame[0]);
    if (kind != frame_kind::slices && kind != frame_kind::difference_slices) return false;
    frame_base = out.plane0;
    row_format = false;
    single_picture = load_u24(frame.data() + 1) == single_picture_marker;
    bool ok;
    if (single_picture) {
        ok = decode_picture(out, frame, 0);
    } else if (!ensure_field_pair_references()) {
        ok = false;
    } else {
        const std::int32_t line1 = plane1_stride(out.stride0);
        ok = decode_picture(field_planes(out, 0, line1), frame, 0) &&
             decode_picture(field_planes(out, 1, line1), frame, 1);
    }
    frame_base = nullptr;
    return ok;
}

bool codec_context::decode_single_picture(const decode_planes& out, std::span<const std::uint8_t> frame)
{
    if (!setup_ok_ || frame.size() < slice_set_header_bytes || !out.plane0) return false;
    const frame_kind kind = kind_of_frame(frame[0]);
    if (kind != frame_kind::slices && kind != frame_kind::difference_slices) return false;
    row_format = false;
    frame_base = nullptr;
    single_picture = true;
    return decode_picture(out, frame, 0);
}

bool codec_context::decode_row_frame(const decode_planes& out, std::span<const std::uint8_t> frame)
{
    const auto header = read_row_frame_header(frame);
    if (!setup_ok_ || !header || !out.plane0) return false;
    if (header->width != width || header->height != height) return false;
    row_format = true;
    set_quality(header->quality);
    short_dc = header->short_dc;
    const slice_input rows{frame.data() + row_frame_header_bytes, frame.size() - row_frame_header_bytes};
    bool ok = true;
    if (parallel_decode && workers[0].started()) {
        for (auto& w : workers) {
            w.decode_job = out;
            w.coded = rows;
            w.field = 0;
            w.signal_start();
        }
        for (auto& w : workers) {
            w.wait_done();
            ok = ok && w.ok;
        }
    } else {
        for (int i = 0; i < slices_per_picture && ok; ++i) ok = decode_row_slice(out, {rows.data, rows.size}, i);
    }
    row_format = false;
    return ok;
}

}  // namespace vantrel
