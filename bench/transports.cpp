// Throughput of the stream transports on loopback: a stream of 200 KB
// messages sent as fast as the sender can, through multi-TCP, UDP and QUIC
// receive, against one plain TCP socket carrying the same bytes in the same
// iterations (see measure for the counters). UDP has no flow control: what
// the receiver cannot take in time is lost, so its figure is the receiver's
// capacity against a sender that does not pace.
#include "platform/testing/udp_socket_drops.h"
#include "platform/testing/core_load.h"
#include "runtime/log/log.h"
#include "runtime/util/thread_priority.h"
#include "recv/transports/quic/quic_receiver.h"
#include "recv/transports/tcp/zivurav.h"
#include "recv/transports/test_senders/quic/quic_test_sender.h"
#include "recv/transports/test_senders/tcp/tcp_stream_sender.h"
#include "recv/transports/test_senders/udp/udp_test_sender.h"
#include "recv/transports/udp/udp_receiver.h"

#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t message_size = 200 * 1000;
constexpr int messages_per_iteration = 200;  // 40 MB
using namespace std::chrono_literals;

// Log lines of the receivers during a run, so that a lost message can be
// told apart: dropped because the consumer thread fell behind, or given up
// after the stream stalled on a missing packet.
std::atomic<std::uint64_t> log_behind{0}, log_stalled{0};

void count_log_lines()
{
    Zurudezave::ZAV::Zivurav::set_log_sink([](const char* line) {
        if (std::strstr(line, "Cannot keep up")) ++log_behind;
        if (std::strstr(line, "did not arrive")) ++log_stalled;
    });
}

double thread_cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

double process_cpu_seconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

const std::vector<std::uint8_t>& message()
{
    static const std::vector<std::uint8_t> m = [] {
        std::vector<std::uint8_t> v(message_size);
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>(i * 131 + (i >> 8));
        return v;
    }();
    return m;
}

// Copies every message into a buffer of its own, as the receiver's owner
// does, and counts what arrived.
struct counting_sink {
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(message_size + 32);
    std::size_t at = 0;
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t messages = 0;
    std::uint64_t bytes = 0;
    std::chrono::steady_clock::time_point last_delivery;

    bool begin(std::uint64_t size)
    {
        at = 0;
        return size <= buffer.size();
    }
    std::uint64_t append(const void* data, std::uint64_t count)
    {
        std::memcpy(buffer.data() + at, data, count);
        at += count;
        return count;
    }
    void end()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++messages;
        bytes += at;
        last_delivery = std::chrono::steady_clock::now();
        changed.notify_all();
    }
    // Waits until n messages arrived in all, or nothing came for `idle`.
    void wait_for(std::uint64_t n, std::chrono::milliseconds idle)
    {
        std::unique_lock<std::mutex> lock(mutex);
        std::uint64_t seen = messages;
        while (messages < n) {
            if (!changed.wait_for(lock, idle, [&] { return messages != seen; })) return;
            seen = messages;
        }
    }
};

struct stream_sink : counting_sink, ZAV_multicast::receive::buffer_destination_t {
    bool begin(unsigned size) override { return counting_sink::begin(size); }
    std::uint64_t append(const void* d, std::uint64_t n) override { return counting_sink::append(d, n); }
    // A cut message is not counted as received.
    void end(bool complete) override
    {
        if (complete) counting_sink::end();
    }
};

struct quic_sink : counting_sink, ZAV_quic::zivurav_type::buffer_destination_type {
    bool begin(std::uint32_t size) override { return counting_sink::begin(size); }
    std::uint64_t append(const void* d, std::uint64_t n) override { return counting_sink::append(d, n); }
    void end(bool) override { counting_sink::end(); }
};

