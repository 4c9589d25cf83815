#include "codec/vantrel/frame/codec_context.h"
#include "codec/vantrel/frame/frame_header.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace vantrel {

namespace {

// Codes one slice behind its 24-bit length field. Nothing is written past
// out.capacity; a slice too long for its length field fails.
// A slice's data goes behind its length field, which is filled in once the
// slice is coded: start_frame before the first byte, frame_body for where
// the encoder writes, finish_frame after the last.
bool start_frame(slice_output& out)
{
    out.used = 0;
    if (out.capacity < slice_length_bytes) return false;
    store_u24(out.data, 0);
    return true;
}

slice_output frame_body(const slice_output& out)
{
    return {out.data + slice_length_bytes, out.capacity - slice_length_bytes, 0};
}

bool finish_frame(slice_output& out, const slice_output& body)
{
    if (body.used > body.capacity) return false;
    const std::size_t length = body.used + slice_length_bytes;
    if (length > max_u24) return false;
    store_u24(out.data, std::uint32_t(length));
    out.used = length;
    return true;
}

bool framed_slice(codec_context& c, slice_output& out, slice_encoder encoder, const encode_planes& in, int field,
                  int slice, std::span<std::uint8_t> reference)
{
    if (!start_frame(out)) return false;
    slice_output body = frame_body(out);
    if (encoder && !encoder(c, body, in, field, slice, reference)) return false;
    return finish_frame(out, body);
}

// The padding behind a slice-set frame: readers may load it, so it is zeroed.
std::int64_t with_padding(std::span<std::uint8_t> out, std::size_t end)
{
    if (out.size() < end + slice_set_padding_bytes) return 0;
    std::memset(out.data() + end, 0, slice_set_padding_bytes);
    return std::int64_t(end + slice_set_padding_bytes);
}

void write_slice_set_header(std::span<std::uint8_t> out, int byte0, std::uint32_t field)
{
    out[0] = std::uint8_t(byte0);
    store_u24(out.data() + 1, field);
    out[4] = 0;
}

// The four slices of a picture, each coded into its record's buffer by
// whichever threads take its steps. A slice whose encoder encodes in steps
// is taken up a strip or a few at a time; others are one step each. A
// finished slice goes into the frame as soon as the slices before it are
// finished, by the thread that finished the last of them, so that most of
// the copying is done while other slices are still being coded.
class encode_job final : public slice_job {
public:
    encode_job(codec_context& c, const encode_planes& in, int field, std::span<std::uint8_t> out)
        : c_(c), in_(in), field_(field), out_(out)
    {
    }

    std::int64_t step(int s) override
    {
        slice_worker& w = c_.workers[s];
        slice_cursor& cursor = c_.cursors[s];
        if (cursor.next == 0) w.output = {w.buffer(), w.buffer_bytes(), 0};
        const std::int64_t left = c_.encode_slice_step(w.output, in_, field_, s, cursor);
        if (left <= 0) {
            ok[s] = left == 0;
            finish(s);
        }
        return left < 0 ? 0 : left;
    }
    void fault(int s) override
    {
        ok[s] = false;
        finish(s);
    }

    // Whether the slices, all coded, did not fit in the frame.
    bool too_big() const { return too_big_.load(); }

    std::array<bool, slices_per_picture> ok{};

private:
    // Copies every finished slice whose place in the frame is known and that
    // no other thread has taken to copy. The last slice to finish sees
    // every one finished (the stores and loads are sequentially consistent),
    // so every slice is copied once.
    void finish(int s)
    {
        finished_[s].store(true);
        std::size_t pos = 0;
        for (int i = 0; i < slices_per_picture; ++i) {
            // A failed slice: the frame is coded again on the calling thread.
            if (!finished_[i].load() || !ok[i]) return;
            const slice_output& slice = c_.workers[i].output;
            if (slice.used > out_.size() - pos) {
                too_big_.store(true);
                return;
            }
            if (!copied_[i].exchange(true)) std::memcpy(out_.data() + pos, slice.data, slice.used);
            pos += slice.used;
        }
    }

