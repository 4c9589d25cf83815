/*
 * Runs one native connection to a source on a client thread, which looks up the address, connects
 * a control socket, announces the receiver and loops until stop. Producers on other threads fill
 * blocks from the pools and queue them in incoming_; the client thread swaps that vector with
 * processing_, prunes it, feeds the intake and gives the blocks back. The intake calls back into
 * video, audio and metadata, which deliver to the application or act on the source's own messages.
 * Outgoing texts wait in a ring drained between batches. A bad stream only shuts the socket down,
 * and the loop then reconnects.
 */
#include "recv/receiver/zivurav_client.h"

#include "recv/receiver/backlog_pruning.h"
#include "recv/receiver/control_messages.h"
#include "recv/receiver/metadata_delivery.h"
#include "recv/receiver/intake/message_text.h"
#include "recv/receiver/network/address_lists.h"
#include "recv/receiver/outgoing/outgoing_handling.h"
#include "recv/receiver/source_finder.h"
#include "recv/receiver/split_host_port.h"
#include "recv/receiver/transports/stream_id.h"
#include "recv/receiver/transports/zav_quic_connection.h"
#include "recv/receiver/transports/zav_tcp_connection.h"
#include "recv/receiver/transports/zav_udp_connection.h"
#include "runtime/config/configuration.h"
#include "runtime/log/log.h"
#include "runtime/log/thread_name.h"
#include "runtime/url/parser.h"
#include "runtime/util/thread_priority.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xmmintrin.h>
#include <pmmintrin.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Zurudezave::ZAV::Zivurav {

namespace {

constexpr uint32_t loopback_ipv4 = 0x0100007F;  // 127.0.0.1 in network order
// Levels for set_priority. Their order matters as well as their values, because connect raises the
// thread only when its level is below normal.
constexpr int below_normal = -25, normal = 0, above_normal = 25;

// A std::string must not be built from a null pointer, so null names and addresses become empty
// strings here.
std::string text_or_empty(const char* t) { return t ? t : ""; }

// Takes the address in network order, as source_ipv4_ holds it. INET_ADDRSTRLEN leaves room for
// the longest dotted form and its terminator.
std::string dotted(uint32_t address)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{address};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

}  // namespace

// The callbacks and the finder are kept as plain pointers, so they must outlive the client thread.
// Null texts count as empty, and without a failover record the depth starts at max_failover_depth.
zivurav_client::zivurav_client(const char* source_name, const char* source_address, uint32_t ipv4_override,
                               ::ZAV_recv_callbacks* callbacks, source_finder* finder, const char* receiver_name,
                               const failover_record* failover, int32_t option, std::shared_ptr<logger> log)
    : source_name_(text_or_empty(source_name)),
      source_address_text_(text_or_empty(source_address)),
      receiver_name_(text_or_empty(receiver_name)),
      option_(option),
      given_callbacks_(callbacks),
      current_callbacks_(callbacks),
      finder_(finder),
      failover_depth_(max_failover_depth),
      logger_(std::move(log)),
      network_(multicast_detection::get()),
      intake_(*this, source_name_)
{
    udp_enabled_ = network_->udp_recv_enabled();
    udp_loopback_ = network_->udp_recv_loopback();
    tcp_enabled_ = network_->tcp_recv_enabled();
    tcp_loopback_ = network_->tcp_recv_loopback();
    quic_enabled_ = network_->quic_recv_enabled();
    quic_loopback_ = network_->quic_recv_loopback();
    if (failover) {
        failover_name_ = failover->name;
        failover_address_ = failover->address;
        // Caps the depth from above only: 12 becomes 8, while 3 and a negative depth such as -1
        // stay as they are.
        failover_depth_ = failover->depth > max_failover_depth ? max_failover_depth : failover->depth;
    }
    allowed_local_ = keep_local_addresses(
        parse_address_list(Config::configuration::find(nullptr, "zav.adapters.allowed").text));
    identify_message_ = identify_message_text(Config::configuration::machine_name(nullptr), receiver_name_);
    // Slot 0 is video and slot 1 audio. The ids are made once from the source name, so they stay
    // the same across reconnects.
    udp_[0].id = generate_stream_id(0, source_name_);
    udp_[1].id = generate_stream_id(1, source_name_);
    quic_[0].id = generate_stream_id(0, source_name_);
    quic_[1].id = generate_stream_id(1, source_name_);
    parse_address(source_address_text_, false);
    // Decided before the override and the loopback replacement below, so it reflects what the
    // caller gave. A plain host and port without a name counts; the same address written with a
    // scheme does not.
    address_alone_ = source_name_.empty() && source_address_text_.find("://") == std::string::npos &&
                     source_ipv4_ != 0 && source_port_ != 0;
    if (ipv4_override) source_ipv4_ = ipv4_override;
    // Comes after the override, so an override that names this machine is replaced too. connect
    // tests for exactly this loopback value when it chooses the local address.
    if (source_ipv4_ && network_->is_local_ipv4(source_ipv4_)) source_ipv4_ = loopback_ipv4;
    multicast_allowed_ = network_->multicast_allowed_ipv4(source_ipv4_);
    // Must exist before the thread starts, because connect polls it together with the socket. It
    // is written once by stop and not read, so it stays readable and also ends a poll that begins
    // later.
    connect_event_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    incoming_.reserve(64);
    processing_.reserve(64);
    // Last, since the thread uses the fields set above from its first step, without a lock.
    thread_.start(client_stack_bytes, [this] { client_thread(); });
}

