/*
 * Callbacks on the receiver's side and a test thread meet here through one mutex. A request fixes
 * the stride and lends out one shared buffer; the done call that follows copies the result from
 * that buffer into a record, using the stride kept from the request. Each done call therefore has
 * to come before the next video or audio request, which would overwrite both. Tests poll the
 * records with wait(), and take the lock themselves to read them afterwards while callbacks can
 * still append.
 */
#pragma once
// An application for the delivery tests: asks for video and audio in chosen
// FourCCs (0 keeps the frame's own), gives buffers sized from each
// descriptor, and records every done call with a copy of what was written.
#include "include/zav_recv.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Zurudezave::ZAV::Zivurav::receiver_testing {

struct delivery_application : ::ZAV_recv_callbacks {
    struct video_done_record {
        video_frame_info info;
        bool failed;
        int stride;
        std::vector<uint8_t> data;
        std::string metadata;
    };
    struct audio_done_record {
        audio_frame_info info;
        bool failed;
        int stride;
        std::vector<float> data;  // channel after channel, stride apart
        std::vector<uint8_t> bytes;
        std::string metadata;
    };
    struct metadata_record {
        metadata_frame_info info;
        std::string text;
    };

    // Not recursive: wait() holds it while the predicate runs, so a predicate must not take it
    // again.
    std::mutex lock;
    std::atomic<uint32_t> video_fourcc{0};
    std::atomic<uint32_t> audio_fourcc{0};
    std::atomic<bool> give_buffer{true};
    // Raised before the lock is taken and also when no buffer is given, so a new count shows that
    // a request has begun, not that it has finished.
    std::atomic<int> video_requests{0};
    std::vector<bool> states;
    std::vector<video_done_record> video;
    std::vector<audio_done_record> audio;
    std::vector<metadata_record> metadata;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(16 << 20);
    std::vector<char> metadata_buffer = std::vector<char>(1 << 16);
    // The done calls are passed no stride, so the last request's value is kept here for video and
    // audio alike.
    int last_stride = 0;

    static int bytes_per_pixel(uint32_t fourcc) { return fourcc == 0x41524742 /* BGRA */ ? 4 : 2; }

    uintptr_t video_request(const video_frame_info* info, int* fourcc, int* stride, void** out) override
    {
        ++video_requests;
        // Must precede the stride, which is worked out from the FourCC finally chosen: 160 pixels
        // give 640 bytes for BGRA and 320 for UYVY.
        if (video_fourcc) *fourcc = int(video_fourcc.load());
        *stride = info->xres * bytes_per_pixel(uint32_t(*fourcc));
        std::lock_guard g(lock);
        last_stride = *stride;
        if (give_buffer) *out = buffer.data();
        // The token is nonzero even when no buffer was handed out.
        return 1;
    }
    uintptr_t audio_request(const audio_frame_info* info, int* fourcc, int* stride, void** out) override
    {
        // The stride below counts four bytes per sample of one channel, so 1600 samples put the
        // channels 6400 bytes apart.
        if (audio_fourcc) *fourcc = int(audio_fourcc.load());
        *stride = int(int64_t(info->no_samples) * 4);
        std::lock_guard g(lock);
        last_stride = *stride;
        if (give_buffer) *out = buffer.data();
        return 2;
    }
    // Metadata always gets a buffer: the tests use texts to know that what
    // was sent before them has been handled.
    uintptr_t metadata_request(const metadata_frame_info*, void** out, const char*) override
    {
        *out = metadata_buffer.data();
        return 3;
    }
    void video_done(uintptr_t, bool failed, const video_frame_info* info) override
    {
        std::lock_guard g(lock);
        video_done_record r{*info, failed, last_stride, {}, info->metadata ? info->metadata : ""};
        if (!failed) {
            // In the asked format, or with none asked, the size is stride times height, such as
            // 320 x 96 = 30720 bytes; a frame in another format is copied by its own data size.
            const std::size_t n = info->fourcc == video_fourcc || !video_fourcc
                                      ? std::size_t(last_stride) * std::size_t(info->yres)
                                      : info->data_size;
            r.data.assign(buffer.begin(), buffer.begin() + long(std::min(n, buffer.size())));
        }
        // The text was copied into the record, so the caller's pointer is not kept beyond this
        // call.
        r.info.metadata = nullptr;
        video.push_back(std::move(r));
    }
    void audio_done(uintptr_t, bool failed, const audio_frame_info* info) override
    {
        std::lock_guard g(lock);
        audio_done_record r{*info, failed, last_stride, {}, {}, info->metadata ? info->metadata : ""};
        if (!failed) {
            r.bytes.assign(buffer.begin(), buffer.begin() + info->data_size);
            if (info->fourcc == 0x70544C46 /* FLTp */) {
                // Channels are packed without the stride's gaps: channel c starts at float c x
                // no_samples.
                r.data.resize(std::size_t(info->no_samples) * std::size_t(info->no_channels));
                for (int c = 0; c < info->no_channels; ++c)
                    std::memcpy(r.data.data() + std::size_t(c) * std::size_t(info->no_samples),
                                buffer.data() + std::size_t(c) * std::size_t(last_stride),
                                std::size_t(info->no_samples) * 4);
            }
        }
        r.info.metadata = nullptr;
        audio.push_back(std::move(r));
    }
    void metadata_done(uintptr_t, bool, const metadata_frame_info* info) override
    {
        std::lock_guard g(lock);
        metadata.push_back({*info, std::string(metadata_buffer.data())});
    }
    void connection_state(bool connected) override
    {
        std::lock_guard g(lock);
        states.push_back(connected);
    }
    void source_version(const char*, const char*) override {}

    template <class Pred>
    bool wait(Pred pred, std::chrono::milliseconds timeout = std::chrono::milliseconds(8000))
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        // The predicate is not tried again once time is up, and a zero timeout returns false
        // without calling it.
        while (std::chrono::steady_clock::now() < end) {
            {
                std::lock_guard g(lock);
                if (pred()) return true;
            }
            // Sleeping outside the lock lets the callbacks in to add records.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

}  // namespace Zurudezave::ZAV::Zivurav::receiver_testing
