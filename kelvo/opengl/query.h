#pragma once
// GPU bookkeeping on the current context: counting queries that bracket a
// stretch of commands, GPU timestamps, and sync fences that the CPU or
// another command stream waits on. Each object owns one GL object and is
// never copied (a copy would delete that object twice). Nothing is reported;
// GL errors stay pending.
#include "kelvo/opengl/export.h"

#include <cstdint>

namespace Kelvo::OpenGL {

class device;

namespace query {

class KELVO_OPENGL_API base {
public:
    base(const base&) = delete;
    base& operator=(const base&) = delete;

    // Opens the bracket (a running query goes on) and forgets the result.
    void begin() const;
    // Closes it; a query that was not running reads 0 at once.
    void end() const;
    // True when the result can be read without waiting (ends a running query).
    bool available() const;
    // The result, waited for (ends a running query); cached once read.
    operator unsigned int() const;
    operator int() const { return int(static_cast<unsigned int>(*this)); }

    unsigned int id() const { return m_id; }
    unsigned int target() const { return m_target; }

protected:
    explicit base(unsigned int target);
    ~base();

private:
    unsigned int m_target;
    unsigned int m_id = 0;
    mutable bool m_active = false;
    mutable bool m_ready = false;
    mutable unsigned int m_result = 0;
};

class KELVO_OPENGL_API occlusion : public base {
public:
    occlusion();
};
class KELVO_OPENGL_API any_pixels_drawn : public base {
public:
    any_pixels_drawn();
};
class KELVO_OPENGL_API primitives_generated : public base {
public:
    primitives_generated();
};
class KELVO_OPENGL_API transform_feedback_primitives_generated : public base {
public:
    transform_feedback_primitives_generated();
};
// The result is in nanoseconds, 32 bits wide: it wraps after about 4.3 s.
class KELVO_OPENGL_API time_elapsed : public base {
public:
    time_elapsed();
};

// One GPU timestamp in nanoseconds. Move-only: the query name has one owner.
class KELVO_OPENGL_API timer {
public:
    timer();
    ~timer();
    timer(timer&& other) noexcept;
    timer& operator=(timer&& other) noexcept;
    timer(const timer&) = delete;
    timer& operator=(const timer&) = delete;

    // Records the time at which the GPU reaches this point of the stream.
    void operator()();
    bool available() const;
    operator unsigned long long() const;
    unsigned int id() const { return m_id; }

private:
    unsigned int m_id = 0;
    mutable bool m_ready = false;
    mutable std::uint64_t m_result = 0;
};

class KELVO_OPENGL_API fence {
public:
    fence() = default;
    fence(fence&& other) noexcept;
    fence& operator=(fence&&) = delete;
    fence(const fence&) = delete;
    fence& operator=(const fence&) = delete;
    ~fence();

    // Places a new fence in the command stream (replacing the previous one).
    void start();
    // Waits up to `timeout` nanoseconds (0: a poll, never blocking); true
    // once the fence has signalled. A fence never started counts as done.
    bool cpu_wait(std::uint64_t timeout, bool flush);
    // Makes the current context's command stream wait for the fence; false,
    // without a GL call, when there is no fence to wait for.
    bool gpu_wait();

    bool has_sync() const { return m_sync != nullptr; }

private:
    static void* no_sync() { return nullptr; }

    device* m_device = nullptr;
    void* m_sync = nullptr;  // GLsync
    bool m_waited = false;
    bool m_signalled = false;
};

}  // namespace query
}  // namespace Kelvo::OpenGL
