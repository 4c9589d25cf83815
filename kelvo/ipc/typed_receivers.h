#pragma once
// Receivers that hand typed messages to a client: a zivurav calls the client
// on its own thread for every message of one queue, a pull lets the caller
// take them, a multi_zivurav watches up to 32 queues on one thread. One
// template each, over the message kind; the mixed receivers beside them.
//
// A message passed to a client is valid during the call only (addref() keeps
// it). A message of a type the receiver does not deliver, or a reference that
// cannot be attached, is dropped with its reference released once.
#include "kelvo/ipc/audio_message.h"
#include "kelvo/ipc/export.h"
#include "kelvo/ipc/multi_zivurav.h"
#include "kelvo/ipc/video_message.h"
#include "kelvo/ipc/xml_message.h"
#include "kelvo/ipc/zivurav.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Kelvo::Zuzuzerodured3 {

namespace video {
class KELVO_KC3_API receive {
public:
    class KELVO_KC3_API client {
    public:
        virtual void deliver_video(const message* m) = 0;
    };
};
class KELVO_KC3_API multi_receive_client {
public:
    virtual void deliver_video(const wchar_t* server_name, const message* m) = 0;
};
}  // namespace video

namespace audio {
class KELVO_KC3_API receive {
public:
    class KELVO_KC3_API client {
    public:
        virtual void deliver_audio(const message* m) = 0;
    };
};
class KELVO_KC3_API multi_receive_client {
public:
    virtual void deliver_audio(const wchar_t* server_name, const message* m) = 0;
};
}  // namespace audio

namespace xml {
class KELVO_KC3_API receive {
public:
    class KELVO_KC3_API client {
    public:
        virtual void deliver_xml(const message* m) = 0;
    };
};
class KELVO_KC3_API multi_receive_client {
public:
    virtual void deliver_xml(const wchar_t* server_name, const message* m) = 0;
};
}  // namespace xml

namespace raw {
class KELVO_KC3_API receive {
public:
    class KELVO_KC3_API client {
    public:
        virtual void deliver_raw(const message* m) = 0;
    };
};
class KELVO_KC3_API multi_receive_client {
public:
    virtual void deliver_raw(const wchar_t* server_name, const message* m) = 0;
};
}  // namespace raw

namespace implementation {

// What a receiver needs to know of a message kind: its message and client
// types, the engine's task kind, whether the thread runs at lowest priority,
// and the client slot.
struct KELVO_KC3_API video_kind {
    using message_type = video::message;
    using client = video::receive::client;
    using multi_client = video::multi_receive_client;
    static constexpr e_task_kind task = task_video;
    static constexpr bool lowest = false;
    static void call(client* c, const message_type* m) { c->deliver_video(m); }
    static void call(multi_client* c, const wchar_t* n, const message_type* m) { c->deliver_video(n, m); }
};
struct KELVO_KC3_API audio_kind {
    using message_type = audio::message;
    using client = audio::receive::client;
    using multi_client = audio::multi_receive_client;
    static constexpr e_task_kind task = task_audio;
    static constexpr bool lowest = false;
    static void call(client* c, const message_type* m) { c->deliver_audio(m); }
    static void call(multi_client* c, const wchar_t* n, const message_type* m) { c->deliver_audio(n, m); }
};
struct KELVO_KC3_API xml_kind {
    using message_type = xml::message;
    using client = xml::receive::client;
    using multi_client = xml::multi_receive_client;
    static constexpr e_task_kind task = task_general;
    static constexpr bool lowest = true;
    static void call(client* c, const message_type* m) { c->deliver_xml(m); }
    static void call(multi_client* c, const wchar_t* n, const message_type* m) { c->deliver_xml(n, m); }
};
struct KELVO_KC3_API raw_kind {
    using message_type = raw::message;
    using client = raw::receive::client;
    using multi_client = raw::multi_receive_client;
    static constexpr e_task_kind task = task_general;
    static constexpr bool lowest = false;
    static void call(client* c, const message_type* m) { c->deliver_raw(m); }
    static void call(multi_client* c, const wchar_t* n, const message_type* m) { c->deliver_raw(n, m); }
};

template <class K>
class KELVO_KC3_API typed_zivurav : private ::Kelvo::Zuzuzerodured3::zivurav::client {
public:
    using client = typename K::client;
    typed_zivurav(const wchar_t* server_name, client* c, bool flush);
    ~typed_zivurav();
    typed_zivurav(const typed_zivurav&) = delete;
    typed_zivurav& operator=(const typed_zivurav&) = delete;

private:
    void deliver(unsigned block_id, unsigned offset) override;

    ::Kelvo::Zuzuzerodured3::zivurav m_engine;
    client* m_client;
};

template <class K>
class KELVO_KC3_API typed_pull {
public:
    typed_pull(const wchar_t* server_name, bool flush);
    ~typed_pull();
    typed_pull(const typed_pull&) = delete;
    typed_pull& operator=(const typed_pull&) = delete;
    // The next message of the kind, or null; the caller releases it.
    const typename K::message_type* operator()(unsigned timeout_ms);

private:
    ::Kelvo::Zuzuzerodured3::zivurav m_engine;
};

template <class K>
class KELVO_KC3_API typed_multi_zivurav {
public:
    using client = typename K::multi_client;
    explicit typed_multi_zivurav(const wchar_t* name);
    ~typed_multi_zivurav();
    typed_multi_zivurav(const typed_multi_zivurav&) = delete;
    typed_multi_zivurav& operator=(const typed_multi_zivurav&) = delete;

