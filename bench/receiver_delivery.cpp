// Delivery latency through the whole receiver, by its exported interface: a
// bare source on loopback writes 1080p H.264 keyframe-sized video messages
// and takes the time right after its last write; the application's video
// done callback takes the time the frame arrived. The application asks for
// the frame's own format, so the receiver hands the compressed bytes over
// without decoding and the figure is the path from the socket to the
// callback: intake, descrambling, the copy into the application's buffer.
//
// Frames go at 60 a second, each after the previous one arrived, so the
// figure is latency and not queueing. Carried over the control connection
// (single TCP) and over the multi-TCP stream the receiver offers, and, as the
// floor both are read against in the same run, into a plain socket whose
// reader gathers and copies each frame. Counters:
// median, 99th percentile and largest latency in microseconds over the
// measured frames, and the frames that did not arrive. The benchmark's own
// time is the median.
//
// On one machine a receiver whose threads run at a higher priority than the
// source's can take the last bytes and deliver the frame before the source's
// thread returns from its write, which makes that latency 0. The plain socket
// and the control connection therefore also write each message's last
// 16 KiB on their own and count from just before that write
// (last_write_median_us, last_write_p99_us): the frame cannot arrive before
// it, whoever the scheduler favours.
#include "include/zav_recv.h"
#include "recv/receiver/tests/fake_source.h"
#include "recv/transports/tcp/zivurav.h"
#include "recv/transports/test_senders/tcp/tcp_stream_sender.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace testing = Zurudezave::ZAV::Zivurav::receiver_testing;
using clock_type = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A 1080p H.264 keyframe is 150 to 300 KB at the rates sources use.
constexpr std::size_t frame_bytes = 250 * 1000;
constexpr int warm_up_frames = 30;
constexpr int measured_frames = 1200;
constexpr auto frame_interval = std::chrono::microseconds(16667);
constexpr auto arrival_timeout = 1000ms;
constexpr auto setup_timeout = 5000ms;

// The multi-TCP receiver is offered to a source on loopback only when the
// configuration allows it; the environment is read when the first receiver
// starts.
const bool loopback_allowed = [] {
    setenv("zav.tcp.recv.loopback", "true", 1);
    return true;
}();

void put(std::vector<uint8_t>& h, std::size_t at, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i) h[at + std::size_t(i)] = uint8_t(v >> (8 * i));
}

// A version-3 video kind header of a 1080p H.264 frame at 59.94 pictures a
// second.
std::vector<uint8_t> h264_kind_header()
{
    std::vector<uint8_t> h(57, 0);
    std::memcpy(h.data(), "H264", 4);
    put(h, 4, 1920, 4);
    put(h, 8, 1080, 4);
    put(h, 12, 60000, 4);
    put(h, 16, 1001, 4);
    const float aspect = 16.0f / 9.0f;
    uint32_t aspect_bits;
    std::memcpy(&aspect_bits, &aspect, 4);
    put(h, 20, aspect_bits, 4);
    put(h, 28, 1, 4);  // high quality
    put(h, 48, 10000000, 8);
    return h;
}

const std::vector<uint8_t>& payload()
{
    static const std::vector<uint8_t> p = [] {
        std::vector<uint8_t> v(frame_bytes);
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(i * 131 + (i >> 8));
        v[32] = 1;  // keyframe flag where a long-GOP payload keeps it
        return v;
    }();
    return p;
}

// The frame's sequence number travels in the first bytes of its payload,
// which the wire carries as it is; the callback reads it back from its buffer
// to pair the arrival with its send. The source patches it into one message
// built beforehand, so that sending allocates nothing: freeing a buffer of
// this size unmaps pages, which stalls every thread of the process.
constexpr std::size_t sequence_bytes = 8;
constexpr std::size_t last_write_bytes = 16 * 1024;

// Sends one message; returns the time just before its last write, or no
// time when the carrier writes the message in one piece.
using send_function = std::function<std::optional<clock_type::time_point>(const std::vector<uint8_t>&)>;