    codec_context& c_;
    const encode_planes& in_;
    int field_;
    std::span<std::uint8_t> out_;
    std::array<std::atomic<bool>, slices_per_picture> finished_{};
    std::array<std::atomic<bool>, slices_per_picture> copied_{};
    std::atomic<bool> too_big_{false};
};

}  // namespace

bool codec_context::encode_slice(slice_output& out, const encode_planes& in, int field, int slice)
{
    if (row_format) return encode_row_slice(out, in, field, slice);
    using dispatcher = bool (codec_context::*)(slice_output&, const encode_planes&, int, int);
    static constexpr std::array<dispatcher, dispatcher_count> dispatchers = {
        &codec_context::encode_slice_420, &codec_context::encode_slice_420_alt, &codec_context::encode_slice_422,
        &codec_context::encode_slice_422_alt, &codec_context::encode_slice_444, &codec_context::encode_slice_444_alt};
    const int d = dispatcher_of(type, second_layout);
    return d >= 0 && (this->*dispatchers[std::size_t(d)])(out, in, field, slice);
}

std::int64_t codec_context::encode_slice_step(slice_output& out, const encode_planes& in, int field, int slice,
                                              slice_cursor& cursor)
{
    if (row_format) return encode_row_step(out, in, field, slice, cursor);
    const int d = dispatcher_of(type, second_layout);
    const slice_encode_stepper stepper = d >= 0 && space > Invalid && space < color_space_count
                                             ? slice_coders().encode_steppers[d][space][alpha ? 1 : 0]
                                             : nullptr;
    if (!stepper) return encode_slice(out, in, field, slice) ? 0 : -1;
    // Framed as a whole slice is: the length field first, filled in after
    // the last step.
    if (cursor.next == 0 && !start_frame(out)) return -1;
    slice_output body = frame_body(out);
    const std::int64_t left = stepper(*this, body, in, field, slice, reference[field][slice].span(), cursor);
    if (left != 0) return left;
    return finish_frame(out, body) ? 0 : -1;
}

bool codec_context::encode_slice_420(slice_output& o, const encode_planes& in, int f, int s) { return encode_slice_through(dispatch_420, o, in, f, s); }
bool codec_context::encode_slice_420_alt(slice_output& o, const encode_planes& in, int f, int s) { return encode_slice_through(dispatch_420_alt, o, in, f, s); }
bool codec_context::encode_slice_422(slice_output& o, const encode_planes& in, int f, int s) { return encode_slice_through(dispatch_422, o, in, f, s); }
bool codec_context::encode_slice_422_alt(slice_output& o, const encode_planes& in, int f, int s) { return encode_slice_through(dispatch_422_alt, o, in, f, s); }
bool codec_context::encode_slice_444(slice_output& o, const encode_planes& in, int f, int s) { return encode_slice_through(dispatch_444, o, in, f, s); }
bool codec_context::encode_slice_444_alt(slice_output& o, const encode_planes& in, int f, int s) { return encode_slice_through(dispatch_444_alt, o, in, f, s); }

// The slice encoder of the dispatcher's row of the table for the colour
// space and the codec's alpha, framed with its length field.
bool codec_context::encode_slice_through(int d, slice_output& out, const encode_planes& in, int field, int slice)
{
    if (space <= Invalid || space >= color_space_count) return false;
    const slice_encoder encoder = slice_coders().encoders[d][space][alpha ? 1 : 0];
    // csYV12 has no slice encoder by design: its slices are empty.
    if (!encoder && space != csYV12) return false;
    return framed_slice(*this, out, encoder, in, field, slice, reference[field][slice].span());
}

bool codec_context::reemit_slice(slice_output& out, int field, int slice)
{
    const slice_encoder encoder = slice_coders().reference_encoder;
    if (!encoder || type < 0 || type > 5) return false;
    return framed_slice(*this, out, encoder, encode_planes{}, field, slice, reference[field][slice].span());
}

