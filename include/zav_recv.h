#pragma once
// The receive library's exported interface: flat functions with C linkage,
// and the records and interfaces they take.
//
// Compiler ABI: the callbacks interfaces below are C++ classes that the
// library calls through their virtual tables, and the library looks for the
// extended interface with dynamic_cast. An application that implements them
// must therefore be built with the Itanium C++ ABI of GCC 5 or later (g++ or
// clang++ with libstdc++ on x86-64 Linux) and with run-time type information
// enabled (no -fno-rtti). Everything else here is plain data with fixed
// layouts.
#ifndef __cplusplus
#error "zav_recv.h needs C++: the callbacks are C++ interfaces"
#endif
#include <cstddef>
#include <cstdint>

// The video frame descriptor (80 bytes).
struct video_frame_info {
    uint32_t size;        // record size: 80
    uint32_t data_size;   // bytes of payload
    uint32_t fourcc;      // first character in the low byte
    int32_t xres;
    int32_t yres;
    uint8_t alpha;        // 3 bytes of padding follow
    int32_t frame_rate_n;
    int32_t frame_rate_d;
    float aspect_ratio;
    int32_t frame_format_type;  // 0 to 3
    int64_t timecode;
    int64_t timestamp;    // 100 ns units
    int32_t quality;      // 0 low, 1 high; 4 bytes of padding follow
    int64_t quality_timestamp;
    const char* metadata;  // or null
};

// The audio frame descriptor (48 bytes).
struct audio_frame_info {
    uint32_t size;  // record size: 48
    uint32_t data_size;
    uint32_t fourcc;
    int32_t no_samples;  // per channel
    int32_t no_channels;
    int32_t sample_rate;
    int64_t timecode;
    int64_t timestamp;  // 100 ns units
    const char* metadata;
};

// The metadata descriptor (16 bytes).
struct metadata_frame_info {
    uint32_t size;    // record size: 16
    uint32_t length;  // bytes of text, its terminating NUL included
    int64_t timecode;
};

// What the library delivers through. Every operation is called on the
// connection's own thread, one at a time per receiver. A request returns a
// token (null refuses the frame) and stores a buffer; after a non-null token
// with a buffer the matching done operation follows exactly once, with failed
// false when the payload was written into the buffer. Descriptors and texts
// are valid only during the call.
class ZAV_recv_callbacks {
public:
    virtual uintptr_t video_request(const video_frame_info* info, int* fourcc, int* stride, void** buffer) = 0;
    virtual uintptr_t audio_request(const audio_frame_info* info, int* fourcc, int* stride, void** buffer) = 0;
    virtual uintptr_t metadata_request(const metadata_frame_info* info, void** buffer, const char* text) = 0;
    virtual void video_done(uintptr_t token, bool failed, const video_frame_info* info) = 0;
    virtual void audio_done(uintptr_t token, bool failed, const audio_frame_info* info) = 0;
    virtual void metadata_done(uintptr_t token, bool failed, const metadata_frame_info* info) = 0;
    virtual void connection_state(bool connected) = 0;
    virtual void source_version(const char* sdk_version, const char* platform) = 0;
};

// Implemented besides ZAV_recv_callbacks by applications that want the XML
// texts handed to the receiver's callbacks object.
class ZAV_recv_callbacks_ex {
public:
    virtual void xml(const char* text) = 0;
};

static_assert(sizeof(video_frame_info) == 80 && offsetof(video_frame_info, metadata) == 72);
static_assert(sizeof(audio_frame_info) == 48 && offsetof(audio_frame_info, metadata) == 40);
static_assert(sizeof(metadata_frame_info) == 16);

// The record ZAV_recv_create takes. Texts are NUL-terminated UTF-8; a null
// text counts as empty.
struct ZAV_recv_create_settings {
    const char* source_name;     // "MACHINE (name)"
    const char* source_address;  // "zav://...", host:port, "zav-app:..." or another URL
    ZAV_recv_callbacks* callbacks;  // may be null: nothing is delivered
    int32_t option;
    const char* receiver_name;   // identifies this receiver to the source
};