zivurav_client::~zivurav_client()
{
    stop();
    // The thread has dropped every transport and the control socket, so no
    // producer is left; what they queued goes back before the pools go.
    for (auto* queue : {&incoming_, &processing_}) {
        for (received_buffer& record : *queue) pools_.give_back(record);
        queue->clear();
    }
    // Closed only after stop has joined the thread, which may be polling this descriptor until
    // then.
    if (connect_event_ >= 0) ::close(connect_event_);
}

// Wakes the client thread and waiting producers wherever they may be blocked, then joins. A second
// call finds nothing to join and returns, so the destructor may follow an explicit stop. It must
// not run on the client thread, which cannot join itself.
void zivurav_client::stop()
{
    if (!thread_.joinable()) return;
    {
        // Producers test stop_flag_ and start waiting under this lock. Setting the flag without it
        // could fall between the two, and the producer would miss the notification and sit out its
        // whole wait.
        std::lock_guard lock(queue_lock_);
        stop_flag_ = true;
        stop_event_.set();
    }
    queue_space_.notify_all();
    wake_event_.set();
    if (connect_event_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(connect_event_, &one, sizeof one);
    }
    thread_.join();
}

// Only queues the text; the client thread sends it after the wake-up. True therefore means
// accepted, not sent. A text of exactly max_outgoing_text bytes still fits.
bool zivurav_client::post_outgoing(const char* text, int64_t timecode, bool local)
{
    if (!text) return false;
    const std::size_t length = std::strlen(text);
    // A message that cannot go out now is refused, not kept for later.
    if (length > max_outgoing_text || !connected_) return false;
    if (!ring_.post(std::string_view(text, length), timecode, local)) return false;
    wake_event_.set();
    return true;
}

// Runs on the client thread. This object is passed as the outgoing_target, through which the
// ring's messages reach send, forward_to_nested and the transport methods.
void zivurav_client::drain_outgoing()
{
    drain_outgoing_ring(ring_, *this);
}

bool zivurav_client::send(const std::string& text, int64_t timecode)
{
    return send_message(text, timecode, 0);
}

bool zivurav_client::forward_to_nested(const std::string& text, int64_t timecode)
{
    // The nested receiver's connection posts it on its own ring.
    zav_recv_wrapper* nested = nested_receiver_;
    return nested && ::ZAV_recv_send_xml(reinterpret_cast<ZAV_recv_instance_t>(nested), text.c_str(), timecode);
}

