#pragma once
// The latency test's results: the frame records from the first I-frame on,
// one measurement per flip, and the sizes of the GOPs; saved as three files.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

#include "app/tester/frame_record.h"
#include "app/tester/result_file_names.h"
#include "app/tester/results.h"

namespace latency_app {

// A kept record holds only its times and descriptions (a few hundred bytes);
// 128 MiB of them is over two hours of a 60 fps stream. Past that, records
// are dropped whole, so that the three files keep agreeing with each other.
inline constexpr size_t max_latency_result_frames = (size_t{128} << 20) / sizeof(frame_record);

class latency_results : public results {
public:
    latency_results() = default;
    explicit latency_results(int64_t start_time, size_t max_frames = max_latency_result_frames)
        : results(start_time), max_frames_(max_frames) {}

    // Takes a finished record; called with the test mutex held.
    void add(frame_record_ptr record);

    bool save(const std::wstring& folder, std::vector<std::wstring>* messages) override;

    const std::deque<frame_record_ptr>& frames() const { return frames_; }
    const std::deque<std::pair<bool, int64_t>>& ticks() const { return ticks_; }
    const std::deque<int32_t>& gop_sizes() const { return gop_sizes_; }
    size_t dropped_frames() const { return dropped_frames_; }

private:
    std::deque<frame_record_ptr> frames_;
    std::deque<std::pair<bool, int64_t>> ticks_;  // colour flag, latency ns
    std::deque<int32_t> gop_sizes_;
    const size_t max_frames_ = max_latency_result_frames;
    size_t dropped_frames_ = 0;
    result_file_names names_;
};

}  // namespace latency_app
