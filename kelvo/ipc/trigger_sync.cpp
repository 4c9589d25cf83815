/*
 * Queues counted messages and later sends or drops them, giving back one count per entry either
 * way. A wait leads to the send when the trigger fires or the caller insists, and destruction
 * drops what is left.
 */
#include "kelvo/ipc/trigger_sync.h"

#include "kelvo/ipc/audio_message.h"
#include "kelvo/ipc/video_message.h"

namespace Kelvo::Zuzuzerodured3::utilities {

namespace {

template <class Queue, class M>
void hold(Queue& to, const address& destination, const M* m)
{
    if (!m || m->error()) return;
    M* held = const_cast<M*>(m);
    held->addref();
    to.push_back({destination, held});
}

template <class Queue>
void send_all(Queue& from)
{
    for (auto& p : from) {
        // The result is ignored; the count goes back only afterwards, since the send needs the
        // message alive.
        p.held->send(p.destination, 0);
        p.held->release();
    }
    from.clear();
}

template <class Queue>
void drop_all(Queue& from)
{
    for (auto& p : from) p.held->release();
    from.clear();
}

}  // namespace

trigger_sync::trigger_sync() = default;

trigger_sync::~trigger_sync()
{
    flush();
}

long trigger_sync::release() const
{
    const long left = --m_refcount;
    if (left == 0) delete this;
    return left;
}

void trigger_sync::add(const address& destination, const video::message* m)
{
    hold(m_video, destination, m);
}

void trigger_sync::add(const address& destination, const audio::message* m)
{
    hold(m_audio, destination, m);
}

void trigger_sync::send()
{
    send_all(m_video);
    send_all(m_audio);
}

void trigger_sync::flush()
{
    drop_all(m_video);
    drop_all(m_audio);
}

bool trigger_sync::wait(unsigned ms, bool send_anyway)
{
    // After a time-out without send_anyway the entries stay queued for a later wait or send; with
    // it they go out, yet the result is still false.
    const bool fired = m_trigger.wait(ms);
    if (fired || send_anyway) send();
    return fired;
}

}  // namespace Kelvo::Zuzuzerodured3::utilities
