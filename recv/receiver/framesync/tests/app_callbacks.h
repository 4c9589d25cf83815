/*
 * Plays the application's side of the receive callbacks for the tests. A video or audio request
 * takes its token from one shared counter and lends a buffer, and the matching done call is
 * appended to a list, so a test can compare what was lent with what came back. The callbacks that
 * touch this state take the lock; a test reading a field directly must hold it too, or wait until
 * no other thread is calling.
 */
#pragma once
// An application behind the synchroniser: it hands out numbered tokens with
// buffers of its own and records every done call.
#include "include/zav_recv.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace Zurudezave::ZAV::Zivurav::framesync::testing {

struct app_callbacks : ::ZAV_recv_callbacks {
    struct done_call {
        uintptr_t token;
        bool failed;
    };
    std::mutex lock;
    // Starts at 1 because 0 means refused, so next_token - 1 is how many buffers were lent.
    uintptr_t next_token = 1;
    bool refuse = false;
    int audio_fourcc = 0;     // answered to an audio request when not 0
    int audio_stride = -1;    // answered when not -1
    std::vector<done_call> video_dones;
    std::vector<done_call> audio_dones;
    std::vector<audio_frame_info> audio_requests;
    // Keyed by token and kept after release; adding an entry does not move the samples of the
    // others.
    std::map<uintptr_t, std::vector<float>> audio_buffers;
    // Video tokens all share this one buffer, so a test resizes it before the first request.
    std::vector<unsigned char> video_buffer = std::vector<unsigned char>(64);
    int connection_states = 0;

    uintptr_t video_request(const video_frame_info*, int*, int*, void** buffer) override
    {
        std::lock_guard g(lock);
        if (refuse) return 0;
        *buffer = video_buffer.data();
        return next_token++;
    }
    uintptr_t audio_request(const audio_frame_info* info, int* fourcc, int* stride, void** buffer) override
    {
        std::lock_guard g(lock);
        // Recorded ahead of the refusal, so refused requests are listed too.
        audio_requests.push_back(*info);
        if (refuse) return 0;
        if (audio_fourcc) *fourcc = audio_fourcc;
        *stride = audio_stride != -1 ? audio_stride : info->no_samples * 4;
        const uintptr_t token = next_token++;
        auto& b = audio_buffers[token];
        b.resize(std::size_t(info->no_samples) * std::size_t(info->no_channels));
        *buffer = b.data();
        return token;
    }
    uintptr_t metadata_request(const metadata_frame_info*, void**, const char*) override { return 0; }
    void video_done(uintptr_t token, bool failed, const video_frame_info*) override
    {
        std::lock_guard g(lock);
        video_dones.push_back({token, failed});
    }
    void audio_done(uintptr_t token, bool failed, const audio_frame_info*) override
    {
        std::lock_guard g(lock);
        audio_dones.push_back({token, failed});
    }
    void metadata_done(uintptr_t, bool, const metadata_frame_info*) override {}
    void connection_state(bool) override
    {
        std::lock_guard g(lock);
        ++connection_states;
    }
    void source_version(const char*, const char*) override {}

    std::vector<uintptr_t> released_video()
    {
        std::lock_guard g(lock);
        std::vector<uintptr_t> r;
        for (const done_call& d : video_dones) r.push_back(d.token);
        return r;
    }
    std::size_t audio_released()
    {
        std::lock_guard g(lock);
        return audio_dones.size();
    }
};

}  // namespace Zurudezave::ZAV::Zivurav::framesync::testing
