/*
 * Serves a generated or captured picture, with sound if asked for, to one receiver at a time from
 * a worker thread. start() opens the encoder, the capture and the listening socket before it
 * starts run(), which paces frames, sends audio and timed metadata, and polls the sockets. What
 * the receiver says goes through read_connection and handle_message into the session, which steers
 * quality, versions, keyframes and transports of the next frames. Video and audio leave over their
 * own transport or share the control connection's queue with metadata. Other threads reach the
 * worker through atomics, or through commands under a mutex followed by wake().
 */
#include "tools/zav-test-source/test_source.h"

#include "runtime/util/fnv1a.h"
#include "tools/zav-test-source/audio_encoder.h"
#include "tools/zav-test-source/multicast_groups.h"
#include "tools/zav-test-source/receiver_session.h"
#include "tools/zav-test-source/screen_capture.h"
#include "tools/zav-test-source/steering_messages.h"
#include "tools/zav-test-source/stream_transport.h"
#include "tools/zav-test-source/video_encoder.h"
#include "tools/zav-test-source/wire_message.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

namespace Zurudezave::ZAV::TestSource {

namespace {

using clock_type = std::chrono::steady_clock;

// Also the measure of a full read: read_connection stops once recv returns less than this.
constexpr std::size_t read_chunk = 16 * 1024;

// Wall-clock time since the system clock's epoch, for the timestamps in messages. Pacing uses the
// steady clock instead, which does not jump when the system time is set.
std::int64_t utc_now_100ns()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
}

// The low-quality stream is the picture at half size, as a proxy stream is.
int low_quality_size(int full) { return std::max(16, (full / 2) & ~1); }

// Tells write_connection which queue counter to lower once a message is fully written.
enum class e_outgoing { metadata, video, audio };

// One whole message on the control connection's queue. It stays there until its last byte is
// written, since the stream has no way to abandon half a message.
struct outgoing {
    std::vector<std::uint8_t> bytes;
    e_outgoing what = e_outgoing::metadata;
};

// Audio blocks waiting on the control connection; more are dropped, like
// frames, so a stalled receiver holds a fraction of a second of sound.
constexpr std::size_t max_queued_audio_blocks = 16;
// An audio clock this far behind (a stall) jumps ahead instead of sending
// the missed blocks in a burst.
constexpr int max_audio_blocks_behind = 5;

}  // namespace

// Everything the worker and the public methods share. The atomics may be touched from different
// threads, the log and the commands need their mutexes, and the fields marked worker-only have no
// lock, so public methods must not touch them while the worker runs.
struct source::state {
    source_settings settings;
    std::uint16_t port = 0;
    std::string encoder_name;

    int listen_fd = -1;
    // An eventfd that ends the worker's poll early. Like the listening socket it is closed by
    // stop(), after the worker has been joined.
    int wake_fd = -1;
    std::thread worker;
    std::atomic<bool> stopping{false};

    std::atomic<std::uint32_t> colour{0};
    std::atomic<bool> moving{false};
    // Counts ticks on which a picture went out, so a multicast tick that sends both qualities adds
    // one. A frame counts when it is handed to a transport or queued, not when the receiver has
    // it.
    std::atomic<std::uint64_t> frames{0};
    std::atomic<std::uint64_t> keyframes{0};
    // Counts pictures lost to a slow receiver, both at the queue bound in send_frame and when a
    // transport reports a drop.
    std::atomic<std::uint64_t> dropped{0};
    std::atomic<std::uint64_t> accepted{0};
    std::atomic<std::uint64_t> audio_blocks{0};
    std::atomic<std::uint64_t> video_over_transport{0};
    std::atomic<std::uint64_t> audio_over_transport{0};
    std::atomic<bool> is_connected{false};

    // Received log and the waits on it and on the frame count.
    mutable std::mutex log_mutex;
    // Signalled for new messages, for sent frames and when a connection closes; each wait checks
    // its own condition again.
    mutable std::condition_variable log_changed;
    std::deque<received_message> log;
    // Sum of the text sizes in the log. It must change together with the log, or remember() trims
    // at the wrong point.
    std::size_t log_bytes = 0;

    // Commands of other threads for the worker.
    std::mutex command_mutex;
    // The worker swaps the whole list out at once, so texts keep the order in which they were
    // given.
    std::vector<std::string> metadata_to_send;
    bool close_wanted = false;

    // The screen capture in place of the generator, when the settings ask.
    std::unique_ptr<screen_capture> capture;

    // Worker-only from here.
    bgrx_picture captured;  // the capture's newest picture the worker has
    // Start at the settings' size and follow the capture unless its size is fixed. The low-quality
    // size is derived from these.
    int picture_width = 0, picture_height = 0;  // of the full-quality stream
    std::unique_ptr<video_encoder> encoder;      // the stream of the current quality; multicast: the high one
    std::unique_ptr<video_encoder> low_encoder;  // multicast: the low-quality group's stream
    multicast_groups groups;
    std::array<std::unique_ptr<stream_transport>, 3> multicast;  // indexed by e_multicast_stream
    // -1 while no receiver is connected. Code that calls something which may close the connection
    // checks this again afterwards.
    int connection_fd = -1;
    receiver_session session;
    message_splitter splitter{max_receiver_message};
    std::deque<outgoing> out;
    std::size_t out_offset = 0;  // bytes of out.front() already written
    // Video messages in the queue, including a partly written one; send_frame compares it with the
    // bound before it encodes.
    std::size_t queued_frames = 0;
    std::size_t queued_metadata_bytes = 0;
    std::size_t queued_audio = 0;
    std::string peer_address;   // of the control connection, where stream transports go
    std::string local_address;  // our end of it, where multi-TCP sends from
    // The session's offer count when transports were last chosen; a difference means the receiver
    // has made a new offer.
    std::uint32_t offers_seen = 0;
    std::unique_ptr<stream_transport> video_transport;
    std::unique_ptr<stream_transport> audio_transport;
    std::unique_ptr<audio_encoder> audio;
    clock_type::time_point connected_at{};
    // Also moves past blocks that were skipped or dropped, so it is a place on the audio clock
    // rather than a count of delivered samples.
    std::int64_t audio_position = 0;  // samples per channel sent on this connection
    clock_type::time_point next_periodic{};
    bool close_sent = false;
    // Counts calls of send_frame, also those without a receiver. The moving pattern and the video
    // timecode are derived from it.
    std::uint64_t frame_index = 0;
    // Bytes written to the control connection; what goes over a stream transport is not in it.
    std::uint64_t bytes_sent = 0;
    clock_type::time_point next_report{};

