#include "recv/transports/udp/udp_receiver.h"

#include "platform/thread/processor.h"
#include "runtime/log/log.h"
#include "runtime/log/thread_name.h"
#include "runtime/net/adapter_selection.h"
#include "runtime/net/get_network_adapters.h"
#include "runtime/scramble/scramble_keyed.h"
#include "runtime/util/thread_priority.h"
#include "recv/transports/udp/datagram_format.h"
#include "recv/transports/udp/udp_datagram_pool.h"

#include <asio/ip/multicast.hpp>
#include <asio/post.hpp>

#include <netinet/udp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>

namespace ZAV_multicast::receive {

namespace Z = Zurudezave::ZAV::Zivurav;
using asio::ip::udp;

namespace {
// Bursts wait in the socket while the receive loops or the decode thread are
// held up (the decode queue covers only some 2 ms of a fast stream). On a
// busy machine those threads were seen to wait up to 20 ms for a core, raised
// priority and all: 32 MiB (the system accounts twice that, about 29,000
// full datagrams or 42 MB of payload on loopback) covers some 50 ms at
// 0.8 GB/s, and costs kernel memory only while the receiver is behind. A
// failure to set the size is ignored like that of any other option.
constexpr int socket_receive_buffer = 32 * 1024 * 1024;
constexpr auto drop_report_interval = std::chrono::seconds(1);
// The receive loops and the decode thread run above normal work (nice -10
// where the system lets us): among as many busy threads as there are cores,
// a thread of normal priority waits for its turn longer than any socket
// buffer covers at full speed, while these threads need the processor only
// as long as datagrams arrive, and sleep otherwise.
constexpr int receive_priority_level = 50;
constexpr auto idle_timeout = std::chrono::milliseconds(500);
constexpr auto stop_retry = std::chrono::milliseconds(250);
constexpr const char* log_tag = "zav:udp";
// A thread that went to sleep can take milliseconds to run again on a busy
// or virtual machine: long enough for a stream at full speed to overflow the
// socket buffer or the queue. So while datagrams come in bursts (many in one
// read, or many since the decode thread last slept) the receive loops and
// the decode thread look again for a while before they sleep. A trickle of
// single datagrams, which the buffers absorb easily, lets them sleep at once
// (the decode thread after a short look).
constexpr int burst_datagrams = 8;
constexpr auto linger_in_burst = std::chrono::microseconds(2000);
constexpr auto linger_between_bursts = std::chrono::microseconds(50);
constexpr auto linger_without_room = std::chrono::milliseconds(10);
// A receive loop and the decode thread both poll while datagrams stream in,
// so on one processor each spends its time slices waiting for the other and
// together they take in a fraction of what they do apart. When every
// processor is busy the scheduler was seen to leave the two on one processor
// for most of a second, since neither sleeps to be placed anew. So the
// decode thread looks every millisecond and, finding itself beside a polling
// loop twice running, moves to another processor (once in 50 ms at most).
constexpr auto apart_check_interval = std::chrono::milliseconds(1);
constexpr auto apart_move_interval = std::chrono::milliseconds(50);

inline void spin_pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// The outcome of a read that failed: 0 when nothing was waiting, -1 when the
// socket cannot be read any more, 1 (go on) for errors that concern one
// datagram only, such as a port-unreachable report caused by a control reply
// sent earlier.
int read_error_result(int error)
{
    if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) return 0;
    if (error == EBADF || error == ENOTSOCK) return -1;
    return 1;
}

bool is_multicast(const asio::ip::address& a)
{
    return a.is_v4() ? a.to_v4().is_multicast() : a.to_v6().is_multicast();
}

// The largest receive buffer the system grants an ordinary process.
int receive_buffer_limit()
{
    int limit = 0;
    if (std::FILE* f = std::fopen("/proc/sys/net/core/rmem_max", "r")) {
        if (std::fscanf(f, "%d", &limit) != 1) limit = 0;
        std::fclose(f);
    }
    return limit;
}

// Asks for socket_receive_buffer bytes: past the system's limit where we are
// allowed to (SO_RCVBUFFORCE), else as much of it as the limit lets
// SO_RCVBUF give.
void enlarge_receive_buffer(int fd)
{
    const int wanted = socket_receive_buffer;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &wanted, sizeof wanted) == 0) return;
    const int limit = receive_buffer_limit();
    const int size = limit > 0 ? std::min(wanted, limit) : wanted;
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