// One iteration's worth of messages through `send`, timed up to the last
// delivery (a lost message must not count the idle wait that follows).
struct pass_result {
    double seconds = 0;
    double sending = 0;      // wall time inside send
    double sender_cpu = 0;   // CPU time of the sending thread inside send
    double process_cpu = 0;  // CPU time of the whole process
    std::uint64_t messages = 0;
    std::uint64_t bytes = 0;
    bool sent = false;
};

template <class Send>
pass_result run_pass(counting_sink& sink, Send& send)
{
    pass_result r;
    std::uint64_t messages_before, bytes_before;
    {
        std::lock_guard<std::mutex> lock(sink.mutex);
        messages_before = sink.messages;
        bytes_before = sink.bytes;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = process_cpu_seconds();
    const double s0 = thread_cpu_seconds();
    r.sent = send();
    r.sending = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.sender_cpu = thread_cpu_seconds() - s0;
    if (r.sent) sink.wait_for(messages_before + messages_per_iteration, 500ms);
    r.process_cpu = process_cpu_seconds() - c0;
    std::lock_guard<std::mutex> lock(sink.mutex);
    const auto end = sink.messages > messages_before ? sink.last_delivery : std::chrono::steady_clock::now();
    r.seconds = std::max(1e-6, std::chrono::duration<double>(end - t0).count());
    r.messages = sink.messages - messages_before;
    r.bytes = sink.bytes - bytes_before;
    return r;
}

// The plain single TCP socket every transport is compared with: one blocking
// writer, one blocking reader that copies into a sink.
class plain_tcp_link {
public:
    plain_tcp_link() : acceptor_(io_, {asio::ip::address_v4::loopback(), 0}), out_(io_)
    {
        out_.connect(acceptor_.local_endpoint());
        in_ = std::make_unique<asio::ip::tcp::socket>(acceptor_.accept());
        out_.set_option(asio::ip::tcp::no_delay(true));
        reader_ = std::thread([this] { read_main(); });
    }
    ~plain_tcp_link()
    {
        asio::error_code ignored;
        out_.shutdown(asio::socket_base::shutdown_both, ignored);
        out_.close(ignored);
        reader_.join();
    }
    counting_sink sink;
    bool send()
    {
        asio::error_code ec;
        for (int i = 0; i < messages_per_iteration && !ec; ++i) asio::write(out_, asio::buffer(message()), ec);
        return !ec;
    }

private:
    void read_main()
    {
        std::vector<std::uint8_t> chunk(65536);
        std::size_t in_message = 0;
        sink.begin(message_size);
        for (;;) {
            std::error_code ec;
            const std::size_t n =
                in_->read_some(asio::buffer(chunk.data(), std::min(chunk.size(), message_size - in_message)), ec);
            if (ec) return;
            sink.append(chunk.data(), n);
            in_message += n;
            if (in_message == message_size) {
                sink.end();
                sink.begin(message_size);
                in_message = 0;
            }
        }
    }

    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    asio::ip::tcp::socket out_;
    std::unique_ptr<asio::ip::tcp::socket> in_;
    std::thread reader_;
};

// Every iteration sends one iteration's worth of messages through the plain
// socket and then through the transport, so that both see the same state of
// a machine whose speed drifts: `ratio` is the transport's delivered
// throughput over the plain socket's, taken over the same iterations. The
// benchmark's own time and bytes are the transport's. Also reported: CPU
// time of the process per delivered gigabyte, how fast the sender handed the
// bytes over and how busy its thread was meanwhile (near 1: the sender is
// the limit), the share of messages lost and how many the receiver dropped
// by its own rules.
template <class Send>
void measure(benchmark::State& state, counting_sink& sink, Send send)
{
    plain_tcp_link plain;
    auto plain_send = [&] { return plain.send(); };
    count_log_lines();
    log_behind = 0;
    log_stalled = 0;
    pass_result total, plain_total;
    std::uint64_t sent = 0;
    for (auto _ : state) {
        const pass_result p = run_pass(plain.sink, plain_send);
        const pass_result r = run_pass(sink, send);
        if (!p.sent || !r.sent) {
            state.SkipWithError("send failed");
            return;
        }
        state.SetIterationTime(r.seconds);
        sent += messages_per_iteration;
        for (auto [t, x] : {std::pair{&total, &r}, std::pair{&plain_total, &p}}) {
            t->seconds += x->seconds;
            t->sending += x->sending;
            t->sender_cpu += x->sender_cpu;
            t->process_cpu += x->process_cpu;
            t->messages += x->messages;
            t->bytes += x->bytes;
        }
    }
    const auto per_s = [](const pass_result& x) { return x.seconds > 0 ? x.bytes / x.seconds : 0.0; };
    state.SetBytesProcessed(static_cast<std::int64_t>(total.bytes));
    state.counters["ratio"] = per_s(plain_total) > 0 ? per_s(total) / per_s(plain_total) : 0;
    state.counters["plain_GB_per_s"] = per_s(plain_total) / 1e9;
    state.counters["cpu_s_per_GB"] = total.bytes ? total.process_cpu / (total.bytes / 1e9) : 0;
    state.counters["plain_cpu_s_per_GB"] = plain_total.bytes ? plain_total.process_cpu / (plain_total.bytes / 1e9) : 0;
    state.counters["sent_GB_per_s"] = total.sending > 0 ? double(sent) * message_size / 1e9 / total.sending : 0;
    state.counters["sender_busy"] = total.sending > 0 ? total.sender_cpu / total.sending : 0;
    state.counters["lost"] = sent ? 1.0 - double(total.messages) / double(sent) : 0;
    state.counters["log_behind"] = double(log_behind);
    state.counters["log_stalled"] = double(log_stalled);
}

// The plain socket alone, for its absolute figure.
void plain_tcp(benchmark::State& state)
{
    plain_tcp_link plain;
    auto send = [&] { return plain.send(); };
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        const pass_result p = run_pass(plain.sink, send);
        if (!p.sent) return state.SkipWithError("send failed");
        state.SetIterationTime(p.seconds);
        bytes += p.bytes;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void multi_tcp(benchmark::State& state)
{
    stream_sink sink;
    ZAV_tcp::receive::zivurav_settings settings;
    settings.adapters = std::vector<Zurudezave::ZAV::Zivurav::network_adapter>{};
    ZAV_tcp::receive::zivurav receiver(settings, sink);
    if (receiver.open_failed()) return state.SkipWithError("multi-TCP receiver did not open");
    zav_test_sender::tcp_stream_sender sender;
    if (!sender.connect({asio::ip::address_v4::loopback(), receiver.port()}))
        return state.SkipWithError("multi-TCP connect failed");
    sender.wait_for_connections(2, 1000ms);
    measure(state, sink, [&] {
        for (int i = 0; i < messages_per_iteration; ++i)
            if (!sender.send_message(message().data(), message().size())) return false;
        return true;
    });
    sender.close();
}

void udp(benchmark::State& state)
{
    stream_sink sink;
    ZAV_multicast::receive::zivurav::settings settings;
    settings.stream_id = 77;
    ZAV_multicast::receive::zivurav receiver(settings, sink);
    if (receiver.open_failed()) return state.SkipWithError("UDP receiver did not open");
    Zurudezave::ZAV::test_senders::udp_test_sender sender;
    if (!sender.open({asio::ip::address_v4::loopback(), receiver.port()}, 77))
        return state.SkipWithError("UDP sender did not open");
    measure(state, sink, [&] {
        for (int i = 0; i < messages_per_iteration; ++i)
            if (!sender.send_message(message().data(), message().size())) return false;
        return true;
    });
}

struct paced_result {
    double seconds = 0;
    std::uint64_t sent = 0;
    std::uint64_t delivered = 0;
    std::uint64_t behind = 0, stalled = 0;
    std::uint64_t dropped_datagrams = 0;
    double rate() const { return seconds > 0 ? double(sent) * message_size / seconds : 0; }
    bool clean() const { return delivered == sent && behind == 0 && stalled == 0; }
};

// Sending threads that pace a stream of messages, made once for a whole
// search: threads made anew for every run start where the scheduler puts a
// new thread and take a while to spread over the processors, during which
// they stand in the receiver's way. Each run sends for a while at a rate in
// all, each thread pacing its share. The threads take the message numbers
// from one counter as they send, so that the stream's sequence follows the
// order of sending as a single source's does: numbered in turn instead, a
// thread that is held up now and then falls ever further behind the other,
// until its messages lie more than the receiver's reassembly window behind
// and are given up as late. The numbers go on from run to run, so that the
// stream's sequence moves on.
class paced_senders {
public:
    using clock = std::chrono::steady_clock;
    using send_function = std::function<bool(int thread, std::uint64_t number)>;

    paced_senders(int threads, send_function send) : send_(std::move(send)), counts_(std::size_t(threads))
    {
        for (int t = 0; t < threads; ++t) threads_.emplace_back([this, t] { main(t); });
    }
    ~paced_senders()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    struct outcome {
        double seconds = 0;
        std::uint64_t sent = 0;  // a thread whose send fails stops for the run
    };
    outcome run(double bytes_per_s, std::chrono::duration<double> length)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const int threads = static_cast<int>(threads_.size());
        interval_ = std::chrono::duration_cast<clock::duration>(
            std::chrono::duration<double>(double(message_size) * threads / bytes_per_s));
        std::fill(counts_.begin(), counts_.end(), 0);
        finished_ = 0;
        start_ = clock::now();
        end_ = start_ + std::chrono::duration_cast<clock::duration>(length);
        ++generation_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return finished_ == threads; });
        outcome o;
        o.seconds = std::chrono::duration<double>(clock::now() - start_).count();
        for (std::uint64_t c : counts_) o.sent += c;
        return o;
    }