    // The format is argument 2 for the compiler's check because the hidden this pointer is
    // argument 1.
    void logf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void wake();
    void run();
    void accept_connection();
    void close_connection(const char* why);
    void read_connection();
    void write_connection();
    void handle_message(std::vector<std::uint8_t>& message);
    void queue_metadata(const std::string& text);
    void send_frame();
    void send_audio();
    void send_timed_metadata();
    void update_transports();
    void update_multicast();
    void flush_transports();
    void drop_transports();
    // Sends a video or audio message over the stream's transport, or queues
    // it on the control connection when there is none.
    e_sent send_stream_message(std::unique_ptr<stream_transport>& transport, std::vector<std::uint8_t> message,
                               e_outgoing what);
    // Encodes this tick's picture with `e` and sends it as a frame of that
    // quality; whether it went out, and whether it was a keyframe.
    struct picture_result {
        bool sent = false;
        bool keyframe = false;
    };
    picture_result send_picture(video_encoder& e, int quality, std::unique_ptr<stream_transport>& transport,
                                std::uint16_t sequence, bool keyframe);
    // Leaves e with an encoder of the right size for that quality, or returns false with e empty.
    bool ensure_encoder(std::unique_ptr<video_encoder>& e, int quality);
    void take_captured_picture();
    void remember(received_message m);
};

// Formats into a fixed buffer, so a long line, such as one with a large received text, is cut at
// 1023 characters.
void source::state::logf(const char* format, ...)
{
    if (!settings.log) return;
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "[%s] %s\n", settings.name.c_str(), line);
}

// Adds one to the eventfd's counter. Several wakes before the worker looks merge into one, which
// is why the worker takes all waiting commands each time.
void source::state::wake()
{
    const std::uint64_t one = 1;
    // The result can be ignored: a write refused because the counter is full means the descriptor
    // is readable already, so the worker wakes anyway.
    [[maybe_unused]] const ssize_t n = ::write(wake_fd, &one, sizeof one);
}

// Appends, then drops the oldest entries until both bounds hold, and wakes the waiting threads.
void source::state::remember(received_message m)
{
    std::lock_guard lock(log_mutex);
    log_bytes += m.text.size();
    log.push_back(std::move(m));
    // A single text larger than the byte bound removes itself too and leaves the log empty, hence
    // the check for an empty log.
    while (!log.empty() && (log.size() > received_log_entries || log_bytes > received_log_bytes)) {
        log_bytes -= log.front().text.size();
        log.pop_front();
    }
    log_changed.notify_all();
}

// Queues a text for the current receiver, or drops it silently when there is none. The message is
// built with the metadata version the session holds now; a later change of version does not touch
// what is queued.
void source::state::queue_metadata(const std::string& text)
{
    if (connection_fd < 0) return;
    std::vector<std::uint8_t> m = make_metadata_message(text, 0, session.metadata_version);
    // The bound counts whole messages, headers included, and write_connection subtracts the same
    // size once a message is out.
    if (queued_metadata_bytes + m.size() > max_queued_metadata_bytes) {
        logf("receiver does not read: metadata dropped");
        return;
    }
    queued_metadata_bytes += m.size();
    logf("sending metadata (version %u): %s", unsigned(session.metadata_version), text.c_str());
    out.push_back({std::move(m), e_outgoing::metadata});
}

// Takes one waiting receiver and resets what belonged to the previous connection, then queues the
// opening metadata. Those texts come last because queue_metadata needs connection_fd and the new
// session.
void source::state::accept_connection()
{
    sockaddr_in peer{};
    socklen_t peer_length = sizeof peer;
    // The socket must not block: reads and writes go on until the kernel reports EAGAIN, and a
    // blocking call would hold up the frames.
    const int fd = ::accept4(listen_fd, reinterpret_cast<sockaddr*>(&peer), &peer_length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    // One receiver at a time; the newest wins, so that a receiver that
    // reconnects before we noticed its old connection end is served.
    if (connection_fd >= 0) close_connection("a new receiver connected");
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (settings.send_buffer_bytes > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &settings.send_buffer_bytes, sizeof settings.send_buffer_bytes);
    connection_fd = fd;
    // Versions, quality and stream requests of the last receiver must not carry over to this one.
    session = receiver_session{};
    offers_seen = 0;
    drop_transports();
    connected_at = clock_type::now();
    // Makes the first periodic metadata due at once rather than a second after connecting.
    next_periodic = connected_at;
    audio_position = 0;
    close_sent = false;
    // Throws away a half-received message of the old connection, whose bytes would otherwise be
    // joined to the new one's.
    splitter = message_splitter{max_receiver_message};
    accepted.fetch_add(1);
    is_connected = true;
    char address[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
    peer_address = address;
    // The listening socket may be bound to a wildcard address, so the address this receiver
    // actually reached is asked of the accepted socket.
    sockaddr_in self{};
    socklen_t self_length = sizeof self;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&self), &self_length);
    char own[INET_ADDRSTRLEN] = "0.0.0.0";
    ::inet_ntop(AF_INET, &self.sin_addr, own, sizeof own);
    local_address = own;
    logf("receiver connected from %s:%u", address, unsigned(ntohs(peer.sin_port)));
    // Our version, written at version 1 as every first message is.
    queue_metadata("<zav_version text=\"3\" video=\"4\" audio=\"3\" chunk=\"1\" sdk=\"1.0.0.0\" platform=\"LINUX64\"/>");
    if (settings.failover) queue_metadata(failover_message(*settings.failover));
    if (settings.routing) queue_metadata(routing_message(*settings.routing));
}

