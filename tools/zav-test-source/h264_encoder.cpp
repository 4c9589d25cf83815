/*
 * Turns 4:2:0 pictures into H.264 payloads through whichever libavcodec encoder opens. Opening
 * walks the candidate names and, for each, two keyframe intervals, and keeps the first context
 * that works; context, frame and packet then live together in one owner. Each encode call has the
 * caller draw straight into the reused frame, sends it, takes one packet back, and lays out
 * header, coded frame and, for keyframes, parameter sets in one buffer. Frame, packet and
 * timestamp counter are shared by successive calls without a lock, so calls on one object must not
 * overlap.
 */
#include "tools/zav-test-source/h264_encoder.h"

#include "codec/codecs/interface/compressed_frame_header.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>

namespace Zurudezave::ZAV::TestSource {

using Codecs::compressed_frame_header;

// The loop in open stops at the null, so a new name goes before it, at the place its preference
// gives it.
const char* const h264_encoder_names[] = {"libx264", "libopenh264", "h264_nvenc", "h264_qsv", "h264_amf",
                                          "h264_v4l2m2m", "h264_omx", nullptr};

// Owns the three libavcodec objects. The free functions accept null, so a codec that open_codec
// leaves half built can be dropped at any of its returns.
struct h264_encoder::codec {
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;

    ~codec()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&context);
    }
};

namespace {

// First letter in the lowest byte, so that the code reads "H264" in little-endian memory.
constexpr std::uint32_t fourcc_h264 = 'H' | ('2' << 8) | ('6' << 16) | (std::uint32_t('4') << 24);

// Keyframes come at the start and when asked for, so the encoder's own
// interval is as long as it accepts.
constexpr int open_gop_sizes[] = {1 << 30, 600};

// Gives a ready context with its frame and packet, or null at the first step that fails; what was
// allocated by then goes with the unique_ptr.
std::unique_ptr<h264_encoder::codec> open_codec(const AVCodec* c, int width, int height, int rate_n, int rate_d,
                                                int gop)
{
    auto e = std::make_unique<h264_encoder::codec>();
    e->context = avcodec_alloc_context3(c);
    if (!e->context) return nullptr;
    AVCodecContext* x = e->context;
    x->width = width;
    x->height = height;
    x->pix_fmt = AV_PIX_FMT_YUV420P;
    // The inverse of the frame rate: 30000/1001 fps gives a tick of 1001/30000 s, so a pts that
    // grows by one moves on by one frame.
    x->time_base = AVRational{rate_d, rate_n};
    x->framerate = AVRational{rate_n, rate_d};
    x->gop_size = gop;
    // A B-frame needs a later picture before it can be coded, which would hold packets back and
    // break the one-in, one-out order of encode.
    x->max_b_frames = 0;
    x->bit_rate = std::int64_t(width) * height * 4;  // about 3.7 Mbit/s at 640 x 360 and 30 fps
    x->color_range = AVCOL_RANGE_MPEG;
    x->colorspace = AVCOL_SPC_SMPTE170M;
    x->color_primaries = AVCOL_PRI_SMPTE170M;
    x->color_trc = AVCOL_TRC_SMPTE170M;
    AVDictionary* options = nullptr;
    if (std::strcmp(c->name, "libx264") == 0) {
        av_dict_set(&options, "preset", "ultrafast", 0);
        av_dict_set(&options, "tune", "zerolatency", 0);
        av_dict_set(&options, "forced-idr", "1", 0);
    }
    const int opened = avcodec_open2(x, c, &options);
    // avcodec_open2 leaves the options it did not recognise in the dictionary, so it is freed
    // whether or not the open succeeded.
    av_dict_free(&options);
    if (opened < 0) return nullptr;
    e->frame = av_frame_alloc();
    e->packet = av_packet_alloc();
    if (!e->frame || !e->packet) return nullptr;
    // av_frame_get_buffer sizes the planes from format, width and height, so these are set first.
    e->frame->format = x->pix_fmt;
    e->frame->width = width;
    e->frame->height = height;
    if (av_frame_get_buffer(e->frame, 0) < 0) return nullptr;
    return e;
}

// Start code positions of an Annex B stream: where each NAL unit's header
// byte is, and where its start code begins.
struct nal_unit {
    std::size_t start;   // first byte of the start code
    std::size_t header;  // the NAL header byte
};

// Finds each 00 00 01 and takes a zero just before it as part of the start code. For 00 00 00 01
// 67 the match is at 1, so start is 0 and header is 4. A start code that ends the data gives a
// header equal to n, which callers must check before reading.
std::vector<nal_unit> nal_units_of(const std::uint8_t* d, std::size_t n)
{
    std::vector<nal_unit> units;
    // Written as a sum because n - 3 would wrap round for fewer than three bytes.
    for (std::size_t i = 0; i + 3 <= n;) {
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
            const std::size_t start = (i > 0 && d[i - 1] == 0) ? i - 1 : i;
            units.push_back({start, i + 3});
            i += 3;
        } else {
            ++i;
        }
    }
    return units;
}

