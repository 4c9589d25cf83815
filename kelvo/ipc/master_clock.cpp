/*
 * Producers turn messages into queue entries whose due times lie end to end on one timeline each
 * for video and audio, and a worker thread polls about every millisecond and sends what has come
 * due. The clock begins paused: until play() is called, new entries get the due time -1, which
 * means at once. The recursive m_lock guards both queues, the timelines, the clock record and the
 * pool of record buffers. Producers wait on the space signals before taking that lock, since the
 * worker needs it to make room.
 */
#include "kelvo/ipc/master_clock.h"

#include "platform/thread/thread_name.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace Kelvo::Zuzuzerodured3::utilities {

namespace {

struct steady : time_source {
    int64_t frequency() const override { return 1000000000; }
    int64_t now() const override
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // Wraps after about 49.7 days, so compare tick counts only by unsigned subtraction.
    uint32_t tick_count() const override { return uint32_t(now() / 1000000); }
};

std::string narrow(const std::wstring& w)
{
    std::string s;
    for (wchar_t c : w) s += c < 128 ? char(c) : '?';
    return s;
}

}  // namespace

const time_source& steady_time_source()
{
    static const steady s;
    return s;
}

// Events ---------------------------------------------------------------------

void clock_signal::set()
{
    std::lock_guard<std::mutex> l(m_lock);
    m_set = true;
    m_changed.notify_all();
}

void clock_signal::reset()
{
    std::lock_guard<std::mutex> l(m_lock);
    m_set = false;
}

// A signal that is already set returns at once. An automatic event is cleared under the same lock,
// so one set() lets a single waiter through although notify_all wakes them all.
bool clock_signal::wait(unsigned ms) const
{
    std::unique_lock<std::mutex> l(m_lock);
    if (!m_changed.wait_for(l, std::chrono::milliseconds(ms), [&] { return m_set; })) return false;
    if (!m_manual) m_set = false;
    return true;
}

bool clock_signal::is_set() const
{
    std::lock_guard<std::mutex> l(m_lock);
    return m_set;
}

// Construction ---------------------------------------------------------------

master_clock::master_clock(const std::vector<std::wstring>& video_servers,
                           const std::vector<std::wstring>& audio_servers, int data_size, int video_depth,
                           int audio_depth, master_clock_idle_interface* idle, const time_source& time)
    : m_video_depth(video_depth),
      m_audio_depth(audio_depth),
      m_data_size(data_size < 0 ? 0 : data_size),
      m_time(time),
      m_f(time.frequency()),
      m_start_time_out((m_f * start_time_out + 500) / 1000),
      m_last_activity(time.tick_count()),
      m_idle_interface(idle)
{
    for (const auto& n : video_servers) m_video_addresses.emplace_back(n);
    for (const auto& n : audio_servers) m_audio_addresses.emplace_back(n);
    // Started last, because the worker reads the address lists without a lock; they must be
    // complete by then and stay unchanged.
    m_thread = std::thread([this] { threadproc(); });
}

master_clock::~master_clock()
{
    // The flag comes before the signal, so that a worker woken from its wait finds it set.
    m_exit = true;
    m_wake.set();
    if (m_thread.joinable()) m_thread.join();
    if (m_idle_interface) {
        std::lock_guard<std::mutex> l(m_idle_lock);
        if (!m_idle) m_idle_interface->on_idle();
        m_idle = true;
    }
    std::lock_guard<std::recursive_mutex> l(m_lock);
    // Dropping the entries returns their records to the pool, which is why the pool is freed
    // afterwards. The clock's current record is owned apart from the pool.
    flush_queues();
    for (uint8_t* p : m_free_data) delete[] p;
    delete[] m_clock.data;
}

// Durations ------------------------------------------------------------------