// Asks the system to attach its count of datagrams dropped at the socket to
// every read; a socket that cannot report simply reports nothing.
void ask_for_drop_counts(int fd)
{
    const int on = 1;
    (void)::setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
}

// The length of a full data datagram: what most datagrams of a stream are,
// and the stride at which a coalesced read is laid out.
constexpr std::size_t expected_datagram_bytes = datagram_header_bytes + max_data_payload;

// Copies `length` bytes from offset `from` of a coalesced read that was
// scattered at expected_datagram_bytes per buffer over `buffers` vectors, the
// rest into the last vector.
void gather_from_read(const iovec* vectors, unsigned buffers, std::size_t from, std::size_t length, std::uint8_t* to)
{
    const std::size_t stride = expected_datagram_bytes;
    const std::size_t mapped = std::size_t(buffers) * stride;
    while (length > 0) {
        const std::uint8_t* at;
        std::size_t run;
        if (from < mapped) {
            at = static_cast<const std::uint8_t*>(vectors[from / stride].iov_base) + from % stride;
            run = std::min(length, stride - from % stride);
        } else {
            at = static_cast<const std::uint8_t*>(vectors[buffers].iov_base) + (from - mapped);
            run = length;
        }
        std::memcpy(to, at, run);
        to += run;
        from += run;
        length -= run;
    }
}

// A coalesced read of datagrams of `size` bytes (`total` in all) scattered
// as gather_from_read describes: moves each of the first `filled` datagrams
// to the start of its own buffer. Each goes through a small copy, in an
// order that never writes over a datagram not yet moved: from the last when
// they are shorter than the stride, from the first when they are longer (a
// buffer has room for the longest datagram beyond the stride).
void lay_out_again(const iovec* vectors, unsigned buffers, std::size_t size, std::size_t total, unsigned filled)
{
    std::uint8_t datagram[max_datagram_bytes];
    auto move = [&](unsigned j) {
        const std::size_t from = std::size_t(j) * size;
        const std::size_t length = std::min(size, total - from);
        gather_from_read(vectors, buffers, from, length, datagram);
        std::memcpy(vectors[j].iov_base, datagram, length);
    };
    if (size < expected_datagram_bytes)
        for (unsigned j = filled; j-- > 0;) move(j);
    else
        for (unsigned j = 0; j < filled; ++j) move(j);
}

// The drop count in a read's ancillary data, if the system attached one.
bool socket_drop_count(const msghdr& h, std::uint32_t& count)
{
    if (!h.msg_control || h.msg_controllen == 0) return false;
    for (const cmsghdr* c = CMSG_FIRSTHDR(&h); c; c = CMSG_NXTHDR(const_cast<msghdr*>(&h), const_cast<cmsghdr*>(c)))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL &&
            c->cmsg_len >= CMSG_LEN(sizeof count)) {
            std::memcpy(&count, CMSG_DATA(c), sizeof count);
            return true;
        }
    return false;
}
}  // namespace

zivurav::pool_user::pool_user() { Z::udp_datagram_pool().add_user(); }
zivurav::pool_user::~pool_user() { Z::udp_datagram_pool().remove_user(); }

zivurav::receive_slots::~receive_slots()
{
    for (std::uint8_t* b : buffers) Z::free_datagram_buffer(b);
}

