#pragma once
// How the receiver object and the tests tell the main dialog about a change
// of connection state or a detection, from any thread, without waiting for
// the dialog's thread.
#include <cstdint>

namespace latency_app {

// The message number the dialog answers; wParam holds a code in bits 16 to
// 31 and a flag in bits 0 to 15, lParam a number of milliseconds.
inline constexpr uint32_t WM_TESTER_NOTIFY = 1061;  // WM_USER + 37

// Connection state: flag 1 connected, 0 lost; lParam 0.
inline constexpr uint32_t notify_code_connection = 0x426;
// A detection: latency test flag 1 red / 0 green, keyframe test flag 1 high /
// 0 low; lParam the delay in whole milliseconds.
inline constexpr uint32_t notify_code_detection = 0x427;
// A latency test's detection whose flip and frame lie on two sides of a loss
// of the connection: the time includes the outage, so it is no delay of the
// video. Flag and lParam as for a detection.
inline constexpr uint32_t notify_code_detection_across_loss = 0x428;

inline constexpr uint64_t notify_wparam(uint32_t code, uint32_t flag) {
    return (uint64_t{code} << 16) | (flag & 0xFFFFu);
}
inline constexpr uint32_t notify_code(uint64_t wparam) { return static_cast<uint32_t>(wparam >> 16) & 0xFFFFu; }
inline constexpr uint32_t notify_flag(uint64_t wparam) { return static_cast<uint32_t>(wparam) & 0xFFFFu; }

// The dialog window as the other threads see it. send_notify queues the
// message for the dialog's thread and returns at once; it is safe to call
// from any thread while the window exists.
class notify_window {
public:
    virtual ~notify_window() = default;
    virtual void send_notify(uint32_t message, uint64_t wparam, int64_t lparam) = 0;
};

}  // namespace latency_app