private:
    // A thread held up longer than this (a busy machine's time slice, a late
    // wake-up) catches up that much at most, so that its share keeps the rate
    // without a stall turning into a long burst.
    static constexpr auto max_lag = std::chrono::milliseconds(5);

    void main(int t)
    {
        std::uint64_t seen = 0;
        for (;;) {
            clock::time_point start, end;
            clock::duration interval;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return quit_ || generation_ != seen; });
                if (quit_) return;
                seen = generation_;
                start = start_;
                end = end_;
                interval = interval_;
            }
            const int threads = static_cast<int>(threads_.size());
            auto due = start + interval * t / threads;
            std::uint64_t count = 0;
            for (auto now = clock::now(); now < end; now = clock::now()) {
                if (due > now + 100us) std::this_thread::sleep_until(due - 50us);
                while (clock::now() < due) {
                }
                if (!send_(t, number_.fetch_add(1, std::memory_order_relaxed))) break;
                ++count;
                due = std::max(due + interval, clock::now() - max_lag);
            }
            std::lock_guard<std::mutex> lock(mutex_);
            counts_[std::size_t(t)] = count;
            ++finished_;
            changed_.notify_all();
        }
    }

    const send_function send_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::uint64_t> counts_;
    std::uint64_t generation_ = 0;
    int finished_ = 0;
    bool quit_ = false;
    clock::time_point start_, end_;
    clock::duration interval_{};
    std::atomic<std::uint64_t> number_{0};
    std::vector<std::thread> threads_;  // last: they use everything above
};

