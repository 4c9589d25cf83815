/*
 * Wraps GL query and sync objects so that a result is fetched from GL once and then remembered. A
 * counting query moves between two flags: m_active while its bracket is open, m_ready once
 * m_result can be returned without asking GL. Reading or polling an open query closes it first, so
 * an explicit end() is optional. The timer has no bracket; it records one timestamp, which
 * available() caches. A fence needs start() before there is anything to wait for, and start() also
 * clears what earlier waits learned.
 */
#include "kelvo/opengl/query.h"

#include "kelvo/opengl/device.h"
#include "kelvo/opengl/gl.h"

#include <utility>

namespace Kelvo::OpenGL::query {

base::base(unsigned int target) : m_target(target) { glGenQueries(1, &m_id); }

base::~base() { glDeleteQueries(1, &m_id); }

// The cached result is dropped even when the query is already running, but the GL bracket is then
// left open, so counting goes on from the first begin().
void base::begin() const {
    m_ready = false;
    m_result = 0;
    if (!m_active) {
        // GL allows one active query per target, so two objects with the same target cannot be
        // open at once.
        glBeginQuery(m_target, m_id);
        m_active = true;
    }
}

void base::end() const {
    if (m_active) {
        glEndQuery(m_target);
        m_active = false;
        m_ready = false;
    } else {
        // With no open bracket the answer is fixed at 0 without asking GL. A second end() in a row
        // therefore replaces the first one's count by 0, so call it once per begin().
        m_ready = true;
    }
    m_result = 0;
}

base::operator unsigned int() const {
    if (m_active) {
        // GL refuses to return the result of a query that is still active, so the bracket must be
        // closed before the fetch below, which blocks until the GPU is done.
        glEndQuery(m_target);
        m_active = false;
        m_result = 0;
    } else if (m_ready) {
        return m_result;
    }
    m_ready = true;
    glGetQueryObjectuiv(m_id, GL_QUERY_RESULT, &m_result);
    return m_result;
}

bool base::available() const {
    if (m_active) {
        glEndQuery(m_target);
        m_active = false;
        m_ready = false;
        m_result = 0;
    } else if (m_ready) {
        return true;
    }
    GLint there = 0;
    glGetQueryObjectiv(m_id, GL_QUERY_RESULT_AVAILABLE, &there);
    // m_ready stays false here, so a later call polls again.
    if (there == 0) return false;
    m_ready = true;
    glGetQueryObjectuiv(m_id, GL_QUERY_RESULT, &m_result);
    return true;
}

occlusion::occlusion() : base(GL_SAMPLES_PASSED) {}
any_pixels_drawn::any_pixels_drawn() : base(GL_ANY_SAMPLES_PASSED) {}
primitives_generated::primitives_generated() : base(GL_PRIMITIVES_GENERATED) {}
transform_feedback_primitives_generated::transform_feedback_primitives_generated()
    : base(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN) {}
time_elapsed::time_elapsed() : base(GL_TIME_ELAPSED) {}

timer::timer() { glGenQueries(1, &m_id); }

timer::~timer() {
    // The name is 0 after a move, and then there is nothing to delete.
    if (m_id) glDeleteQueries(1, &m_id);
}

timer::timer(timer&& o) noexcept
    : m_id(std::exchange(o.m_id, 0u)), m_ready(std::exchange(o.m_ready, false)), m_result(o.m_result) {}

timer& timer::operator=(timer&& o) noexcept {
    if (this != &o) {
        // The timer's own query goes first, or its name would be lost when it is overwritten.
        if (m_id) glDeleteQueries(1, &m_id);
        m_id = std::exchange(o.m_id, 0u);
        m_ready = std::exchange(o.m_ready, false);
        m_result = o.m_result;
    }
    return *this;
}

void timer::operator()() {
    // Clearing the flag makes the next read ask GL for the new timestamp instead of returning the
    // old one.
    m_ready = false;
    glQueryCounter(m_id, GL_TIMESTAMP);
}

bool timer::available() const {
    if (m_ready) return true;
    GLint there = 0;
    glGetQueryObjectiv(m_id, GL_QUERY_RESULT_AVAILABLE, &there);
    if (there == 0) return false;
    m_ready = true;
    glGetQueryObjectui64v(m_id, GL_QUERY_RESULT, &m_result);
    return true;
}

timer::operator unsigned long long() const {
    // This waits for the GPU if needed. It leaves m_ready alone, so GL is asked on each read until
    // available() has succeeded.
    if (!m_ready) glGetQueryObjectui64v(m_id, GL_QUERY_RESULT, &m_result);
    return m_result;
}

fence::fence(fence&& o) noexcept
    : m_device(std::exchange(o.m_device, nullptr)), m_sync(std::exchange(o.m_sync, nullptr)),
      m_waited(std::exchange(o.m_waited, false)), m_signalled(std::exchange(o.m_signalled, false)) {}

fence::~fence() {
    if (m_sync) glDeleteSync(static_cast<GLsync>(m_sync));
}

void fence::start() {
    if (m_sync) {
        glDeleteSync(static_cast<GLsync>(m_sync));
        m_sync = no_sync();
    }
    m_sync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    m_waited = false;
    m_signalled = false;
    // Remembered so that cpu_wait() can tell whether the caller is on the device that issued the
    // fence.
    m_device = device::p_current();
}

bool fence::cpu_wait(std::uint64_t timeout, bool flush) {
    if (m_signalled) return true;
    if (!m_sync) {
        m_signalled = true;
        return true;
    }
    const GLsync sync = static_cast<GLsync>(m_sync);
    // A poll queries the status and leaves m_waited unset, so a later timed wait may still flush.
    if (timeout == 0) {
        GLint status = GL_UNSIGNALED;
        glGetSynciv(sync, GL_SYNC_STATUS, 1, nullptr, &status);
        if (status != GL_SIGNALED) return false;
        m_signalled = true;
        return true;
    }
    // Flushing helps only the context that issued the fence, and only until
    // a timed wait has shown the GPU is busy anyway.
    const GLbitfield flags = (!m_waited && flush && m_device == device::p_current()) ? GL_SYNC_FLUSH_COMMANDS_BIT : 0;
    const GLenum r = glClientWaitSync(sync, flags, timeout);
    if (r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED) {
        m_signalled = true;
        return true;
    }
    // A timeout and a failed wait both end here; later timed waits on this fence no longer ask for
    // a flush.
    m_waited = true;
    return false;
}

bool fence::gpu_wait() {
    // A null sync would only raise GL_INVALID_VALUE: there is nothing to wait for.
    if (!m_sync) return false;
    // This returns at once, as the waiting happens in the GL server. GL accepts only zero flags
    // and GL_TIMEOUT_IGNORED here.
    glWaitSync(static_cast<GLsync>(m_sync), 0, GL_TIMEOUT_IGNORED);
    return true;
}

}  // namespace Kelvo::OpenGL::query