void source::state::drop_transports()
{
    video_transport.reset();
    audio_transport.reset();
    for (auto& t : multicast) t.reset();
}

// Closes the connection and discards what was queued for it, including a partly written message.
// Without a connection it does nothing, so run() can call it unconditionally at the end. The
// session stays as it was until the next accept.
void source::state::close_connection(const char* why)
{
    if (connection_fd < 0) return;
    ::shutdown(connection_fd, SHUT_RDWR);
    ::close(connection_fd);
    connection_fd = -1;
    // This destroys the message write_connection holds a reference to, so that function must
    // return right after calling here.
    out.clear();
    out_offset = 0;
    queued_frames = 0;
    queued_metadata_bytes = 0;
    queued_audio = 0;
    drop_transports();
    is_connected = false;
    logf("connection closed: %s", why);
    std::lock_guard lock(log_mutex);
    log_changed.notify_all();
}

// Handles one complete message from the receiver: descrambles it in place, reads its headers, and
// applies metadata to the session. Other kinds are logged and remembered without a text.
void source::state::handle_message(std::vector<std::uint8_t>& m)
{
    // Must come before any header field is read, since the fields are taken from the descrambled
    // bytes.
    descramble_message(m.data(), m.size());
    const message_header h = read_message_header(m.data());
    received_message r;
    r.kind = h.kind;
    // The scrambling flag shares the field with the version number, so it is masked out here and
    // kept on its own below.
    r.version = std::uint16_t(h.version & ~version_scrambled_bit);
    r.scrambled = (h.version & version_scrambled_bit) != 0;
    if (h.kind != e_metadata) {
        logf("ignored a message of kind %u from the receiver", unsigned(h.kind));
        remember(std::move(r));
        return;
    }
    const std::uint8_t* kind_header = m.data() + message_header_size;
    if (h.kind_header_length >= 8) std::memcpy(&r.timecode, kind_header, 8);
    const char* text = reinterpret_cast<const char*>(kind_header + h.kind_header_length);
    // Ends at the first null or at the payload's length, whichever comes first, so a text without
    // a terminator is accepted too.
    r.text.assign(text, strnlen(text, h.payload_length));
    logf("received (version %u%s): %s", unsigned(r.version), r.scrambled ? "" : ", not scrambled", r.text.c_str());
    // A text with no readable element changes nothing in the session but is still logged and
    // remembered.
    if (const auto element = read_first_element(r.text)) {
        const std::string meaning = apply_receiver_message(session, *element);
        if (!meaning.empty()) logf("%s", meaning.c_str());
    }
    // Remembered last, so that a thread woken by this message finds it already applied to the
    // session.
    remember(std::move(r));
}

// Reads until the socket has no more, feeding each chunk to the splitter and handling each message
// that is complete. A message may span several chunks, or one chunk may hold several messages.
void source::state::read_connection()
{
    std::uint8_t chunk[read_chunk];
    for (;;) {
        const ssize_t n = ::recv(connection_fd, chunk, sizeof chunk, 0);
        if (n == 0) return close_connection("the receiver closed it");
        if (n < 0) {
            // None of these is a failure. Poll reports the socket again as long as unread data is
            // there.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
            return close_connection(std::strerror(errno));
        }
        if (!splitter.append(chunk, std::size_t(n)))
            return close_connection("the receiver announced a message over the size bound");
        std::vector<std::uint8_t> message;
        while (connection_fd >= 0 && splitter.next(message)) handle_message(message);
        // Runs after all complete messages of a chunk, so several offers in one chunk lead to one
        // change of transports.
        update_transports();
        // A short read means the socket was most likely empty, which saves a recv; anything that
        // came since shows up in the next poll.
        if (connection_fd < 0 || std::size_t(n) < sizeof chunk) return;
    }
}

// Writes queued messages in order until the queue is empty or the socket is full. If a 100000-byte
// message gets 60000 bytes out, out_offset becomes 60000 and the next send offers the remaining
// 40000.
void source::state::write_connection()
{
    while (connection_fd >= 0 && !out.empty()) {
        outgoing& o = out.front();
        // With MSG_NOSIGNAL a write to a closed connection returns an error here instead of
        // raising SIGPIPE, which by default ends the process.
        const ssize_t n = ::send(connection_fd, o.bytes.data() + out_offset, o.bytes.size() - out_offset, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
            return close_connection(std::strerror(errno));
        }
        out_offset += std::size_t(n);
        bytes_sent += std::uint64_t(n);
        if (out_offset < o.bytes.size()) continue;
        // The counters drop when the last byte is written, so a partly sent message still counts
        // against its bound.
        if (o.what == e_outgoing::video) --queued_frames;
        else if (o.what == e_outgoing::audio) --queued_audio;
        else queued_metadata_bytes -= o.bytes.size();
        out.pop_front();
        out_offset = 0;
    }
}