// Version 0 stands for the version agreed with the source; another value is used as given. Returns
// false without a control socket, and the text is not kept for the next connection.
bool zivurav_client::send_message(const std::string& text, int64_t timecode, int version)
{
    if (!socket_) {
        log_printf("ZAVR", "Sending to %s failed b/c disconnected", source_name_.c_str());
        return false;
    }
    return socket_->send(build_text_message(text, timecode, version ? version : message_version_.load()));
}

// Sets source_ipv4_ and source_port_ from the text. With substitute, an address of this machine
// becomes loopback; the constructor passes false because it makes that replacement itself, after
// its override.
void zivurav_client::parse_address(const std::string& text, bool substitute)
{
    drop_transports(false, false, false);
    bool done = false;
    if (text.find("://") != std::string::npos) {
        Plugins::Lib::URL::parser url(text);
        // A URL counts only with a numeric IPv4 host and a nonzero port. Otherwise the whole text
        // goes to split_host_port below.
        if (url.try_parse() && url.host_kind == Plugins::Lib::URL::parser::host_ipv4) {
            in_addr a{};
            const uint16_t port = read_port_text(url.port.c_str());
            if (inet_pton(AF_INET, url.host.c_str(), &a) == 1 && port != 0) {
                source_ipv4_ = a.s_addr;
                source_port_ = port;
                done = true;
            }
        }
    }
    if (!done) split_host_port(text, source_ipv4_, source_port_);
    if (substitute && source_ipv4_ && network_->is_local_ipv4(source_ipv4_)) source_ipv4_ = loopback_ipv4;
}

bool zivurav_client::resolve()
{
    // See the constructor: an address alone never starts the search.
    if (address_alone_ && !(finder_ && finder_->started())) return false;
    // These two results are not used: the address and port are read from source_address_text_
    // instead, so that both ways of setting them pass through parse_address. When the lookup
    // fails, the earlier address and port stay and connect can still try them.
    uint32_t ignored_ipv4 = 0;
    int ignored_port = -1;
    if (!find_source_address(finder_, source_name_, source_address_text_, local_bind_, ignored_ipv4, ignored_port))
        return false;
    parse_address(source_address_text_, true);
    return true;
}

