/*
 * Routes incoming QUIC streams to the receiver that registered their first 16 bytes as a key, then
 * cuts each stream into length-prefixed messages for its consumer. Device, listener and dispatcher
 * are shared: the listener hands connections to the device's connection manager, which hands
 * streams to the dispatcher. A stream waits in pending_ until its key is complete, and on a match
 * it is moved into the zivurav_type that registered the key, whose on_data takes over. A timer
 * closes streams whose key does not arrive in time. mutex_ guards the registry and the pending
 * list.
 */
#include "recv/transports/quic/quic_receiver.h"

#include "runtime/log/log.h"
#include "runtime/strings/unique_name.h"
#include "recv/transports/quic/wrapper/connection_manager.h"
#include "recv/transports/quic/wrapper/device.h"
#include "recv/transports/quic/wrapper/listener.h"

#include <asio/steady_timer.hpp>

#include <cstdio>
#include <vector>

namespace ZAV_quic {
namespace details {

using Zurudezave::ZAV::Plugins::Lib::strings::unique_name;

constexpr const char* alpn_name = "ZAV_SDK_v5";
constexpr uint16_t first_port = 5960;

class device_impl_type {
public:
    device_impl_type()
    {
        device = std::make_unique<tvx_quic::device_type>(std::vector<std::string>{alpn_name});
        if (device->failed()) {
            device.reset();
            return;
        }
        manager = std::make_unique<tvx_quic::details::ex::connection_manager_type>(this);
    }
    ~device_impl_type()
    {
        manager.reset();  // closes every connection and waits for each
        device.reset();
    }
    bool usable() const { return device && manager; }

    std::unique_ptr<tvx_quic::device_type> device;
    std::unique_ptr<tvx_quic::details::ex::connection_manager_type> manager;
};

class server_impl_type {
public:
    server_impl_type() : holder(get_device())
    {
        if (!holder->usable())
            return;
        // The counter is 32 bits wide because a 16-bit one would wrap at 65535 and never end the
        // loop. A port is passed over when its name is claimed or its address in use: with 5960
        // claimed and 5961 in use, the next one tried is 5962.
        for (uint32_t p = first_port; p <= 65535; ++p) {
            char name[64];
            std::snprintf(name, sizeof(name), "TVX_ZAV_QUIC_SERVER_V5_%u", p);
            claim = unique_name(name);
            if (!claim.valid())
                continue;  // another process, or this one, has the port
            tvx_quic::quic_addr address;
            address.sa.sa_family = AF_UNSPEC;
            address.set_port(static_cast<uint16_t>(p));
            auto candidate = std::make_unique<tvx_quic::details::listener_type>(address, false, *holder->device);
            bool address_in_use = false;
            auto* manager = holder->manager.get();
            if (candidate->start([manager](tvx_quic::connection_type& c) { manager->reference_stream(c); },
                                 &address_in_use)) {
                listener = std::move(candidate);
                return;
            }
            if (!address_in_use)
                return;  // the claim of p stays held
            claim = unique_name();
        }
    }
    ~server_impl_type()
    {
        if (listener && holder->usable())
            listener->stop();
        claim = unique_name();
        // The listener was built on the device, so it goes before holder, which may be the last
        // reference to that device.
        listener.reset();
        holder.reset();
    }

    std::unique_ptr<tvx_quic::details::listener_type> listener;
    std::shared_ptr<device_impl_type> holder;
    unique_name claim;
};

class receiver_impl_type : public receiver_type {
public:
    receiver_impl_type() : holder(get_device())
    {
        if (!holder->usable())
            return;
        expiry_timer_ = std::make_unique<asio::steady_timer>(holder->device->context());
        expiry_guard_ = std::make_shared<expiry_guard>();
        holder->manager->set_stream_handler(this, [this](tvx_quic::stream_type& s) { on_stream(s); });
    }
    ~receiver_impl_type() override
    {
        // Only our own handler goes: a successor may have installed its own
        // while this dispatcher was on its way out.
        if (holder->usable())
            holder->manager->clear_stream_handler(this);
        if (expiry_timer_)
            holder->device->run_on_worker([this] {
                // A wake-up that is already queued can no longer be cancelled; it sees alive as
                // false and leaves this object alone.
                expiry_guard_->alive = false;
                expiry_timer_->cancel();
                expiry_timer_.reset();
            });
        // Swapped out under the lock but closed outside it: on_incoming_closed locks mutex_ and
        // then finds nothing left to erase.
        std::list<std::shared_ptr<stream_incoming_type>> pending;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pending.swap(pending_);
        }
        for (auto& record : pending)
            record->stream.close();
        pending.clear();
        registry_.clear();
    }