// Keeps the encoder while its size fits and replaces it otherwise. A changed quality shows up as a
// changed size too, so on a single connection this is also what switches between high and low.
bool source::state::ensure_encoder(std::unique_ptr<video_encoder>& e, int quality)
{
    // The low size is half, rounded down to an even number and at least 16: 1080 gives 540, and
    // 1078 gives 538.
    const int w = quality ? picture_width : low_quality_size(picture_width);
    const int h = quality ? picture_height : low_quality_size(picture_height);
    if (e && e->width() == w && e->height() == h) return true;
    if (e) logf("the picture is now %dx%d: a new encoder, starting with a keyframe", w, h);
    std::string error;
    // H.264 is reopened by the name found at start, so a change of size does not move the stream
    // to a different encoder.
    e = open_video_encoder(settings.codec, settings.codec == e_codec::h264 ? encoder_name : std::string(), w, h,
                           settings.frame_rate_n, settings.frame_rate_d, &error, settings.kvq_mode);
    if (!e) {
        logf("%s", error.c_str());
        return false;
    }
    // A new encoder has no earlier pictures to refer to, and the receiver's decoder must start
    // afresh with it.
    session.keyframe_wanted = true;
    return true;
}

// Fetches the newest grab and lets the stream's size follow it. The new size takes effect when
// send_frame calls ensure_encoder next.
void source::state::take_captured_picture()
{
    if (!capture) return;
    // Half a frame at most, so that a slow grab costs this frame its
    // freshness rather than the stream its rate.
    const auto period = std::chrono::milliseconds(1000) * settings.frame_rate_d / settings.frame_rate_n;
    // At 60 fps the period is 16 ms in whole milliseconds and the wait 8 ms. The limits matter at
    // the ends: 5 fps would give 100 ms and is held to 50.
    const auto wait = std::clamp<std::chrono::milliseconds>(period / 2, std::chrono::milliseconds(5),
                                                            std::chrono::milliseconds(50));
    // Until the first picture, black at the settings' size; after one, the
    // newest picture, again when a grab fails (a window gone keeps its last
    // picture on the stream while it is looked for).
    if (!capture->next_picture(captured, wait) || settings.capture_size_fixed) return;
    const picture_size size = encoded_size_of(captured.width, captured.height);
    picture_width = size.width;
    picture_height = size.height;
}

// Sends the picture of one tick. It settles the picture's size and the encoders first, then takes
// a sequence number, checks the queue bound, and encodes once for each quality that is to go out.
void source::state::send_frame()
{
    // Counted before the early return, so pattern and timecode move on while no one watches.
    ++frame_index;
    if (connection_fd < 0 || !session.video_enabled) return;
    take_captured_picture();
    // A slot is filled only while its group's transport is open, so an empty pointer means that
    // quality is not multicast now.
    auto& high = multicast[std::size_t(e_multicast_stream::video_high)];
    auto& low = multicast[std::size_t(e_multicast_stream::video_low)];
    const bool over_multicast = high || low;
    // Multicast feeds both qualities at once whatever the receiver asked:
    // it picks one by the group it joins.
    if (over_multicast ? (high && !ensure_encoder(encoder, 1)) || (low && !ensure_encoder(low_encoder, 0))
                       : !ensure_encoder(encoder, session.quality))
        return;
    // Taken before the bound is checked, so a dropped frame uses up its number. Both multicast
    // qualities of a tick carry the same one.
    const std::uint16_t sequence = session.sequence++;
    // The bound concerns the control connection's queue; a transport reports its own drops through
    // send_picture.
    if (!over_multicast && !video_transport && queued_frames >= max_queued_frames) {
        // The gap in the sequence tells the receiver; the keyframe after it
        // lets the receiver decode again.
        dropped.fetch_add(1);
        session.keyframe_wanted = true;
        return;
    }
    // A keyframe request reaches every encoder: the source cannot tell which
    // group the asking receiver has joined, and a receiver that switches
    // quality joins the other group and needs one there too.
    const bool keyframe = session.keyframe_wanted;
    bool any_sent = false, all_keyframes = true, any_keyframe = false;
    // Combines the results of one or two pictures. If the high one goes out as a keyframe and the
    // low one is dropped, any_sent is true but all_keyframes is false, so the request stays open.
    const auto account = [&](picture_result r) {
        any_sent |= r.sent;
        any_keyframe |= r.sent && r.keyframe;
        all_keyframes &= r.sent && r.keyframe;
    };
    if (over_multicast) {
        if (high) account(send_picture(*encoder, 1, high, sequence, keyframe));
        if (low) account(send_picture(*low_encoder, 0, low, sequence, keyframe));
    } else {
        account(send_picture(*encoder, session.quality, video_transport, sequence, keyframe));
    }
    // Cleared only when this tick was asked for a keyframe and each picture went out as one. A
    // request raised while sending an ordinary frame, such as by a failing transport, therefore
    // survives to the next tick.
    if (keyframe && all_keyframes) session.keyframe_wanted = false;
    if (!any_sent) return;
    if (any_keyframe) keyframes.fetch_add(1);
    frames.fetch_add(1);
    {
        // The count was raised without the lock, so the signal is given under it: a waiting thread
        // has then either seen the new count or is already asleep and gets woken.
        std::lock_guard lock(log_mutex);
        log_changed.notify_all();
    }
    const auto now = clock_type::now();
    if (now >= next_report) {
        next_report = now + std::chrono::seconds(5);
        logf("%llu frames sent (%llu keyframes, %llu dropped), %llu bytes", (unsigned long long)frames.load(),
             (unsigned long long)keyframes.load(), (unsigned long long)dropped.load(),
             (unsigned long long)bytes_sent);
    }
}