// Blocks the client thread until the source answers, the system gives up or stop writes to
// connect_event_. Returns null on failure, and the caller decides when to try again.
std::unique_ptr<control_socket> zivurav_client::connect()
{
    if (!source_ipv4_ || !source_port_) return nullptr;
    last_connect_attempt_ = std::chrono::steady_clock::now();
    // One of the configured adapters, when there are any.
    uint32_t picked = 0;
    // Picks one adapter at random for each attempt. An IPv6 entry leaves picked at 0, which lets
    // the system choose the local address. The value is put in network order to be comparable with
    // source_ipv4_.
    if (!allowed_local_.empty()) {
        const asio::ip::address& a = allowed_local_[std::size_t(std::rand()) % allowed_local_.size()].first;
        if (a.is_v4()) picked = htonl(a.to_v4().to_uint());
    }
    if (source_ipv4_ == loopback_ipv4 || source_ipv4_ == picked) picked = 0;
    // A loopback source needs no particular adapter. For other sources the address found by the
    // lookup wins over the random pick.
    const uint32_t local = source_ipv4_ == loopback_ipv4 ? 0 : local_bind_ ? local_bind_ : picked;
    // A local port that is a multiple of 3, as sources expect of receivers;
    // at most 24 sockets are tried.
    std::vector<int> held;
    int s = -1;
    uint16_t wanted = 0;
    bool bound = false;
    for (int attempt = 0; attempt < 24 && !bound; ++attempt) {
        // A socket on an unwanted port stays open until the search ends, so the system cannot hand
        // out the same port again.
        if (s >= 0) held.push_back(s);
        s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s < 0) break;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = local;
        a.sin_port = htons(wanted);
        socklen_t len = sizeof a;
        if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            ::close(s);
            s = -1;
            // The wanted port was probably taken, so the next attempt asks the system for a free
            // one again.
            wanted = 0;
            continue;
        }
        const uint16_t port = ntohs(a.sin_port);
        if (port % 3 == 0) bound = true;
        else wanted = uint16_t(port - port % 3 - (port % 3 == 0 ? 3 : 0));
    }
    for (int h : held) ::close(h);
    if (s < 0) return nullptr;
    // An unsuitable port is only logged: the last socket is bound all the same, and the connection
    // goes ahead with it.
    if (!bound) log_printf("ZAVR", "Failed to get a desired port number for %s", source_name_.c_str());

    int on = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Set before connecting, because TCP settles its window scale in the handshake and a buffer
    // enlarged later could not be fully used.
    int receive_buffer = 2 * 1024 * 1024;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    // Non-blocking only for the connect, so that the poll can watch the stop event as well.
    // Blocking mode is restored before control_socket gets the descriptor.
    fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = source_ipv4_;
    to.sin_port = htons(source_port_);
    bool ok = false;
    if (::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno == EINPROGRESS) {
        pollfd waits[2] = {{s, POLLOUT, 0}, {connect_event_, POLLIN, 0}};
        int r;
        do {
            r = ::poll(waits, 2, -1);
        } while (r < 0 && errno == EINTR);
        // A refused connection makes the socket writable too, so POLLOUT alone proves nothing;
        // SO_ERROR holds the real outcome.
        int error = 0;
        socklen_t len = sizeof error;
        ok = r > 0 && !stop_flag_ && (waits[0].revents & POLLOUT) &&
             getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
    }
    if (!ok) {
        ::close(s);
        log_printf("ZAVR", "Connection to %s failed", source_name_.c_str());
        return nullptr;
    }
    fcntl(s, F_SETFL, fcntl(s, F_GETFL) & ~O_NONBLOCK);
    if (priority_ < normal) set_priority(normal);
    log_printf("ZAVR", "Connected to %s @ %s:%d", source_name_.c_str(), dotted(source_ipv4_).c_str(), source_port_);
    multicast_allowed_ = network_->multicast_allowed_ipv4(source_ipv4_);
    log_printf("ZAVR", "Connection to %s will %sallow multicast", source_name_.c_str(),
               multicast_allowed_ ? "" : "NOT ");
    // The base is private, so the conversion has to happen here inside the class; make_unique
    // could not do it from outside.
    control_stream_sink& sink = *this;
    return std::make_unique<control_socket>(s, source_name_, sink);
}

void zivurav_client::set_priority(int level)
{
    // Called for every video message, so an unchanged level must not cost a system call. The level
    // is remembered even after a refusal, and the same one is not requested again.
    if (priority_ == level) return;
    priority_ = level;
    set_thread_priority_level(level);  // a refusal leaves the thread as it was
}

void zivurav_client::report_connection(bool connected)
{
    if (current_callbacks_) current_callbacks_->connection_state(connected);
}

// The order matters. The version falls back to 1 because an earlier connection may have raised it,
// and the version message goes out first. connected_ is set only then, so no application text can
// overtake it, yet before the callback, which may already post.
void zivurav_client::announce()
{
    message_version_ = 1;
    send_message(version_message_text(), 0, 1);
    if (!identify_message_.empty()) send_message(identify_message_, 0, 0);
    connected_ = true;
    report_connection(true);
}

void zivurav_client::flush_queue()
{
    std::vector<received_buffer> flushed;
    {
        // The queue keeps its room for the next connection.
        std::lock_guard lock(queue_lock_);
        // Copies instead of swapping, so incoming_ keeps its capacity. The blocks are given back
        // outside the lock, where producers do not have to wait for it.
        flushed.assign(incoming_.begin(), incoming_.end());
        incoming_.clear();
    }
    queue_space_.notify_all();
    if (!flushed.empty())
        log_printf("ZAVR", "Flushing %d received data buffers before reconnect for %s", int(flushed.size()),
                   source_name_.c_str());
    for (received_buffer& record : flushed) pools_.give_back(record);
}