int64_t master_clock::video_duration(const video::message* m) const
{
    // A message with one field lasts half as long, so the rate is doubled. Adding n / 2 rounds to
    // the nearest tick: at 30000/1001 and a nanosecond clock a frame takes 33366667 ticks, a
    // single field 16683333. A zero numerator gives -1, untimable.
    const int64_t n = std::llabs(static_cast<long long>(m->frame_rate().n())) * (m->has_one_field() ? 2 : 1);
    const int64_t d = std::llabs(static_cast<long long>(m->frame_rate().d()));
    return n == 0 ? -1 : (d * m_f + n / 2) / n;
}

int64_t master_clock::audio_duration(const audio::message* m) const
{
    const int64_t r = std::llabs(static_cast<long long>(m->sample_rate()));
    // The sign of the rate has no effect on the length: 480 samples at 48000 or -48000 last
    // 10000000 ticks of a nanosecond clock. The floor of 14 also protects the division in
    // dice_audio_buffers.
    return r < 14 ? -1 : (int64_t(m->no_samples()) * m_f + r / 2) / r;
}

// Records --------------------------------------------------------------------

uint8_t* master_clock::get_data(const void* data)
{
    // The caller holds m_lock, and data must offer m_data_size readable bytes. Buffers in the pool
    // all have that size, so any of them fits.
    if (!data || m_data_size == 0) return nullptr;
    uint8_t* p;
    if (!m_free_data.empty()) {
        p = m_free_data.back();
        m_free_data.pop_back();
    } else {
        p = new uint8_t[size_t(m_data_size)];
    }
    std::memcpy(p, data, size_t(m_data_size));
    return p;
}

void master_clock::release_data(uint8_t* p)
{
    if (p) m_free_data.push_back(p);
}

void master_clock::send_frame()
{
    if (!m_idle_interface) return;
    m_last_activity = m_time.tick_count();
    // The callback runs with m_idle_lock held, and that mutex is not recursive: on_active must not
    // add messages to this clock. m_idle starts as true, so the first message reports activity.
    std::lock_guard<std::mutex> l(m_idle_lock);
    if (m_idle) {
        m_idle_interface->on_active();
        m_idle = false;
    }
}

bool master_clock::send_now(implementation::message* m, bool video)
{
    bool ok = true;
    // The send stands to the left of ok, so the remaining servers are still tried after one has
    // failed. With no servers the result is true.
    for (auto& a : video ? m_video_addresses : m_audio_addresses)
        ok = (video ? static_cast<video::message*>(m)->send(a, 0) : static_cast<audio::message*>(m)->send(a, 0)) &&
             ok;
    return ok;
}

// Adding ---------------------------------------------------------------------

bool master_clock::add_direct(const video::message* m)
{
    // Whatever was queued is discarded unsent, so nothing older can follow the direct message. A
    // null message therefore acts as a plain flush that reports success.
    flush();
    send_frame();
    return !m || send_now(const_cast<video::message*>(m), true);
}

bool master_clock::add_direct(const audio::message* m)
{
    flush();
    send_frame();
    return !m || send_now(const_cast<audio::message*>(m), false);
}

master_clock& master_clock::operator+=(const audio::message* m)
{
    add(m, nullptr, true, true);
    return *this;
}

master_clock& master_clock::operator+=(const video::message* m)
{
    add(m, nullptr, true, true);
    return *this;
}

void master_clock::add_is_blocking(bool on)
{
    m_blocking = on;
    // Producers already waiting chose the 3000 ms limit before the switch changed; opening both
    // signals releases them.
    if (!on) {
        m_video_space.set();
        m_audio_space.set();
    }
}