// When each frame arrived, by its sequence number.
struct arrival_log {
    std::vector<clock_type::time_point> arrivals;
    std::atomic<int64_t> last_arrived{-1};

    explicit arrival_log(std::size_t frames) : arrivals(frames) {}

    // Reads the sequence from the start of a delivered payload.
    void arrived(const uint8_t* payload_start, std::size_t size)
    {
        const clock_type::time_point now = clock_type::now();
        int64_t sequence = -1;
        if (size >= sequence_bytes) std::memcpy(&sequence, payload_start, sequence_bytes);
        if (sequence < 0 || std::size_t(sequence) >= arrivals.size()) return;
        arrivals[std::size_t(sequence)] = now;
        last_arrived.store(sequence, std::memory_order_release);
    }
    bool wait_for(int64_t sequence, clock_type::duration timeout) const
    {
        const auto end = clock_type::now() + timeout;
        while (last_arrived.load(std::memory_order_acquire) < sequence) {
            if (clock_type::now() > end) return false;
            std::this_thread::sleep_for(50us);
        }
        return true;
    }
};

// Takes every frame in its own format into one buffer.
struct timing_application : ::ZAV_recv_callbacks {
    std::vector<uint8_t> buffer = std::vector<uint8_t>(frame_bytes + 4096);
    arrival_log& log;
    std::atomic<bool> connected{false};

    explicit timing_application(arrival_log& l) : log(l) {}

    uintptr_t video_request(const video_frame_info* info, int*, int* stride, void** out) override
    {
        if (info->data_size > buffer.size()) return 0;
        *stride = 0;
        *out = buffer.data();
        return 1;
    }
    void video_done(uintptr_t, bool failed, const video_frame_info* info) override
    {
        if (!failed) log.arrived(buffer.data(), info->data_size);
    }
    uintptr_t audio_request(const audio_frame_info*, int*, int*, void**) override { return 0; }
    uintptr_t metadata_request(const metadata_frame_info*, void**, const char*) override { return 0; }
    void audio_done(uintptr_t, bool, const audio_frame_info*) override {}
    void metadata_done(uintptr_t, bool, const metadata_frame_info*) override {}
    void connection_state(bool c) override { connected = c; }
    void source_version(const char*, const char*) override {}
};