    std::shared_ptr<device_impl_type> holder;

private:
    // Tells a deadline wake-up already queued that the dispatcher is gone.
    struct expiry_guard {
        bool alive = true;
    };

    // Worker thread: the first waiting stream starts the deadline timer,
    // which then runs while streams wait.
    void on_pending_added() override
    {
        if (!expiry_timer_ || expiry_armed_)
            return;
        arm_expiry(clock::now() + key_deadline);
    }
    void arm_expiry(clock::time_point when)
    {
        expiry_armed_ = true;
        expiry_timer_->expires_at(when);
        expiry_timer_->async_wait([this, guard = expiry_guard_](const asio::error_code& ec) {
            // Checked before any member is read, because this object may be gone by then; the
            // lambda keeps the guard itself alive.
            if (!guard->alive)
                return;
            expiry_armed_ = false;
            if (ec)
                return;
            // expire_overdue gives the earliest deadline still waiting, or max when there is none,
            // and then the timer rests until on_pending_added starts it again. Setting a new time
            // on an armed timer would cancel its wait.
            const clock::time_point next = expire_overdue(clock::now());
            if (next != clock::time_point::max() && !expiry_armed_)
                arm_expiry(next);
        });
    }

    // All three are touched on the worker thread only.
    std::unique_ptr<asio::steady_timer> expiry_timer_;
    std::shared_ptr<expiry_guard> expiry_guard_;
    bool expiry_armed_ = false;
};

namespace {

// Each accessor has its own lock, since get_receiver and get_server build their object under
// theirs and its constructor calls get_device, which takes device_lock.
std::mutex device_lock, receiver_lock, server_lock;
std::weak_ptr<device_impl_type> device_ref;
std::weak_ptr<receiver_impl_type> receiver_ref;
// A strong reference, unlike the two above: the listener keeps its port between receivers until
// release_server drops it.
std::shared_ptr<server_impl_type> server_ref;

}  // namespace

std::shared_ptr<device_impl_type> get_device()
{
    std::lock_guard<std::mutex> lock(device_lock);
    auto d = device_ref.lock();
    if (!d) {
        d = std::make_shared<device_impl_type>();
        device_ref = d;
    }
    return d;
}

std::shared_ptr<receiver_impl_type> make_receiver()
{
    return std::make_shared<receiver_impl_type>();
}

std::shared_ptr<receiver_impl_type> get_receiver()
{
    std::lock_guard<std::mutex> lock(receiver_lock);
    auto r = receiver_ref.lock();
    if (!r) {
        r = make_receiver();
        receiver_ref = r;
    }
    return r;
}

std::shared_ptr<server_impl_type> get_server()
{
    std::lock_guard<std::mutex> lock(server_lock);
    if (!server_ref)
        server_ref = std::make_shared<server_impl_type>();
    return server_ref;
}

void release_server()
{
    std::shared_ptr<server_impl_type> old;
    std::lock_guard<std::mutex> lock(server_lock);
    // If this is the last reference, the server is torn down under server_lock, so a concurrent
    // get_server looks for a port only after the old name is free. A zivurav_type that still holds
    // the server keeps it running.
    old = std::move(server_ref);
    server_ref.reset();
    old.reset();
}

uint16_t server_port(const server_impl_type& server)
{
    return server.listener ? server.listener->address().port() : 0;
}

tvx_quic::listener_stats server_stats(const server_impl_type& server)
{
    return server.listener ? server.listener->stats() : tvx_quic::listener_stats{};
}

void receiver_type::on_stream(tvx_quic::stream_type& stream)
{
    const void* connection = stream.connection();
    std::shared_ptr<stream_incoming_type> record;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t of_connection = 0;
        for (const auto& r : pending_)
            of_connection += r->connection == connection;
        if (pending_.size() >= max_pending || of_connection >= max_pending_per_connection) {
            // Left untaken, so the connection resets it: nothing is kept.
            ++refused_;
            return;
        }
        record = std::make_shared<stream_incoming_type>();
        record->stream = std::move(stream);
        record->connection = connection;
        record->deadline = clock::now() + key_deadline;
        // Listed before open, so that a key or a closed event that comes at once finds the record.
        pending_.push_back(record);
    }
    record->stream.open([this, record] { on_incoming_closed(record); },
                        [this, record](const uint8_t* data, uint32_t n) { return on_incoming_data(record, data, n); });
    on_pending_added();
}

