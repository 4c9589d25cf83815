#pragma once
// Steering the quality toward a frame-size target, picture by picture: the
// size of each coded picture against bands around the target sets the quality
// the next picture applies; in reference mode a size peak asks for the
// reference to be re-sent whole and a run of whole pictures.
#include <array>
#include <cstdint>

namespace vantrel {

struct rate_control {
    std::int32_t target = 0;  // bytes per picture, 0 = off
    std::array<std::int32_t, 5> upper{};
    std::array<std::int32_t, 5> lower{};
    std::int32_t peak = 0;                // largest picture seen, 0 = none
    std::int32_t refresh_countdown = -1;  // -1 = off, else further whole pictures
    std::int32_t pending_quality = 0;     // 0 = none
    std::array<std::int32_t, 4> size_history{};
    std::int32_t size_count = 0;
    std::array<std::int32_t, 4> delta_history{};
    std::int32_t delta_count = 0;
    bool raised = false;  // the last raise came from small difference pictures

    // Bytes per frame; a two-field coder spends half of it on each field.
    void set_target_frame_size(std::int32_t bytes_per_frame, bool single_picture);
    // After a picture of `size` bytes at `quality`; may set reset_requested.
    void update(std::int32_t size, int quality, bool code_delta, std::uint16_t& reset_requested);
    // After field 0 of a slice-set picture that ended at byte `field0_end`.
    void check_difference_size(std::int32_t field0_end, int quality, bool code_delta);
};

}  // namespace vantrel
