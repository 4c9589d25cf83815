#include "software_gpu.h"

#include "codec/codecs/interface/compressed_frame_header.h"
#include "codec/codecs/interface/frame_info.h"
#include "codec/codecs/nvidia/nvdec_kernels.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

using namespace platform::cuda;

struct platform::cuda::context_object { int device; };
struct platform::cuda::stream_object { unsigned flags; };
struct platform::cuda::event_object { bool recorded = false; };
struct platform::cuda::module_object { std::vector<std::string> entries; };
struct platform::cuda::function_object { std::string name; Zurudezave::ZAV::Codecs::details::nvdec_kernel_thread run; };
struct platform::cuda::ctx_lock_object { cu_context context; };

struct platform::cuda::decoder_object {
    cuvid_decode_create_info info;
    struct surface {
        bool decoded = false;
        std::uint8_t seed = 0;
    } surfaces[8];
    std::vector<cu_device_ptr> mapped;
};

struct platform::cuda::parser_object {
    cuvid_parser_params params;
    bool have_format = false;
    software_gpu::picture format;
    int next_index = 0;
    bool holding = false;
    cuvid_parser_disp_info held;
};

namespace software_gpu {

namespace {

state the_state;
std::map<std::uintptr_t, std::size_t> device_memory;  // base -> bytes

const std::set<std::string> context_calls = {
    "cuInit", "cuDeviceGet", "cuCtxCreate_v2", "cuCtxDestroy_v2", "cuCtxPopCurrent_v2", "cuCtxPushCurrent_v2",
    "cuvidCtxLockCreate", "cuvidCtxLockDestroy", "cuModuleLoadDataEx", "cuModuleGetFunction", "cuModuleUnload",
    "cuvidCtxLock", "cuvidCtxUnlock"};

// Logs the call; true when the test wants it to fail.
bool enter(const char* name)
{
    the_state.calls.push_back(name);
    if (the_state.lock_depth == 0 && !context_calls.count(name)) the_state.unlocked_calls.push_back(name);
    return the_state.failing.count(name) != 0;
}

std::uint8_t* host(cu_device_ptr p) { return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(p)); }

cu_device_ptr device_alloc(std::size_t bytes)
{
    auto* block = new std::uint8_t[bytes];
    std::memset(block, 0xEE, bytes);
    const auto base = reinterpret_cast<std::uintptr_t>(block);
    device_memory[base] = bytes;
    ++the_state.device_allocations;
    return base;
}

bool device_free(cu_device_ptr p)
{
    const auto it = device_memory.find(static_cast<std::uintptr_t>(p));
    if (it == device_memory.end()) return false;
    delete[] reinterpret_cast<std::uint8_t*>(it->first);
    device_memory.erase(it);
    --the_state.device_allocations;
    return true;
}

// The device range [p + row x pitch, + width) for every row lies inside one allocation.
bool device_range_ok(cu_device_ptr p, std::size_t pitch, std::size_t width, std::size_t rows)
{
    if (rows == 0 || width == 0) return true;
    if (width > pitch) return false;
    auto it = device_memory.upper_bound(static_cast<std::uintptr_t>(p));
    if (it == device_memory.begin()) return false;
    --it;
    const std::uintptr_t end = it->first + it->second;
    return p >= it->first && p + (rows - 1) * pitch + width <= end;
}

std::size_t round_up(std::size_t v, std::size_t step) { return (v + step - 1) / step * step; }

// Driver module.
cu_context current_context = nullptr;
cu_result cu_init(unsigned) { return enter("cuInit") ? cuda_error_unknown : cuda_success; }
cu_result cu_device_get(cu_device* device, int ordinal)
{
    if (enter("cuDeviceGet") || ordinal != 0) return cuda_error_invalid_value;
    *device = 0;
    return cuda_success;
}
cu_result cu_ctx_create(cu_context* context, unsigned flags, cu_device device)
{
    if (enter("cuCtxCreate_v2") || flags != ctx_sched_blocking_sync) return cuda_error_unknown;
    *context = new context_object{device};
    current_context = *context;  // a new context is current on its thread
    ++the_state.contexts;
    return cuda_success;
}
cu_result cu_ctx_destroy(cu_context context)
{
    enter("cuCtxDestroy_v2");
    delete context;
    --the_state.contexts;
    return cuda_success;
}
cu_result cu_ctx_pop_current(cu_context* context)
{
    if (enter("cuCtxPopCurrent_v2")) return cuda_error_unknown;
    *context = current_context;
    current_context = nullptr;
    return cuda_success;
}
cu_result cu_ctx_push_current(cu_context) { return enter("cuCtxPushCurrent_v2") ? cuda_error_unknown : cuda_success; }
cu_result cu_stream_create(cu_stream* stream, unsigned flags)
{
    if (enter("cuStreamCreate")) return cuda_error_unknown;
    *stream = new stream_object{flags};
    ++the_state.streams;
    return cuda_success;
}
cu_result cu_stream_destroy(cu_stream stream)
{
    enter("cuStreamDestroy_v2");
    delete stream;
    --the_state.streams;
    return cuda_success;
}
cu_result cu_event_create(cu_event* event, unsigned)
{
    if (enter("cuEventCreate")) return cuda_error_unknown;
    *event = new event_object;
    ++the_state.events;
    return cuda_success;
}
cu_result cu_event_destroy(cu_event event)
{
    enter("cuEventDestroy_v2");
    delete event;
    --the_state.events;
    return cuda_success;
}
cu_result cu_event_record(cu_event event, cu_stream)
{
    if (enter("cuEventRecord") || !event) return cuda_error_invalid_handle;
    event->recorded = true;
    return cuda_success;
}
cu_result cu_event_synchronize(cu_event event)
{
    if (enter("cuEventSynchronize") || !event) return cuda_error_unknown;
    return cuda_success;
}
cu_result cu_event_query(cu_event) { return enter("cuEventQuery") ? cuda_error_unknown : cuda_success; }
cu_result cu_mem_alloc_pitch(cu_device_ptr* p, std::size_t* pitch, std::size_t width, std::size_t height, unsigned element)
{
    if (enter("cuMemAllocPitch_v2") || width == 0 || height == 0 || element != 16) return cuda_error_out_of_memory;
    *pitch = round_up(width, 256);
    *p = device_alloc(*pitch * height);
    return cuda_success;
}
cu_result cu_mem_free(cu_device_ptr p)
{
    enter("cuMemFree_v2");
    return device_free(p) ? cuda_success : cuda_error_invalid_value;
}
cu_result cu_module_load_data_ex(cu_module* module, const void* image, unsigned options, void*, void**)
{
    if (enter("cuModuleLoadDataEx") || !image || options != 0) return cuda_error_invalid_value;
    auto* m = new module_object;
    const std::string text(static_cast<const char*>(image));
    for (std::size_t at = text.find(".entry "); at != std::string::npos; at = text.find(".entry ", at + 1)) {
        const std::size_t begin = at + 7;
        m->entries.push_back(text.substr(begin, text.find('\n', begin) - begin));
    }
    *module = m;
    ++the_state.modules;
    return cuda_success;
}
cu_result cu_module_unload(cu_module module)
{
    enter("cuModuleUnload");
    delete module;
    --the_state.modules;
    return cuda_success;
}
cu_result cu_occupancy(int*, int*, cu_function, void*, std::size_t, int)
{
    return enter("cuOccupancyMaxPotentialBlockSize") ? cuda_error_unknown : cuda_success;
}
std::vector<std::unique_ptr<function_object>> functions;
cu_result cu_module_get_function(cu_function* function, cu_module module, const char* name)
{
    if (enter("cuModuleGetFunction") || !module) return cuda_error_not_found;
    if (std::find(module->entries.begin(), module->entries.end(), name) == module->entries.end())
        return cuda_error_not_found;
    const auto run = Zurudezave::ZAV::Codecs::details::find_nvdec_kernel(name);
    if (!run) return cuda_error_not_found;
    functions.push_back(std::make_unique<function_object>(function_object{name, run}));
    *function = functions.back().get();
    return cuda_success;
}
cu_result cu_launch_kernel(cu_function f, unsigned gx, unsigned gy, unsigned gz, unsigned bx, unsigned by,
                           unsigned bz, unsigned shared, cu_stream stream, void** params, void** extra)
{
    if (enter("cuLaunchKernel") || !f || extra) return cuda_error_invalid_value;
    the_state.launches.push_back({f->name, gx, gy, gz, bx, by, bz, shared, stream != nullptr});
    for (unsigned z = 0; z < gz * bz; ++z)
        for (unsigned y = 0; y < gy * by; ++y)
            for (unsigned x = 0; x < gx * bx; ++x) f->run(x, y, params);
    return cuda_success;
}
cu_result copy2d(const cuda_memcpy2d* c)
{
    const bool src_device = c->src_memory_type == memory_type::device;
    const bool dst_device = c->dst_memory_type == memory_type::device;
    if ((src_device && !device_range_ok(c->src_device, c->src_pitch, c->width_in_bytes, c->height)) ||
        (dst_device && !device_range_ok(c->dst_device, c->dst_pitch, c->width_in_bytes, c->height))) {
        ++the_state.copy_faults;
        return cuda_error_invalid_value;
    }
    const std::uint8_t* s = src_device ? host(c->src_device) : static_cast<const std::uint8_t*>(c->src_host);
    std::uint8_t* d = dst_device ? host(c->dst_device) : static_cast<std::uint8_t*>(c->dst_host);
    for (std::size_t r = 0; r < c->height; ++r) std::memcpy(d + r * c->dst_pitch, s + r * c->src_pitch, c->width_in_bytes);
    return cuda_success;
}
cu_result cu_memcpy2d(const cuda_memcpy2d* c) { return enter("cuMemcpy2D_v2") ? cuda_error_unknown : copy2d(c); }
cu_result cu_memcpy2d_async(const cuda_memcpy2d* c, cu_stream)
{
    return enter("cuMemcpy2DAsync_v2") ? cuda_error_unknown : copy2d(c);
}
cu_result cu_mem_alloc_host(void** p, std::size_t bytes)
{
    if (enter("cuMemAllocHost_v2") || bytes == 0) return cuda_error_out_of_memory;
    *p = new std::uint8_t[bytes];
    ++the_state.host_allocations;
    return cuda_success;
}
cu_result cu_mem_free_host(void* p)
{
    enter("cuMemFreeHost");
    delete[] static_cast<std::uint8_t*>(p);
    --the_state.host_allocations;
    return cuda_success;
}

// Video decode module.
void show(parser_object* parser, const cuvid_parser_disp_info& info)
{
    the_state.displayed_timestamps.push_back(info.timestamp);
    cuvid_parser_disp_info copy = info;
    parser->params.on_display(parser->params.user_data, &copy);
}

cu_result cuvid_create_video_parser(cuvid_video_parser* parser, cuvid_parser_params* params)
{
    if (enter("cuvidCreateVideoParser") || !params || !params->on_sequence || !params->on_decode ||
        !params->on_display)
        return cuda_error_invalid_value;
    *parser = new parser_object{*params, false, {}, 0, false, {}};
    ++the_state.parsers;
    return cuda_success;
}
cu_result cuvid_parse_video_data(cuvid_video_parser parser, cuvid_source_data_packet* packet)
{
    if (enter("cuvidParseVideoData") || !parser || !packet) return cuda_error_invalid_value;
    the_state.packets.push_back({packet->flags, packet->payload_size, packet->timestamp});
    picture p;
    if (packet->payload_size >= 4 + sizeof p && std::memcmp(packet->payload, "SGPU", 4) == 0) {
        std::memcpy(&p, packet->payload + 4, sizeof p);
        const bool new_sequence = !parser->have_format || p.coded_width != parser->format.coded_width ||
                                  p.coded_height != parser->format.coded_height || p.left != parser->format.left ||
                                  p.top != parser->format.top || p.right != parser->format.right ||
                                  p.bottom != parser->format.bottom || p.luma_minus8 != parser->format.luma_minus8 ||
                                  p.codec != parser->format.codec;
        if (new_sequence) {
            cuvid_video_format f;
            f.codec = video_codec(p.codec);
            f.frame_rate = {25, 1};
            f.bit_depth_luma_minus8 = p.luma_minus8;
            f.bit_depth_chroma_minus8 = p.luma_minus8;
            f.coded_width = p.coded_width;
            f.coded_height = p.coded_height;
            f.display_area.left = p.left;
            f.display_area.top = p.top;
            f.display_area.right = p.right;
            f.display_area.bottom = p.bottom;
            parser->params.on_sequence(parser->params.user_data, &f);
            parser->have_format = true;
            parser->format = p;
        }
        cuvid_pic_params pic;
        pic.curr_pic_idx = parser->next_index;
        parser->next_index = (parser->next_index + 1) % 8;
        pic.bitstream = packet->payload;
        pic.bitstream_length = packet->payload_size;
        pic.codec_specific = &p;
        parser->params.on_decode(parser->params.user_data, &pic);

        cuvid_parser_disp_info info;
        info.picture_index = pic.curr_pic_idx;
        info.timestamp = packet->timestamp;
        if (p.hold) {
            if (parser->holding) show(parser, parser->held);
            parser->held = info;
            parser->holding = true;
        } else {
            show(parser, info);
            if (parser->holding) show(parser, parser->held);
            parser->holding = false;
        }
    }
    if ((packet->flags & cuvid_pkt_endofstream) && parser->holding) {
        show(parser, parser->held);
        parser->holding = false;
    }
    return cuda_success;
}
cu_result cuvid_destroy_video_parser(cuvid_video_parser parser)
{
    enter("cuvidDestroyVideoParser");
    delete parser;
    --the_state.parsers;
    return cuda_success;
}
cu_result cuvid_create_decoder(cuvid_decoder* decoder, cuvid_decode_create_info* info)
{
    if (enter("cuvidCreateDecoder") || !info || info->width == 0 || info->height == 0 || info->width > 8192 ||
        info->height > 8192 || info->target_width == 0 || info->target_height == 0 || info->num_output_surfaces == 0)
        return cuda_error_invalid_value;
    the_state.decoders_made.push_back(*info);
    *decoder = new decoder_object{*info, {}, {}};
    ++the_state.decoders;
    return cuda_success;
}
cu_result cuvid_destroy_decoder(cuvid_decoder decoder)
{
    enter("cuvidDestroyDecoder");
    for (auto p : decoder->mapped) device_free(p), --the_state.mapped;
    delete decoder;
    --the_state.decoders;
    return cuda_success;
}
cu_result cuvid_decode_picture(cuvid_decoder decoder, cuvid_pic_params* pic)
{
    if (enter("cuvidDecodePicture") || !decoder || !pic || pic->curr_pic_idx < 0 || pic->curr_pic_idx >= 8)
        return cuda_error_invalid_value;
    const auto* p = static_cast<const picture*>(pic->codec_specific);
    decoder->surfaces[pic->curr_pic_idx] = {true, p->seed};
    return cuda_success;
}
cu_result cuvid_get_decode_status(cuvid_decoder, int, cuvid_decode_status*)
{
    return enter("cuvidGetDecodeStatus") ? cuda_error_unknown : cuda_success;
}
cu_result cuvid_map_video_frame(cuvid_decoder decoder, int index, cu_device_ptr* pointer, unsigned* pitch,
                                cuvid_proc_params* params)
{
    if (enter("cuvidMapVideoFrame64") || !decoder || index < 0 || index >= 8 || !decoder->surfaces[index].decoded ||
        !params || !params->output_stream || decoder->mapped.size() >= decoder->info.num_output_surfaces)
        return cuda_error_invalid_value;
    const bool deep = decoder->info.output_format == surface_format::p016;
    const int w = int(decoder->info.target_width), h = int(decoder->info.target_height);
    const std::size_t bytes = deep ? 2 : 1;
    const std::size_t p = round_up(std::size_t(w) * bytes, 256);
    const int chroma_rows = (h + 1) / 2;
    const cu_device_ptr base = device_alloc(p * std::size_t(h + chroma_rows));
    const std::uint8_t seed = decoder->surfaces[index].seed;
    std::uint8_t* luma = host(base);
    std::uint8_t* chroma = luma + p * std::size_t(h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (deep) {
                const std::uint16_t v = luma16(seed, x, y);
                std::memcpy(luma + y * p + 2 * x, &v, 2);
            } else {
                luma[y * p + x] = luma8(seed, x, y);
            }
        }
    for (int cy = 0; cy < chroma_rows; ++cy)
        for (int cx = 0; cx < (w + 1) / 2; ++cx) {
            if (deep) {
                const std::uint16_t v[2] = {cb16(seed, cx, cy), cr16(seed, cx, cy)};
                std::memcpy(chroma + cy * p + 4 * cx, v, 4);
            } else {
                chroma[cy * p + 2 * cx] = cb8(seed, cx, cy);
                chroma[cy * p + 2 * cx + 1] = cr8(seed, cx, cy);
            }
        }
    decoder->mapped.push_back(base);
    ++the_state.mapped;
    *pointer = base;
    *pitch = unsigned(p);
    return cuda_success;
}
cu_result cuvid_unmap_video_frame(cuvid_decoder decoder, cu_device_ptr pointer)
{
    enter("cuvidUnmapVideoFrame64");
    auto it = std::find(decoder->mapped.begin(), decoder->mapped.end(), pointer);
    if (it == decoder->mapped.end()) return cuda_error_invalid_value;
    device_free(pointer);
    decoder->mapped.erase(it);
    --the_state.mapped;
    return cuda_success;
}
cu_result cuvid_reconfigure_decoder(cuvid_decoder, cuvid_reconfigure_decoder_info*)
{
    return enter("cuvidReconfigureDecoder") ? cuda_error_unknown : cuda_success;
}
cu_result cuvid_ctx_lock_create(cuvid_ctx_lock* lock, cu_context context)
{
    if (enter("cuvidCtxLockCreate") || !context) return cuda_error_invalid_value;
    *lock = new ctx_lock_object{context};
    ++the_state.locks;
    return cuda_success;
}
cu_result cuvid_ctx_lock_destroy(cuvid_ctx_lock lock)
{
    if (enter("cuvidCtxLockDestroy")) return cuda_error_unknown;
    delete lock;
    --the_state.locks;
    return cuda_success;
}
cu_result cuvid_lock(cuvid_ctx_lock lock, unsigned)
{
    if (enter("cuvidCtxLock") || !lock) return cuda_error_invalid_value;
    ++the_state.lock_depth;
    return cuda_success;
}
cu_result cuvid_unlock(cuvid_ctx_lock lock, unsigned)
{
    if (enter("cuvidCtxUnlock") || !lock) return cuda_error_invalid_value;
    --the_state.lock_depth;
    return cuda_success;
}

const std::map<std::string, void*>& symbols()
{
    static const std::map<std::string, void*> table = {
        {"cuInit", (void*)cu_init},
        {"cuDeviceGet", (void*)cu_device_get},
        {"cuCtxCreate_v2", (void*)cu_ctx_create},
        {"cuCtxDestroy_v2", (void*)cu_ctx_destroy},
        {"cuCtxPopCurrent_v2", (void*)cu_ctx_pop_current},
        {"cuCtxPushCurrent_v2", (void*)cu_ctx_push_current},
        {"cuStreamCreate", (void*)cu_stream_create},
        {"cuStreamDestroy_v2", (void*)cu_stream_destroy},
        {"cuEventCreate", (void*)cu_event_create},
        {"cuEventDestroy_v2", (void*)cu_event_destroy},
        {"cuEventRecord", (void*)cu_event_record},
        {"cuEventSynchronize", (void*)cu_event_synchronize},
        {"cuEventQuery", (void*)cu_event_query},
        {"cuMemAllocPitch_v2", (void*)cu_mem_alloc_pitch},
        {"cuMemFree_v2", (void*)cu_mem_free},
        {"cuModuleLoadDataEx", (void*)cu_module_load_data_ex},
        {"cuModuleUnload", (void*)cu_module_unload},
        {"cuOccupancyMaxPotentialBlockSize", (void*)cu_occupancy},
        {"cuModuleGetFunction", (void*)cu_module_get_function},
        {"cuLaunchKernel", (void*)cu_launch_kernel},
        {"cuMemcpy2D_v2", (void*)cu_memcpy2d},
        {"cuMemcpy2DAsync_v2", (void*)cu_memcpy2d_async},
        {"cuMemAllocHost_v2", (void*)cu_mem_alloc_host},
        {"cuMemFreeHost", (void*)cu_mem_free_host},
        {"cuvidCreateVideoParser", (void*)cuvid_create_video_parser},
        {"cuvidParseVideoData", (void*)cuvid_parse_video_data},
        {"cuvidDestroyVideoParser", (void*)cuvid_destroy_video_parser},
        {"cuvidCreateDecoder", (void*)cuvid_create_decoder},
        {"cuvidDestroyDecoder", (void*)cuvid_destroy_decoder},
        {"cuvidDecodePicture", (void*)cuvid_decode_picture},
        {"cuvidGetDecodeStatus", (void*)cuvid_get_decode_status},
        {"cuvidMapVideoFrame64", (void*)cuvid_map_video_frame},
        {"cuvidUnmapVideoFrame64", (void*)cuvid_unmap_video_frame},
        {"cuvidReconfigureDecoder", (void*)cuvid_reconfigure_decoder},
        {"cuvidCtxLockCreate", (void*)cuvid_ctx_lock_create},
        {"cuvidCtxLockDestroy", (void*)cuvid_ctx_lock_destroy},
        {"cuvidCtxLock", (void*)cuvid_lock},
        {"cuvidCtxUnlock", (void*)cuvid_unlock},
    };
    return table;
}

const char driver_module[] = "nvcuda.dll";
const char decode_module[] = "nvcuvid.dll";

class source final : public module_source {
public:
    module_handle open(const char* name) override
    {
        ++the_state.opens;
        if (!the_state.offer_modules) return nullptr;
        if (std::strcmp(name, driver_module) == 0) return driver_module;
        if (std::strcmp(name, decode_module) == 0) return decode_module;
        return nullptr;
    }
    void* symbol(module_handle module, const char* name) override
    {
        if (the_state.missing_symbols.count(name)) return nullptr;
        const bool driver_symbol = std::strncmp(name, "cuvid", 5) != 0;
        if ((module == driver_module) != driver_symbol) return nullptr;
        const auto it = symbols().find(name);
        return it == symbols().end() ? nullptr : it->second;
    }
};

source the_source;

}  // namespace