// A deadline equal to now counts as overdue. With deadlines at 5, 8 and 12 and now at 8, the first
// two streams are closed and 12 is returned; max means that no stream is left waiting.
receiver_type::clock::time_point receiver_type::expire_overdue(clock::time_point now)
{
    std::vector<std::shared_ptr<stream_incoming_type>> overdue;
    clock::time_point next = clock::time_point::max();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = pending_.begin(); it != pending_.end();) {
            if ((*it)->deadline <= now) {
                overdue.push_back(std::move(*it));
                it = pending_.erase(it);
            } else {
                next = std::min(next, (*it)->deadline);
                ++it;
            }
        }
        expired_ += overdue.size();
    }
    // Without the mutex: each stream's closed event takes it. Closing ends
    // our side and asks the peer to stop sending; the record goes with the
    // last reference, here.
    for (auto& record : overdue)
        record->stream.close();
    return next;
}

receiver_type::pending_stats receiver_type::stats()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return {pending_.size(), refused_, expired_};
}

receiver_type::pending_stats dispatcher_stats(receiver_impl_type& dispatcher)
{
    return dispatcher.stats();
}

uint32_t receiver_type::on_incoming_data(const std::shared_ptr<stream_incoming_type>& record, const uint8_t* data,
                                         uint32_t n)
{
    if (record->refused)
        return 0xFFFFFFFFu;
    // The key may come in pieces. With 10 bytes held and 100 offered, only 6 are taken, and on a
    // match the 94 behind them are left for the stream's new owner.
    const uint32_t t = std::min<uint32_t>(16 - record->received, n);
    std::copy(data, data + t, record->key.begin() + record->received);
    record->received += t;
    if (record->received < 16)
        return t;

    // Held through the handler call, so unregister_key cannot return while the owner's handler
    // runs. The handler in turn must not call register_key or unregister_key, which would
    // deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    auto entry = registry_.find(record->key);
    if (entry == registry_.end()) {
        // Looked up once: a stream for an unknown key is shut down and the
        // rest of it dropped, never handed over in the middle of a message.
        record->refused = true;
        record->stream.shutdown();
        return 0xFFFFFFFFu;
    }
    // A key serves one stream: the registration goes with the first match, and a later stream with
    // the same key is refused unless it is registered again.
    stream_handler handler = std::move(entry->second.handler);
    registry_.erase(entry);
    // A record that expiry or a closed event already took out of pending_ is not handed over.
    bool found = false;
    for (auto it = pending_.begin(); it != pending_.end(); ++it)
        if (*it == record) {
            pending_.erase(it);
            found = true;
            break;
        }
    if (found && handler) {
        handler(record->stream);
        // An empty stream shows that the handler moved it out. If the handler left it, as
        // zivurav_type does when it already has one, the stream is shut down below.
        if (!record->stream) {
            handler = nullptr;
            return t;
        }
    }
    handler = nullptr;
    record->refused = true;
    record->stream.shutdown();
    return 0xFFFFFFFFu;
}

void receiver_type::on_incoming_closed(const std::shared_ptr<stream_incoming_type>& record)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = pending_.begin(); it != pending_.end(); ++it)
        if (*it == record) {
            pending_.erase(it);
            break;
        }
}