void master_clock::add(const video::message* m, const void* data, bool clock, bool send)
{
    if (!m || m->error()) return;
    if (m_video_depth == 0) {
        if (send) add_direct(m);
        return;
    }
    if (m_video_addresses.empty()) return;
    send_frame();
    const int64_t duration = video_duration(m);
    if (duration < 0) {
        // No rate to time it by: out at once, as if the queue were not there.
        if (send) send_now(const_cast<video::message*>(m), true);
        return;
    }
    // Waiting happens before m_lock is taken, or the worker could not drain the queue. The result
    // is ignored: after the time-out the entry is queued anyway, so the depth is a soft limit.
    m_video_space.wait(m_blocking ? 3000 : 1);
    std::lock_guard<std::recursive_mutex> l(m_lock);
    const bool empty = queues_empty();
    auto* held = send ? const_cast<video::message*>(m) : nullptr;
    // This reference belongs to the queue entry and is given back in drop(), so the producer may
    // release its own right after the call.
    if (held) held->addref();
    uint8_t* copy = clock ? get_data(data) : nullptr;
    // The first message added while paused throws away the timed entries left over from playing,
    // in both queues. Without such an add they survive the pause and play() goes on with them.
    if (m_state == 1) {
        flush_queue_where(false);
        m_video_queue.push_back({-1, m->time_stamp(), copy, clock, held, true});
    } else {
        // An entry is due where the one before it ends: at 25 frames per second and a nanosecond
        // clock the due times run 0, 40000000, 80000000.
        m_video_queue.push_back({m_next_video_time, m->time_stamp(), copy, clock, held, true});
        m_next_video_time += duration;
        if (int(m_video_queue.size()) >= m_video_depth) m_video_space.reset();
    }
    if (empty) m_wake.set();
}

void master_clock::add(const audio::message* m, const void* data, bool clock, bool send)
{
    if (!m || m->error()) return;
    if (m_audio_depth == 0) {
        if (send) add_direct(m);
        return;
    }
    if (m_audio_addresses.empty()) return;
    send_frame();
    if (audio_duration(m) < 0) {
        if (send) send_now(const_cast<audio::message*>(m), false);
        return;
    }
    if (!clock) data = nullptr;
    // Long messages are split only when they are to be sent; a true result means that the chunks
    // are already queued.
    if (send && dice_audio_buffers(m, data, clock)) return;
    m_audio_space.wait(m_blocking ? 3000 : 1);
    add_raw(m, data, clock, send);
}

void master_clock::add_raw(const audio::message* m, const void* data, bool clock, bool send)
{
    std::lock_guard<std::recursive_mutex> l(m_lock);
    const bool empty = queues_empty();
    auto* held = send ? const_cast<audio::message*>(m) : nullptr;
    if (held) held->addref();
    uint8_t* copy = clock ? get_data(data) : nullptr;
    if (m_state == 1) {
        flush_queue_where(false);
        m_audio_queue.push_back({-1, m->time_stamp(), copy, clock, held, false});
    } else {
        m_audio_queue.push_back({m_next_audio_time, m->time_stamp(), copy, clock, held, false});
        m_next_audio_time += audio_duration(m);
        if (int(m_audio_queue.size()) >= m_audio_depth) m_audio_space.reset();
    }
    if (empty) m_wake.set();
}

bool master_clock::dice_audio_buffers(const audio::message* m, const void* data, bool clock)
{
    const int n = m->no_samples();
    const int r = m->sample_rate();
    // The longest chunk, 75 ms worth of samples. A rate magnitude of 13 would give 975 / 1000 = 0
    // and a division by zero below; add() has turned such rates away by then.
    const int64_t max = std::llabs(static_cast<long long>(r)) * audio_buffer_len / 1000;
    if (max >= n) return false;
    // Example: 8000 samples at 48000 give max = 3600, hence 3 pieces of 2666. Rounding up to a
    // multiple of 16 makes 2672, and the loop cuts 2672, 2672 and 2656.
    int64_t chunk = n / ((n + max - 1) / max);
    m_audio_space.wait(m_blocking ? 3000 : 1);
    chunk = (chunk + 15) / 16 * 16;
    // Held across the loop so that no other producer's audio lands between the chunks; add_raw
    // takes the recursive lock again. The single wait above covers all chunks, which may overrun
    // the depth together.
    std::lock_guard<std::recursive_mutex> l(m_lock);
    bool first = true;
    for (int64_t s = 0, e = std::min<int64_t>(n, chunk); e > 0; s += e, e = std::min<int64_t>(n, chunk + s) - s) {
        auto* c = new audio::message(int(e), m->no_channels());
        c->sample_rate() = r;
        // A chunk is timed as its source was.
        c->time_stamp() = m->time_stamp();
        c->time_code() = m->time_code();
        if (!c->error()) {
            // With a negative rate the chunks are taken from the end of the source: in the example
            // above they start at 5328, 2656 and 0. Samples within a chunk keep their order.
            const int64_t from = r < 0 ? n - e - s : s;
            const auto& src = m->audio();
            for (int ch = 0; ch < m->no_channels(); ++ch)
                std::memcpy(c->audio()(ch), src(ch) + from, size_t(e) * sizeof(float));
            // Only the first chunk carries the record and the flag, so one message updates the
            // clock once.
            add_raw(c, first ? data : nullptr, first && clock, true);
        }
        first = false;
        c->release();
    }
    return true;
}

