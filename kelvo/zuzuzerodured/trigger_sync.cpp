/*
 * Holds messages back until a trigger fires. Adding a message queues a second handle on its chunk;
 * a successful or forced wait() sends what is queued, video before audio, and empties both queues.
 * flush(), which the destructor also calls, empties them without sending.
 */
#include "kelvo/zuzuzerodured/trigger_sync.h"

#include "kelvo/zuzuzerodured/message.h"

namespace Kelvo::Zuzuzerodured3::utilities {

using implementation::message;

trigger_sync::trigger_sync() = default;

trigger_sync::~trigger_sync()
{
    flush();
}

long trigger_sync::release() const
{
    // Kept in a local because no member may be read after delete this.
    const long left = --m_refcount;
    if (left == 0) delete this;
    return left;
}

void trigger_sync::add(std::deque<pending_send>& to, const address& destination, const message* m)
{
    if (!m || m->error()) return;
    // A second handle on the same chunk, holding a count of its own.
    auto held = std::make_unique<message>();
    // The count for the new handle is taken before the block is opened, and given back if opening
    // fails.
    const_cast<message*>(m)->simulate_send();
    if (!implementation::open_block(*held, m->block_id(), m->addr())) {
        const_cast<message*>(m)->simulate_unsend();
        return;
    }
    to.push_back({destination, std::move(held)});
}

void trigger_sync::add_video(const address& destination, const message* m)
{
    add(m_video, destination, m);
}

void trigger_sync::add_audio(const address& destination, const message* m)
{
    add(m_audio, destination, m);
}

void trigger_sync::send()
{
    for (auto* queue : {&m_video, &m_audio}) {
        for (pending_send& p : *queue) p.held->send(p.destination, 0);
        queue->clear();
    }
}

void trigger_sync::flush()
{
    m_video.clear();
    m_audio.clear();
}

bool trigger_sync::wait(unsigned ms, bool send_anyway)
{
    const bool fired = m_trigger.wait(ms);
    if (fired || send_anyway) send();
    return fired;
}

}  // namespace Kelvo::Zuzuzerodured3::utilities