std::int64_t codec_context::encode_picture_slices(std::span<std::uint8_t> out, const encode_planes& in, int field)
{
    if (parallel_encode && workers_ready()) {
        encode_job job(*this, in, field, out);
        const slice_layout l = layout();
        const std::int32_t row_count = (height / 2 + 15) / 16;
        std::array<std::int64_t, slices_per_picture> work{};
        for (int i = 0; i < slices_per_picture; ++i) {
            cursors[i].next = 0;
            // Every slice takes at least one step, as it does on one thread.
            const std::int64_t macroblocks = row_format ? std::int64_t(row_frame_rows(row_count, i).count) *
                                                              ((width + 15) / 16)
                                                        : l.macroblocks_in_slice(i);
            work[i] = std::max<std::int64_t>(1, macroblocks);
        }
        team.run(job, work);
        bool ok = true;
        for (int i = 0; i < slices_per_picture; ++i) ok = ok && job.ok[i];
        if (ok) {
            // The slices are in the frame already, unless they did not fit.
            if (job.too_big()) return -1;
            std::size_t pos = 0;
            for (auto& w : workers) pos += w.output.used;
            return std::int64_t(pos);
        }
        // A slice larger than its worker's buffer is coded again on this
        // thread, straight into the output, which may have more room.
    }
    std::size_t pos = 0;
    for (int i = 0; i < slices_per_picture; ++i) {
        slice_output slice{out.data() + pos, out.size() - pos, 0};
        if (!encode_slice(slice, in, field, i)) return -1;
        pos += slice.used;
    }
    return std::int64_t(pos);
}

std::int64_t codec_context::encode_picture(std::span<std::uint8_t> out, const encode_planes& in, int field,
                                           bool header, std::uint16_t* reset_report)
{
    row_format = false;
    reset_requested = 0;
    if (reset_report) *reset_report = 0;
    // A context whose set-up failed codes nothing: it might read samples the input lacks.
    if (!setup_ok_ || type < 0 || type > 5 || out.size() < slice_set_header_bytes + 1) return 0;
    // Once slices are coded the records hold this picture; if the frame then
    // fails, the decoder never sees it, so the next picture must be whole.
    const auto failed = [this] {
        fields_coded = 0;
        return std::int64_t(0);
    };

    if (field == 0) {
        if (keep_reference) {
            code_delta = true;
            if (fields_coded != 3 && !(fields_coded & 1)) {
                fields_coded |= 1;
                code_delta = false;
            }
        }
        if (rate.pending_quality != 0) {
            set_quality(rate.pending_quality);
            rate.pending_quality = 0;
        }
        int v = quality;
        if (code_delta) {
            if (rate.refresh_countdown != -1) {
                code_delta = false;
                --rate.refresh_countdown;
            } else {
                v = quality - 50;
            }
        }
        write_slice_set_header(out, v, 0);
        const std::int64_t n = encode_picture_slices(out.subspan(slice_set_header_bytes), in, 0);
        if (n < 0) return failed();
        std::size_t end = std::size_t(n) + slice_set_header_bytes;
        update_rate_control(std::int32_t(std::min<std::size_t>(end, INT32_MAX)));
        if (code_delta && reset_requested) {
            code_delta = false;
            write_slice_set_header(out, quality, 0);
            std::size_t pos = slice_set_header_bytes;
            for (int i = 0; i < slices_per_picture; ++i) {
                slice_output slice{out.data() + pos, out.size() - pos, 0};
                if (!reemit_slice(slice, 0, i)) return failed();
                pos += slice.used;
            }
            end = pos;
        }
        if (end > max_u24) return failed();
        store_u24(out.data() + 1, std::uint32_t(end));
        rate.check_difference_size(std::int32_t(end), quality, code_delta);
        fields_coded |= 1;
        const std::int64_t size = with_padding(out, end);
        return size != 0 ? size : failed();
    }

    if (header) write_slice_set_header(out, code_delta ? quality - 50 : quality, single_picture_marker);
    const std::size_t offset = load_u24(out.data() + 1);
    // Field 1 fails its whole frame, field 0 included.
    if (offset > out.size()) return failed();
    if (code_delta && out[0] > 50) code_delta = false;
    const std::int64_t n = encode_picture_slices(out.subspan(offset), in, 1);
    if (n < 0) return failed();
    std::size_t end = offset + std::size_t(n);
    if (code_delta && reset_requested) {
        if (header) {
            write_slice_set_header(out, quality, single_picture_marker);
            std::size_t pos = slice_set_header_bytes;
            for (int i = 0; i < slices_per_picture; ++i) {
                slice_output slice{out.data() + pos, out.size() - pos, 0};
                if (!reemit_slice(slice, 1, i)) return failed();
                pos += slice.used;
            }
            end = pos;
        } else if (reset_report) {
            *reset_report = reset_requested;
        }
    }
    fields_coded |= 2;
    const std::int64_t size = with_padding(out, end);
    return size != 0 ? size : failed();
}