// Encodes the current picture and sends it with its header fields and metadata. An empty result
// means nothing went out, and a keyframe request then stays open in the session.
source::state::picture_result source::state::send_picture(video_encoder& e, int quality,
                                                          std::unique_ptr<stream_transport>& transport,
                                                          std::uint16_t sequence, bool keyframe)
{
    // The atomics are read once, so a colour or pattern set by another thread during encoding
    // cannot change a picture halfway.
    const bool moving_now = moving.load();
    const std::uint32_t rgb = colour.load();
    const std::uint64_t index = frame_index;
    // The encoder calls back with the planes to fill, so the picture is written straight into them
    // at the encoder's own size.
    encoded_frame f = e.encode(
        [&](const planes_420& p) {
            // The half-size stream samples every second pixel of the capture.
            if (capture) convert_bgrx_to_420(captured, p, p.width < picture_width ? 1 : 0);
            else if (moving_now) fill_pattern(p, index);
            else fill_solid(p, rgb);
        },
        keyframe, sequence);
    // The encoder gave no data for this picture. The sequence number is used up, but the frame
    // does not count as dropped.
    if (f.payload.empty()) return {};

    video_fields v;
    v.fourcc = e.fourcc();
    v.xres = e.width();
    v.yres = e.height();
    v.frame_rate_n = settings.frame_rate_n;
    v.frame_rate_d = settings.frame_rate_d;
    v.aspect = float(v.xres) / float(v.yres);
    v.frame_format = 0;
    v.quality = quality;
    v.quality_timestamp = session.quality_timestamp;
    // In units of 100 ns, multiplied before dividing so that rounding does not add up: at
    // 30000/1001 fps, frame 30 gets 10010000, which is 1.001 seconds.
    v.timecode = std::int64_t(index * 10'000'000ull * std::uint64_t(settings.frame_rate_d) /
                              std::uint64_t(settings.frame_rate_n));
    v.timestamp = utc_now_100ns();
    std::string metadata = settings.frame_metadata;
    // The hash replaces the configured frame metadata instead of joining it, and is taken over the
    // encoded bytes, not the picture.
    if (settings.hash_frames) {
        char hash[40];
        std::snprintf(hash, sizeof hash, "<zav_hash val=\"%08x\"/>",
                      unsigned(Zivurav::fnv1a_32(f.payload.data(), f.payload.size(), Zivurav::fnv1a_32_offset_basis)));
        metadata = hash;
    }
    const e_sent sent = send_stream_message(
        transport, make_video_message(v, metadata, f.payload.data(), f.payload.size(), session.video_version),
        e_outgoing::video);
    if (sent == e_sent::dropped) {
        // The receiver reads too slowly: this frame is lost, so the next
        // one must let it decode again.
        dropped.fetch_add(1);
        session.keyframe_wanted = true;
        return {};
    }
    if (f.keyframe)
        logf("sending keyframe %u: %dx%d, %zu bytes, %s quality, video version %u", unsigned(sequence), v.xres,
             v.yres, f.payload.size(), v.quality ? "high" : "low", unsigned(session.video_version));
    return {true, f.keyframe};
}

// Tries the stream's transport first and falls back to the control connection when it fails. A
// drop can only come from a transport; the queue takes what it is given, so callers check its
// bound beforehand.
e_sent source::state::send_stream_message(std::unique_ptr<stream_transport>& transport,
                                          std::vector<std::uint8_t> message, e_outgoing what)
{
    if (transport) {
        // The message is still held here after a failed send, so the same one goes on the queue
        // below and the stream loses nothing in the change.
        const e_sent r = transport->send(message);
        if (r == e_sent::sent) (what == e_outgoing::video ? video_over_transport : audio_over_transport).fetch_add(1);
        if (r != e_sent::failed) return r;
        // The control connection takes the stream from here on.
        logf("%s %s transport failed; the control connection carries it", what == e_outgoing::video ? "video" : "audio",
             transport->name());
        // The pointer is passed by reference, so this empties the caller's own field and later
        // messages go straight to the queue.
        transport.reset();
        if (what == e_outgoing::video) session.keyframe_wanted = true;
    }
    if (what == e_outgoing::video) ++queued_frames;
    else ++queued_audio;
    out.push_back({std::move(message), what});
    return e_sent::sent;
}

// Pushes out bytes that the video and audio transports still hold, and drops a transport whose
// flush fails. Later messages of that stream then go over the control connection.
void source::state::flush_transports()
{
    const auto flush = [&](std::unique_ptr<stream_transport>& t, const char* stream) {
        if (!t || t->flush()) return;
        logf("%s %s transport failed; the control connection carries it", stream, t->name());
        t.reset();
        // Bytes still waiting in the failed transport are lost, so video has to restart at a
        // keyframe; audio just goes on with its next block.
        if (std::string_view(stream) == "video") session.keyframe_wanted = true;
    };
    flush(video_transport, "video");
    flush(audio_transport, "audio");
}

// Chooses the way for each stream again when the receiver has made a new offer; otherwise it
// returns at once, so it is cheap to call after each read.
void source::state::update_transports()
{
    if (connection_fd < 0 || session.offers_changed == offers_seen) return;
    offers_seen = session.offers_changed;
    if (settings.transport == e_transport::multicast) return update_multicast();
    // Holds references, so resetting or opening through p changes the source's own transport
    // although p is const.
    struct stream_part {
        const char* name;
        const stream_offer& offer;
        std::unique_ptr<stream_transport>& transport;
    };
    for (const stream_part& p : {stream_part{"video", session.video_offer, video_transport},
                                 stream_part{"audio", session.audio_offer, audio_transport}}) {
        // The old transport is closed before the new one is opened, also when the stream ends up
        // on the control connection.
        p.transport.reset();
        if (settings.transport == e_transport::control) continue;
        if (std::string_view(p.name) == "audio" && !audio) continue;
        std::string why;
        p.transport = open_stream_transport(settings.transport, p.offer, peer_address, local_address,
                                            settings.udp_drop_one_in, &why);
        if (p.transport) logf("sending %s over %s", p.name, p.transport->name());
        else logf("sending %s over the control connection: %s", p.name, why.c_str());
        // A new transport starts with a keyframe, as the receiver's decoder
        // may only now begin to see this stream.
        if (p.transport && std::string_view(p.name) == "video") session.keyframe_wanted = true;
    }
}