// A receiver handle.
typedef struct ZAV_recv_instance_type* ZAV_recv_instance_t;

#define ZAV_RECV_API extern "C" __attribute__((visibility("default")))

// True when this processor can run the library's kernels.
ZAV_RECV_API bool ZAV_recv_is_supported_CPU(void);
// Counted: every startup wants a shutdown. False on an unsupported processor.
ZAV_RECV_API bool ZAV_recv_startup(void);
ZAV_RECV_API void ZAV_recv_shutdown(void);
// Stores a new receiver in *instance (null on failure). settings must not be null.
ZAV_RECV_API bool ZAV_recv_create(ZAV_recv_instance_t* instance, const ZAV_recv_create_settings* settings);
ZAV_RECV_API void ZAV_recv_destroy(ZAV_recv_instance_t instance);
// False when the text is not well-formed XML or cannot be sent now.
ZAV_RECV_API bool ZAV_recv_send_xml(ZAV_recv_instance_t instance, const char* xml, int64_t timecode);
ZAV_RECV_API bool ZAV_recv_enable_streams(ZAV_recv_instance_t instance, bool video, bool audio, bool metadata);

// The frame synchroniser: a callbacks object to pass to ZAV_recv_create in
// place of the application's own, for applications that pull frames when
// they draw and audio when their device needs it. Video still lands in the
// buffers of the application's video request; audio is resampled to keep its
// queue short. Destroy the receiver before its synchroniser. The
// application's done operations may be called with the synchroniser's locks
// held and must not call back into it.
class ZAV_recv_framesync : public ZAV_recv_callbacks {
protected:
    ZAV_recv_framesync() = default;
    ~ZAV_recv_framesync() = default;
};

// Null when callbacks is null or the rate is negative. An audio output rate
// of 0 keeps the input rate (create, create_v2) or takes the rate of each
// pull (create_v3). create and create_v2 hand out audio in buffers of the
// application's audio request; create_v3 keeps it in its own.
ZAV_RECV_API ZAV_recv_framesync* ZAV_recv_framesync_create(ZAV_recv_callbacks* callbacks);
ZAV_RECV_API ZAV_recv_framesync* ZAV_recv_framesync_create_v2(ZAV_recv_callbacks* callbacks, int audio_sample_rate);
ZAV_RECV_API ZAV_recv_framesync* ZAV_recv_framesync_create_v3(ZAV_recv_callbacks* callbacks, int audio_sample_rate);
ZAV_RECV_API void ZAV_recv_framesync_destroy(ZAV_recv_framesync* framesync);
// The token of the frame to show for a field type (frame format 0 to 3), or 0
// with a zeroed descriptor. Every non-zero result wants its own free.
ZAV_RECV_API uintptr_t ZAV_recv_framesync_zivurav_video(ZAV_recv_framesync* framesync, video_frame_info* out,
                                                        int field_type);
ZAV_RECV_API void ZAV_recv_framesync_zivurav_video_free(ZAV_recv_framesync* framesync, uintptr_t token);
// create, create_v2: the oldest queued block's token, or 0 with a zeroed
// descriptor; each non-zero result wants a free.
ZAV_RECV_API uintptr_t ZAV_recv_framesync_zivurav_audio(ZAV_recv_framesync* framesync, audio_frame_info* out);
ZAV_RECV_API void ZAV_recv_framesync_zivurav_audio_free(ZAV_recv_framesync* framesync, uintptr_t token);
// create_v3: sample_count planar float samples of each channel, channel k at
// k x channel_stride bytes; silence when less is queued. A rate or channel
// count of 0 takes the source's. A metadata text in out stays valid until the
// next such pull.
ZAV_RECV_API void ZAV_recv_framesync_zivurav_audio_v2(ZAV_recv_framesync* framesync, float* buffer,
                                                      int channel_stride, audio_frame_info* out, int sample_rate,
                                                      int channel_count, int sample_count);