zivurav::zivurav(const settings& settings, buffer_destination_t& consumer)
    : io_(receive_loops, receive_priority_level),
      settings_(settings),
      multicast_(is_multicast(settings.address)),
      stream_id_(settings.stream_id),
      port_(settings.port),
      window_(consumer, &recycler_)
{
    if (multicast_) {
        if (!open_multicast()) sockets_.clear();
    } else {
        open_unicast();
    }
    if (sockets_.empty()) return;

    slots_.buffers.resize(sockets_.size() * receive_batch);
    for (std::uint8_t*& b : slots_.buffers) {
        b = Z::alloc_datagram_buffer();
        if (!b) {
            close_sockets();
            return;
        }
    }
    for (unsigned i = 0; i < sockets_.size(); ++i) {
        auto r = std::make_unique<reader>();
        r->socket = i;
        r->slots = slots_.buffers.data() + std::size_t(i) * receive_batch;
        readers_.push_back(std::move(r));
    }
    for (auto& e : sockets_) {
        const int on = 1;
        e->coalesced = ::setsockopt(e->socket.native_handle(), SOL_UDP, UDP_GRO, &on, sizeof on) == 0;
        ask_for_drop_counts(e->socket.native_handle());
    }
    start_receive_loops();

    try {
        decode_thread_ = std::thread([this] { decode_main(); });
    } catch (...) {
        // The members go without the destructor's ordering: end the io
        // threads before the sockets they serve.
        stop_receive_loops();
        io_.stop();
        close_sockets();
        throw;
    }
    open_failed_ = false;
}

bool zivurav::open_multicast()
{
    auto entry = std::make_unique<socket_entry>(socket_context_);
    udp::socket& s = entry->socket;
    s.open(udp::v4());  // throws "open"
    std::error_code ec;
    s.set_option(asio::socket_base::reuse_address(true), ec);
    if (ec) return false;
    s.bind(udp::endpoint(asio::ip::address_v4::any(), settings_.port), ec);
    if (ec) return false;
    enlarge_receive_buffer(s.native_handle());
    // Only an IPv4 group can be joined on this IPv4 socket.
    if (!settings_.address.is_v4()) return false;
    s.set_option(asio::ip::multicast::join_group(settings_.address.to_v4(), asio::ip::address_v4::any()), ec);
    if (ec) return false;
    port_ = s.local_endpoint(ec).port();
    if (ec) return false;
    sockets_.push_back(std::move(entry));
    return true;
}

void zivurav::open_unicast()
{
    std::vector<Z::network_adapter> adapters = Z::get_network_adapters();
    if (!settings_.allowed_subnets.empty()) adapters = Z::filter_adapters_by_subnet(adapters, settings_.allowed_subnets);
    adapters = Z::select_network_adapters(adapters);
    if (Z::has_shared_mac(adapters) || adapters.size() <= 1) {
        Z::network_adapter any;
        any.address = asio::ip::address_v4::any();
        any.netmask = asio::ip::address_v4::any();
        any.receive_speed = any.transmit_speed = 125000000u;
        adapters.assign(1, any);
    } else {
        adapters.insert(adapters.begin(), Z::network_adapter::loopback());
    }

    for (std::size_t i = 0; i < adapters.size(); ++i) {
        if (!adapters[i].address.is_v4()) continue;
        auto entry = std::make_unique<socket_entry>(socket_context_);
        udp::socket& s = entry->socket;
        s.open(udp::v4());  // throws "open"
        enlarge_receive_buffer(s.native_handle());
        std::error_code ec;
        s.bind(udp::endpoint(adapters[i].address, port_), ec);
        if (ec) {
            if (i == 0) return;  // the port is taken: the owner tries another
            continue;
        }
        if (port_ == 0) {
            port_ = s.local_endpoint(ec).port();
            if (ec) return;
        }
        sockets_.push_back(std::move(entry));
    }
}

std::vector<udp::endpoint> zivurav::local_endpoints() const
{
    std::vector<udp::endpoint> out;
    for (const auto& e : sockets_) {
        std::error_code ec;
        udp::endpoint ep = e->socket.local_endpoint(ec);
        if (!ec) out.push_back(ep);
    }
    return out;
}

void zivurav::start_receive_loops()
{
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // One loop per io thread at most; loop k serves the sockets i with
    // i mod loops = k.
    const auto loops = static_cast<unsigned>(std::min<std::size_t>(receive_loops, sockets_.size()));
    for (unsigned k = 0; k < loops; ++k) asio::post(io_.context(), [this, k, loops] { receive_loop(k, loops); });
}

void zivurav::stop_receive_loops()
{
    stopping_.store(true, std::memory_order_release);
    if (wake_fd_ >= 0) {
        const std::uint64_t one = 1;
        (void)!::write(wake_fd_, &one, sizeof one);
    }
}