// One paced run through the UDP receiver and what the receiver made of it.
paced_result run_paced(counting_sink& sink, paced_senders& senders, std::uint16_t port, double bytes_per_s,
                       std::chrono::duration<double> length)
{
    std::uint64_t delivered_before;
    {
        std::lock_guard<std::mutex> lock(sink.mutex);
        delivered_before = sink.messages;
    }
    const std::uint64_t behind_before = log_behind, stalled_before = log_stalled;
    const std::uint64_t drops_before = platform::testing::udp_socket_drops(port);
    const paced_senders::outcome o = senders.run(bytes_per_s, length);
    paced_result r;
    r.seconds = o.seconds;
    r.sent = o.sent;
    sink.wait_for(delivered_before + r.sent, 500ms);
    std::lock_guard<std::mutex> lock(sink.mutex);
    r.delivered = sink.messages - delivered_before;
    r.behind = log_behind - behind_before;
    r.stalled = log_stalled - stalled_before;
    r.dropped_datagrams = platform::testing::udp_socket_drops(port) - drops_before;
    return r;
}

// The highest rate at which a sender that paces its messages gets every one
// through the UDP receiver, against the plain socket's unpaced throughput in
// the same run. The UDP receiver is as the stream request opens it, with its
// own socket receive buffer. The search goes up in steps of a tenth of the
// plain socket's figure, a second each (once more when it loses something),
// while nothing is lost and the senders keep up; two steps below the best
// then run for ten seconds (one step lower again while that loses anything,
// four holds at most). The whole search takes about a minute. Counters: the
// plain socket's and the held rate in GB/s (0 when no hold was clean), their
// ratio, the best one-second step in GB/s, how many ten-second holds it took
// (1: the first held), whether the search stopped because the sender could
// not reach the next step (the held rate is then the sender's limit, not the
// receiver's), and of the final run the messages lost, the receiver's own
// drop lines and the datagrams the system dropped at the receiver's socket.
// Messages lost with neither of those were dropped inside the receiver
// between its socket and its decode thread. With the argument busy_cores 1
// a spinning thread per hardware thread runs through the whole search, the
// plain socket's figure included, as on a machine that builds meanwhile.
void udp_paced_rate(benchmark::State& state)
{
    std::optional<platform::testing::core_load> load;
    if (state.range(0) != 0) load.emplace();
    // The UDP receiver reads at raised priority where allowed; the senders
    // (standing in for a source on another machine) and the plain socket's
    // writer and reader run at the same priority, so that neither side is
    // measured against the other work of a shared machine. Threads made from
    // here on inherit it.
    Zurudezave::ZAV::Zivurav::set_thread_priority_level(50);
    struct normal_again {
        ~normal_again() { Zurudezave::ZAV::Zivurav::set_thread_priority_level(0); }
    } restore;
    stream_sink sink;
    ZAV_multicast::receive::zivurav::settings settings;
    settings.stream_id = 78;
    ZAV_multicast::receive::zivurav receiver(settings, sink);
    if (receiver.open_failed()) return state.SkipWithError("UDP receiver did not open");
    // One sending thread is slower than the receiver on loopback (the system
    // does the segmentation and delivery of every datagram on the sender's
    // time): two reach about 1.6 GB/s, below the plain socket on a quiet
    // machine, so four share the stream, each message numbered where its
    // place in the stream puts it.
    constexpr int threads = 4;
    Zurudezave::ZAV::test_senders::udp_test_sender senders[threads];
    for (auto& sender : senders)
        if (!sender.open({asio::ip::address_v4::loopback(), receiver.port()}, 78))
            return state.SkipWithError("UDP sender did not open");
    const std::size_t datagrams = Zurudezave::ZAV::test_senders::udp_message_datagrams(message_size);
    paced_senders pacers(threads, [&](int t, std::uint64_t k) {
        auto& sender = senders[t];
        sender.set_next_sequence(static_cast<std::uint16_t>(k * datagrams));
        return sender.send_message(message().data(), message().size());
    });
    count_log_lines();
    for (auto _ : state) {
        double plain_rate = 0;
        {
            plain_tcp_link plain;
            auto plain_send = [&] { return plain.send(); };
            double seconds = 0, bytes = 0;
            for (int pass = 0; pass < 5; ++pass) {
                const pass_result p = run_pass(plain.sink, plain_send);
                if (!p.sent) return state.SkipWithError("plain socket send failed");
                seconds += p.seconds;
                bytes += double(p.bytes);
            }
            plain_rate = bytes / seconds;
        }
        constexpr double step = 0.1;  // of the plain socket's rate
        double best = 0;
        int steps = 0;
        bool sender_bound = false;
        auto run = [&](double share, std::chrono::duration<double> length) {
            return run_paced(sink, pacers, receiver.port(), share * plain_rate, length);
        };
        for (double share = step; share < 3.0; share += step, ++steps) {
            paced_result r = run(share, 1s);
            // One second again before a loss ends the search: a machine
            // shared with other work stalls a thread now and then.
            if (!r.clean()) r = run(share, 1s);
            if (!r.clean()) break;
            // A sender that cannot reach the rate has found its own limit.
            sender_bound = r.rate() < 0.95 * share * plain_rate;
            if (sender_bound) break;
            best = share;
        }
        // The best step is the most the receiver took for one second. Held
        // for ten at that rate on a machine shared with other work, it loses
        // now and then: a stall of the receiving thread longer than the
        // socket buffer lasts overflows it, and at the receiver's limit the
        // backlog never drains before the next stall. The hold therefore
        // starts with a margin of two steps below the best (never below the
        // first step) and, after a loss, goes down one step at a time, four
        // attempts at most.
        const double found = best;
        paced_result final_run;
        double held = 0;
        int holds = 0;
        if (found > step / 2)
            for (double share = std::max(step, found - 2 * step); holds < 4 && share > step / 2; share -= step) {
                ++holds;
                final_run = run(share, 10s);
                if (final_run.clean()) {
                    held = final_run.rate();
                    break;
                }
            }
        state.SetIterationTime(std::max(final_run.seconds, 1e-6));
        state.SetBytesProcessed(static_cast<std::int64_t>(final_run.delivered * message_size));
        state.counters["plain_GB_per_s"] = plain_rate / 1e9;
        state.counters["udp_GB_per_s"] = held / 1e9;
        state.counters["ratio"] = plain_rate > 0 ? held / plain_rate : 0;
        state.counters["coarse_steps"] = steps;
        state.counters["step_GB_per_s"] = found * plain_rate / 1e9;
        state.counters["holds"] = holds;
        state.counters["sender_bound"] = sender_bound ? 1 : 0;
        state.counters["final_lost"] = double(final_run.sent - final_run.delivered);
        state.counters["log_behind"] = double(final_run.behind);
        state.counters["log_stalled"] = double(final_run.stalled);
        state.counters["socket_drops"] = double(final_run.dropped_datagrams);
        state.counters["load_threads"] = load ? double(load->threads()) : 0;
    }
}

void quic(benchmark::State& state)
{
    quic_sink sink;
    ZAV_quic::stream_key key{};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0xA0 + i);
    ZAV_quic::zivurav_type receiver(key, sink);
    if (receiver.inactive) return state.SkipWithError("QUIC receiver inactive");
    zav_test_senders::quic::quic_test_sender sender;
    if (!sender.connect("127.0.0.1", static_cast<std::uint16_t>(receiver.port())))
        return state.SkipWithError("QUIC connect failed");
    const std::int64_t stream = sender.open_stream();
    if (stream < 0 || !sender.send_key(stream, key)) return state.SkipWithError("QUIC stream failed");
    measure(state, sink, [&] {
        for (int i = 0; i < messages_per_iteration; ++i)
            if (!sender.send_message(stream, message().data(), static_cast<std::uint32_t>(message().size())))
                return false;
        return sender.flush(10000);
    });
    sender.close();
}

}  // namespace

BENCHMARK(plain_tcp)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(multi_tcp)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(udp)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(quic)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(udp_paced_rate)
    ->ArgName("busy_cores")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