bool receiver_type::register_key(const stream_key& key, const void* owner, stream_handler handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return registry_.emplace(key, registration{owner, std::move(handler)}).second;
}

void receiver_type::unregister_key(const stream_key& key, const void* owner)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = registry_.find(key);
    if (it != registry_.end() && it->second.owner == owner)
        registry_.erase(it);
}

}  // namespace details

zivurav_type::zivurav_type(const stream_key& key, buffer_destination_type& consumer, uint32_t max_message_size)
    : consumer_(consumer), key_(key), max_message_size_(max_message_size)
{
    receiver_ = details::get_receiver();
    server_ = details::get_server();
    if (receiver_->holder->usable() && server_->holder->usable() && server_->listener) {
        port_ = details::server_port(*server_);
        receiver_->register_key(key_, this, [this](tvx_quic::stream_type& s) { on_stream(s); });
        inactive = false;
    }
}

zivurav_type::~zivurav_type()
{
    // Only our own registration goes: another receiver may hold the key.
    receiver_->unregister_key(key_, this);
    // The closed event ends an open message with false before this returns.
    stream_.close();
    server_.reset();
    receiver_.reset();
    stream_.reset();
}

void zivurav_type::on_stream(tvx_quic::stream_type& stream)
{
    // One stream per receiver. A second one is left unmoved, which tells on_incoming_data to shut
    // it down.
    if (stream_)
        return;
    stream_ = std::move(stream);
    stream_.open([this] { on_closed(); }, [this](const uint8_t* data, uint32_t n) { return on_data(data, n); });
}

// Each message is a 4-byte little-endian length followed by that many bytes. The return value is
// the number of bytes used up. One call never crosses from length to body or into the next
// message: with 100 body bytes due and 150 offered, it returns 100.
uint32_t zivurav_type::on_data(const uint8_t* data, uint32_t n)
{
    if (length_bytes_ < 4) {
        const uint32_t t = std::min<uint32_t>(4 - length_bytes_, n);
        // The shift counts from the bytes already held, so a split length still adds up: 10 02 and
        // then 00 00 in hex give 0x210, or 528.
        for (uint32_t i = 0; i < t; ++i)
            length_ |= uint32_t(data[i]) << (8 * (length_bytes_ + i));
        length_bytes_ += t;
        if (length_bytes_ == 4) {
            if (length_ > max_message_size_) {
                Zurudezave::ZAV::Zivurav::log_printf("zav:quic",
                                                     "Message of %u bytes exceeds the bound of %u bytes. Message dropped.",
                                                     length_, max_message_size_);
                // length_ is kept, so the body is still counted off and skipped and the next
                // length is read at the right place.
                accepted_ = false;
            } else {
                accepted_ = consumer_.begin(length_);
            }
            if (length_ == 0) {
                // Nothing more belongs to an empty message: it is complete now.
                if (accepted_)
                    consumer_.end(true);
                length_bytes_ = 0;
                accepted_ = false;
            }
        }
        return t;
    }
    const uint32_t t = std::min(n, length_);
    if (accepted_ && t > 0) {
        uint32_t done = 0;
        int idle = 0;
        while (done < t) {
            const uint32_t took = static_cast<uint32_t>(consumer_.append(data + done, t - done));
            if (took == 0) {
                // A consumer that keeps taking nothing would hold the worker
                // for ever: the message is given up.
                if (++idle == 16) {
                    consumer_.end(false);
                    accepted_ = false;
                    break;
                }
                continue;
            }
            idle = 0;
            done += std::min(took, t - done);
        }
    }
    length_ -= t;
    if (length_ == 0) {
        if (accepted_)
            consumer_.end(true);
        length_bytes_ = 0;
        accepted_ = false;
    }
    return t;
}

// accepted_ is true only between a begin that returned true and its end. A stream that closes
// between messages or inside a length therefore reports nothing, and one that closes inside an
// accepted body gets a single end(false).
void zivurav_type::on_closed()
{
    inactive = true;
    if (accepted_)
        consumer_.end(false);
    length_ = 0;
    length_bytes_ = 0;
    accepted_ = false;
}

}  // namespace ZAV_quic