void zivurav::receive_loop(unsigned lane, unsigned loops)
{
    // Reads every socket of this loop in turn; in a burst it keeps looking
    // for a while after the last datagram (see linger_in_burst), otherwise it
    // sleeps in poll until a socket is readable. The sockets belong to a context that
    // nobody runs, so an arrival wakes no reactor thread.
    using clock = std::chrono::steady_clock;
    std::vector<reader*> mine;
    for (std::size_t i = lane; i < readers_.size(); i += loops) mine.push_back(readers_[i].get());
    std::vector<pollfd> waits;
    auto last_read = clock::now();
    bool in_burst = false;
    std::atomic<int>& processor = loop_processors_[lane].processor;
    while (!stopping_.load(std::memory_order_acquire)) {
        if (const int p = platform::current_processor(); p != processor.load(std::memory_order_relaxed))
            processor.store(p, std::memory_order_relaxed);
        int got_all = 0;
        for (reader* r : mine) {
            if (!r->receiving) continue;
            const int got = sockets_[r->socket]->coalesced ? receive_coalesced_from(*r) : receive_batch_from(*r);
            if (got > 0) got_all += got;
            // The pool ran dry for every slot of this reader, or the socket
            // cannot be read: it stops receiving.
            if (got < 0) r->receiving = false;
        }
        const auto now = clock::now();
        for (reader* r : mine) log_socket_drops(*sockets_[r->socket], now);
        if (got_all > 0) {
            last_read = now;
            if (got_all >= burst_datagrams) in_burst = true;
            continue;
        }
        if (in_burst && now - last_read < linger_in_burst) {
            spin_pause();
            continue;
        }
        // A queue without room for a read leaves the datagrams in the socket,
        // which stays readable: wait for the decode thread rather than poll.
        // It is behind or was held up, and frees room within moments once it
        // runs, so the wait looks again at once for a while: a sleep can
        // cost a busy machine's whole time slice before this thread runs
        // again, while the decode thread runs out of datagrams meanwhile.
        if (queue_.room() < buffers_per_read * receive_loops) {
            if (now - last_read < linger_without_room)
                spin_pause();
            else
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            continue;
        }
        in_burst = false;
        waits.clear();
        for (reader* r : mine)
            if (r->receiving) waits.push_back({sockets_[r->socket]->socket.native_handle(), POLLIN, 0});
        if (wake_fd_ >= 0) waits.push_back({wake_fd_, POLLIN, 0});
        // Without the wake-up descriptor, destruction is seen within the
        // time-out. Drops not yet logged wake the loop when their line is due,
        // even if the stream has stopped.
        int timeout = wake_fd_ >= 0 ? -1 : 100;
        for (reader* r : mine) {
            const socket_entry& e = *sockets_[r->socket];
            if (e.drops_unreported.load(std::memory_order_relaxed) == 0) continue;
            const clock::time_point due{clock::duration(e.next_drop_report.load(std::memory_order_relaxed))};
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
            const int wait = static_cast<int>(std::clamp<decltype(ms)>(ms, 0, 1000));
            timeout = timeout < 0 ? wait : std::min(timeout, wait);
        }
        processor.store(-1, std::memory_order_relaxed);
        (void)::poll(waits.data(), waits.size(), timeout);
    }
    processor.store(-1, std::memory_order_relaxed);
}

unsigned zivurav::claim_room(unsigned wanted)
{
    std::uint32_t claimed = claimed_room_.load(std::memory_order_relaxed);
    for (;;) {
        const std::uint32_t room = queue_.room();
        const std::uint32_t free = room > claimed ? room - claimed : 0;
        const unsigned take = std::min<std::uint32_t>(wanted, free);
        if (take == 0) return 0;
        if (claimed_room_.compare_exchange_weak(claimed, claimed + take, std::memory_order_acq_rel)) return take;
    }
}

void zivurav::release_room(unsigned claimed) { claimed_room_.fetch_sub(claimed, std::memory_order_acq_rel); }

