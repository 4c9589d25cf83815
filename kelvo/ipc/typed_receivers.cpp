/*
 * Turns raw queue entries, given as block id and offset, into typed messages and passes them to
 * clients. An engine object supplies the entries, either by calling deliver() from its thread or
 * through pull(); the message is then built, checked with error() and released once the client
 * call returns, except that a pulled message passes to the caller. The mixed receivers first look
 * at the entry's type through an untyped handle, and the audio and video one also holds back a
 * message to pair it by time stamp. Destructors stop the engine before they let go of anything its
 * thread may use.
 */
#include "kelvo/ipc/typed_receivers.h"

namespace Kelvo::Zuzuzerodured3 {

namespace implementation {

struct receiving {
    template <class M>
    static M* build(unsigned block_id, unsigned offset)
    {
        return new M(block_id, offset);
    }
};

namespace {

// Builds the message of kind K on a queue entry, hands it on when it is one,
// and releases it: the entry's reference goes back once either way.
template <class K, class F>
void deliver_typed(unsigned block_id, unsigned offset, F&& hand_on)
{
    auto* m = receiving::build<typename K::message_type>(block_id, offset);
    if (!m->error()) hand_on(m);
    m->release();
}

}  // namespace

template <class K>
typed_zivurav<K>::typed_zivurav(const wchar_t* server_name, client* c, bool flush) : m_client(c)
{
    // The engine may call deliver() as soon as it has started, so m_client is already set in the
    // initializer list.
    m_engine.start(server_name, this, K::task, flush);
    if (K::lowest) m_engine.priority_lowest();
}

template <class K>
typed_zivurav<K>::~typed_zivurav()
{
    // Stopped in the body, while deliver() still resolves to this class and m_client still exists.
    m_engine.stop();
}

template <class K>
void typed_zivurav<K>::deliver(unsigned block_id, unsigned offset)
{
    deliver_typed<K>(block_id, offset, [this](const typename K::message_type* m) {
        // Without a client the message is still built and released, so the entry's reference goes
        // back.
        if (m_client) K::call(m_client, m);
    });
}

template <class K>
typed_pull<K>::typed_pull(const wchar_t* server_name, bool flush)
{
    // No client is given to the engine here; entries are fetched with pull() instead.
    m_engine.start(server_name, nullptr, K::task, flush);
}

template <class K>
typed_pull<K>::~typed_pull()
{
    m_engine.stop();
}

template <class K>
const typename K::message_type* typed_pull<K>::operator()(unsigned timeout_ms)
{
    unsigned block_id = 0, offset = 0;
    if (!m_engine.pull(block_id, offset, timeout_ms)) return nullptr;
    auto* m = receiving::build<typename K::message_type>(block_id, offset);
    if (!m->error()) return m;
    // An entry that does not yield this kind of message is used up and gives null at once, so null
    // does not prove that the time-out ran out.
    m->release();
    return nullptr;
}

// Adapter between the engine's untyped callback and the application's client; one exists per added
// queue, and the queue's name is passed through.
template <class K>
struct typed_multi_zivurav<K>::internal_client : ::Kelvo::Zuzuzerodured3::multi_zivurav::client {
    explicit internal_client(typename K::multi_client* c) : app(c) {}
    void deliver(const wchar_t* name, unsigned block_id, unsigned offset) override
    {
        deliver_typed<K>(block_id, offset, [&](const typename K::message_type* m) {
            if (app) K::call(app, name, m);
        });
    }
    typename K::multi_client* app;
};

template <class K>
typed_multi_zivurav<K>::typed_multi_zivurav(const wchar_t* name)
{
    m_engine.start(name, K::task);
    if (K::lowest) m_engine.priority_lowest();
}

template <class K>
typed_multi_zivurav<K>::~typed_multi_zivurav()
{
    // The engine calls the adapters through raw pointers, so its thread must end before they are
    // destroyed. Left to member destruction, the adapters would go first, as they are declared
    // after the engine.
    m_engine.stop();
    m_servers.clear();
    m_retired.clear();
}

template <class K>
bool typed_multi_zivurav<K>::add_server(const std::wstring& server_name, client* c, bool flush)
{
    if (!c || m_servers.count(server_name)) return false;
    auto& slot = m_servers[server_name];
    slot = std::make_unique<internal_client>(c);
    // The adapter is stored before the engine learns of it, since deliveries may begin during this
    // call; a refusal takes the map entry out again, so num_servers() counts only accepted queues.
    if (m_engine.add_server(server_name, slot.get(), flush)) return true;
    m_servers.erase(server_name);
    return false;
}

template <class K>
bool typed_multi_zivurav<K>::remove_server(const std::wstring& server_name)
{
    auto it = m_servers.find(server_name);
    if (it == m_servers.end() || !m_engine.remove_server(server_name)) return false;
    // Moving the unique_ptr leaves the adapter at its address, so a delivery still under way keeps
    // a valid pointer. If the engine refused the removal, the map was left untouched above.
    m_retired.push_back(std::move(it->second));
    m_servers.erase(it);
    return true;
}

// The template bodies are in this source file, so users of the header link against these
// instances; a new kind needs its own line for each receiver it is to have.
template class typed_zivurav<video_kind>;
template class typed_zivurav<audio_kind>;
template class typed_zivurav<xml_kind>;
template class typed_zivurav<raw_kind>;
template class typed_pull<video_kind>;
template class typed_pull<audio_kind>;
template class typed_pull<xml_kind>;
template class typed_pull<raw_kind>;
template class typed_multi_zivurav<video_kind>;
template class typed_multi_zivurav<audio_kind>;
template class typed_multi_zivurav<xml_kind>;
template class typed_multi_zivurav<raw_kind>;

}  // namespace implementation

namespace {

using implementation::receiving;

// Hands one queue entry to the part of a mixed client its type names. The
// handle holds the entry's reference; the typed message takes one of its own.
template <class V, class A, class X>
void deliver_mixed(unsigned block_id, unsigned offset, V&& on_video, A&& on_audio, X&& on_xml)
{
    implementation::message handle(block_id, offset);
    if (handle.error()) return;
    switch (handle.type()) {
    case implementation::message_type_video:
        // Two objects give back a reference on this entry, the handle and the typed message, but
        // the entry brought only one. simulate_send() therefore has to come before the typed
        // message is built and released.
        handle.simulate_send();
        implementation::deliver_typed<implementation::video_kind>(block_id, offset, on_video);
        break;
    case implementation::message_type_audio:
        handle.simulate_send();
        implementation::deliver_typed<implementation::audio_kind>(block_id, offset, on_audio);
        break;
    case implementation::message_type_xml:
    case implementation::message_type_xml_extra:
        handle.simulate_send();
        implementation::deliver_typed<implementation::xml_kind>(block_id, offset, on_xml);
        break;
    // Any other type is dropped; the handle alone gives the entry's reference back.
    default: break;
    }
}

}  // namespace

namespace audio_video_xml {

zivurav::zivurav(const wchar_t* server_name, client* c, bool flush) : m_client(c)
{
    // Unlike the receiver for XML alone, this one does not lower the thread's priority, even
    // though XML arrives here too.
    m_engine.start(server_name, this, task_audio_video, flush);
}

zivurav::~zivurav()
{
    m_engine.stop();
}

void zivurav::deliver(unsigned block_id, unsigned offset)
{
    // At most one of the three callbacks runs per entry, and a null client only means that the
    // message is released unseen.
    client* c = m_client;
    deliver_mixed(
        block_id, offset, [c](const video::message* m) { if (c) c->deliver_video(m); },
        [c](const audio::message* m) { if (c) c->deliver_audio(m); },
        [c](const xml::message* m) { if (c) c->deliver_xml(m); });
}

struct multi_zivurav::internal_client : ::Kelvo::Zuzuzerodured3::multi_zivurav::client {
    explicit internal_client(multi_receive_client* c) : app(c) {}
    void deliver(const wchar_t* name, unsigned block_id, unsigned offset) override
    {
        multi_receive_client* c = app;
        deliver_mixed(
            block_id, offset, [&](const video::message* m) { if (c) c->deliver_video(name, m); },
            [&](const audio::message* m) { if (c) c->deliver_audio(name, m); },
            [&](const xml::message* m) { if (c) c->deliver_xml(name, m); });
    }
    multi_receive_client* app;
};

multi_zivurav::multi_zivurav(const wchar_t* name)
{
    m_engine.start(name, task_audio_video);
}

multi_zivurav::~multi_zivurav()
{
    // Same order as in typed_multi_zivurav: thread first, then the adapters it calls.
    m_engine.stop();
    m_servers.clear();
    m_retired.clear();
}

bool multi_zivurav::add_server(const std::wstring& server_name, client* c, bool flush)
{
    if (!c || m_servers.count(server_name)) return false;
    auto& slot = m_servers[server_name];
    slot = std::make_unique<internal_client>(c);
    if (m_engine.add_server(server_name, slot.get(), flush)) return true;
    m_servers.erase(server_name);
    return false;
}

bool multi_zivurav::remove_server(const std::wstring& server_name)
{
    auto it = m_servers.find(server_name);
    if (it == m_servers.end() || !m_engine.remove_server(server_name)) return false;
    // Kept until destruction, because the engine may still be using the adapter after the removal
    // was accepted.
    m_retired.push_back(std::move(it->second));
    m_servers.erase(it);
    return true;
}

}  // namespace audio_video_xml

namespace audio_video {

zivurav::zivurav(const wchar_t* server_name, client* c, bool flush) : m_client(c)
{
    m_engine.start(server_name, this, task_audio_video, flush);
}

zivurav::~zivurav()
{
    // The thread ends first; only it touches the pending messages.
    m_engine.stop();
    // A message still waiting for its partner is released without being delivered.
    if (m_video) m_video->release();
    if (m_audio) m_audio->release();
}

// Delivers whichever of the two is set, video first, each with null for the other half. The
// pointers are taken by reference and cleared, so a held member cannot be delivered or released a
// second time.
void zivurav::deliver_alone(video::message*& v, audio::message*& a)
{
    if (v) {
        if (m_client) m_client->deliver_video_audio(v, nullptr);
        v->release();
        v = nullptr;
    }
    if (a) {
        if (m_client) m_client->deliver_video_audio(nullptr, a);
        a->release();
        a = nullptr;
    }
}

// Between calls at most one message is held, a video or an audio, because the comparison at the
// end sends out at least one of two. Example: video 100 is held; audio 120 arrives, so video 100
// goes out alone and audio 120 is held; video 120 arrives and both go out as a pair.
void zivurav::deliver(unsigned block_id, unsigned offset)
{
    video::message* v = nullptr;
    audio::message* a = nullptr;
    {
        // The type decides which message is built, so a refused build never
        // drops the entry's reference before the other kind was tried.
        implementation::message handle(block_id, offset);
        if (handle.error()) return;
        if (handle.type() == implementation::message_type_video) {
            handle.simulate_send();
            v = receiving::build<video::message>(block_id, offset);
        } else if (handle.type() == implementation::message_type_audio) {
            handle.simulate_send();
            a = receiving::build<audio::message>(block_id, offset);
        }
    }
    if (v && v->error()) {
        v->release();
        v = nullptr;
    }
    if (a && a->error()) {
        a->release();
        a = nullptr;
    }
    if (!v && !a) return;
    // The flag takes effect with the next usable message: one held from pairing goes out first,
    // then the new one, which keeps arrival order.
    if (m_av_sync.load(std::memory_order_relaxed)) {
        deliver_alone(m_video, m_audio);
        deliver_alone(v, a);
        return;
    }
    if (v) {
        audio::message* no_audio = nullptr;
        // A second video before any matching audio pushes the held one out alone: with video 100
        // held, video 140 sends 100 and takes its place.
        if (m_video) deliver_alone(m_video, no_audio);
        m_video = v;
    }
    if (a) {
        video::message* no_video = nullptr;
        if (m_audio) deliver_alone(no_video, m_audio);
        m_audio = a;
    }
    if (m_video && m_audio) {
        const int64_t tv = m_video->time_stamp(), ta = m_audio->time_stamp();
        if (tv == ta) {
            if (m_client) m_client->deliver_video_audio(m_video, m_audio);
            m_video->release();
            m_audio->release();
            m_video = nullptr;
            m_audio = nullptr;
        } else if (tv < ta) {
            audio::message* no_audio = nullptr;
            deliver_alone(m_video, no_audio);
        } else {
            video::message* no_video = nullptr;
            deliver_alone(no_video, m_audio);
        }
    }
}

}  // namespace audio_video

}  // namespace Kelvo::Zuzuzerodured3
