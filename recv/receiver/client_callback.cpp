#include "recv/receiver/client_callback.h"

namespace Zurudezave::ZAV::Zivurav {

client_callback::client_callback(::ZAV_recv_callbacks* callbacks, const char* receiver_name,
                                 std::shared_ptr<logger> log)
    : callback_receiver_name_(receiver_name ? receiver_name : ""),
      callback_logger_(std::move(log)),
      callbacks_(callbacks),
      callbacks_ex_(callbacks ? dynamic_cast<::ZAV_recv_callbacks_ex*>(callbacks) : nullptr)
{
}

client_callback::~client_callback() = default;

uintptr_t client_callback::video_request(const video_frame_info* info, int* fourcc, int* stride, void** buffer)
{
    return callbacks_ ? callbacks_->video_request(info, fourcc, stride, buffer) : 0;
}
uintptr_t client_callback::audio_request(const audio_frame_info* info, int* fourcc, int* stride, void** buffer)
{
    return callbacks_ ? callbacks_->audio_request(info, fourcc, stride, buffer) : 0;
}
uintptr_t client_callback::metadata_request(const metadata_frame_info* info, void** buffer, const char* text)
{
    return callbacks_ ? callbacks_->metadata_request(info, buffer, text) : 0;
}
void client_callback::video_done(uintptr_t token, bool failed, const video_frame_info* info)
{
    if (callbacks_) callbacks_->video_done(token, failed, info);
}
void client_callback::audio_done(uintptr_t token, bool failed, const audio_frame_info* info)
{
    if (callbacks_) callbacks_->audio_done(token, failed, info);
}
void client_callback::metadata_done(uintptr_t token, bool failed, const metadata_frame_info* info)
{
    if (callbacks_) callbacks_->metadata_done(token, failed, info);
}
void client_callback::connection_state(bool connected)
{
    if (callbacks_) callbacks_->connection_state(connected);
}
void client_callback::source_version(const char* sdk_version, const char* platform)
{
    if (callbacks_) callbacks_->source_version(sdk_version, platform);
}
void client_callback::xml(const char* text)
{
    if (callbacks_ex_) callbacks_ex_->xml(text);
}

}  // namespace Zurudezave::ZAV::Zivurav