int zivurav::receive_batch_from(reader& r)
{
    std::uint8_t** slot = r.slots;
    unsigned posted[receive_batch];
    unsigned count = 0;
    for (unsigned k = 0; k < receive_batch; ++k)
        if (slot[k]) posted[count++] = k;
    if (count == 0) return -1;
    // No more is read than the queue can take: the rest waits in the socket
    // buffer, which is there to absorb the decode thread's stalls, instead of
    // being read and dropped.
    count = claim_room(count);
    if (count == 0) return 0;
    mmsghdr messages[receive_batch];
    iovec vectors[receive_batch];
    alignas(cmsghdr) unsigned char controls[receive_batch][CMSG_SPACE(sizeof(std::uint32_t))];
    for (unsigned j = 0; j < count; ++j) {
        std::uint8_t* b = slot[posted[j]];
        // The datagram at offset 1, the sender's address straight into its
        // place at offset 1463.
        vectors[j] = {b + datagram_offset, max_datagram_bytes};
        std::memset(b + sender_address_offset, 0, sender_address_bytes);
        messages[j].msg_hdr = msghdr{};
        messages[j].msg_hdr.msg_name = b + sender_address_offset;
        messages[j].msg_hdr.msg_namelen = sender_address_bytes;
        messages[j].msg_hdr.msg_iov = &vectors[j];
        messages[j].msg_hdr.msg_iovlen = 1;
        messages[j].msg_hdr.msg_control = controls[j];
        messages[j].msg_hdr.msg_controllen = sizeof controls[j];
        messages[j].msg_len = 0;
    }
    socket_entry& e = *sockets_[r.socket];
    const int n = ::recvmmsg(e.socket.native_handle(), messages, count, MSG_DONTWAIT, nullptr);
    if (n < 0) {
        release_room(count);
        return read_error_result(errno);
    }
    // The count only grows, so the last read of the batch holds the latest.
    std::uint32_t drops = 0;
    if (n > 0 && socket_drop_count(messages[n - 1].msg_hdr, drops)) note_socket_drops(e, drops);
    std::int32_t queued = 0;
    for (int j = 0; j < n; ++j) {
        // A datagram longer than the buffer was cut short: it is not ours.
        if (messages[j].msg_hdr.msg_flags & MSG_TRUNC) continue;
        queued += take_datagram(r, slot[posted[j]], messages[j].msg_len);
    }
    release_room(count);
    // One wake-up of the decode thread for the whole batch.
    semaphore_.signal(queued);
    return n;
}