void zivurav_client::client_thread()
{
    // These floating-point modes belong to the thread, so they must be set here and not in the
    // constructor. They treat denormal numbers as zero, which avoids slow arithmetic on them.
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
    set_thread_name("zavr|client|decompress|reconnect");
    build_decoder_states();
    // The first attempt connects whether or not discovery lists the source.
    resolve();
    socket_ = connect();
    if (socket_) announce();
    else {
        // The application hears at once that the source is not there. The thread then waits at low
        // priority until connect succeeds and raises it.
        report_connection(false);
        set_priority(below_normal);
    }
    while (!stop_flag_) {
        // Ends at a wake-up or after 2 seconds. The time-out also paces the attempts while there
        // is no connection, since a wake-up alone does not start one without a socket.
        const bool woken = wake_event_.wait_for(std::chrono::milliseconds(2000), [this] { warm_due_message(); });
        // Before the decoder check, because a request from the ring can change preferences_; new
        // states are then in place before the next batch is decoded.
        drain_outgoing();
        // A codec request may have changed the decoder preferences.
        if (!video_state_->built_from(preferences_)) build_decoder_states();
        if (woken) process_received();
        if (stop_flag_) break;
        // Reconnect after a batch when the socket failed, and at each time-out
        // while there is none or a failed one.
        const bool failed = socket_ && socket_->failed();
        if (failed || (!woken && !socket_)) reconnect();
    }
    // Transports and socket go before the thread ends, so no producer can queue anything after the
    // destructor has emptied the queues.
    drop_transports(true, true, true);
    if (socket_) {
        // Cleared before the callback, so a text posted from within it is refused.
        connected_ = false;
        report_connection(false);
        socket_.reset();
        log_printf("ZAVR", "Disconnected from %s", source_name_.c_str());
    }
    // The failover or routing receiver goes with its connection.
    destroy_nested();
}

bool zivurav_client::control_block(received_buffer& record)
{
    // The pools refuse only while the client thread is far behind; one wait
    // gives it time to catch up (TCP holds the source back meanwhile) before
    // the stream is given up.
    if (allocate_received_buffer(record, e_source_type::control, control_socket::receive_block_bytes)) return true;
    std::unique_lock lock(queue_lock_);
    // A notification, a stray wake-up or the time limit ends this wait alike. There is no loop, so
    // one more allocation follows and its result is final.
    if (!stop_flag_) queue_space_.wait_for(lock, std::chrono::milliseconds(producer_wait_ms));
    lock.unlock();
    return !stop_flag_ &&
           allocate_received_buffer(record, e_source_type::control, control_socket::receive_block_bytes);
}

bool zivurav_client::control_message_block(received_buffer& record, std::uint64_t length)
{
    // Tested in 64 bits before the cast. A length of 4294967295 would otherwise wrap around with
    // the slack added and yield a block of slack_bytes minus 1.
    if (length > UINT32_MAX - received_message_writer::slack_bytes) return false;
    return allocate_received_buffer(record, e_source_type::control,
                                    uint32_t(length) + received_message_writer::slack_bytes);
}

void zivurav_client::control_unused(received_buffer& record) { pools_.give_back(record); }

void zivurav_client::control_received(received_buffer& record)
{
    // An empty record carries no data but tells the intake that the control stream was
    // interrupted, so it is queued without waiting for space.
    queue_received_buffer(record, record.filled() ? producer_wait_ms : 0);
}

// The wake-up makes the client thread look at the socket's failed state now rather than at its
// next time-out.
void zivurav_client::control_failed() { wake_event_.set(); }

bool zivurav_client::allocate_received_buffer(received_buffer& record, e_source_type source_type, uint32_t length)
{
    record.source_type = source_type;
    return pools_.allocate(record, length);
}

