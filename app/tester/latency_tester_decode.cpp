// The latency test's decode thread: gate, decode, and the match of every
// decoded picture to its record.
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>

#include "app/tester/latency_tester.h"
#include "app/tester/analysis_size.h"
#include "app/tester/monotonic_clock.h"

namespace latency_app {
namespace {

namespace codecs = Zurudezave::ZAV::Codecs;

using Zurudezave::ZAV::fourcc;

bool is_intra_fourcc(uint32_t f) {
    switch (f) {
        case fourcc("KVQ0"): case fourcc("KVQ1"): case fourcc("KVQ2"): case fourcc("KVQ3"):
        case fourcc("KVQ4"): case fourcc("KVQ7"): case fourcc("KVQ9"):
            return true;
        default:
            return false;
    }
}

// Marked long-GOP for the results.
bool is_marked_long_gop(uint32_t f) {
    return f == fourcc("H264") || f == fourcc("HEVC") || f == fourcc("A264") || f == fourcc("AEVC");
}

// Entered only at a keyframe after a format change.
bool is_long_gop_fourcc(uint32_t f) { return is_marked_long_gop(f) || f == fourcc("VP90") || f == fourcc("M2V1"); }

bool header_keyframe(const frame_record& record) {
    compressed_frame_header_view header;
    return read_compressed_frame_header(record.data, record.data_capacity, header) && header.keyframe;
}

video_frame_info default_output() {
    video_frame_info out{};
    out.size = sizeof(video_frame_info);
    out.fourcc = fourcc("UYVY");
    out.frame_rate_n = 30000;
    out.frame_rate_d = 1001;
    out.quality = 1;
    return out;
}

struct free_deleter {
    void operator()(uint8_t* p) const { std::free(p); }
};
using picture_ptr = std::unique_ptr<uint8_t, free_deleter>;

}  // namespace

void latency_tester::decode_thread() {
    decode_session session(codecs::decoder_flag_licensed, {}, factory_);
    int32_t current_test = -1;
    video_frame_info last_format{};
    last_format.fourcc = fourcc("UYVY");
    uint16_t last_sequence = 0;
    std::deque<frame_record_ptr> pending;

    for (;;) {
        frame_record_ptr record = decode_queue_.pop();
        if (!record) break;

        if (record->test_id != current_test) {
            last_format = video_frame_info{};
            last_format.fourcc = fourcc("UYVY");
            last_sequence = 0;
            session.reset();
            pending.clear();
            current_test = record->test_id;
        }

        const uint32_t f = record->compressed.fourcc;
        if (is_intra_fourcc(f)) {
            record->long_gop = false;
            record->i_frame = true;
        } else if (is_marked_long_gop(f)) {
            record->long_gop = true;
            record->i_frame = header_keyframe(*record);
        } else {
            record->long_gop = false;
            record->i_frame = false;
        }
        record->decode_start = monotonic_now_ns();

        const video_frame_info& in = record->compressed;
        const bool same = in.fourcc == last_format.fourcc && in.xres == last_format.xres &&
                          in.yres == last_format.yres;
        if (!same && is_long_gop_fourcc(f) && !header_keyframe(*record)) continue;
        if (must_skip_frame(last_sequence, in, record->data, record->data_capacity)) continue;
        if (!same) last_format = in;

        video_frame_info out = default_output();
        bool taken = false;
        try {
            taken = session.process(out, in, codecs::frame_data{record->data, in.data_size});
        } catch (const std::exception&) {
            // A decoder that throws (out of memory, say) has not taken the frame.
            session.reset();
        }
        if (!taken) continue;

        pending.push_back(std::move(record));
        if (pending.size() > max_pending_records) {
            pending.pop_front();
            pending_dropped_.fetch_add(1, std::memory_order_relaxed);
        }

        // Every picture the decoder has ready now, each to the record of its
        // timestamp. A fetch that fails leaves out unchanged, so it ends the
        // drain rather than being tried again.
        for (int fetches = 0; fetches < max_fetches_per_submission && out.xres > 0 && out.yres > 0; ++fetches) {
            const video_decoder_ptr& decoder = session.decoder();
            if (!decoder) break;
            video_frame_info request = out;
            request.fourcc = fourcc("UYVY");
            const int32_t stride = uyvy_stride(request.xres);
            const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(request.yres);
            // A picture larger than any frame a record takes is not wanted,
            // and the decoder is never handed a missing target.
            if (stride <= 0 || bytes > max_frame_record_data) break;
            picture_ptr picture(static_cast<uint8_t*>(std::aligned_alloc(16, bytes)));
            if (!picture) break;

            Zurudezave::ZAV::video_frame_info next, wanted;
            static_assert(sizeof next == sizeof request);
            std::memcpy(static_cast<void*>(&wanted), &request, sizeof wanted);
            bool fetched = false;
            try {
                fetched = decoder->fetch_output(next, wanted, codecs::frame_buffer{picture.get(), stride});
            } catch (const std::exception&) {
                fetched = false;
            }
            if (!fetched) break;
            std::memcpy(&out, static_cast<const void*>(&next), sizeof out);

            auto match = pending.begin();
            while (match != pending.end() && (*match)->compressed.timestamp != request.timestamp) ++match;
            if (match == pending.end()) continue;  // its record is gone: the picture is dropped

            frame_record_ptr done = std::move(*match);
            pending.erase(match);
            done->decode_end = monotonic_now_ns();
            done->decoded = request;
            done->decoded.metadata = nullptr;  // it points into the decoder, which may go first
            done->picture = picture.release();
            done->picture_bytes = bytes;
            done->picture_stride = stride;
            analysis_queue_.push(std::move(done));  // a refused record is freed there
        }
    }
    pending.clear();
}

}  // namespace latency_app
