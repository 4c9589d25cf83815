#pragma once
// Holds video and audio messages, each with the queue it is meant for, until a
// trigger fires, then sends them all at once so that several outputs switch
// together. The trigger may be fired from any process. Video sends go before
// audio sends. Each pending send holds one count on its message object, so a
// message stays alive until send or flush even when its creator released it.
#include "kelvo/ipc/address.h"
#include "kelvo/ipc/export.h"
#include "kelvo/ipc/trigger.h"

#include <atomic>
#include <deque>

namespace Kelvo::Zuzuzerodured3 {

namespace video {
class message;
}
namespace audio {
class message;
}

namespace utilities {

class KELVO_KC3_API trigger_sync {
public:
    trigger_sync();
    ~trigger_sync();
    // Copies would share the queued messages: none are offered.
    trigger_sync(const trigger_sync&) = delete;
    trigger_sync& operator=(const trigger_sync&) = delete;

    // A message that is null or invalid is not held.
    void add(const address& destination, const video::message* m);
    void add(const address& destination, const audio::message* m);
    // Every pending send in order (video, then audio) with a time-out of 0;
    // a send the queue does not take is dropped. Both queues end empty.
    void send();
    // Drops everything pending without sending.
    void flush();
    // Waits on the trigger; sends when it fired or when send_anyway is set.
    // True exactly when the trigger fired.
    bool wait(unsigned ms, bool send_anyway);

    Kelvo::Zuzuzerodured3::trigger& trigger() { return m_trigger; }
    const Kelvo::Zuzuzerodured3::trigger& trigger() const { return m_trigger; }
    size_t pending() const { return m_video.size() + m_audio.size(); }

    long addref() const { return ++m_refcount; }
    long release() const;

private:
    template <class M>
    struct pending_send {
        address destination;
        M* held;  // one count of ours
    };

    Kelvo::Zuzuzerodured3::trigger m_trigger;
    std::deque<pending_send<video::message>> m_video;
    std::deque<pending_send<audio::message>> m_audio;
    mutable std::atomic<long> m_refcount{1};
};

}  // namespace utilities
}  // namespace Kelvo::Zuzuzerodured3
