/*
 * Decodes slice-set frames and row frames into the caller's planes. A slice-set frame holds one
 * picture or two fields; each picture is cut into its slices by their length fields, and each
 * slice goes to a decoder chosen by coder type, layout, colour space and alpha. The slices run
 * either in order on the calling thread or as a decode_job shared with the workers. Quality,
 * code_delta, row_format and single_picture live in the context and are set before any slice
 * starts, since the slice decoders read the same context.
 */
#include "codec/vantrel/frame/codec_context.h"
#include "codec/vantrel/frame/frame_header.h"
#include "codec/vantrel/bitstream/crash_capture.h"

#include <algorithm>
#include <array>

namespace vantrel {

namespace {

// Field 1 starts one line further in every plane; the field's strides are doubled.
decode_planes field_planes(const decode_planes& out, int field, std::int32_t plane1_line)
{
    decode_planes f = out;
    f.stride0 = out.stride0 * 2;
    f.alpha_stride = out.alpha_stride * 2;
    if (field == 1) {
        // The offset is the original stride, not the doubled one: with a stride of 1440, field 1
        // starts at byte 1440 and steps 2880 per line.
        f.plane0 = out.plane0 + out.stride0;
        if (f.plane1) f.plane1 = out.plane1 + plane1_line;
        if (f.alpha) f.alpha = out.alpha + out.alpha_stride;
    }
    return f;
}

// The slices of one picture, or of a row frame, shared between the coding
// thread and the workers. A slice whose decoder decodes in steps is taken up
// row by row by whichever thread is free; others are one step each.
class decode_job final : public slice_job {
public:
    using whole_slice = bool (*)(codec_context&, const decode_planes&, slice_input, int field, int slice);

    // out and in are kept by reference, so both must outlive the job.
    decode_job(codec_context& c, const decode_planes& out, const std::array<slice_input, slices_per_picture>& in,
               int field, slice_stepper stepper, whole_slice whole)
        : c_(c), out_(out), in_(in), field_(field), stepper_(stepper), whole_(whole)
    {
    }

    // Returns the work left in the slice, with 0 meaning it is finished. A failed slice also
    // returns 0, so it is not taken up again, and its failure shows only in ok.
    std::int64_t step(int s) override
    {
        if (!stepper_) {
            ok[s] = whole_(c_, out_, in_[s], field_, s);
            return 0;
        }
        const std::int64_t left = stepper_(c_, out_, in_[s], field_, s, c_.reference[field_][s].span(), c_.cursors[s]);
        // While work is left, ok stays false; only a last step that ends at exactly 0 sets it.
        if (left <= 0) ok[s] = left == 0;
        return left < 0 ? 0 : left;
    }
    void fault(int s) override
    {
        ok[s] = false;
        // Kept apart from ok so that decode_picture can tell a fault from plain bad data and
        // capture only the former.
        faulted[s] = true;
    }

