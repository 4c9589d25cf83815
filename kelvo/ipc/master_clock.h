#pragma once
// Plays audio and video messages out to servers in real time. Producers add
// messages (with an optional fixed-size data record and a clock flag); a
// thread of its own sends every queued entry when its due time on the clock's
// timeline has come. The clock value is the time stamp and record of the last
// sent entry that carried the clock flag.
//
// Time comes from a time_source, so tests can drive the timeline. Messages
// that cannot be timed (frame-rate numerator 0, sample-rate magnitude below
// 14) are sent at once instead of queued; diced audio chunks carry the
// source's time stamp and time code.
#include "kelvo/ipc/address.h"
#include "kelvo/ipc/audio_message.h"
#include "kelvo/ipc/export.h"
#include "kelvo/ipc/video_message.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Kelvo::Zuzuzerodured3::utilities {

class KELVO_KC3_API time_source {
public:
    virtual ~time_source() = default;
    // Ticks per second, read once by the clock.
    virtual int64_t frequency() const = 0;
    virtual int64_t now() const = 0;
    // Milliseconds, wrapping.
    virtual uint32_t tick_count() const = 0;
};

// The monotonic clock in nanoseconds.
KELVO_KC3_API const time_source& steady_time_source();

class KELVO_KC3_API master_clock_idle_interface {
public:
    virtual void on_idle() = 0;
    virtual void on_active() = 0;
};

// An event with a manual or automatic reset.
class KELVO_KC3_API clock_signal {
public:
    explicit clock_signal(bool manual, bool initially) : m_manual(manual), m_set(initially) {}
    void set();
    void reset();
    // True when set within ms; an automatic event is then reset.
    bool wait(unsigned ms) const;
    bool is_set() const;

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    const bool m_manual;
    mutable bool m_set;
};

class KELVO_KC3_API master_clock {
public:
    static constexpr int audio_buffer_len = 75;
    static constexpr unsigned idle_time_out = 5000;
    static constexpr int start_time_out = 150;
    static constexpr int start_delay = 8;

    master_clock(const std::vector<std::wstring>& video_servers, const std::vector<std::wstring>& audio_servers,
                 int data_size, int video_depth, int audio_depth, master_clock_idle_interface* idle = nullptr,
                 const time_source& time = steady_time_source());
    ~master_clock();
    master_clock(const master_clock&) = delete;
    master_clock& operator=(const master_clock&) = delete;

    void add(const audio::message* m, const void* data, bool clock, bool send);
    void add(const video::message* m, const void* data, bool clock, bool send);
    void add(int64_t time_stamp, const void* data, bool clock);
    bool add_direct(const audio::message* m);
    bool add_direct(const video::message* m);
    master_clock& operator+=(const audio::message* m);
    master_clock& operator+=(const video::message* m);
    void add_is_blocking(bool on);

    bool is_paused() const;
    void pause();
    void play();
    void flush();
    void insert_sync_point();

    int64_t clock(void* data) const;
    const clock_signal& clock_event() const { return m_clock_event; }

    // Whether playback starts with v video and a audio entries queued at
    // depths V and A (timed_out: the start time-out has passed and something is queued).
    static bool start_rule(int V, int A, int v, int a, bool timed_out);

    // For tests: what is queued, oldest first.
    struct entry_info {
        int64_t due;
        int64_t time_stamp;
        int samples;  // audio entries; -1 for video and clock-only ones
        int sample_rate;
        bool clock;
    };
    std::vector<entry_info> queued(bool video) const;
    int64_t next_time(bool video) const;
    int64_t frequency() const { return m_f; }

private:
    struct queue_entry {
        int64_t due;
        int64_t time_stamp;
        uint8_t* data;
        bool clock;
        implementation::message* message;  // a video or audio message, one reference held
        bool video;
    };
    struct clock_record {
        int64_t due = 0;
        int64_t time_stamp = 0;
        uint8_t* data = nullptr;
        bool video = false;
        bool operator==(const clock_record&) const = default;
    };

    void threadproc();
    void send_all_frames();
    bool send_entry(bool video);
    void send_frame();
    void add_raw(const audio::message* m, const void* data, bool clock, bool send);
    bool dice_audio_buffers(const audio::message* m, const void* data, bool clock);
    void update_reference_time();
    void flush_queues();
    void flush_queue_where(bool negative);
    void drop(queue_entry& e);
    uint8_t* get_data(const void* data);
    void release_data(uint8_t* p);
    bool queues_empty() const { return m_video_queue.empty() && m_audio_queue.empty(); }
    int64_t video_duration(const video::message* m) const;
    int64_t audio_duration(const audio::message* m) const;
    bool send_now(implementation::message* m, bool video);
    void after_change_check_wake();

    std::vector<address> m_video_addresses;
    std::vector<address> m_audio_addresses;
    int m_state = 1;
    int m_video_depth;
    int m_audio_depth;
    int m_data_size;
    const time_source& m_time;
    int64_t m_f;
    int64_t m_start_time_out;
    mutable std::recursive_mutex m_lock;
    std::deque<queue_entry> m_audio_queue;
    std::deque<queue_entry> m_video_queue;
    int64_t m_play_time = 0;
    int64_t m_reference_time = 0;
    int64_t m_next_video_time = 0;
    int64_t m_next_audio_time = 0;
    clock_record m_clock;
    clock_signal m_video_space{true, true};
    clock_signal m_audio_space{true, true};
    clock_signal m_wake{true, false};
    clock_signal m_clock_event{false, false};
    std::atomic<bool> m_blocking{true};
    std::atomic<bool> m_exit{false};
    std::vector<uint8_t*> m_free_data;
    std::mutex m_idle_lock;
    std::atomic<uint32_t> m_last_activity;
    bool m_idle = true;
    master_clock_idle_interface* m_idle_interface;
    std::thread m_thread;
};

}  // namespace Kelvo::Zuzuzerodured3::utilities