int zivurav::receive_coalesced_from(reader& r)
{
    socket_entry& e = *sockets_[r.socket];
    const int fd = e.socket.native_handle();
    std::uint8_t** slot = r.slots;
    unsigned posted[receive_batch];
    unsigned used = 0;
    for (unsigned k = 0; k < receive_batch; ++k)
        if (slot[k]) posted[used++] = k;
    if (used == 0) return -1;
    // A run can hold a datagram for every buffer of its share: no more runs
    // are read than the queue has room for, the rest waits in the socket.
    unsigned claimed = claim_room(used);
    const unsigned whole = claimed == used ? used : claimed / buffers_per_read * buffers_per_read;
    if (whole == 0) {
        release_room(claimed);
        return 0;
    }
    release_room(claimed - whole);
    claimed = whole;
    // Several coalesced runs in one system call, each laid out for the size
    // a full data datagram has, one per buffer at offset 1, what finds no
    // buffer going on into that run's spill area.
    mmsghdr messages[coalesced_reads];
    iovec vectors[coalesced_reads][buffers_per_read + 1];
    unsigned first[coalesced_reads + 1];
    alignas(cmsghdr) unsigned char controls[coalesced_reads][CMSG_SPACE(sizeof(int)) + CMSG_SPACE(sizeof(std::uint32_t))];
    sockaddr_storage from[coalesced_reads];
    unsigned reads = 0;
    for (unsigned at = 0; at < claimed && reads < coalesced_reads; ++reads) {
        first[reads] = at;
        const unsigned end = std::min(claimed, at + buffers_per_read);
        unsigned v = 0;
        for (; at < end; ++at) vectors[reads][v++] = {slot[posted[at]] + datagram_offset, expected_datagram_bytes};
        vectors[reads][v++] = {r.spill[reads], sizeof r.spill[reads]};
        msghdr& h = messages[reads].msg_hdr;
        h = msghdr{};
        h.msg_name = &from[reads];
        h.msg_namelen = sizeof from[reads];
        h.msg_iov = vectors[reads];
        h.msg_iovlen = v;
        h.msg_control = controls[reads];
        h.msg_controllen = sizeof controls[reads];
        messages[reads].msg_len = 0;
    }
    first[reads] = std::min(claimed, reads * buffers_per_read);
    const int n = ::recvmmsg(fd, messages, reads, MSG_DONTWAIT, nullptr);
    if (n <= 0) {
        release_room(claimed);
        return n < 0 ? read_error_result(errno) : 0;
    }
    std::uint32_t drops = 0;
    if (socket_drop_count(messages[n - 1].msg_hdr, drops)) note_socket_drops(e, drops);
    // Room for the buffers' datagrams and for those that runs longer than
    // their share left in the spill areas.
    std::uint8_t* batch[receive_batch * (coalesced_reads + 1)];
    unsigned queued = 0, extra_room = 0;
    int result = 0;
    for (int i = 0; i < n; ++i) {
        const msghdr& h = messages[i].msg_hdr;
        const unsigned buffers = first[i + 1] - first[i];
        const std::size_t total = messages[i].msg_len;
        std::size_t size = total;
        for (const cmsghdr* c = CMSG_FIRSTHDR(&h); c; c = CMSG_NXTHDR(const_cast<msghdr*>(&h), const_cast<cmsghdr*>(c)))
            if (c->cmsg_level == SOL_UDP && c->cmsg_type == UDP_GRO) {
                int g = 0;
                std::memcpy(&g, CMSG_DATA(c), sizeof g);
                if (g > 0 && static_cast<std::size_t>(g) < size) size = static_cast<std::size_t>(g);
            }
        const std::size_t count = size ? (total + size - 1) / size : 1;
        result += static_cast<int>(std::min<std::size_t>(count, receive_batch));
        // Longer than the format allows, or cut short by the system: none of
        // it is ours.
        if (size > max_datagram_bytes || (h.msg_flags & MSG_TRUNC)) continue;
        const unsigned filled = static_cast<unsigned>(std::min<std::size_t>(count, buffers));
        // A run longer than its share (more than the format's groups make)
        // went on into the spill area: those datagrams are copied into
        // buffers of their own while the queue has room, the rest are
        // dropped. They go first, since laying out the others writes over
        // the end of the share, where they may begin.
        std::uint8_t* extra[receive_batch];
        unsigned extras = 0;
        for (std::size_t j = filled; j < count && extras < std::size(extra); ++j) {
            if (claim_room(1) == 0) break;
            ++extra_room;
            std::uint8_t* b = fresh_buffer(r);
            if (!b) break;
            gather_from_read(vectors[i], buffers, j * size, std::min(size, total - j * size), b + datagram_offset);
            extra[extras++] = b;
        }
        if (size != expected_datagram_bytes && (count > 1 || size > expected_datagram_bytes))
            lay_out_again(vectors[i], buffers, size, total, filled);
        auto take = [&](std::uint8_t* b, std::size_t j) {
            const std::size_t bytes = std::min(size, total - j * size);
            if (!accept_received_datagram(b, bytes, stream_id_)) return false;
            // Only a control datagram is answered, so only it needs to know
            // where it came from.
            if (buffer_kind(b) == kind_control) {
                std::memset(b + sender_address_offset, 0, sender_address_bytes);
                std::memcpy(b + sender_address_offset, &from[i], std::min<std::size_t>(h.msg_namelen, sender_address_bytes));
            }
            batch[queued++] = b;
            return true;
        };
        for (unsigned j = 0; j < filled; ++j) {
            std::uint8_t*& b = slot[posted[first[i] + j]];
            if (take(b, j)) b = nullptr;
        }
        for (unsigned k = 0; k < extras; ++k)
            if (!take(extra[k], filled + k)) keep_buffer(r, extra[k]);
    }
    // The batch fits: its room was claimed before the read.
    const unsigned pushed = queue_.push_batch(batch, queued);
    release_room(claimed + extra_room);
    semaphore_.signal(static_cast<std::int32_t>(pushed));
    // What the queue did not take after all goes back to the slots, which
    // then get fresh buffers where they lack one.
    unsigned back = pushed;
    for (unsigned k = 0; k < used; ++k) {
        std::uint8_t*& b = slot[posted[k]];
        if (!b) b = back < queued ? batch[back++] : fresh_buffer(r);
    }
    while (back < queued) keep_buffer(r, batch[back++]);
    return result;
}