    std::array<bool, slices_per_picture> ok{};
    std::array<bool, slices_per_picture> faulted{};

private:
    codec_context& c_;
    const decode_planes& out_;
    const std::array<slice_input, slices_per_picture>& in_;
    int field_;
    slice_stepper stepper_;
    whole_slice whole_;
};

}  // namespace

bool codec_context::decode_slice(const decode_planes& out, slice_input in, int field, int slice)
{
    if (row_format) return decode_row_slice(out, {in.data, in.size}, slice, field);
    using dispatcher = bool (codec_context::*)(const decode_planes&, slice_input, int, int);
    // The order must match the numbers dispatcher_of returns, because its result indexes this
    // array directly.
    static constexpr std::array<dispatcher, dispatcher_count> dispatchers = {
        &codec_context::decode_slice_420, &codec_context::decode_slice_420_alt, &codec_context::decode_slice_422,
        &codec_context::decode_slice_422_alt, &codec_context::decode_slice_444, &codec_context::decode_slice_444_alt};
    const int d = dispatcher_of(type, second_layout);
    return d >= 0 && (this->*dispatchers[std::size_t(d)])(out, in, field, slice);
}

// These six differ only in the row of the decoder table they pass on.
bool codec_context::decode_slice_420(const decode_planes& o, slice_input in, int f, int s) { return decode_slice_through(dispatch_420, o, in, f, s); }
bool codec_context::decode_slice_420_alt(const decode_planes& o, slice_input in, int f, int s) { return decode_slice_through(dispatch_420_alt, o, in, f, s); }
bool codec_context::decode_slice_422(const decode_planes& o, slice_input in, int f, int s) { return decode_slice_through(dispatch_422, o, in, f, s); }
bool codec_context::decode_slice_422_alt(const decode_planes& o, slice_input in, int f, int s) { return decode_slice_through(dispatch_422_alt, o, in, f, s); }
bool codec_context::decode_slice_444(const decode_planes& o, slice_input in, int f, int s) { return decode_slice_through(dispatch_444, o, in, f, s); }
bool codec_context::decode_slice_444_alt(const decode_planes& o, slice_input in, int f, int s) { return decode_slice_through(dispatch_444_alt, o, in, f, s); }

// The slice decoder of the dispatcher's row of the table for the colour
// space and the codec's alpha.
bool codec_context::decode_slice_through(int d, const decode_planes& out, slice_input in, int field, int slice)
{
    // The colour space indexes the table below, so it is checked first; Invalid is refused along
    // with values past the end.
    if (space <= Invalid || space >= color_space_count) return false;
    const slice_decoder decoder = slice_coders().decoders[d][space][alpha ? 1 : 0];
    // Not every combination has a decoder; an empty entry fails the slice.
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
        // A fault reaches this function in two ways: as an exception on this thread, or through
        // the flag, when a worker's slice faulted.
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
    // A first byte below 50 marks a difference picture and stores its quality less 50: 30 means
    // quality 80 with differences, while 80 means quality 80 without.
    set_quality(difference ? frame[0] + 50 : frame[0]);
    code_delta = difference;

    std::array<slice_input, slices_per_picture> inputs{};
    // Field 0 follows the header directly. Field 1 starts at the 24-bit offset stored after the
    // first byte, counted from the start of the frame.
    std::size_t p = field == 0 ? slice_set_header_bytes : load_u24(frame.data() + 1);
    for (int i = 0; i < slices_per_picture; ++i) {
        const auto length = read_u24(frame, p);
        // The length counts its own field too, so a smaller value is invalid and would make the
        // subtraction below wrap.
        if (!length || *length < slice_length_bytes) return false;
        slice_length[i] = std::int32_t(*length);
        const std::size_t data = p + slice_length_bytes;
        // A length that runs past the frame is cut to the bytes present: if 1000 data bytes are
        // claimed and 600 remain, the decoder gets 600.
        inputs[i] = {frame.data() + data, std::min<std::size_t>(*length - slice_length_bytes, frame.size() - data)};
        p += *length;
    }

    bool ok = true;
    if (parallel_decode && workers_ready()) {
        const int d = dispatcher_of(type, second_layout);
        // A null stepper is allowed: the job then decodes each slice whole through decode_slice,
        // which does its own checks and fails the slice if no decoder exists.
        const slice_stepper stepper =
            d >= 0 && space > Invalid && space < color_space_count ? slice_coders().steppers[d][space][alpha ? 1 : 0]
                                                                   : nullptr;
        const auto whole = [](codec_context& c, const decode_planes& o, slice_input in, int f, int slice) {
            return c.decode_slice(o, in, f, slice);
        };
        decode_job job(*this, out, inputs, field, stepper, whole);
        std::array<std::int64_t, slices_per_picture> work{};
        for (int i = 0; i < slices_per_picture; ++i) {
            // Steppers resume from the cursor, so one left over from the previous picture must be
            // put back to the start.
            cursors[i].next = 0;
            // Every slice takes at least one step, as it does on one thread.
            work[i] = std::max<std::int64_t>(1, layout().macroblocks_in_slice(i));
        }
        // The results are read straight after this call, and the job and its inputs are locals
        // here, so all steps must be over when it returns.
        team.run(job, work);
        for (int i = 0; i < slices_per_picture; ++i) {
            ok = ok && job.ok[i];
            faulted = faulted || job.faulted[i];
        }
        return ok;
    }
    // On one thread the first failed slice ends the picture, and the slices after it are not
    // decoded.
    for (int i = 0; i < slices_per_picture && ok; ++i) ok = decode_slice(out, inputs[i], field, i);
    return ok;
}

bool codec_context::decode_frame(const decode_planes& out, std::span<const std::uint8_t> frame)
{
    if (!setup_ok_ || frame.size() < slice_set_header_bytes || !out.plane0) return false;
    const frame_kind kind = kind_of_frame(frame[0]);
    if (kind != frame_kind::slices && kind != frame_kind::difference_slices) return false;
    // Set only while this frame is being decoded and cleared before returning, so no pointer to
    // the caller's buffer is left in the context.
    frame_base = out.plane0;
    row_format = false;
    // The same three bytes hold either this marker or the offset of field 1, so they decide
    // between one picture and a field pair.
    single_picture = load_u24(frame.data() + 1) == single_picture_marker;
    bool ok;
    if (single_picture) {
        ok = decode_picture(out, frame, 0);
    } else if (!ensure_field_pair_references()) {
        ok = false;
    } else {
        // Taken from the stride before field_planes doubles it, as it is the distance of one line
        // in the full frame.
        const std::int32_t line1 = plane1_stride(out.stride0);
        // Field 1 is decoded only if field 0 succeeded. Both calls get the whole frame, because
        // each reads the shared header again.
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
    // Forced without looking for the marker: the data is decoded as field 0 into the planes as
    // given, with no doubling of strides.
    single_picture = true;
    return decode_picture(out, frame, 0);
}

bool codec_context::decode_row_frame(const decode_planes& out, std::span<const std::uint8_t> frame, bool second_field)
{
    const auto header = read_row_frame_header(frame);
    if (!setup_ok_ || !header || !out.plane0) return false;
    // The picture size is fixed by the context, so a frame of another size is refused before any
    // state changes.
    if (header->width != width || header->height != height) return false;
    row_format = true;
    set_quality(header->quality);
    short_dc = header->short_dc;
    const slice_input rows{frame.data() + row_frame_header_bytes, frame.size() - row_frame_header_bytes};
    const int field = second_field ? 1 : 0;
    bool ok = true;
    if (parallel_decode && workers_ready()) {
        // Row frames have no slice lengths to split on, so each slice gets all the row data and
        // decode_row_slice is told which slice to decode.
        const std::array<slice_input, slices_per_picture> inputs{rows, rows, rows, rows};
        const auto whole = [](codec_context& c, const decode_planes& o, slice_input in, int f, int slice) {
            return c.decode_row_slice(o, {in.data, in.size}, slice, f);
        };
        decode_job job(*this, out, inputs, field, nullptr, whole);
        // With no stepper each slice is a single step, so all get the same weight.
        team.run(job, {1, 1, 1, 1});
        for (int i = 0; i < slices_per_picture; ++i) ok = ok && job.ok[i];
    } else {
        for (int i = 0; i < slices_per_picture && ok; ++i) ok = decode_row_slice(out, {rows.data, rows.size}, i, field);
    }
    // Left set, it would send later decode_slice calls down the row path.
    row_format = false;
    return ok;
}

}  // namespace vantrel
