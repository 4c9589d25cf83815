#include "kelvo/bitmaps/download.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

#include "kelvo/bitmaps/freeimage_decode.h"
#include "kelvo/bitmaps/wide_text.h"

namespace Kelvo::Bitmaps::io {

namespace {

using clock = std::chrono::steady_clock;

constexpr std::size_t block_alignment = 128;
// Blocks of a known length are rounded up to this many bytes.
constexpr std::size_t length_rounding = 512;
// Bodies without a length start with this much room.
constexpr std::uint32_t unknown_length_step = 1024;

void global_init()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct easy_deleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct multi_deleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

// What one transfer has seen so far; filled by curl's callbacks.
struct transfer {
    download* target = nullptr;
    CURL* easy = nullptr;
    std::uint32_t max_bytes = 0;
    bool headers_taken = false;
    bool refused = false;       // status, type or length said no: nothing is fetched
    bool length_known = false;
    std::uint32_t expected = 0;  // bytes the block is meant to hold
    std::uint32_t capacity = 0;  // bytes the block holds room for
    std::uint32_t received = 0;
    clock::time_point last_activity;

    // Status, content type and length of the final reply, once.
    bool take_headers()
    {
        if (headers_taken) return !refused;
        headers_taken = true;
        long status = 0;
        if (curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status >= 400 || status <= 0)
            return refuse();
        const char* type = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type) != CURLE_OK || type == nullptr) return refuse();
        // The whole value, parameters included, as the format lookup expects it.
        const FREE_IMAGE_FORMAT fif = format_from_media_type(type);
        if (fif == FIF_UNKNOWN) return refuse();
        target->format = fif;
        curl_off_t length = -1;
        if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
        if (length >= 0) {
            if (length > static_cast<curl_off_t>(max_bytes)) return refuse();
            length_known = true;
            expected = static_cast<std::uint32_t>(length);
            const std::size_t block = (std::size_t{expected} + length_rounding - 1) / length_rounding * length_rounding;
            if (!target->allocate(block, block_alignment)) return refuse();
            capacity = expected;
        } else {
            if (!target->allocate(unknown_length_step, block_alignment)) return refuse();
            capacity = unknown_length_step;
        }
        return true;
    }

    bool refuse()
    {
        refused = true;
        target->release();
        target->format = FIF_UNKNOWN;
        return false;
    }

    bool take(const char* bytes, std::size_t n)
    {
        last_activity = clock::now();
        if (!take_headers()) return false;
        if (length_known) {
            // A server that sends more than it announced gets no further.
            if (n > expected - received) return false;
        } else if (n > capacity - received) {
            if (n > max_bytes - received) return refuse();
            // Room doubles, so a long body costs a few copies, not one per step.
            std::uint64_t room = std::max<std::uint64_t>(std::uint64_t{capacity} * 2, std::uint64_t{received} + n);
            room = std::min<std::uint64_t>(room, max_bytes);
            if (!target->grow(received, static_cast<std::size_t>(room), block_alignment)) return refuse();
            capacity = static_cast<std::uint32_t>(room);
        }
        std::memcpy(target->data + received, bytes, n);
        received += static_cast<std::uint32_t>(n);
        return true;
    }
};

std::size_t on_body(char* bytes, std::size_t size, std::size_t count, void* user)
{
    auto* t = static_cast<transfer*>(user);
    const std::size_t n = size * count;
    return t->take(bytes, n) ? n : 0;
}

std::size_t on_header(char* /*bytes*/, std::size_t size, std::size_t count, void* user)
{
    static_cast<transfer*>(user)->last_activity = clock::now();
    return size * count;
}

}  // namespace

download::download(const wchar_t* url, const download_settings& settings)
{
    if (url == nullptr) return;
    global_init();
    const std::string narrow = wide_to_narrow(url);
    std::unique_ptr<CURL, easy_deleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, multi_deleter> multi(curl_multi_init());
    if (!easy || !multi) return;

    transfer t;
    t.target = this;
    t.easy = easy.get();
    t.max_bytes = settings.max_bytes;

    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, narrow.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout_ms));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    if (curl_multi_add_handle(multi.get(), e) != CURLM_OK) return;

    // The transfer runs on this thread; between steps we watch for a server
    // that went silent after the connection was made.
    const auto receive_timeout = std::chrono::milliseconds(settings.receive_timeout_ms);
    bool connected = false;
    bool timed_out = false;
    int running = 1;
    while (running > 0) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
        if (running == 0) break;
        if (!connected) {
            curl_off_t connect_time = 0;
            if (curl_easy_getinfo(e, CURLINFO_CONNECT_TIME_T, &connect_time) == CURLE_OK && connect_time > 0) {
                connected = true;
                t.last_activity = clock::now();
            }
        } else if (clock::now() - t.last_activity > receive_timeout) {
            timed_out = true;
            break;
        }
        curl_multi_poll(multi.get(), nullptr, 0, 20, nullptr);
    }

    CURLcode result = CURLE_OK;
    bool finished = false;
    int queued = 0;
    while (CURLMsg* m = curl_multi_info_read(multi.get(), &queued)) {
        if (m->msg == CURLMSG_DONE && m->easy_handle == e) {
            result = m->data.result;
            finished = true;
        }
    }
    curl_multi_remove_handle(multi.get(), e);

    const bool complete = finished && result == CURLE_OK && !timed_out;
    // An empty body calls no body callback; its headers are judged here.
    if (complete && !t.take_headers()) return;
    if (t.refused || !t.headers_taken || data == nullptr) {
        release();
        format = FIF_UNKNOWN;
        return;
    }
    if (t.length_known) {
        // A body that ended, failed or went silent before its announced length
        // fetches nothing.
        if (!complete || t.received != t.expected) {
            release();
            format = FIF_UNKNOWN;
            return;
        }
        size = t.expected;
    } else {
        // Without a length, the end of the body is wherever it stopped, be it
        // the close of the connection, a failed read or the server's silence.
        size = t.received;
    }
    position = 0;
}

}  // namespace Kelvo::Bitmaps::io