std::int64_t codec_context::encode_progressive_frame(std::span<std::uint8_t> out, const encode_planes& in)
{
    fields_coded |= 2;
    const std::int64_t n = encode_picture(out, in, 0, false, nullptr);
    if (n == 0) return 0;
    store_u24(out.data() + 1, single_picture_marker);
    return n;
}

std::int64_t codec_context::encode_interlaced_frame(std::span<std::uint8_t> out, const encode_planes& in)
{
    encode_planes f0 = in;
    f0.stride0 = in.stride0 * 2;
    f0.alpha_stride = in.alpha_stride * 2;
    if (encode_picture(out, f0, 0, false, nullptr) == 0) return 0;
    encode_planes f1 = f0;
    f1.plane0 = in.plane0 + in.stride0;
    if (in.plane1) f1.plane1 = in.plane1 + input_plane1_pitch(in.stride0);
    if (in.alpha) f1.alpha = in.alpha + in.alpha_stride;
    std::uint16_t reset = 0;
    const std::int64_t n = encode_picture(out, f1, 1, false, &reset);
    if (n != 0 && reset) {
        const std::int64_t whole = reemit_frame(out);
        if (whole == 0) fields_coded = 0;
        return whole;
    }
    return n;
}

std::int64_t codec_context::encode_field(std::span<std::uint8_t> out, const encode_planes& in, int field)
{
    return encode_picture(out, in, field == 0 ? 0 : 1, true, nullptr);
}

std::int64_t codec_context::reemit_frame(std::span<std::uint8_t> out)
{
    if (!keep_reference || fields_coded != 3 || out.size() < slice_set_header_bytes + 1) return 0;
    write_slice_set_header(out, quality, 0);
    std::size_t pos = slice_set_header_bytes;
    const int fields = single_picture ? 1 : 2;
    for (int f = 0; f < fields; ++f) {
        if (f == 1) {
            if (pos > max_u24) return 0;
            store_u24(out.data() + 1, std::uint32_t(pos));
        }
        for (int i = 0; i < slices_per_picture; ++i) {
            slice_output slice{out.data() + pos, out.size() - pos, 0};
            if (!reemit_slice(slice, f, i)) return 0;
            pos += slice.used;
        }
    }
    if (single_picture) store_u24(out.data() + 1, single_picture_marker);
    return with_padding(out, pos);
}

std::int64_t codec_context::encode_row_frame(std::span<std::uint8_t> out, const encode_planes& in, bool second_field)
{
    if (!setup_ok_ || out.size() < row_frame_header_bytes) return 0;
    const bool counts = single_picture || !second_field;
    if (counts && rate.pending_quality != 0) {
        set_quality(rate.pending_quality);
        rate.pending_quality = 0;
    }
    row_frame_header h;
    h.quality = quality;
    h.width = std::uint16_t(width);
    h.height = std::uint16_t(height / 2);
    h.mode = mode();
    h.large = width > 1000 || height > 1000;
    h.short_dc = short_dc;
    write_row_frame_header(out.data(), h);
    row_format = true;
    // The field tells where a field's alpha lies when it follows the pixels.
    const std::int64_t n = encode_picture_slices(out.subspan(row_frame_header_bytes), in, second_field ? 1 : 0);
    row_format = false;
    if (n < 0) return 0;
    const std::int64_t size = n + std::int64_t(row_frame_header_bytes);
    if (counts) update_rate_control(std::int32_t(std::min<std::int64_t>(size, INT32_MAX)));
    return size;
}

}  // namespace vantrel