void master_clock::add(int64_t time_stamp, const void* data, bool clock)
{
    if (!clock) return;
    std::lock_guard<std::recursive_mutex> l(m_lock);
    const bool empty = queues_empty();
    uint8_t* copy = get_data(data);
    if (m_state == 1) {
        // Clock-only entries go to the end of whichever timeline reaches further, video on a tie,
        // so they come due after the media queued so far. Advancing by one tick keeps several of
        // them in order. They neither wait for space nor close a space signal.
        flush_queue_where(false);
        m_video_queue.push_back({-1, time_stamp, copy, true, nullptr, true});
    } else if (m_next_video_time < m_next_audio_time) {
        m_audio_queue.push_back({m_next_audio_time, time_stamp, copy, true, nullptr, false});
        m_next_audio_time += 1;
    } else {
        m_video_queue.push_back({m_next_video_time, time_stamp, copy, true, nullptr, true});
        m_next_video_time += 1;
    }
    if (empty) m_wake.set();
}

// Playback -------------------------------------------------------------------

bool master_clock::is_paused() const
{
    std::lock_guard<std::recursive_mutex> l(m_lock);
    return m_state == 1;
}

void master_clock::pause()
{
    {
        std::lock_guard<std::recursive_mutex> l(m_lock);
        if (m_state == 0) {
            m_state = 1;
            // While paused the reference holds the negated elapsed time, and play() adds the
            // current time back. Reference 1000 paused at 1600 becomes -600; resumed at 5000 it is
            // 4400, so 600 ticks have elapsed again.
            if (m_reference_time != 0) m_reference_time -= m_time.now();
        }
    }
    m_video_space.set();
    m_audio_space.set();
}

void master_clock::play()
{
    std::lock_guard<std::recursive_mutex> l(m_lock);
    if (m_state != 1) return;
    m_state = 0;
    // Entries added during the pause that the worker has not yet sent are dropped, as they have no
    // place on the timeline.
    flush_queue_where(true);
    const int64_t now = m_time.now();
    if (m_reference_time < 0) m_reference_time += now;
    // The start time-out counts from here.
    m_play_time = now;
    if (queues_empty()) m_reference_time = m_next_video_time = m_next_audio_time = 0;
    // pause() opened both signals regardless of the fill level, so they are set afresh from the
    // queue sizes.
    if (int(m_video_queue.size()) < m_video_depth)
        m_video_space.set();
    else
        m_video_space.reset();
    if (int(m_audio_queue.size()) < m_audio_depth)
        m_audio_space.set();
    else
        m_audio_space.reset();
}

void master_clock::flush()
{
    {
        std::lock_guard<std::recursive_mutex> l(m_lock);
        flush_queues();
    }
    m_video_space.set();
    m_audio_space.set();
}

void master_clock::drop(queue_entry& e)
{
    // Gives back what the entry owns; the caller must still remove it from its queue. The video
    // flag must match the message's real class, because the casts rely on it.
    release_data(e.data);
    if (e.message) {
        if (e.video)
            static_cast<video::message*>(e.message)->release();
        else
            static_cast<audio::message*>(e.message)->release();
    }
}

void master_clock::flush_queues()
{
    for (auto& e : m_video_queue) drop(e);
    m_video_queue.clear();
    for (auto& e : m_audio_queue) drop(e);
    m_audio_queue.clear();
    m_wake.reset();
}