template <class Pred>
bool wait_until(Pred pred, clock_type::duration timeout)
{
    const auto end = clock_type::now() + timeout;
    while (!pred()) {
        if (clock_type::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The value of attribute `name` in the receiver's stream request, once the
// request has arrived.
std::optional<uint16_t> offered_port(testing::fake_source& source, const std::string& name)
{
    std::optional<uint16_t> port;
    std::size_t at = 0;
    wait_until(
        [&] {
            const std::vector<uint8_t> bytes = source.received();
            uint16_t version = 0;
            std::string text;
            while (testing::read_receiver_text(bytes, at, version, text)) {
                if (text.rfind("<zav_enabled_streams", 0) != 0) continue;
                const std::size_t key = text.find(" " + name + "=\"");
                if (key == std::string::npos) return true;
                port = uint16_t(std::strtoul(text.c_str() + key + name.size() + 3, nullptr, 10));
                return true;
            }
            return false;
        },
        setup_timeout);
    return port;
}

double percentile(const std::vector<double>& sorted, double p)
{
    if (sorted.empty()) return 0;
    const std::size_t i = std::min(sorted.size() - 1, std::size_t(p * double(sorted.size() - 1) + 0.5));
    return sorted[i];
}

// Sends every frame at its time, waits for it to arrive, and reports the
// latencies of the frames after the warm-up.
void run_frames(benchmark::State& state, const send_function& send, arrival_log& log)
{
    const int frames = int(log.arrivals.size());
    std::vector<clock_type::time_point> sent(static_cast<std::size_t>(frames));
    std::vector<std::optional<clock_type::time_point>> last_write(static_cast<std::size_t>(frames));
    int lost = 0;
    for (auto _ : state) {
        std::vector<uint8_t> message = testing::source_message(3, 0, h264_kind_header(), payload(), true);
        uint8_t* const sequence_at = message.data() + (message.size() - payload().size());
        auto next = clock_type::now();
        for (int i = 0; i < frames; ++i) {
            const int64_t sequence = i;
            std::memcpy(sequence_at, &sequence, sequence_bytes);
            std::this_thread::sleep_until(next);
            next += frame_interval;
            last_write[std::size_t(i)] = send(message);
            sent[std::size_t(i)] = clock_type::now();
            if (!log.wait_for(i, arrival_timeout)) ++lost;
        }
        std::vector<double> latencies, from_last_write;
        latencies.reserve(std::size_t(measured_frames));
        from_last_write.reserve(std::size_t(measured_frames));
        for (int i = warm_up_frames; i < frames; ++i) {
            const auto arrived = log.arrivals[std::size_t(i)];
            if (arrived == clock_type::time_point{}) continue;
            // The source's clock reading can come after the callback's when
            // its thread is descheduled straight after the write.
            const double us = std::chrono::duration<double, std::micro>(arrived - sent[std::size_t(i)]).count();
            latencies.push_back(std::max(0.0, us));
            if (const auto& before = last_write[std::size_t(i)])
                from_last_write.push_back(std::chrono::duration<double, std::micro>(arrived - *before).count());
        }
        std::sort(latencies.begin(), latencies.end());
        std::sort(from_last_write.begin(), from_last_write.end());
        if (!from_last_write.empty()) {
            state.counters["last_write_median_us"] = percentile(from_last_write, 0.5);
            state.counters["last_write_p99_us"] = percentile(from_last_write, 0.99);
        }
        const double median = percentile(latencies, 0.5);
        state.SetIterationTime(median * 1e-6);
        state.counters["median_us"] = median;
        state.counters["p99_us"] = percentile(latencies, 0.99);
        state.counters["max_us"] = latencies.empty() ? 0 : latencies.back();
        state.counters["frames"] = double(latencies.size());
        state.counters["lost"] = lost;
    }
}

enum class e_carrier { control_connection, multi_tcp };

void delivery_latency(benchmark::State& state, e_carrier carrier)
{
    (void)loopback_allowed;
    arrival_log log{std::size_t(warm_up_frames + measured_frames)};
    testing::fake_source source;
    timing_application app{log};
    const std::string address = "127.0.0.1:" + std::to_string(source.port());
    ::ZAV_recv_create_settings settings{nullptr, address.c_str(), &app, 0, "bench"};
    ZAV_recv_instance_t handle = nullptr;
    if (!ZAV_recv_create(&handle, &settings)) return state.SkipWithError("no receiver");
    struct destroy {
        ZAV_recv_instance_t h;
        ~destroy() { ZAV_recv_destroy(h); }
    } destroy_handle{handle};
    if (!source.accept_connection(setup_timeout) || !wait_until([&] { return app.connected.load(); }, setup_timeout))
        return state.SkipWithError("the receiver did not connect");

    zav_test_sender::tcp_stream_sender stream;
    send_function send = [&](const std::vector<uint8_t>& m) -> std::optional<clock_type::time_point> {
        const std::size_t head = m.size() - last_write_bytes;
        source.send(m.data(), head);
        const clock_type::time_point before = clock_type::now();
        source.send(m.data() + head, last_write_bytes);
        return before;
    };
    if (carrier == e_carrier::multi_tcp) {
        ZAV_recv_enable_streams(handle, true, false, false);
        const std::optional<uint16_t> port = offered_port(source, "video_tcp_port_v1");
        if (!port) return state.SkipWithError("no multi-TCP port offered");
        if (!stream.connect({asio::ip::address_v4::loopback(), *port}))
            return state.SkipWithError("multi-TCP connect failed");
        stream.wait_for_connections(2, 200ms);
        send = [&](const std::vector<uint8_t>& m) -> std::optional<clock_type::time_point> {
            stream.send_message(m.data(), m.size());
            return std::nullopt;
        };
    }
    run_frames(state, send, log);
    stream.close();
}

// The floor the receiver is measured against: a plain loopback socket whose
// reader thread gathers each message from 64 KB reads, as the receiver's
// control connection does, and copies its payload into an application buffer.
struct plain_reader {
    int in = -1, out = -1;
    std::thread reader;

    plain_reader(arrival_log& log, std::size_t message_size, std::size_t payload_at, std::size_t payload_size)
    {
        int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener, 1);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
        out = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(out, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
            in = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ::close(listener);
        if (in < 0) return;
        reader = std::thread([this, &log, message_size, payload_at, payload_size] {
            std::vector<uint8_t> block(65536), gathered(message_size), application(payload_size);
            std::size_t have = 0;
            for (;;) {
                const ssize_t n = ::recv(in, block.data(), std::min(block.size(), message_size - have), 0);
                if (n <= 0) return;
                std::memcpy(gathered.data() + have, block.data(), std::size_t(n));
                have += std::size_t(n);
                if (have < message_size) continue;
                std::memcpy(application.data(), gathered.data() + payload_at, application.size());
                log.arrived(application.data(), application.size());
                have = 0;
            }
        });
    }
    void write_all(const uint8_t* bytes, std::size_t size)
    {
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = ::send(out, bytes + done, size - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += std::size_t(n);
        }
    }
    ~plain_reader()
    {
        if (out >= 0) ::shutdown(out, SHUT_RDWR);
        if (reader.joinable()) reader.join();
        if (in >= 0) ::close(in);
        if (out >= 0) ::close(out);
    }
};

// The same source writing into the plain socket.
void plain_socket(benchmark::State& state)
{
    arrival_log log{std::size_t(warm_up_frames + measured_frames)};
    const std::size_t message_size =
        testing::source_message(3, 0, h264_kind_header(), payload(), true).size();
    plain_reader plain(log, message_size, message_size - payload().size(), payload().size());
    if (plain.in < 0) return state.SkipWithError("no loopback connection");
    run_frames(
        state,
        [&](const std::vector<uint8_t>& m) -> std::optional<clock_type::time_point> {
            const std::size_t head = m.size() - last_write_bytes;
            plain.write_all(m.data(), head);
            const clock_type::time_point before = clock_type::now();
            plain.write_all(m.data() + head, last_write_bytes);
            return before;
        },
        log);
}

// The multi-TCP transport alone, without the receiver around it: the same
// frames from the last write to the transport's end of the message, which
// tells how much of the multi-TCP figure the transport takes and how much
// the hand-over to the connection's thread and the delivery.
struct gathering_consumer : ZAV_multicast::receive::buffer_destination_t {
    arrival_log& log;
    std::size_t payload_at;
    std::vector<uint8_t> buffer;
    std::size_t filled = 0;

    gathering_consumer(arrival_log& l, std::size_t message_size, std::size_t at)
        : log(l), payload_at(at), buffer(message_size)
    {
    }
    bool begin(unsigned size) override
    {
        filled = 0;
        return size <= buffer.size();
    }
    std::uint64_t append(const void* data, std::uint64_t count) override
    {
        std::memcpy(buffer.data() + filled, data, count);
        filled += count;
        return count;
    }
    void end(bool complete) override
    {
        if (complete && filled > payload_at) log.arrived(buffer.data() + payload_at, filled - payload_at);
    }
};

void multi_tcp_transport(benchmark::State& state)
{
    arrival_log log{std::size_t(warm_up_frames + measured_frames)};
    const std::size_t message_size =
        testing::source_message(3, 0, h264_kind_header(), payload(), true).size();
    gathering_consumer consumer{log, message_size, message_size - payload().size()};
    ZAV_tcp::receive::zivurav_settings settings;
    settings.adapters = std::vector<Zurudezave::ZAV::Zivurav::network_adapter>{};
    ZAV_tcp::receive::zivurav receiver(settings, consumer);
    if (receiver.open_failed()) return state.SkipWithError("multi-TCP receiver did not open");
    zav_test_sender::tcp_stream_sender stream;
    if (!stream.connect({asio::ip::address_v4::loopback(), receiver.port()}))
        return state.SkipWithError("multi-TCP connect failed");
    stream.wait_for_connections(2, 200ms);
    run_frames(
        state,
        [&](const std::vector<uint8_t>& m) -> std::optional<clock_type::time_point> {
            stream.send_message(m.data(), m.size());
            return std::nullopt;
        },
        log);
    stream.close();
}

// The three side by side: every frame goes to the plain socket, then to the
// receiver over its control connection, then to a second receiver over
// multi-TCP, each after the previous one arrived, so that all three see the
// same machine at the same moments however its load moves. Counters per
// carrier (plain_, single_, multi_) and the ratios the goals are read from.
struct latency_set {
    std::vector<double> after_send, after_last_write;
    void sort()
    {
        std::sort(after_send.begin(), after_send.end());
        std::sort(after_last_write.begin(), after_last_write.end());
    }
};

struct interleaved_carrier {
    send_function send;
    arrival_log log{std::size_t(warm_up_frames + measured_frames)};
    std::vector<clock_type::time_point> sent = std::vector<clock_type::time_point>(log.arrivals.size());
    std::vector<std::optional<clock_type::time_point>> last_write =
        std::vector<std::optional<clock_type::time_point>>(log.arrivals.size());
    int lost = 0;

    latency_set latencies() const
    {
        latency_set set;
        for (std::size_t i = std::size_t(warm_up_frames); i < log.arrivals.size(); ++i) {
            const auto arrived = log.arrivals[i];
            if (arrived == clock_type::time_point{}) continue;
            set.after_send.push_back(
                std::max(0.0, std::chrono::duration<double, std::micro>(arrived - sent[i]).count()));
            if (last_write[i])
                set.after_last_write.push_back(std::chrono::duration<double, std::micro>(arrived - *last_write[i]).count());
        }
        set.sort();
        return set;
    }
};

// A receiver on a bare source, taking frames over the control connection or
// over multi-TCP.
struct receiver_under_test {
    testing::fake_source source;
    timing_application app;
    ZAV_recv_instance_t handle = nullptr;
    zav_test_sender::tcp_stream_sender stream;
    std::string error;

    receiver_under_test(arrival_log& log, e_carrier carrier) : app(log)
    {
        const std::string address = "127.0.0.1:" + std::to_string(source.port());
        ::ZAV_recv_create_settings settings{nullptr, address.c_str(), &app, 0, "bench"};
        if (!ZAV_recv_create(&handle, &settings)) {
            error = "no receiver";
            return;
        }
        if (!source.accept_connection(setup_timeout) || !wait_until([&] { return app.connected.load(); }, setup_timeout)) {
            error = "the receiver did not connect";
            return;
        }
        if (carrier != e_carrier::multi_tcp) return;
        ZAV_recv_enable_streams(handle, true, false, false);
        const std::optional<uint16_t> port = offered_port(source, "video_tcp_port_v1");
        if (!port || !stream.connect({asio::ip::address_v4::loopback(), *port})) {
            error = "no multi-TCP connection";
            return;
        }
        stream.wait_for_connections(2, 200ms);
    }
    ~receiver_under_test()
    {
        stream.close();
        if (handle) ZAV_recv_destroy(handle);
    }
};

void interleaved(benchmark::State& state)
{
    (void)loopback_allowed;
    const std::vector<uint8_t> built = testing::source_message(3, 0, h264_kind_header(), payload(), true);
    const std::size_t payload_at = built.size() - payload().size();
    interleaved_carrier plain, single, multi;
    plain_reader plain_socket_reader(plain.log, built.size(), payload_at, payload().size());
    if (plain_socket_reader.in < 0) return state.SkipWithError("no loopback connection");
    receiver_under_test single_receiver(single.log, e_carrier::control_connection);
    receiver_under_test multi_receiver(multi.log, e_carrier::multi_tcp);
    if (!single_receiver.error.empty()) return state.SkipWithError(single_receiver.error.c_str());
    if (!multi_receiver.error.empty()) return state.SkipWithError(multi_receiver.error.c_str());

    const auto split_send = [](auto&& write) {
        return [write](const std::vector<uint8_t>& m) -> std::optional<clock_type::time_point> {
            const std::size_t head = m.size() - last_write_bytes;
            write(m.data(), head);
            const clock_type::time_point before = clock_type::now();
            write(m.data() + head, last_write_bytes);
            return before;
        };
    };
    plain.send = split_send([&](const uint8_t* b, std::size_t n) { plain_socket_reader.write_all(b, n); });
    single.send = split_send([&](const uint8_t* b, std::size_t n) { single_receiver.source.send(b, n); });
    multi.send = [&](const std::vector<uint8_t>& m) -> std::optional<clock_type::time_point> {
        multi_receiver.stream.send_message(m.data(), m.size());
        return std::nullopt;
    };
    interleaved_carrier* carriers[] = {&plain, &single, &multi};

    for (auto _ : state) {
        std::vector<uint8_t> message = built;
        uint8_t* const sequence_at = message.data() + payload_at;
        auto next = clock_type::now();
        const int frames = warm_up_frames + measured_frames;
        for (int i = 0; i < frames; ++i) {
            const int64_t sequence = i;
            std::memcpy(sequence_at, &sequence, sequence_bytes);
            for (interleaved_carrier* c : carriers) {
                std::this_thread::sleep_until(next);
                next += frame_interval / 3;
                c->last_write[std::size_t(i)] = c->send(message);
                c->sent[std::size_t(i)] = clock_type::now();
                if (!c->log.wait_for(i, arrival_timeout)) ++c->lost;
            }
        }
        const latency_set p = plain.latencies(), s = single.latencies(), m = multi.latencies();
        const auto median = [](const std::vector<double>& v) { return percentile(v, 0.5); };
        const auto p99 = [](const std::vector<double>& v) { return percentile(v, 0.99); };
        state.SetIterationTime(median(s.after_send) * 1e-6);
        state.counters["plain_median_us"] = median(p.after_send);
        state.counters["plain_p99_us"] = p99(p.after_send);
        state.counters["single_median_us"] = median(s.after_send);
        state.counters["single_p99_us"] = p99(s.after_send);
        state.counters["multi_median_us"] = median(m.after_send);
        state.counters["multi_p99_us"] = p99(m.after_send);
        state.counters["plain_last_write_median_us"] = median(p.after_last_write);
        state.counters["single_last_write_median_us"] = median(s.after_last_write);
        state.counters["single_last_write_p99_us"] = p99(s.after_last_write);
        state.counters["plain_last_write_p99_us"] = p99(p.after_last_write);
        const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
        state.counters["single_median_x"] = ratio(median(s.after_send), median(p.after_send));
        state.counters["single_p99_x"] = ratio(p99(s.after_send), p99(p.after_send));
        state.counters["single_last_write_median_x"] = ratio(median(s.after_last_write), median(p.after_last_write));
        state.counters["single_last_write_p99_x"] = ratio(p99(s.after_last_write), p99(p.after_last_write));
        state.counters["multi_median_x"] = ratio(median(m.after_send), median(p.after_send));
        state.counters["lost"] = plain.lost + single.lost + multi.lost;
    }
}

void single_tcp(benchmark::State& state) { delivery_latency(state, e_carrier::control_connection); }
void multi_tcp(benchmark::State& state) { delivery_latency(state, e_carrier::multi_tcp); }

}  // namespace

BENCHMARK(plain_socket)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(single_tcp)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(multi_tcp)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(multi_tcp_transport)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(interleaved)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