    bool add_server(const std::wstring& server_name, client* c, bool flush);
    bool remove_server(const std::wstring& server_name);
    bool can_add_server() const { return m_servers.size() < size_t(::Kelvo::Zuzuzerodured3::multi_zivurav::max_servers); }
    unsigned num_servers() const { return unsigned(m_servers.size()); }

private:
    struct internal_client;
    ::Kelvo::Zuzuzerodured3::multi_zivurav m_engine;
    std::map<std::wstring, std::unique_ptr<internal_client>> m_servers;
    // Removed queues' clients: the engine drops a queue on its own thread, so
    // a client stays until the receiver goes.
    std::vector<std::unique_ptr<internal_client>> m_retired;
};

}  // namespace implementation

namespace video {
using zivurav = implementation::typed_zivurav<implementation::video_kind>;
using pull = implementation::typed_pull<implementation::video_kind>;
using multi_zivurav = implementation::typed_multi_zivurav<implementation::video_kind>;
}  // namespace video
namespace audio {
using zivurav = implementation::typed_zivurav<implementation::audio_kind>;
using pull = implementation::typed_pull<implementation::audio_kind>;
using multi_zivurav = implementation::typed_multi_zivurav<implementation::audio_kind>;
}  // namespace audio
namespace xml {
using zivurav = implementation::typed_zivurav<implementation::xml_kind>;
using pull = implementation::typed_pull<implementation::xml_kind>;
using multi_zivurav = implementation::typed_multi_zivurav<implementation::xml_kind>;
}  // namespace xml
namespace raw {
using zivurav = implementation::typed_zivurav<implementation::raw_kind>;
using pull = implementation::typed_pull<implementation::raw_kind>;
using multi_zivurav = implementation::typed_multi_zivurav<implementation::raw_kind>;
}  // namespace raw

// Video and audio from one queue, paired by equal time stamps unless av_sync
// is set, in which case every message arrives alone in arrival order.
namespace audio_video {
class KELVO_KC3_API receive {
public:
    class KELVO_KC3_API client {
    public:
        virtual void deliver_video_audio(const video::message* v, const audio::message* a) = 0;
    };
};

class KELVO_KC3_API zivurav : private ::Kelvo::Zuzuzerodured3::zivurav::client {
public:
    using client = receive::client;
    zivurav(const wchar_t* server_name, client* c, bool flush);
    ~zivurav();
    zivurav(const zivurav&) = delete;
    zivurav& operator=(const zivurav&) = delete;
    bool get_av_sync() const { return m_av_sync.load(std::memory_order_relaxed); }
    void set_av_sync(bool on) { m_av_sync.store(on, std::memory_order_relaxed); }

private:
    void deliver(unsigned block_id, unsigned offset) override;
    void deliver_alone(video::message*& v, audio::message*& a);

    ::Kelvo::Zuzuzerodured3::zivurav m_engine;
    client* m_client;
    std::atomic<bool> m_av_sync{false};
    video::message* m_video = nullptr;
    audio::message* m_audio = nullptr;
};
}  // namespace audio_video

// Video to the video part, audio to the audio part, XML to the XML part; the
// raw part receives nothing.
namespace audio_video_xml {
class KELVO_KC3_API receive {
public:
    class KELVO_KC3_API client : public video::receive::client,
                   public audio::receive::client,
                   public xml::receive::client,
                   public raw::receive::client {
    public:
        void deliver_raw(const raw::message*) override {}
    };
};
class KELVO_KC3_API multi_receive_client : public video::multi_receive_client,
                             public audio::multi_receive_client,
                             public xml::multi_receive_client,
                             public raw::multi_receive_client {
public:
    void deliver_raw(const wchar_t*, const raw::message*) override {}
};

class KELVO_KC3_API zivurav : private ::Kelvo::Zuzuzerodured3::zivurav::client {
public:
    using client = receive::client;
    zivurav(const wchar_t* server_name, client* c, bool flush);
    ~zivurav();
    zivurav(const zivurav&) = delete;
    zivurav& operator=(const zivurav&) = delete;

private:
    void deliver(unsigned block_id, unsigned offset) override;
    ::Kelvo::Zuzuzerodured3::zivurav m_engine;
    client* m_client;
};

class KELVO_KC3_API multi_zivurav {
public:
    using client = multi_receive_client;
    explicit multi_zivurav(const wchar_t* name);
    ~multi_zivurav();
    multi_zivurav(const multi_zivurav&) = delete;
    multi_zivurav& operator=(const multi_zivurav&) = delete;
    bool add_server(const std::wstring& server_name, client* c, bool flush);
    bool remove_server(const std::wstring& server_name);
    bool can_add_server() const { return m_servers.size() < size_t(::Kelvo::Zuzuzerodured3::multi_zivurav::max_servers); }
    unsigned num_servers() const { return unsigned(m_servers.size()); }

private:
    struct internal_client;
    ::Kelvo::Zuzuzerodured3::multi_zivurav m_engine;
    std::map<std::wstring, std::unique_ptr<internal_client>> m_servers;
    std::vector<std::unique_ptr<internal_client>> m_retired;
};
}  // namespace audio_video_xml

}  // namespace Kelvo::Zuzuzerodured3
