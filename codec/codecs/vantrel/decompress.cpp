/*
 * Turns one submitted KVQ frame into at most one output picture, either uncompressed planes or an
 * MPEG-2 picture behind a header. Submission only records the frame and notes whether its format
 * changed; the fetch builds an engine context when the cached set-up no longer matches, spends the
 * pending frame and writes into the caller's buffer. A successful build leaves one of the two
 * contexts in place, and which one it is selects the write path. A zero FourCC in the cached
 * set-up means that the next fetch has to build, even while an older context is still allocated.
 */
#include "codec/codecs/vantrel/decompress.h"

#include "codec/codecs/interface/compressed_frame_header.h"
#include "codec/codecs/vantrel/picture_formats.h"
#include "codec/codecs/vantrel/rate_codes.h"

#include <algorithm>
#include <array>
#include <new>

namespace Zurudezave::ZAV::Codecs {

namespace details::video_codec_impl::vantrel {

namespace {

enum class kvq_kind { e_not_kvq, e_opaque, e_alpha };

// Codes are compared whole and with their case, so "kvq2" is not a KVQ code. The alpha kind later
// turns the default output from UYVY into UYVA.
kvq_kind kind_of(std::uint32_t code)
{
    if (code == fourcc("KVQ0") || code == fourcc("KVQ2") || code == fourcc("KVQ4")) return kvq_kind::e_opaque;
    if (code == fourcc("KVQ1") || code == fourcc("KVQ3") || code == fourcc("KVQ7") || code == fourcc("KVQ9"))
        return kvq_kind::e_alpha;
    return kvq_kind::e_not_kvq;
}

// Type bytes from 100 up mark an extended frame; below, bytes 1 to 3 hold the
// little-endian length that separates the two fields, 4 for a single field.
constexpr std::uint8_t extended_type = 100;
constexpr std::uint32_t one_field_length = 4;
constexpr std::size_t ordinary_header = 4;

// Reads bytes 1 to 3 unchecked, so the payload must hold at least four bytes; fetch_output tests
// that first. Bytes 0x10, 0x27, 0x00 give 0x2710, or 10000.
std::uint32_t field_length(::vantrel::payload_span payload)
{
    return std::uint32_t(payload[1]) | std::uint32_t(payload[2]) << 8 | std::uint32_t(payload[3]) << 16;
}

// The time code sits right behind the group of pictures start code.
constexpr std::array<std::uint8_t, 4> gop_start_code = {0x00, 0x00, 0x01, 0xB8};
constexpr std::size_t time_code_bytes = 4;

}  // namespace

// The input is only examined, not stored: input_ stays zeroed, so the first accepted frame differs
// from it and asks for a build.
decompress::decompress(const video_frame_info& input, frame_data payload,
                       std::shared_ptr<::vantrel::codec_engine> engine)
    : engine_(std::move(engine))
{
    not_usable = true;
    if (!engine_ || payload.length < 0 || kind_of(input.fourcc) == kvq_kind::e_not_kvq) return;
    not_usable = false;
}

decompress::~decompress()
{
    // Runs before the members are destroyed, so the engine is still held while its contexts are
    // freed. Without an engine no context can exist, and nothing is dereferenced.
    free_contexts();
}

// Leaves null pointers and an empty set-up, so a repeated call frees nothing twice and the next
// fetch has to build.
void decompress::free_contexts()
{
    if (context_) engine_->free_decoder(context_);
    if (mpeg2_) engine_->free_mpeg2_context(mpeg2_);
    context_ = nullptr;
    mpeg2_ = nullptr;
    setup_ = {};
}

bool decompress::submit_frame(video_frame_info& out, const video_frame_info& in, frame_data payload)
{
    // The previous frame is dropped before any check, so a refused submission cannot leave an
    // older picture to be fetched.
    out = {};
    pending_data_ = nullptr;
    pending_length_ = 0;
    const kvq_kind kind = kind_of(in.fourcc);
    if (kind == kvq_kind::e_not_kvq) {
        // Forgetting the format makes the next KVQ frame count as a change, even if it matches the
        // last one decoded.
        input_ = {};
        return false;
    }
    // An empty frame or a picture without rows has nothing to decode; taking
    // it would promise a picture that the fetch could never write.
    if (!payload.data || payload.length <= 0 || in.xres <= 0 || in.yres <= 0) return false;

    out = in;
    out.fourcc = kind == kvq_kind::e_alpha ? fourcc("UYVA") : fourcc("UYVY");
    out.alpha = kind == kvq_kind::e_alpha ? 1 : 0;

    // Only size and FourCC force a rebuild. The old context stays allocated until build frees it.
    if (in.xres != input_.xres || in.yres != input_.yres || in.fourcc != input_.fourcc) {
        setup_.fourcc = 0;  // the next fetch builds a context for the new format
        input_ = in;
    }
    // The field type is kept outside that comparison because it is consulted for each frame and
    // needs no new context.
    input_.frame_format_type = in.frame_format_type;
    pending_data_ = payload.data;
    pending_length_ = payload.length;
    // A single field of an ordinary frame is decoded as a one-field frame. The
    // caller's payload is only read, never marked; the fetch decodes a marked
    // copy instead.
    pending_one_field_ = payload.data[0] < extended_type && in.frame_format_type == 2;
    return true;
}

// The old context goes first, so after any failure the set-up is empty and a later fetch builds
// again.
bool decompress::build(const setup& wanted)
{
    free_contexts();
    // For M2V1 the header serves only as a check of the format; the other formats also hand it to
    // the engine.
    const auto header = picture_header(wanted.fourcc, codec_side::e_decode, input_.xres, input_.yres);
    if (!header) return false;
    if (wanted.fourcc == fourcc("M2V1")) {
        if (input_.fourcc != fourcc("KVQ0") && input_.fourcc != fourcc("KVQ2")) return false;
        // The top byte of the FourCC is its last character, so KVQ2 gives '2' - '0' = 2.
        const int codec_type = static_cast<int>(input_.fourcc >> 24) - '0';
        mpeg2_ = engine_->create_mpeg2_context(input_.xres, input_.yres, wanted.aspect_code, wanted.frame_rate_code,
                                               codec_type, 1);
        if (!mpeg2_) return false;
    } else {
        context_ = engine_->create_context();
        if (!context_) return false;
        engine_->set_fourcc(*context_, input_.fourcc);
        if (engine_->set_decode_format(*context_, *header, *header) != 0) {
            free_contexts();
            return false;
        }
    }
    // Cached only once built, so that a refused set-up is tried afresh.
    setup_ = wanted;
    return true;
}

// With nothing pending this succeeds with an empty description, which is how a second fetch of the
// same frame ends. A mismatched request or a failed build returns false but keeps the frame
// pending, so the caller may ask again.
bool decompress::fetch_output(video_frame_info& out, const video_frame_info& wanted, frame_buffer destination)
{
    out = {};  // at most one picture per frame, so nothing follows this one
    if (!pending_data_ || pending_length_ == 0) return true;
    if (wanted.xres != input_.xres || wanted.yres != input_.yres ||
        wanted.frame_format_type != input_.frame_format_type)
        return false;

    ::vantrel::payload_span payload(pending_data_, static_cast<std::size_t>(pending_length_));
    // The MPEG-2 codes take part for every output format: going from 30000/1001 to 30 frames per
    // second changes the rate code from 4 to 5 and rebuilds even a UYVY context.
    const setup wanted_setup{wanted.fourcc, payload[0] >= extended_type, mpeg2_aspect_code(wanted.aspect_ratio),
                             mpeg2_frame_rate_code(wanted.frame_rate_n, wanted.frame_rate_d)};
    // The separate test for zero matters because submit_frame clears only the FourCC and leaves
    // the other fields of the old set-up.
    if ((setup_.fourcc == 0 || !(wanted_setup == setup_)) && !build(wanted_setup)) return false;

    // One fetch per submitted frame.
    const bool one_field = pending_one_field_;
    // From here on the frame is spent, whether or not the decoding succeeds.
    pending_data_ = nullptr;
    pending_length_ = 0;

    if (!wanted_setup.extended) {
        if (payload.size() < ordinary_header) return false;
        // A frame already marked with length 4 needs no copy. The copy is a member, so the span
        // taken from it stays valid through the decoding below.
        if (one_field && field_length(payload) != one_field_length) {
            try {
                one_field_copy_.assign(payload.begin(), payload.end());
            } catch (const std::bad_alloc&) {
                return false;
            }
            one_field_copy_[1] = one_field_length;
            one_field_copy_[2] = 0;
            one_field_copy_[3] = 0;
            payload = one_field_copy_;
        }
    }
    return mpeg2_ ? write_mpeg2(wanted, destination, payload) : write_picture(wanted.fourcc, destination, payload);
}

// Needs the context that build made for the uncompressed formats. Extended frames go straight to
// their own decoder; ordinary ones must pass validation first, and are then decoded as fields if
// the frame is not of type 0 or holds a single field.
bool decompress::write_picture(std::uint32_t wanted_fourcc, frame_buffer destination, ::vantrel::payload_span payload)
{
    if (!destination.data) return false;
    const ::vantrel::picture_planes planes =
        destination_planes(wanted_fourcc, destination.data, destination.stride(), input_.yres);
    if (setup_.extended) return engine_->decode_extended_frame(*context_, planes, payload);
    if (!engine_->validate_frame(*context_, payload)) return false;
    if (input_.frame_format_type != 0 || field_length(payload) == one_field_length)
        return engine_->decode_fields(*context_, planes, payload);
    return engine_->decode_frame(*context_, planes, payload);
}

bool decompress::write_mpeg2(const video_frame_info& wanted, frame_buffer destination, ::vantrel::payload_span payload)
{
    // The transcoded picture goes behind the header, within the destination's
    // capacity; its size is known only once it is written.
    constexpr std::int64_t header_size = compressed_frame_header::fields_size;
    // A buffer of exactly the header's size passes here but fails later, since a picture must have
    // at least one byte.
    if (!destination.data || destination.stride_or_size < header_size) return false;
    // The cap keeps the written size within the header's 32-bit frame_length.
    const std::int64_t room = std::min<std::int64_t>(destination.stride_or_size - header_size, UINT32_MAX);
    const ::vantrel::output_span picture(destination.data + header_size, static_cast<std::size_t>(room));

    // The sign is tested before the cast, so a negative result cannot pass as a huge unsigned
    // count.
    auto fits = [](std::int64_t written, std::size_t available) {
        return written > 0 && static_cast<std::uint64_t>(written) <= available;
    };
    std::int64_t written = 0;
    if (setup_.extended) {
        written = engine_->mpeg2_transcode_extended(*mpeg2_, picture, payload);
        if (!fits(written, picture.size())) return false;
    } else {
        const bool one_field = field_length(payload) == one_field_length;
        // Set for each frame, since the context outlives the frame and would otherwise keep the
        // previous frame's choice.
        engine_->mpeg2_set_one_field(*mpeg2_, one_field);
        engine_->mpeg2_set_quality(*mpeg2_, payload[0]);
        // A width of 1920 is a multiple of 16 and takes the first function; 1900 leaves 12 and
        // takes the other.
        auto transcode = input_.xres % 16 == 0 ? &::vantrel::codec_engine::mpeg2_transcode_field
                                               : &::vantrel::codec_engine::mpeg2_transcode_field_any_width;
        written = ((*engine_).*transcode)(*mpeg2_, picture, payload, 0);
        if (!fits(written, picture.size())) return false;
        const std::size_t first = static_cast<std::size_t>(written);
        // The second field follows the first directly and may use only what is left: with room for
        // 1000 bytes and a first field of 600, it must fit in 400.
        if (!one_field) {
            const std::int64_t second = ((*engine_).*transcode)(*mpeg2_, picture.subspan(first), payload, 1);
            if (!fits(second, picture.size() - first)) return false;
            written += second;
        }
        // The first field carries the group of pictures header.
        const auto field0 = picture.first(first);
        const auto gop = std::search(field0.begin(), field0.end(), gop_start_code.begin(), gop_start_code.end());
        // With the start code at offset 12 the time code begins at 16, so the first field must
        // hold at least 20 bytes. When none is found, this offset goes unused.
        const std::size_t at = static_cast<std::size_t>(gop - field0.begin()) + gop_start_code.size();
        if (gop != field0.end() && at + time_code_bytes <= first)
            engine_->mpeg2_write_time_code(*mpeg2_, picture.subspan(at, time_code_bytes), wanted.timestamp);
    }

    // Written last, because the length is known only now; it counts both fields but not the
    // header.
    compressed_frame_header header;
    header.header_length = compressed_frame_header::fields_size;
    header.fourcc = fourcc("M2V1");
    header.pts = wanted.timestamp;
    header.dts = wanted.timestamp;
    header.flags = compressed_frame_header::flag_keyframe;
    header.frame_length = static_cast<std::uint32_t>(written);
    header.extra_length = 0;
    write_compressed_frame_header(destination.data, header);
    return true;
}

}  // namespace details::video_codec_impl::vantrel

video_codec_ptr vantrel_decompress_candidate(video_candidate_request& request)
{
    // No engine is passed, so the constructor's default argument takes the one registered at this
    // moment.
    return make_usable<details::video_codec_impl::vantrel::decompress>(request.input, request.payload);
}

}  // namespace Zurudezave::ZAV::Codecs
