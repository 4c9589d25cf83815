#pragma once
// Typed messages opened from a queue's reference, the way a receiver builds
// them (their receiving constructors are not for applications).
#include "kelvo/ipc/audio_message.h"
#include "kelvo/ipc/video_message.h"
#include "kelvo/ipc/xml_message.h"

namespace kc3_testing {

struct received_video : Kelvo::Zuzuzerodured3::video::message {
    received_video(unsigned block_id, unsigned offset) : message(block_id, offset) {}
};
struct received_audio : Kelvo::Zuzuzerodured3::audio::message {
    received_audio(unsigned block_id, unsigned offset) : message(block_id, offset) {}
};
struct received_xml : Kelvo::Zuzuzerodured3::xml::message {
    received_xml(unsigned block_id, unsigned offset) : message(block_id, offset) {}
};
struct received_raw : Kelvo::Zuzuzerodured3::raw::message {
    received_raw(unsigned block_id, unsigned offset) : message(block_id, offset) {}
};

}  // namespace kc3_testing