void master_clock::flush_queue_where(bool negative)
{
    for (auto* q : {&m_video_queue, &m_audio_queue})
        while (!q->empty() && (q->front().due < 0) == negative) {
            drop(q->front());
            q->pop_front();
        }
    if (queues_empty()) m_wake.reset();
}

void master_clock::insert_sync_point()
{
    std::lock_guard<std::recursive_mutex> l(m_lock);
    const int64_t tv = m_next_video_time, ta = m_next_audio_time;
    // Unless video is ahead by less than 50 ms, both timelines simply jump to the later of the
    // two. A smaller lead is filled with silence, so that audio runs on without a gap.
    if (tv <= ta || tv - ta >= m_f / 20) {
        m_next_video_time = m_next_audio_time = std::max(tv, ta);
        return;
    }
    int rate = 96000, channels = 2;
    // The silence takes its format from the newest queued audio message; clock-only entries have
    // none and are passed over.
    for (auto it = m_audio_queue.rbegin(); it != m_audio_queue.rend(); ++it)
        if (it->message) {
            auto* a = static_cast<audio::message*>(it->message);
            rate = std::abs(a->sample_rate());
            channels = a->no_channels();
            break;
        }
    // At 48000 a lead of 10 ms gives 480 samples of silence. A lead of 1 ms gives 48, too few to
    // bother with, and the audio timeline is just moved up.
    const int64_t samples = int64_t(rate) * (tv - ta) / m_f;
    if (samples <= 64) {
        m_next_audio_time = tv;
        return;
    }
    auto* silence = new audio::message(int(samples), channels);
    silence->sample_rate() = rate;
    silence->audio() = 0.0f;
    if (!silence->error()) add_raw(silence, nullptr, false, true);
    silence->release();
}

int64_t master_clock::clock(void* data) const
{
    std::lock_guard<std::recursive_mutex> l(m_lock);
    // The caller's buffer needs room for m_data_size bytes; it is zeroed while no record has been
    // stored.
    if (data && m_data_size) {
        if (m_clock.data)
            std::memcpy(data, m_clock.data, size_t(m_data_size));
        else
            std::memset(data, 0, size_t(m_data_size));
    }
    return m_clock.time_stamp;
}

bool master_clock::start_rule(int V, int A, int v, int a, bool timed_out)
{
    // One queue must be half full, with at least two entries, and the other either empty or filled
    // to half of that threshold. At depths of 10 and 10, five video entries start alone or with
    // two audio entries, but not with one.
    const int vmin = std::max(V / 2, 2), amin = std::max(A / 2, 2);
    return (v >= vmin && (a == 0 || a >= vmin / 2)) || (v < vmin && a >= amin && (v == 0 || v >= amin / 2)) ||
           timed_out;
}

void master_clock::update_reference_time()
{
    const int64_t now = m_time.now();
    // Zero means that the timeline is not running. When the queues run dry it returns to zero and
    // the start rule applies afresh, with the time-out counted from that moment.
    if (m_reference_time != 0) {
        if (queues_empty()) {
            m_reference_time = m_next_video_time = m_next_audio_time = 0;
            m_play_time = now;
        }
        return;
    }
    const bool timed_out = now - m_play_time > m_start_time_out && !queues_empty();
    // The reference is placed 8 ms in the past, so entries due within the first 8 ms leave in the
    // same pass.
    if (start_rule(m_video_depth, m_audio_depth, int(m_video_queue.size()), int(m_audio_queue.size()), timed_out))
        m_reference_time = now - m_f * start_delay / 1000;
}

// The caller holds m_lock and has checked that the queue is not empty. The result is true only
// when the size has just fallen to one below the depth, which is when waiting producers may go on.
bool master_clock::send_entry(bool video)
{
    auto& q = video ? m_video_queue : m_audio_queue;
    queue_entry e = q.front();
    q.pop_front();
    if (e.message) {
        send_frame();
        send_now(e.message, video);
    }
    if (e.clock) {
        // The record buffer passes to the clock and the previous one returns to the pool. Clearing
        // e.data keeps drop() from pooling a buffer still in use.
        release_data(m_clock.data);
        m_clock = {e.due, e.time_stamp, e.data, video};
        e.data = nullptr;
    }
    e.clock = false;
    drop(e);
    if (queues_empty()) m_wake.reset();
    return int(q.size()) == (video ? m_video_depth : m_audio_depth) - 1;
}

