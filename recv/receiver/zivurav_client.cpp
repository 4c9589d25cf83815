#include "recv/receiver/zivurav_client.h"

#include "recv/receiver/control_messages.h"
#include "recv/receiver/intake/message_text.h"
#include "recv/receiver/source_finder.h"
#include "recv/receiver/split_host_port.h"
#include "recv/runtime/config/configuration.h"
#include "recv/runtime/log/log.h"
#include "recv/runtime/log/thread_name.h"
#include "recv/runtime/url/parser.h"
#include "recv/runtime/util/thread_priority.h"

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

#include <cerrno>
#include <cstring>

namespace Zurudezave::ZAV::Zivurav {

namespace {

constexpr uint32_t loopback_ipv4 = 0x0100007F;  // 127.0.0.1 in network order
constexpr int below_normal = -25, normal = 0;

std::string text_or_empty(const char* t) { return t ? t : ""; }

bool is_local_ipv4(uint32_t address)
{
    if ((ntohl(address) >> 24) == 127) return true;
    // This machine's own addresses: a socket can be bound to them.
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    const bool local = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return local;
}

std::string dotted(uint32_t address)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{address};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

}  // namespace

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
      intake_(*this, source_name_)
{
    if (failover) {
        failover_name_ = failover->name;
        failover_address_ = failover->address;
        failover_depth_ = failover->depth > max_failover_depth ? max_failover_depth : failover->depth;
    }
    identify_message_ = identify_message_text(Config::configuration::machine_name(nullptr), receiver_name_);
    parse_address(source_address_text_, false);
    if (ipv4_override) source_ipv4_ = ipv4_override;
    if (source_ipv4_ && is_local_ipv4(source_ipv4_)) source_ipv4_ = loopback_ipv4;
    connect_event_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_.start(client_stack_bytes, [this] { client_thread(); });
}

zivurav_client::~zivurav_client()
{
    stop();
    if (connect_event_ >= 0) ::close(connect_event_);
}

void zivurav_client::stop()
{
    if (!thread_.joinable()) return;
    {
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

bool zivurav_client::post_outgoing(const char* text, int64_t timecode, bool local)
{
    if (!text) return false;
    const std::size_t length = std::strlen(text);
    // A message that cannot go out now is refused, not kept for later.
    if (length > max_outgoing_text || !connected_) return false;
    {
        std::lock_guard lock(outgoing_lock_);
        if (outgoing_.size() >= outgoing_slots) return false;
        outgoing_.push_back({std::string(text, length), timecode, local});
    }
    wake_event_.set();
    return true;
}

void zivurav_client::drain_outgoing()
{
    for (;;) {
        outgoing_entry entry;
        {
            std::lock_guard lock(outgoing_lock_);
            if (outgoing_.empty()) return;
            entry = std::move(outgoing_.front());
            outgoing_.pop_front();
        }
        send_message(entry.text, entry.timecode, 0);
    }
}

bool zivurav_client::send_message(const std::string& text, int64_t timecode, int version)
{
    if (!socket_) return false;
    return socket_->send(build_text_message(text, timecode, version ? version : message_version_.load()));
}

void zivurav_client::parse_address(const std::string& text, bool substitute)
{
    bool done = false;
    if (text.find("://") != std::string::npos) {
        Plugins::Lib::URL::parser url(text);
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
    if (substitute && source_ipv4_ && is_local_ipv4(source_ipv4_)) source_ipv4_ = loopback_ipv4;
}

bool zivurav_client::resolve()
{
    uint32_t ignored_ipv4 = 0;
    int ignored_port = -1;
    if (!find_source_address(finder_, source_name_, source_address_text_, local_bind_, ignored_ipv4, ignored_port))
        return false;
    parse_address(source_address_text_, true);
    return true;
}

std::unique_ptr<control_socket> zivurav_client::connect()
{
    if (!source_ipv4_ || !source_port_) return nullptr;
    const uint32_t local = source_ipv4_ == loopback_ipv4 ? 0 : local_bind_;
    // A local port that is a multiple of 3, as sources expect of receivers;
    // at most 24 sockets are tried.
    std::vector<int> held;
    int s = -1;
    uint16_t wanted = 0;
    bool bound = false;
    for (int attempt = 0; attempt < 24 && !bound; ++attempt) {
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
            wanted = 0;
            continue;
        }
        const uint16_t port = ntohs(a.sin_port);
        if (port % 3 == 0) bound = true;
        else wanted = uint16_t(port - port % 3 - (port % 3 == 0 ? 3 : 0));
    }
    for (int h : held) ::close(h);
    if (s < 0) return nullptr;
    if (!bound) log_printf("ZAVR", "Failed to get a desired port number for %s", source_name_.c_str());

    int on = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    int receive_buffer = 2 * 1024 * 1024;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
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
    log_printf("ZAVR", "Connected to %s @ %s:%d", source_name_.c_str(), dotted(source_ipv4_).c_str(), source_port_);
    control_stream_sink& sink = *this;
    return std::make_unique<control_socket>(s, source_name_, sink);
}

void zivurav_client::report_connection(bool connected)
{
    if (current_callbacks_) current_callbacks_->connection_state(connected);
}

void zivurav_client::connect_and_announce()
{
    socket_ = connect();
    if (!socket_) {
        set_thread_priority_level(below_normal);
        return;
    }
    set_thread_priority_level(normal);
    message_version_ = 1;
    send_message(version_message_text(), 0, 1);
    if (!identify_message_.empty()) send_message(identify_message_, 0, 0);
    connected_ = true;
    report_connection(true);
}

void zivurav_client::disconnect()
{
    if (!socket_) return;
    connected_ = false;
    socket_.reset();
    report_connection(false);
    log_printf("ZAVR", "Disconnected from %s", source_name_.c_str());
    message_version_ = 1;
    {
        // Blocks of the ended stream are worthless now.
        std::lock_guard lock(queue_lock_);
        incoming_.clear();
    }
    queue_space_.notify_all();
    intake_.reset();
    video_ = video_delivery{};
}

void zivurav_client::client_thread()
{
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
    set_thread_name("zavr|client|decompress|reconnect");
    resolve();
    connect_and_announce();
    if (!socket_) report_connection(false);
    while (!stop_flag_) {
        const bool woken = wake_event_.wait_for(std::chrono::milliseconds(2000));
        drain_outgoing();
        if (woken) process_received();
        if (stop_flag_) break;
        if (!socket_ || socket_->failed()) {
            // Reconnect: the old connection goes first.
            if (!woken || (socket_ && socket_->failed())) {
                disconnect();
                resolve();
                connect_and_announce();
            }
        }
    }
    if (socket_) disconnect();
}

uint8_t* zivurav_client::control_block()
{
    std::unique_lock lock(queue_lock_);
    queue_space_.wait(lock, [this] { return stop_flag_ || incoming_.size() < max_queued_blocks; });
    if (stop_flag_) return nullptr;
    if (!spare_blocks_.empty()) {
        uint8_t* block = spare_blocks_.back().release();
        spare_blocks_.pop_back();
        return block;
    }
    return new (std::nothrow) uint8_t[control_socket::receive_block_bytes];
}

void zivurav_client::control_received(uint8_t* block, std::size_t length)
{
    {
        std::lock_guard lock(queue_lock_);
        incoming_.emplace_back(std::unique_ptr<uint8_t[]>(block), length);
    }
    wake_event_.set();
}

void zivurav_client::control_failed() { wake_event_.set(); }

void zivurav_client::process_received()
{
    while (!stop_flag_) {
        std::deque<std::pair<std::unique_ptr<uint8_t[]>, std::size_t>> batch;
        {
            std::lock_guard lock(queue_lock_);
            batch.swap(incoming_);
        }
        queue_space_.notify_all();
        if (batch.empty()) return;
        for (auto& [block, length] : batch) {
            if (length == 0) {
                intake_.control_interrupted();
            } else if (intake_.control_bytes({block.get(), length}) == e_intake_result::failed && socket_) {
                socket_->shut_down();
            }
            std::lock_guard lock(queue_lock_);
            if (spare_blocks_.size() < 16) spare_blocks_.push_back(std::move(block));
        }
        drain_outgoing();
    }
}

void zivurav_client::video(message_view& message, bool)
{
    if (video_.deliver(message, current_callbacks_) == e_intake_result::failed) {
        log_printf("ZAVR", "%s received a video frame that did not pass validation", source_name_.c_str());
        if (socket_) socket_->shut_down();
    }
}

void zivurav_client::audio(message_view&) {}

void zivurav_client::metadata(message_view& message)
{
    const std::string text = terminated_copy(message.payload);
    if (text.rfind("<zav_version", 0) == 0) {
        std::string sdk, platform;
        const int version = read_source_version(text.c_str(), sdk, platform);
        message_version_ = version;
        if ((!sdk.empty() || !platform.empty()) && current_callbacks_)
            current_callbacks_->source_version(sdk.c_str(), platform.c_str());
        return;
    }
    if (!current_callbacks_) return;
    metadata_frame_info info{16, uint32_t(message.payload.size()), 0};
    if (auto tc = read_u64_le(message.kind_header, 0)) info.timecode = int64_t(*tc);
    void* buffer = nullptr;
    const uintptr_t token = current_callbacks_->metadata_request(&info, &buffer, text.c_str());
    if (!token || !buffer) return;
    std::memcpy(buffer, text.c_str(), std::min<std::size_t>(text.size() + 1, info.length));
    current_callbacks_->metadata_done(token, false, &info);
}

void zivurav_client::keep_first_transport(e_message_kind, e_source_type) {}

}  // namespace Zurudezave::ZAV::Zivurav