// "libx264, h264_vaapi, ...": the H.264 encoders this libavcodec has.
std::string h264_encoders_here()
{
    std::string names;
    void* at = nullptr;
    // The iterator keeps its place in the opaque pointer, which has to begin as null.
    while (const AVCodec* c = av_codec_iterate(&at))
        if (av_codec_is_encoder(c) && c->id == AV_CODEC_ID_H264) names += (names.empty() ? "" : ", ") + std::string(c->name);
    return names;
}

}  // namespace

std::string h264_encoder_name_problem(const std::string& name)
{
    // This is only a lookup; nothing is opened, so an empty result does not promise that open
    // succeeds.
    const AVCodec* c = avcodec_find_encoder_by_name(name.c_str());
    if (c && c->id == AV_CODEC_ID_H264) return {};
    const std::string here = h264_encoders_here();
    const std::string known = here.empty() ? "libavcodec here has no H.264 encoder at all"
                                           : "libavcodec's H.264 encoders here: " + here;
    if (!c) return "no library here has an H.264 encoder named \"" + name + "\"; " + known;
    return "\"" + name + "\" is not an H.264 encoder: libavcodec's encoder of that name makes " +
           avcodec_get_name(c->id) + "; " + known;
}

std::vector<std::uint8_t> parameter_sets_of(const std::uint8_t* d, std::size_t n)
{
    std::vector<std::uint8_t> out;
    const std::vector<nal_unit> units = nal_units_of(d, n);
    for (std::size_t u = 0; u < units.size(); ++u) {
        // A start code at the very end has no header byte to read.
        if (units[u].header >= n) continue;
        // The low five bits are the NAL type: 0x67 gives 7, a sequence parameter set, and 0x68
        // gives 8, a picture parameter set.
        const int type = d[units[u].header] & 0x1f;
        if (type != 7 && type != 8) continue;
        // A unit reaches to the next unit's start code, or to the end of the data for the last
        // one.
        const std::size_t end = u + 1 < units.size() ? units[u + 1].start : n;
        out.insert(out.end(), d + units[u].start, d + end);
    }
    return out;
}

std::unique_ptr<h264_encoder> h264_encoder::open(const std::string& name, int width, int height, int rate_n,
                                                 int rate_d, std::string* error)
{
    // Probing encoders that have no device here prints their complaints.
    const int level = av_log_get_level();
    // The level belongs to the whole process. It is not put back as found: after the loop it
    // becomes the quieter of the old level and AV_LOG_ERROR.
    av_log_set_level(AV_LOG_FATAL);
    std::vector<std::string> names;
    // A named encoder is tried alone; there is no falling back to the list.
    if (!name.empty()) names.push_back(name);
    else
        for (const char* const* n = h264_encoder_names; *n; ++n) names.emplace_back(*n);
    std::unique_ptr<h264_encoder> result;
    for (const std::string& n : names) {
        const AVCodec* c = avcodec_find_encoder_by_name(n.c_str());
        if (!c || c->id != AV_CODEC_ID_H264) continue;
        // An encoder that refuses the huge interval gets a second chance with 600 before the next
        // name is tried.
        for (int gop : open_gop_sizes) {
            if (auto e = open_codec(c, width, height, rate_n, rate_d, gop)) {
                result.reset(new h264_encoder(std::move(e), n));
                break;
            }
        }
        if (result) break;
    }
    // The encoders' statistics at the end are noise in our log.
    av_log_set_level(std::min(level, AV_LOG_ERROR));
    if (!result && error) {
        if (name.empty())
            *error = "no H.264 encoder of libavcodec opens here (tried libx264 and the others this build knows); "
                     "install an FFmpeg build with one";
        else if (std::string why = h264_encoder_name_problem(name); !why.empty())
            *error = std::move(why);
        else
            *error = "the H.264 encoder \"" + name + "\" does not open here";
    }
    return result;
}

