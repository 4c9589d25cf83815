/*
 * Keeps what a receiver reports in memory so that a test can inspect it. Video is written into one
 * shared buffer that video_request hands out, and video_done copies each good frame from there
 * into a list. Connection changes and source versions are appended to lists under the same lock,
 * and wait() polls a test's condition while holding it. Audio and metadata are not recorded.
 */
#pragma once
// An application callbacks object that records what the receiver delivers.
#include "include/zav_recv.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Zurudezave::ZAV::Zivurav::receiver_testing {

struct recording_callbacks : ::ZAV_recv_callbacks {
    struct frame {
        // A plain copy of the description: the bytes in data belong to this record, but what a
        // pointer inside info refers to is not copied.
        video_frame_info info;
        std::vector<uint8_t> data;
    };
    std::mutex lock;
    std::vector<bool> states;
    std::vector<frame> frames;
    std::vector<std::string> versions;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(8 << 20);
    // When a test clears this, video_request still returns 1 but leaves the output pointer
    // untouched.
    std::atomic<bool> give_buffer{true};
    std::atomic<int> done_calls{0};

    uintptr_t video_request(const video_frame_info*, int*, int*, void** out) override
    {
        if (give_buffer) *out = buffer.data();
        return 1;
    }
    uintptr_t audio_request(const audio_frame_info*, int*, int*, void**) override { return 0; }
    uintptr_t metadata_request(const metadata_frame_info*, void**, const char*) override { return 0; }
    void video_done(uintptr_t, bool failed, const video_frame_info* info) override
    {
        // Failed frames are counted here too, so this number can be higher than the count of
        // stored frames.
        ++done_calls;
        std::lock_guard g(lock);
        if (!failed) frames.push_back({*info, std::vector<uint8_t>(buffer.begin(), buffer.begin() + info->data_size)});
    }
    void audio_done(uintptr_t, bool, const audio_frame_info*) override {}
    void metadata_done(uintptr_t, bool, const metadata_frame_info*) override {}
    void connection_state(bool connected) override
    {
        std::lock_guard g(lock);
        states.push_back(connected);
    }
    void source_version(const char* sdk, const char* platform) override
    {
        std::lock_guard g(lock);
        versions.push_back(std::string(sdk) + "|" + platform);
    }

    // The condition runs with the lock held, so it can read the lists directly but must not take
    // the lock itself, since std::mutex is not recursive.
    template <class Pred>
    bool wait(Pred pred, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000))
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            {
                std::lock_guard g(lock);
                if (pred()) return true;
            }
            // The sleep is outside the locked block, so callbacks can add records between two
            // checks.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

}  // namespace Zurudezave::ZAV::Zivurav::receiver_testing