// Opens the groups the receiver will join, closes those it will not, and announces the open ones.
// Both video groups follow the single video offer.
void source::state::update_multicast()
{
    // The receiver says in its stream request whether it will join our
    // groups; one that will not (multicast refused, loopback) gets the
    // stream over the control connection.
    const bool wanted[3] = {session.video_offer.multicast, session.video_offer.multicast,
                            audio && session.audio_offer.multicast};
    bool opened = false;
    for (std::size_t i = 0; i < multicast.size(); ++i) {
        auto& t = multicast[i];
        if (!wanted[i]) {
            t.reset();
            continue;
        }
        // A group already open stays open, so a repeated request neither interrupts it nor
        // announces it again.
        if (t) continue;
        const multicast_group& g = groups[i];
        std::string why;
        t = open_multicast_transport(g.address, g.port, g.id, settings.multicast_interface, &why);
        if (!t) {
            logf("%s; the control connection carries that stream", why.c_str());
            continue;
        }
        logf("sending %s to multicast group %s:%u id %u", g.type, g.address.c_str(), unsigned(g.port),
             unsigned(g.id));
        opened = true;
    }
    if (!opened) return;
    // Lists all groups open now, not just those opened in this call, since the announcement
    // describes the whole set.
    const std::array<bool, 3> sent = {multicast[0] != nullptr, multicast[1] != nullptr, multicast[2] != nullptr};
    queue_metadata(multicast_announcement(groups, sent));
    // A receiver joining a group starts to decode at a keyframe.
    session.keyframe_wanted = true;
}

// Sends the blocks that have fallen due since the connection began. The time passed gives a sample
// position, and blocks go out while a whole one fits before it.
void source::state::send_audio()
{
    if (!audio || connection_fd < 0 || !session.audio_enabled) return;
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(clock_type::now() - connected_at);
    // At 48000 samples a second, 1.5 seconds after connecting, 72000 samples are due.
    const std::int64_t due = elapsed.count() * audio->rate() / 1'000'000;
    const int block = audio->block_samples();
    if (due - audio_position > std::int64_t(block) * max_audio_blocks_behind)
        audio_position = due - due % block;
    while (audio_position + block <= due) {
        std::vector<std::uint8_t> payload = audio->next_block();
        const std::int64_t position = audio_position;
        // Advanced before any block is skipped, so later blocks keep their place in time and a gap
        // shows in the timecodes.
        audio_position += block;
        if (payload.empty()) continue;
        auto& transport = multicast[std::size_t(e_multicast_stream::audio)]
                              ? multicast[std::size_t(e_multicast_stream::audio)]
                              : audio_transport;
        // The block has been taken from the encoder already, so dropping it loses its sound but
        // does not delay what follows.
        if (!transport && queued_audio >= max_queued_audio_blocks) continue;
        audio_fields f;
        f.fourcc = audio->fourcc();
        f.samples = block;
        f.channels = audio->channels();
        f.sample_rate = audio->rate();
        // The block's start in units of 100 ns: position 48000 at 48000 Hz gives 10000000, one
        // second.
        f.timecode = position * 10'000'000 / audio->rate();
        f.timestamp = utc_now_100ns();
        send_stream_message(transport,
                            make_audio_message(f, "", payload.data(), payload.size(), session.audio_version),
                            e_outgoing::audio);
        audio_blocks.fetch_add(1);
    }
}

// Sends the periodic text once a second and, if set, the close request after its delay.
void source::state::send_timed_metadata()
{
    if (connection_fd < 0) return;
    const auto now = clock_type::now();
    if (!settings.periodic_metadata.empty() && now >= next_periodic) {
        // Counted from now rather than from the last due time, so a stall does not lead to several
        // texts in a row.
        next_periodic = now + std::chrono::seconds(1);
        queue_metadata(settings.periodic_metadata);
    }
    if (settings.close_after_ms > 0 && !close_sent &&
        now >= connected_at + std::chrono::milliseconds(settings.close_after_ms)) {
        // Set once per connection. This only asks the receiver to close; the connection stays open
        // on this side.
        close_sent = true;
        queue_metadata("<zav_close/>");
    }
}

