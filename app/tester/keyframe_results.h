#pragma once
// The keyframe test's results: one delay per answered quality request,
// saved as one file.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

#include "app/tester/result_file_names.h"
#include "app/tester/results.h"

namespace latency_app {

// One entry per flip of 1.5 s at most; 65,536 of them (1 MiB) is over a
// day of flips. Later answers are not kept.
inline constexpr size_t max_keyframe_result_entries = 65'536;

class keyframe_results : public results {
public:
    keyframe_results() = default;
    explicit keyframe_results(int64_t start_time) : results(start_time) {}

    // One answered request: high or low bandwidth, and its delay in ns.
    void add(bool high, int64_t delay);

    bool save(const std::wstring& folder, std::vector<std::wstring>* messages) override;

    const std::deque<std::pair<bool, int64_t>>& entries() const { return entries_; }

private:
    std::deque<std::pair<bool, int64_t>> entries_;
    result_file_names names_;
};

}  // namespace latency_app
