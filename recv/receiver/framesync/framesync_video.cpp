#include "recv/receiver/framesync/framesync_video.h"

#include "recv/receiver/framesync/framesync_limits.h"
#include "runtime/memory/allocator.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Zurudezave::ZAV::Zivurav::framesync {

namespace {

// Frames are presented 8 ms per second early.
constexpr double speed_up_ms = 8.0;

bool is_field(int format) { return format == 1 || format == 2; }

// The other field of a field pull, or -1 for a whole-frame pull.
int other_field(int field_type) { return field_type == 1 ? 2 : field_type == 2 ? 1 : -1; }

// The frame's duration as the fraction (a, b) of a second that the pacing
// clock takes: the rate's denominator over its numerator, a field half of
// that. What cannot be a duration is left to the clock's own reading of it:
// a numerator below 2 counts as 1, a negative denominator as 0.
void frame_duration(const video_frame_info& info, uint32_t& a, uint32_t& b)
{
    a = info.frame_rate_d < 0 ? 0u : uint32_t(info.frame_rate_d);
    int64_t n = info.frame_rate_n < 1 ? 1 : int64_t(info.frame_rate_n);
    if (is_field(info.frame_format_type)) n *= 2;
    b = uint32_t(std::min<int64_t>(n, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

framesync_video::framesync_video(ZAV_recv_callbacks* application, counter_source counter)
    : application_(application), counter_(std::move(counter)), clock_(speed_up_ms)
{
}

framesync_video::~framesync_video() { release_all(); }

void framesync_video::release_all()
{
    std::lock_guard g(lock_);
    current_.reset();
    outstanding_.clear();
    waiting_.clear();
    ready_.clear();
}

uintptr_t framesync_video::request(const video_frame_info* info, int* fourcc, int* stride, void** buffer)
{
    if (!application_) return 0;
    const uintptr_t token = application_->video_request(info, fourcc, stride, buffer);
    if (!token) return token;
    const video_frame_info none{};
    try {
        std::lock_guard g(lock_);
        outstanding_.push_back(std::allocate_shared<video_frame_desc>(
            Plugins::Lib::memory::allocator<video_frame_desc>(record_pool_), token, info ? *info : none, application_));
        return token;
    } catch (...) {
        // Without a record the frame cannot be followed: the buffer goes back
        // at once and the receiver sees a refusal.
        application_->video_done(token, true, info ? info : &none);
        return 0;
    }
}

void framesync_video::done(uintptr_t token, bool failed, const video_frame_info* info)
{
    video_frame_ref kept;
    std::lock_guard g(lock_);
    const auto it = std::find_if(outstanding_.begin(), outstanding_.end(),
                                 [&](const video_frame_ref& r) { return r->token == token; });
    if (it == outstanding_.end()) return;
    kept = std::move(*it);
    outstanding_.erase(it);
    if (failed) return;  // the record dies here and the buffer goes back

    uint32_t a = 0, b = 1;
    frame_duration(info ? *info : kept->info, a, b);
    kept->presentation_time = clock_.advance_at(counter_(), a, b);
    if (waiting_.size() > max_waiting_frames) waiting_.clear();
    waiting_.push_back(std::move(kept));
}

uintptr_t framesync_video::pull(video_frame_info* out, int field_type)
{
    std::lock_guard g(lock_);
    const int64_t now = counter_();
    while (!waiting_.empty() && waiting_.front()->presentation_time <= now) {
        ready_.push_back(std::move(waiting_.front()));
        waiting_.pop_front();
    }
    const int other = other_field(field_type);
    const std::size_t keep = other >= 0 ? 3 : 2;
    while (ready_.size() > keep) ready_.pop_front();
    while (other >= 0 && ready_.size() > 2 && ready_.front()->info.frame_format_type == other) ready_.pop_front();
    if (!ready_.empty() && !(other >= 0 && ready_.front()->info.frame_format_type == other)) {
        current_ = std::move(ready_.front());
        ready_.pop_front();
    }
    if (!current_) {
        if (out) std::memset(out, 0, sizeof *out);
        return 0;
    }
    try {
        outstanding_.push_back(current_);
    } catch (...) {
        if (out) std::memset(out, 0, sizeof *out);
        return 0;
    }
    if (out) *out = current_->info;
    return current_->token;
}

void framesync_video::free(uintptr_t token)
{
    if (!token) return;
    std::lock_guard g(lock_);
    const auto it = std::find_if(outstanding_.begin(), outstanding_.end(),
                                 [&](const video_frame_ref& r) { return r->token == token; });
    if (it != outstanding_.end()) outstanding_.erase(it);
}

}  // namespace Zurudezave::ZAV::Zivurav::framesync