void master_clock::threadproc()
{
    std::string name = "master_clock[";
    name += m_video_addresses.empty() ? "?" : (m_video_addresses[0].p_str() ? narrow(m_video_addresses[0].p_str()) : "");
    name += ",";
    name += m_audio_addresses.empty() ? "?" : (m_audio_addresses[0].p_str() ? narrow(m_audio_addresses[0].p_str()) : "");
    name += "]";
    platform::name_thread(platform::current_thread_id(), name.c_str());
    // Time-critical where the system allows it; never fatal when refused.
    sched_param p{};
    p.sched_priority = sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &p);
    send_all_frames();
}

void master_clock::send_all_frames()
{
    while (!m_exit) {
        // Idleness is considered only after a wait that timed out. The unsigned difference
        // survives the wrap: from 4294967000 to 5000 it is 5296, above the limit of 5000.
        if (!m_wake.wait(500) && m_idle_interface && m_time.tick_count() - m_last_activity > idle_time_out) {
            std::lock_guard<std::mutex> l(m_idle_lock);
            if (!m_idle) {
                m_idle_interface->on_idle();
                m_idle = true;
            }
        }
        if (m_exit) break;
        // When a producer holds the lock this pass is skipped and tried again a millisecond later.
        if (m_lock.try_lock()) {
            const clock_record saved = m_clock;
            bool video_space = false, audio_space = false;
            if (m_state == 1) {
                while (!m_audio_queue.empty() && m_audio_queue.front().due < 0) audio_space |= send_entry(false);
                while (!m_video_queue.empty() && m_video_queue.front().due < 0) video_space |= send_entry(true);
            } else {
                update_reference_time();
                if (m_reference_time != 0) {
                    const int64_t elapsed = m_time.now() - m_reference_time;
                    // Merges the two queues by due time, with INT64_MAX standing for an empty one.
                    // Everything overdue goes out in one pass, video first when both are due at
                    // the same tick.
                    for (;;) {
                        const int64_t tv = m_video_queue.empty() ? INT64_MAX : m_video_queue.front().due;
                        const int64_t ta = m_audio_queue.empty() ? INT64_MAX : m_audio_queue.front().due;
                        if (tv == INT64_MAX && ta == INT64_MAX) break;
                        if (tv <= ta) {
                            if (tv > elapsed) break;
                            video_space |= send_entry(true);
                        } else {
                            if (ta > elapsed) break;
                            audio_space |= send_entry(false);
                        }
                    }
                }
            }
            const bool changed = !(m_clock == saved);
            m_lock.unlock();
            // Signalled after the unlock, so that woken producers do not run straight into a held
            // lock.
            if (video_space) m_video_space.set();
            if (audio_space) m_audio_space.set();
            if (changed) m_clock_event.set();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::vector<master_clock::entry_info> master_clock::queued(bool video) const
{
    std::lock_guard<std::recursive_mutex> l(m_lock);
    std::vector<entry_info> out;
    for (const auto& e : video ? m_video_queue : m_audio_queue) {
        // Clock-only entries hold no message, and video ones are not audio messages, so the cast
        // needs both checks.
        const auto* a = !e.video && e.message ? static_cast<const audio::message*>(e.message) : nullptr;
        out.push_back({e.due, e.time_stamp, a ? a->no_samples() : -1, a ? a->sample_rate() : 0, e.clock});
    }
    return out;
}

int64_t master_clock::next_time(bool video) const
{
    std::lock_guard<std::recursive_mutex> l(m_lock);
    return video ? m_next_video_time : m_next_audio_time;
}

}  // namespace Kelvo::Zuzuzerodured3::utilities