// Called repeatedly while one message arrives. Only a new address starts a new generation and
// makes the client thread wait awake: three calls for one block with 1000, 2000 and 3000 bytes
// just move the fill mark.
void zivurav_client::message_due(const std::uint8_t* data, std::size_t filled)
{
    due_filled_.store(filled, std::memory_order_release);
    if (due_data_.exchange(data, std::memory_order_acq_rel) != data) {
        due_generation_.fetch_add(1, std::memory_order_acq_rel);
        wake_event_.expect(handoff_spin);
    }
}

void zivurav_client::warm_due_message()
{
    const std::uint8_t* data = due_data_.load(std::memory_order_acquire);
    if (!data) return;
    const std::size_t filled = std::min(due_filled_.load(std::memory_order_acquire), warm_limit_bytes);
    // A recycled block may carry the next message at the same place.
    const std::uint64_t generation = due_generation_.load(std::memory_order_acquire);
    // A new generation restarts the warming at the block's first byte, even when the address is
    // the one warmed before.
    if (generation != warming_) {
        warming_ = generation;
        warmed_ = 0;
    }
    // A prefetch never faults, so a block given back meanwhile costs nothing;
    // a few lines at a time keep the test for the record frequent.
    constexpr std::size_t line = 64;
    // At most 32 lines, or 2048 bytes, per call, and only complete lines: with 1000 bytes in, 15
    // lines are fetched, warmed_ stands at 960 and the last 40 bytes wait for more data.
    for (int i = 0; i < 32 && warmed_ + line <= filled; ++i, warmed_ += line)
        _mm_prefetch(reinterpret_cast<const char*>(data + warmed_), _MM_HINT_T0);
}

void zivurav_client::queue_received_buffer(received_buffer& record, uint32_t wait_ms)
{
    // The next message may come in the same block. Another producer's
    // message that is due too then costs a wake-up at most.
    const std::uint8_t* due = record.buf;
    // Clears the mark only if it still names this block. The next message then counts as new even
    // at the same address, because null lies between them.
    const bool was_due = due && due_data_.compare_exchange_strong(due, nullptr, std::memory_order_acq_rel);
    {
        std::unique_lock lock(queue_lock_);
        // Slows a producer down once and then queues the record in any case. With a limit of 10,
        // the record that finds 10 queued passes at once and the one that finds 11 waits. A
        // long-GOP stream is exempt.
        if (!stop_flag_ && !long_gop_transport_ && incoming_.size() > queue_pressure_records && wait_ms)
            queue_space_.wait_for(lock, std::chrono::milliseconds(wait_ms));
        incoming_.push_back(record);
    }
    // Set first: a waiter that stops waiting awake then finds the event set.
    wake_event_.set();
    if (was_due) wake_event_.expected_done();
    // The queue's copy now owns the block. Resetting the producer's record keeps it from using or
    // returning the same block again.
    record.init();
}

void zivurav_client::return_buffer(received_buffer& record)
{
    pools_.give_back(record);
}

// Repeats until a swap brings nothing, so records that arrive during a batch are handled without
// another wait. The lock covers only the swap, and decoding and callbacks run outside it.
void zivurav_client::process_received()
{
    while (!stop_flag_) {
        {
            std::lock_guard lock(queue_lock_);
            processing_.swap(incoming_);
        }
        queue_space_.notify_all();
        if (processing_.empty()) return;
        const backlog_summary backlog =
            prune_backlog(processing_, [this](received_buffer& r) { pools_.give_back(r); }, source_name_);
        // Only ever set here, not cleared: one batch with a long GOP is enough to end the
        // producers' waits in queue_received_buffer.
        if (backlog.long_gop()) long_gop_transport_ = true;
        for (received_buffer& record : processing_) {
            e_intake_result result = e_intake_result::ok;
            // Control records are pieces of a byte stream, which the intake has to join into
            // messages; records from the transports hold one whole message each. An empty record
            // from a transport is simply given back.
            if (record.filled() && record.source_type == e_source_type::control)
                result = intake_.control_bytes({record.data(), record.filled()});
            else if (record.filled())
                result = intake_.transport_message({record.data(), record.filled()}, record.source_type,
                                                   record.allows_unscrambled());
            else if (record.source_type == e_source_type::control)
                intake_.control_interrupted();
            // A broken stream or a corrupt message: the client thread reconnects.
            if (result == e_intake_result::failed && socket_) socket_->shut_down();
            // Only after the intake has returned, since it was handed a view into this block and
            // not a copy.
            pools_.give_back(record);
        }
        processing_.clear();
        // Inside the loop, so a keyframe request posted during this batch goes out even when a
        // steady stream keeps the loop busy.
        drain_outgoing();
    }
}