int state::count(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }

bool state::nothing_live() const
{
    return contexts == 0 && locks == 0 && modules == 0 && streams == 0 && events == 0 && parsers == 0 &&
           decoders == 0 && device_allocations == 0 && host_allocations == 0 && mapped == 0 && lock_depth == 0;
}

state& gpu() { return the_state; }

void reset()
{
    state fresh;
    fresh.contexts = the_state.contexts;
    fresh.locks = the_state.locks;
    fresh.modules = the_state.modules;
    fresh.streams = the_state.streams;
    fresh.events = the_state.events;
    fresh.parsers = the_state.parsers;
    fresh.decoders = the_state.decoders;
    fresh.device_allocations = the_state.device_allocations;
    fresh.host_allocations = the_state.host_allocations;
    fresh.mapped = the_state.mapped;
    fresh.lock_depth = the_state.lock_depth;
    the_state = fresh;
}

void install() { install_module_source(&the_source); }

std::vector<std::uint8_t> bitstream(const picture& p)
{
    std::vector<std::uint8_t> out(4 + sizeof p);
    std::memcpy(out.data(), "SGPU", 4);
    std::memcpy(out.data() + 4, &p, sizeof p);
    return out;
}

std::vector<std::uint8_t> payload(const picture& p, std::int64_t pts, std::int64_t dts, bool keyframe)
{
    using namespace Zurudezave::ZAV::Codecs;
    const auto frame = bitstream(p);
    const std::vector<std::uint8_t> extra = {0xDE, 0xAD, 0xBE, 0xEF};
    compressed_frame_header h;
    h.header_length = compressed_frame_header::fields_size;
    h.fourcc = Zurudezave::ZAV::fourcc("H264");
    h.pts = pts;
    h.dts = dts;
    h.flags = keyframe ? compressed_frame_header::flag_keyframe : 0;
    h.frame_length = std::uint32_t(frame.size());
    h.extra_length = keyframe ? std::uint32_t(extra.size()) : 0;
    std::vector<std::uint8_t> out(h.header_length);
    write_compressed_frame_header(out.data(), h);
    out.insert(out.end(), frame.begin(), frame.end());
    if (keyframe) out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

std::uint8_t luma8(std::uint8_t seed, int x, int y) { return std::uint8_t(seed + x * 7 + y * 13); }
std::uint8_t cb8(std::uint8_t seed, int cx, int cy) { return std::uint8_t(seed * 3 + cx * 5 + cy * 11 + 64); }
std::uint8_t cr8(std::uint8_t seed, int cx, int cy) { return std::uint8_t(seed * 5 + cx * 3 + cy * 17 + 128); }
// 10-bit samples in the high bits; the two low bits of the 10 vary on their own.
std::uint16_t luma16(std::uint8_t seed, int x, int y) { return std::uint16_t(luma8(seed, x, y) << 8 | ((x + y) & 3) << 6); }
std::uint16_t cb16(std::uint8_t seed, int cx, int cy) { return std::uint16_t(cb8(seed, cx, cy) << 8 | (cx & 3) << 6); }
std::uint16_t cr16(std::uint8_t seed, int cx, int cy) { return std::uint16_t(cr8(seed, cx, cy) << 8 | (cy & 3) << 6); }

}  // namespace software_gpu