void zivurav::note_socket_drops(socket_entry& e, std::uint32_t count)
{
    // Whoever sees the count grow adds the growth. A 32-bit count that wraps
    // still gives the right difference.
    std::uint32_t seen = e.drops.load(std::memory_order_relaxed);
    while (static_cast<std::int32_t>(count - seen) > 0)
        if (e.drops.compare_exchange_weak(seen, count, std::memory_order_relaxed)) {
            e.drops_unreported.fetch_add(count - seen, std::memory_order_relaxed);
            return;
        }
}

void zivurav::log_socket_drops(socket_entry& e, std::chrono::steady_clock::time_point now)
{
    // The first drops are logged at once, later ones summed up once a second
    // at most, so a receiver far behind does not flood the log.
    if (e.drops_unreported.load(std::memory_order_relaxed) == 0) return;
    std::int64_t due = e.next_drop_report.load(std::memory_order_relaxed);
    const std::int64_t ticks = now.time_since_epoch().count();
    if (ticks < due) return;
    const std::int64_t next = (now + drop_report_interval).time_since_epoch().count();
    if (!e.next_drop_report.compare_exchange_strong(due, next, std::memory_order_relaxed)) return;
    const std::uint64_t grown = e.drops_unreported.exchange(0, std::memory_order_relaxed);
    const std::uint64_t in_all = e.drops_in_all.fetch_add(grown, std::memory_order_relaxed) + grown;
    Z::log_printf(log_tag, "Socket receive buffer full: the system dropped %llu datagrams at port %u (%llu in all).",
                  static_cast<unsigned long long>(grown), static_cast<unsigned>(port_),
                  static_cast<unsigned long long>(in_all));
}

bool zivurav::take_datagram(reader& r, std::uint8_t*& b, std::size_t bytes)
{
    if (!accept_received_datagram(b, bytes, stream_id_)) return false;
    // A full queue drops the datagram; the buffer stays for the next one.
    if (!queue_.push(b)) return false;
    b = fresh_buffer(r);
    return true;
}

void zivurav::keep_buffer(reader& r, std::uint8_t* b)
{
    if (r.stocked < datagram_recycler::batch)
        r.stock[r.stocked++] = b;
    else
        Z::free_datagram_buffer(b);
}

std::uint8_t* zivurav::fresh_buffer(reader& r)
{
    if (r.stocked == 0) r.stocked = recycler_.take(r.stock);
    if (r.stocked > 0) return r.stock[--r.stocked];
    std::uint8_t* b = Z::alloc_datagram_buffer();
    if (!b) Z::log_printf(log_tag, "Out of datagram buffers; a receive stops.");
    return b;
}

void zivurav::decode_main()
{
    Z::set_thread_name("zav:udp-dec");
    Z::set_thread_priority_level(receive_priority_level);
    int since_sleep = 0;  // datagrams taken since the thread last slept
    for (unsigned taken = 0;; ++taken) {
        if (taken % 64 == 0) keep_apart(std::chrono::steady_clock::now());
        bool paused = false;
        const bool in_burst = since_sleep >= burst_datagrams;
        if (!await_datagram(in_burst ? linger_in_burst : linger_between_bursts)) {
            since_sleep = 0;
            if (!semaphore_.wait_for(idle_timeout)) {
                // A pause: every partly received group is stale.
                window_.reset_groups(window_.window_base());
                semaphore_.wait();
                paused = true;
            }
        }
        if (since_sleep < burst_datagrams) ++since_sleep;
        std::uint8_t* buffer = nullptr;
        // A signal follows a completed push, but an earlier entry may still
        // be in the middle of its own push.
        while (!queue_.pop(buffer)) std::this_thread::yield();

        if (!buffer) {
            while (queue_.pop(buffer)) recycler_.give(buffer);
            window_.reset_groups(0);
            return;
        }
        if (paused && buffer_kind(buffer) <= kind_control) {
            // Its group becomes the eighth of the window, so earlier groups of
            // its message can still arrive.
            window_.reset_groups(static_cast<std::uint16_t>((buffer_sequence(buffer) & 0xFFF0) - 112));
        }
        try {
            dispatch(buffer);
        } catch (const std::exception& e) {
            Z::log_printf(log_tag, "Consumer failed: %s", e.what());
        } catch (...) {
            Z::log_printf(log_tag, "Consumer failed.");
        }
    }
}

