#pragma once
// Events, named and unnamed, auto- and manual-reset: one futex word in a
// small shared object. The object also holds two robust process-shared
// mutexes, claims that callers keep beside the event, so that locks another
// process may hold learn of the holder's death.
#include "platform/named/named_mapping.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <pthread.h>
#include <string>

namespace platform::named {

inline constexpr unsigned infinite = 0xFFFFFFFFu;

enum class claim_result {
    taken,
    taken_after_death,  // the previous holder died holding it: repair what it guarded
    timed_out,
    failed,
};

// A robust mutex that lives in shared memory. A live holder is never
// overtaken; the holder's death hands the claim to the next waiter.
class robust_claim {
public:
    robust_claim() = default;
    explicit robust_claim(pthread_mutex_t* m) : m_(m) {}
    claim_result lock(unsigned timeout_ms);
    void unlock();
    bool valid() const { return m_ != nullptr; }

private:
    pthread_mutex_t* m_ = nullptr;
};

class event {
public:
    static constexpr size_t object_size = 256;
    static constexpr int claims = 2;

    event() = default;
    // Creates or opens the named event; the reset kind and first state count
    // only for the creator, as the first opener decides. existed as for mappings.
    bool open(const std::string& name, bool manual_reset, bool initially_set,
              open_mode mode = open_mode::create_or_open, bool* existed = nullptr);
    bool open_unnamed(bool manual_reset, bool initially_set);
    void close() { object_.close(); }
    bool valid() const { return object_.is_open(); }
    // The owner's mark of the underlying object (see mapping).
    bool mark_owner() { return object_.mark_owner(); }
    bool owner_present() const { return object_.owner_present(); }

    void set();
    void reset();
    // True when signalled within the time-out (an auto-reset signal is taken).
    bool wait(unsigned timeout_ms);
    bool manual_reset() const;

    // One of the two robust claims kept in the event's object.
    robust_claim claim(int index) const;

    // Sixteen words of the object that its users may keep shared state in;
    // zero when the object is created.
    static constexpr int user_words = 16;
    std::atomic<uint32_t>* user_word(int index) const;

    // The futex word: 0 clear, 1 set.
    std::atomic<uint32_t>& word() const;
    // Takes the signal without waiting.
    bool try_take();

private:
    mapping object_;
};

// The index of the first event taken within the time-out, or -1. At most 33.
int wait_any(event* const* events, size_t count, unsigned timeout_ms);
// True when all events were set together within the time-out; their signals
// are taken only then. At most 4.
bool wait_all(event* const* events, size_t count, unsigned timeout_ms);

inline constexpr size_t wait_any_limit = 33;
inline constexpr size_t wait_all_limit = 4;

}  // namespace platform::named
