/*
 * Ties a frame's release to this object's lifetime, so destroying it is what reports the frame
 * done to the application.
 */
#include "recv/receiver/framesync/video_frame_desc.h"

#include "recv/receiver/framesync/kept_text.h"

namespace Zurudezave::ZAV::Zivurav::framesync {

video_frame_desc::video_frame_desc(uintptr_t t, const video_frame_info& i, ZAV_recv_callbacks* c)
    : token(t), info(i), callbacks(c), kept_metadata(keep_text(i.metadata))
{
    // The copied info still carries the caller's pointer; video_done must get the kept text.
    info.metadata = kept_metadata.get();
}

video_frame_desc::~video_frame_desc()
{
    try {
        if (callbacks) callbacks->video_done(token, true, &info);
    } catch (...) {
        // The application's release must not take the synchroniser down.
    }
}

}  // namespace Zurudezave::ZAV::Zivurav::framesync