h264_encoder::h264_encoder(std::unique_ptr<codec> c, std::string name) : codec_(std::move(c)), name_(std::move(name)) {}
h264_encoder::~h264_encoder() = default;

std::uint32_t h264_encoder::fourcc() const { return fourcc_h264; }
int h264_encoder::width() const { return codec_->context->width; }
int h264_encoder::height() const { return codec_->context->height; }

encoded_frame h264_encoder::encode(const std::function<void(const planes_420&)>& fill, bool keyframe,
                                   std::uint16_t sequence)
{
    encoded_frame out;
    AVFrame* f = codec_->frame;
    // The encoder may still hold a reference to the last picture. This call then gives the frame a
    // buffer of its own, so the plane pointers are read only afterwards.
    if (av_frame_make_writable(f) < 0) return out;
    fill(planes_420{f->data[0], f->data[1], f->data[2], f->linesize[0], f->linesize[1], f->linesize[2], f->width,
                    f->height});
    f->pts = pts_++;
    // The frame is reused, so both fields are set each time; otherwise one requested keyframe
    // would make every later picture one too. NONE leaves the choice to the encoder.
    f->pict_type = keyframe ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    f->key_frame = keyframe ? 1 : 0;
    if (avcodec_send_frame(codec_->context, f) < 0) return out;
    AVPacket* p = codec_->packet;
    // An encoder that wants more input first also ends up here, and the caller gets an empty
    // payload.
    if (avcodec_receive_packet(codec_->context, p) < 0) return out;
    // A zero-latency encoder gives one packet per frame; anything more
    // would only follow it, so it is drained and dropped.
    out.keyframe = (p->flags & AV_PKT_FLAG_KEY) != 0;
    std::vector<std::uint8_t> extra;
    if (out.keyframe) {
        // Some encoders repeat the parameter sets in the keyframe and others keep them only in the
        // context's extradata, which serves when the packet has none.
        extra = parameter_sets_of(p->data, std::size_t(p->size));
        const AVCodecContext* x = codec_->context;
        if (extra.empty() && x->extradata_size > 0) extra.assign(x->extradata, x->extradata + x->extradata_size);
    }
    compressed_frame_header h;
    h.header_length = compressed_frame_header::fields_size;
    h.fourcc = fourcc_h264;
    h.pts = p->pts;
    h.dts = p->dts;
    h.sequence = sequence;
    h.flags = out.keyframe ? compressed_frame_header::flag_keyframe : 0;
    h.frame_length = std::uint32_t(p->size);
    h.extra_length = std::uint32_t(extra.size());
    // With a 5000-byte frame and 40 bytes of parameter sets, the extra data starts at
    // header_length + 5000 and the payload is header_length + 5040 bytes long.
    out.payload.resize(h.header_length + h.frame_length + h.extra_length);
    Codecs::write_compressed_frame_header(out.payload.data(), h);
    std::memcpy(out.payload.data() + h.header_length, p->data, std::size_t(p->size));
    if (!extra.empty()) std::memcpy(out.payload.data() + h.header_length + h.frame_length, extra.data(), extra.size());
    // The packet's data is gone after this, so the copies above must come first.
    av_packet_unref(p);
    while (avcodec_receive_packet(codec_->context, p) == 0) av_packet_unref(p);
    return out;
}

}  // namespace Zurudezave::ZAV::TestSource