bool zivurav::await_datagram(std::chrono::microseconds look)
{
    if (semaphore_.try_wait()) return true;
    // While datagrams stream in, the next one is usually a few microseconds
    // away: looking again for a short while saves the io thread a wake-up
    // and keeps the queue from filling while this thread is being woken.
    const auto until = std::chrono::steady_clock::now() + look;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (semaphore_.try_wait()) return true;
            spin_pause();
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return false;
        keep_apart(now);
    }
}

void zivurav::keep_apart(std::chrono::steady_clock::time_point now)
{
    if (now < next_apart_check_) return;
    next_apart_check_ = now + apart_check_interval;
    const int mine = platform::current_processor();
    bool beside = false;
    for (const loop_processor& l : loop_processors_)
        if (mine >= 0 && l.processor.load(std::memory_order_relaxed) == mine) beside = true;
    if (!beside) {
        sharing_ = -1;
        return;
    }
    if (sharing_ != mine) {
        sharing_ = mine;  // once may be a moment's overlap
        return;
    }
    sharing_ = -1;
    if (now - last_move_ < apart_move_interval) return;
    last_move_ = now;
    (void)platform::move_off_processor(mine);
}

void zivurav::dispatch(std::uint8_t* buffer)
{
    const std::uint8_t kind = buffer_kind(buffer);
    if (kind <= (kind_first | kind_last)) {
        window_.assemble_datagram(buffer);
        return;
    }
    // Control datagrams are answered; any other kind is not ours and goes.
    if (kind == kind_control) send_control_reply(buffer);
    recycler_.give(buffer);
}

void zivurav::send_control_reply(const std::uint8_t* buffer)
{
    udp::endpoint to;
    sockaddr_storage address{};
    std::memcpy(&address, buffer + sender_address_offset, sender_address_bytes);
    const std::size_t length = address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (address.ss_family != AF_INET && address.ss_family != AF_INET6) return;
    std::memcpy(to.data(), &address, length);
    to.resize(length);

    std::uint8_t reply[datagram_header_bytes];
    store_u16(reply, control_reply_sequence);
    reply[2] = kind_control;
    store_u32(reply + 3, stream_id_);
    Z::scramble_keyed(reply, sizeof reply, to.port());
    std::lock_guard<std::mutex> lock(reply_mutex_);
    for (const auto& e : sockets_) {
        if (!e->socket.is_open()) continue;
        std::error_code ignored;
        e->socket.send_to(asio::buffer(reply), to, 0, ignored);
    }
}

void zivurav::close_sockets()
{
    std::lock_guard<std::mutex> lock(reply_mutex_);
    for (const auto& e : sockets_) {
        std::error_code ignored;
        if (multicast_ && settings_.address.is_v4())
            e->socket.set_option(
                asio::ip::multicast::leave_group(settings_.address.to_v4(), asio::ip::address_v4::any()), ignored);
        e->socket.shutdown(asio::socket_base::shutdown_both, ignored);
        e->socket.close(ignored);
    }
}

zivurav::~zivurav()
{
    stop_receive_loops();
    io_.stop();
    if (wake_fd_ >= 0) ::close(wake_fd_);
    close_sockets();
    if (decode_thread_.joinable()) {
        while (!queue_.push(nullptr)) std::this_thread::sleep_for(stop_retry);
        semaphore_.signal();
        decode_thread_.join();
    }
    // Groups and receive buffers go back before this receiver counts itself
    // out, so that the last one out leaves the pool empty.
    window_.reset_groups(0);
    for (std::uint8_t*& b : slots_.buffers) {
        Z::free_datagram_buffer(b);
        b = nullptr;
    }
    for (auto& r : readers_)
        while (r->stocked > 0) Z::free_datagram_buffer(r->stock[--r->stocked]);
    recycler_.drain();
}

}  // namespace ZAV_multicast::receive
