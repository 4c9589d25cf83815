// The latency test's analysis thread: shrink, colour search, and the
// measurement of the first detection after each flip.
#include <cstdlib>

#include "app/resampler/resampler.h"
#include "app/tester/analysis_size.h"
#include "app/tester/latency_results.h"
#include "app/tester/latency_tester.h"
#include "app/tester/monotonic_clock.h"
#include "kelvo/bitmaps/bitmap_422.h"
#include "vision/object_tracking.h"

namespace latency_app {
namespace {

using uyvy_view = Kelvo::Bitmaps::bitmap_422<Kelvo::Bitmaps::pixel_ycbcr_u8>;

// Replaces the record's picture by one that fits the analysis; false when
// the new picture cannot be had (the resampler never gets a missing target).
bool shrink_for_analysis(frame_record& record) {
    const picture_size size = analysis_size(record.decoded.xres, record.decoded.yres);
    if (size.width == record.decoded.xres && size.height == record.decoded.yres) return true;
    if (size.width <= 0 || size.height <= 0) return false;
    const int32_t stride = uyvy_stride(size.width);
    const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(size.height);
    auto* picture = static_cast<uint8_t*>(std::aligned_alloc(16, bytes));
    if (!picture) return false;
    resampler::resample_packed_422(record.picture, record.picture_stride, record.decoded.xres, record.decoded.yres,
                                   picture, stride, size.width, size.height);
    if (record.picture != record.data) std::free(record.picture);
    record.picture = picture;
    record.picture_bytes = bytes;
    record.picture_stride = stride;
    record.decoded.xres = size.width;
    record.decoded.yres = size.height;
    return true;
}

}  // namespace

void latency_tester::analysis_thread() {
    Zurudezave::Optic::object_tracking tracker(8.0f);
    tracker.enabled() = true;
    uyvy_view view;  // never owns: it points at each record's picture in turn

    for (;;) {
        frame_record_ptr record = analysis_queue_.pop();
        if (!record) break;
        // Only decoded pictures come here; anything else is not analysed.
        if (!record->picture || record->decoded.xres <= 0 || record->decoded.yres <= 0) continue;
        if (!shrink_for_analysis(*record)) continue;

        const int32_t stride =
            record->picture_stride != 0 ? record->picture_stride : (record->decoded.xres + 1) / 2 * 4;
        view.reference_in_bytes(reinterpret_cast<const Kelvo::Bitmaps::pixel_ycbcr_u8*>(record->picture),
                                record->decoded.xres, record->decoded.yres, stride);

        bool state;
        int32_t count, last_measured;
        int64_t flip_time;
        uint32_t flip_generation;
        {
            std::lock_guard<std::mutex> lock(test_mutex_);
            state = flip_state_;
            count = flip_count_;
            last_measured = last_measured_flip_;
            flip_time = flip_time_;
            flip_generation = flip_generation_;
        }

        const uint32_t colour = colours_[state ? 1 : 0];
        tracker.color().r() = static_cast<float>(colour & 0xFF) / 255.0f;
        tracker.color().g() = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
        tracker.color().b() = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;

        record->analyze_start = monotonic_now_ns();
        const Zurudezave::Optic::object_tracking_info found = tracker(view, record->decoded.aspect_ratio);
        record->analyze_end = monotonic_now_ns();

        if (found.object_detected() == Zurudezave::Optic::e_object_detected_yes && count != last_measured) {
            if (record->arrival_time >= flip_time) {
                // A flip made before a loss of the connection, or while it
                // was down, is seen only once the video is back: that time
                // holds the outage, so it is reported apart and measures
                // nothing.
                record->across_connection_loss = record->connection_generation != flip_generation;
                record->latency_measured = !record->across_connection_loss;
                record->latency = record->arrival_time - flip_time;
                record->color_flag = state;
            }
            // Consumed also when the frame came before the flip: that flip
            // then goes unmeasured.
            std::lock_guard<std::mutex> lock(test_mutex_);
            last_measured_flip_ = count;
        }

        std::lock_guard<std::mutex> lock(test_mutex_);
        auto* latency = dynamic_cast<latency_results*>(results_.get());
        if (!latency) continue;  // stopped meanwhile: the record is freed
        if ((record->latency_measured || record->across_connection_loss) && window_)
            window_->send_notify(WM_TESTER_NOTIFY,
                                 notify_wparam(record->latency_measured ? notify_code_detection
                                                                        : notify_code_detection_across_loss,
                                               record->color_flag ? 1 : 0),
                                 record->latency / 1'000'000);
        latency->add(std::move(record));
    }
    view.clear();
}

}  // namespace latency_app