// The worker's loop: send the frame if its time has come, then audio and timed metadata, then
// sleep in poll until the next of these or until a socket or a command needs attention.
void source::state::run()
{
    const auto start = clock_type::now();
    // Computed from the tick number and the start, not by adding up periods, so rounding does not
    // build up: at 30000/1001 fps, tick 30 is due at exactly 1.001 seconds.
    const auto due = [&](std::uint64_t i) {
        return start + std::chrono::nanoseconds(std::int64_t(i * 1'000'000'000ull * std::uint64_t(settings.frame_rate_d) /
                                                             std::uint64_t(settings.frame_rate_n)));
    };
    std::uint64_t tick = 0;
    while (!stopping.load()) {
        const auto now = clock_type::now();
        if (now >= due(tick)) {
            send_frame();
            ++tick;
            // After a stall (a slow encoder, a suspended process) start
            // counting again instead of sending the missed frames in a burst.
            if (clock_type::now() >= due(tick)) {
                const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(clock_type::now() - start);
                // The first tick still ahead: at 25 fps with 1.01 seconds passed, 25 whole periods
                // are over, so the next tick is 26, due at 1.04 seconds.
                tick = std::uint64_t(elapsed.count()) * std::uint64_t(settings.frame_rate_n) /
                           (1'000'000'000ull * std::uint64_t(settings.frame_rate_d)) + 1;
            }
            // The new frame starts out at once instead of waiting for poll to report the socket
            // writable.
            write_connection();
        }
        send_audio();
        send_timed_metadata();
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due(tick) - clock_type::now());
        // Audio blocks and timed messages fall between the frames.
        if (audio || !settings.periodic_metadata.empty() || settings.close_after_ms > 0)
            wait = std::min(wait, std::chrono::milliseconds(audio_block_ms / 2));
        // Rebuilt each round because descriptors and events change. The code below relies on the
        // places 0, 1 and 2; the transports' entries come after them.
        std::vector<pollfd> fds = {{listen_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}, {connection_fd, POLLIN, 0}};
        // Asked for only while something is queued; an idle socket is nearly always writable and
        // would make poll return at once each time.
        if (!out.empty()) fds[2].events |= POLLOUT;
        const nfds_t count = connection_fd >= 0 ? 3 : 2;
        fds.resize(count);
        // Transports with queued bytes wake us when their sockets take more.
        if (video_transport) video_transport->add_pending(fds);
        if (audio_transport) audio_transport->add_pending(fds);
        // The wait was cut to whole milliseconds, so one is added: 3.7 ms becomes 4, not 3, and
        // the loop does not spin just before the frame. A wait already past becomes 0, since a
        // negative timeout would block without end.
        const int ready = ::poll(fds.data(), fds.size(), int(std::max<std::int64_t>(0, wait.count() + 1)));
        // Usually a signal; the results are not valid, so the loop starts over and checks for
        // stopping.
        if (ready < 0) continue;
        flush_transports();
        // A receiver that connects while none is connected is taken before
        // the commands: it may already see itself connected and its caller
        // have asked for a message to it, which would otherwise be dropped
        // for want of a connection.
        bool taken_first = false;
        if (connection_fd < 0 && (fds[0].revents & POLLIN)) {
            accept_connection();
            taken_first = true;
        }
        if (fds[1].revents & POLLIN) {
            std::uint64_t v;
            // Resets the counter before the commands are taken. A command added after the swap
            // makes the descriptor readable again and is found in the next round.
            [[maybe_unused]] const ssize_t n = ::read(wake_fd, &v, sizeof v);
            std::vector<std::string> texts;
            bool close = false;
            {
                std::lock_guard lock(command_mutex);
                // Taken out under the lock and handled after it, so callers are not held up by the
                // work on the messages.
                texts.swap(metadata_to_send);
                close = std::exchange(close_wanted, false);
            }
            for (const std::string& t : texts) queue_metadata(t);
            if (close) close_connection("closed by request");
        }
        if (!taken_first && (fds[0].revents & POLLIN)) accept_connection();
        // An accept or a close above may have changed the connection, and events polled on the old
        // descriptor must not be applied to the new one.
        if (count == 3 && connection_fd == fds[2].fd) {
            // A hang-up or an error is also handled by reading: recv then returns 0 or the error,
            // and the connection is closed with that reason.
            if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) read_connection();
            if (connection_fd >= 0 && (fds[2].revents & POLLOUT)) write_connection();
        }
        // Sends what this round queued, such as announcements or commands, without waiting for
        // another poll.
        if (connection_fd >= 0 && !out.empty()) write_connection();
    }
    close_connection("the source stops");
}