// Replaces both states, and with them whatever the old ones held. The client thread calls it
// between batches, when no delivery is using them.
void zivurav_client::build_decoder_states()
{
    video_state_ = std::make_unique<video_state>(preferences_);
    audio_state_ = std::make_unique<audio_state>(preferences_.flags);
}

// Adds the stored timestamp only when the frame has none and the multicast group of its own
// quality is open: quality 1 needs the high group, quality 0 the low one. A negative stored value
// turns this off.
void zivurav_client::stamp_multicast_quality(::video_frame_info& info)
{
    std::lock_guard lock(stream_lock_);
    if (quality_timestamp_ < 0 || info.quality_timestamp != 0) return;
    if ((info.quality == 1 && has_multicast(e_multicast_group::video_high)) ||
        (info.quality == 0 && has_multicast(e_multicast_group::video_low)))
        info.quality_timestamp = quality_timestamp_;
}

// The context refers to members and is used only during this call. A keyframe request goes
// straight to the ring and is refused only by the ring itself, for example when it is full.
void zivurav_client::video(message_view& message, bool from_multicast)
{
    const video_delivery_context context{
        current_callbacks_, *video_state_, source_name_,
        [this] {
            // The client thread sends it with the rest of the ring after this batch.
            return ring_.post(keyframe_request_text, 0, false);
        },
        [this](::video_frame_info& info) { stamp_multicast_quality(info); }};
    const e_intake_result result = video_.deliver(message, from_multicast, context);
    // Full-quality video gets the processor first; anything else does not.
    if (const auto quality = video_.last_quality()) set_priority(*quality == 1 ? above_normal : normal);
    if (result == e_intake_result::failed) {
        log_printf("ZAVR", "%s received a video frame that did not pass validation", source_name_.c_str());
        // Later records of the batch are still processed; the client thread sees the failed socket
        // afterwards and reconnects.
        if (socket_) socket_->shut_down();
    }
}

void zivurav_client::audio(message_view& message)
{
    audio_.deliver(message, current_callbacks_, *audio_state_, source_name_);
}

// Acts on the source's own messages and passes on only what the routing marks for delivery. The
// payload is copied for the text handlers because they need a terminated string.
void zivurav_client::metadata(message_view& message)
{
    switch (route_metadata(message, failover_depth_)) {
    case e_metadata_route::version: {
        const std::string text = terminated_copy(message.payload);
        std::string sdk, platform;
        // From here on, messages sent with version 0 use the version the source named. The
        // application is told only if at least one of the two texts was found.
        message_version_ = read_source_version(text.c_str(), sdk, platform);
        if ((!sdk.empty() || !platform.empty()) && current_callbacks_)
            current_callbacks_->source_version(sdk.c_str(), platform.c_str());
        return;
    }
    case e_metadata_route::close:
        // The client thread reconnects after this batch.
        if (socket_) socket_->shut_down();
        return;
    // The source's own steering texts: never the application's.
    case e_metadata_route::multicast: handle_multicast(terminated_copy(message.payload)); return;
    case e_metadata_route::routing: handle_routing(terminated_copy(message.payload)); return;
    case e_metadata_route::failover: handle_failover(terminated_copy(message.payload)); return;
    case e_metadata_route::deliver: break;
    }
    deliver_metadata(message, current_callbacks_);
}

}  // namespace Zurudezave::ZAV::Zivurav
