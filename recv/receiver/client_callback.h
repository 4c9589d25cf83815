#pragma once
// The receiver instance's face towards its connection: every callback goes on
// to the application's object, and a missing object refuses every frame.
#include "include/zav_recv.h"
#include "runtime/log/logger.h"

#include <memory>
#include <string>

namespace Zurudezave::ZAV::Zivurav {

class client_callback : public ::ZAV_recv_callbacks, public ::ZAV_recv_callbacks_ex {
public:
    client_callback(::ZAV_recv_callbacks* callbacks, const char* receiver_name, std::shared_ptr<logger> log);
    virtual ~client_callback();

    uintptr_t video_request(const video_frame_info* info, int* fourcc, int* stride, void** buffer) override;
    uintptr_t audio_request(const audio_frame_info* info, int* fourcc, int* stride, void** buffer) override;
    uintptr_t metadata_request(const metadata_frame_info* info, void** buffer, const char* text) override;
    void video_done(uintptr_t token, bool failed, const video_frame_info* info) override;
    void audio_done(uintptr_t token, bool failed, const audio_frame_info* info) override;
    void metadata_done(uintptr_t token, bool failed, const metadata_frame_info* info) override;
    void connection_state(bool connected) override;
    void source_version(const char* sdk_version, const char* platform) override;
    void xml(const char* text) override;

protected:
    std::string callback_receiver_name_;
    std::shared_ptr<logger> callback_logger_;
    ::ZAV_recv_callbacks* callbacks_;
    ::ZAV_recv_callbacks_ex* callbacks_ex_;
};

}  // namespace Zurudezave::ZAV::Zivurav