// Opens what the source needs, and returns null with the reason in error when a step fails. The
// worker starts last, so until then this thread can fill the state without locks.
std::unique_ptr<source> source::start(const source_settings& settings, std::string* error)
{
    const auto fail = [&](std::string why) -> std::unique_ptr<source> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    if (std::string why = check_settings(settings); !why.empty()) return fail(why);
    auto s = std::make_unique<state>();
    s->settings = settings;
    s->colour = settings.colour;
    s->picture_width = settings.width;
    s->picture_height = settings.height;
    s->moving = settings.moving_pattern;
    if (settings.transport == e_transport::multicast) s->groups = plan_multicast_groups(settings, std::random_device{}());
    std::string why;
    // Opened here rather than at the first frame, so a missing encoder fails the start. Its name
    // is kept for reopening at another size.
    s->encoder = open_video_encoder(settings.codec, settings.encoder, settings.width, settings.height,
                                    settings.frame_rate_n, settings.frame_rate_d, &why, settings.kvq_mode);
    if (!s->encoder) return fail(why);
    s->encoder_name = s->encoder->name();
    if (settings.audio != e_audio::none) {
        s->audio = audio_encoder::open(settings.audio, settings.audio_rate, settings.audio_channels, &why);
        if (!s->audio) return fail(why);
    }
    // Before listening: a capture whose display does not open ends the
    // source here, instead of it sending black pictures of nothing.
    if (!settings.capture.empty()) {
        s->capture = screen_capture::start(settings.display, *read_capture_target(settings.capture), settings.log,
                                           &why);
        if (!s->capture) return fail("no capture of " + settings.capture + ": " + why);
    }

    s->listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s->listen_fd < 0) return fail(std::string("no socket: ") + std::strerror(errno));
    // Lets a new source listen on a port whose earlier connections are still in TIME_WAIT.
    const int one = 1;
    ::setsockopt(s->listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(settings.port);
    ::inet_pton(AF_INET, settings.bind_address.c_str(), &a.sin_addr);
    if (::bind(s->listen_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 || ::listen(s->listen_fd, 4) < 0) {
        // Read before the socket is closed, since close may change errno.
        const std::string e = std::strerror(errno);
        ::close(s->listen_fd);
        return fail("cannot listen on " + settings.bind_address + ":" + std::to_string(settings.port) + ": " + e);
    }
    socklen_t length = sizeof a;
    ::getsockname(s->listen_fd, reinterpret_cast<sockaddr*>(&a), &length);
    // Port 0 in the settings lets the system pick one, so the port in use is read back from the
    // socket.
    s->port = ntohs(a.sin_port);
    s->wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (s->wake_fd < 0) {
        ::close(s->listen_fd);
        return fail(std::string("no event: ") + std::strerror(errno));
    }
    const std::string coding =
        settings.codec == e_codec::kvq2 ? s->encoder_name + ", every frame a key picture" : "H.264 by " + s->encoder_name;
    // A capture without a fixed size sends what it grabs at the grab's size;
    // the settings' size is only that of the black pictures before the first.
    const bool capture_sized = !settings.capture.empty() && !settings.capture_size_fixed;
    char size[64];
    std::snprintf(size, sizeof size, capture_sized ? "the capture's size (black %dx%d until the first grab)" : "%dx%d",
                  settings.width, settings.height);
    s->logf("listening on %s:%u, %s at %d/%d fps, %s", settings.bind_address.c_str(), unsigned(s->port), size,
            settings.frame_rate_n, settings.frame_rate_d, coding.c_str());
    if (s->capture) {
        const char* environment_display = std::getenv("DISPLAY");
        const std::string display = !settings.display.empty() ? settings.display
                                    : environment_display     ? std::string(environment_display)
                                                              : std::string();
        // The first grab's outcome: a window not there yet is said here
        // once, and its appearing by the capture's own line.
        const std::string now = s->capture->state_text();
        const bool waiting = !s->capture->capturing();
        s->logf("pictures captured from %s on display %s: %s%s", settings.capture.c_str(), display.c_str(),
                now.c_str(), waiting ? "; black pictures until the first grab (tried again once a second)" : "");
    }
    // The state lives on the heap and keeps its address when its owner is moved into the source.
    // The source's destructor joins the thread before the state is freed, so the pointer stays
    // valid for as long as run() uses it.
    state* raw = s.get();
    s->worker = std::thread([raw] { raw->run(); });
    return std::unique_ptr<source>(new source(std::move(s)));
}

source::source(std::unique_ptr<state> s) : state_(std::move(s)) {}

source::~source() { stop(); }

// Ends the worker and closes its descriptors. After the first call the thread is no longer
// joinable, so a further call, such as the destructor's, returns at once and nothing is closed
// twice.
void source::stop()
{
    if (!state_->worker.joinable()) return;
    // The flag is set before the wake, or the worker could wake, find it unset and go back to
    // sleep.
    state_->stopping = true;
    state_->wake();
    // The descriptors are closed after the join because the worker polls them until it ends.
    state_->worker.join();
    ::close(state_->listen_fd);
    ::close(state_->wake_fd);
}

// Fixed before the worker starts and unchanged since, so it is read without a lock, as is the
// encoder's name.
std::uint16_t source::port() const { return state_->port; }
const std::string& source::encoder_name() const { return state_->encoder_name; }
// Keeps the low 24 bits. The worker picks the colour up with the next picture, and it shows only
// while neither the moving pattern nor a capture is in use.
void source::set_colour(std::uint32_t rgb) { state_->colour = rgb & 0xffffff; }
void source::set_pattern(bool moving) { state_->moving = moving; }
std::uint64_t source::frames_sent() const { return state_->frames.load(); }
std::uint64_t source::keyframes_sent() const { return state_->keyframes.load(); }
std::uint64_t source::frames_dropped() const { return state_->dropped.load(); }
std::uint64_t source::audio_blocks_sent() const { return state_->audio_blocks.load(); }
std::uint64_t source::video_sent_over_transport() const { return state_->video_over_transport.load(); }
std::uint64_t source::audio_sent_over_transport() const { return state_->audio_over_transport.load(); }
std::uint64_t source::connections_accepted() const { return state_->accepted.load(); }
bool source::connected() const { return state_->is_connected.load(); }

// Returns a copy made under the lock, so the caller can go through it while the worker adds
// messages.
std::vector<received_message> source::received() const
{
    std::lock_guard lock(state_->log_mutex);
    return {state_->log.begin(), state_->log.end()};
}

// Clears the byte count along with the entries, as the two must agree.
void source::clear_received()
{
    std::lock_guard lock(state_->log_mutex);
    state_->log.clear();
    state_->log_bytes = 0;
}

// Looks for the needle anywhere in the metadata texts held in the log. Messages from before the
// call count as well, so clear the log first to wait for a new one; those trimmed from it are no
// longer found.
bool source::wait_for_message(const std::string& needle, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(state_->log_mutex);
    return state_->log_changed.wait_for(lock, timeout, [&] {
        for (const received_message& m : state_->log)
            if (m.kind == e_metadata && m.text.find(needle) != std::string::npos) return true;
        return false;
    });
}

// The count runs from the start of the source, not from this call: to wait for ten more frames,
// pass frames_sent() + 10.
bool source::wait_for_frames(std::uint64_t n, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(state_->log_mutex);
    return state_->log_changed.wait_for(lock, timeout, [&] { return state_->frames.load() >= n; });
}

// Hands the text to the worker and returns. It goes to the receiver connected when the worker
// takes it, and is dropped if there is none then.
void source::send_metadata(const std::string& text)
{
    {
        std::lock_guard lock(state_->command_mutex);
        state_->metadata_to_send.push_back(text);
    }
    state_->wake();
}

// Asks the receiver to close, as an ordinary text; close_connection() ends the connection from
// this side.
void source::send_close() { send_metadata("<zav_close/>"); }

// Returns before the connection is closed, since the worker does that when it wakes. Requests made
// before then merge into one flag.
void source::close_connection()
{
    {
        std::lock_guard lock(state_->command_mutex);
        state_->close_wanted = true;
    }
    state_->wake();
}

}  // namespace Zurudezave::ZAV::TestSource
