// Writing a ready picture into the caller's destination: straight from device
// memory in the GPU's own layouts, else through page-locked host memory and
// the CPU conversion kernels.
#include "codec/codecs/nvidia/codec_nvidia.h"

#include "codec/fxlib/p216/p216_to_uyvy.h"
#include "codec/fxlib/p216/uyvy_to_p216.h"
#include "codec/fxlib/planes/plane_depth.h"
#include "codec/fxlib/planes/plane_fill.h"
#include "codec/fxlib/planes/plane_widen.h"
#include "codec/fxlib/repack/uyvy_to_semiplanar.h"
#include "codec/fxlib/uyvy_to_rgb/uyva_to_rgb.h"
#include "codec/fxlib/uyvy_to_rgb/uyvy_to_rgb.h"

namespace Zurudezave::ZAV::Codecs::details::video_codec_impl {

using namespace platform::cuda;

namespace {

// Bytes per pixel of a row of the destination's first plane, or 0 for a
// FourCC this decoder does not write.
int row_bytes_per_pixel(std::uint32_t code)
{
    // NV12's first plane is luma alone at one byte per pixel. Its interleaved chroma plane is
    // written with the same stride.
    if (code == fourcc("NV12")) return 1;
    // Two UYVY pixels share four bytes, and a 16-bit luma sample takes two. For UYVA and PA16 the
    // count leaves out the separate alpha plane.
    if (code == fourcc("UYVY") || code == fourcc("UYVA") || code == fourcc("P216") || code == fourcc("PA16")) return 2;
    if (code == fourcc("RGBX") || code == fourcc("BGRX") || code == fourcc("RGBA") || code == fourcc("BGRA")) return 4;
    return 0;
}

// The destination's stride must hold a row of the picture.
bool stride_fits(std::uint32_t code, frame_buffer destination, std::int32_t width)
{
    const int bytes = row_bytes_per_pixel(code);
    // An unknown FourCC and a zero or negative stride both fail here, so later casts of the stride
    // to size_t cannot wrap. The product is taken in 64 bits. For 48 pixels of RGBA the stride
    // must be at least 192; 188 is refused.
    return bytes != 0 && destination.stride() > 0 && std::int64_t(destination.stride()) >= std::int64_t(width) * bytes;
}

}  // namespace

// Pointers and sizes are cleared together, because the ensure functions take a non-null pointer
// with a fitting size as a buffer they can reuse.
void codec_nvidia::free_host_buffers()
{
    if (host_buffer_) api_.cuMemFreeHost(host_buffer_);
    host_buffer_ = nullptr;
    host_buffer_size_ = 0;
    work_storage_.reset();
    work_buffer_ = nullptr;
    work_buffer_size_ = 0;
}

// Reuse needs an exact size match, so a smaller picture reallocates too. The old block is freed
// before the new one is requested, and a failure leaves the empty state, from which the next call
// tries again.
bool codec_nvidia::ensure_host_buffer(std::size_t size)
{
    if (host_buffer_ && host_buffer_size_ == size) return true;
    if (host_buffer_) api_.cuMemFreeHost(host_buffer_);
    host_buffer_ = nullptr;
    host_buffer_size_ = 0;
    if (api_.cuMemAllocHost_v2(&host_buffer_, size) != cuda_success || !host_buffer_) {
        host_buffer_ = nullptr;
        return false;
    }
    host_buffer_size_ = size;
    return true;
}

// Unlike the page-locked buffer, this one is kept whenever it is large enough. Growing it discards
// the old contents.
bool codec_nvidia::ensure_work_buffer(std::size_t size)
{
    if (work_buffer_ && work_buffer_size_ >= size) return true;
    work_storage_.reset(new (std::nothrow) std::uint8_t[size + 15]);
    if (!work_storage_) {
        work_buffer_ = nullptr;
        work_buffer_size_ = 0;
        return false;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(work_storage_.get());
    // Moves up to the next 16-byte boundary. An address ending in 8 skips 8 bytes; an aligned one
    // gives 16 & 15 = 0 and skips none. The skip is at most 15, which the extra 15 allocated bytes
    // cover.
    work_buffer_ = work_storage_.get() + ((16 - (address & 15)) & 15);
    work_buffer_size_ = size;
    return true;
}

// Copies row by row with a separate pitch on each side, so the padding after each destination row
// is left alone. The call is the synchronous one: the host bytes can be read as soon as it returns
// true. CUDA needs a current context, which the caller must have arranged.
bool codec_nvidia::copy_to_host(cu_device_ptr source, std::size_t source_pitch, void* destination,
                                std::size_t destination_pitch, std::size_t width_in_bytes, std::size_t rows)
{
    cuda_memcpy2d copy;
    copy.src_memory_type = memory_type::device;
    copy.src_device = source;
    copy.src_pitch = source_pitch;
    copy.dst_memory_type = memory_type::host;
    copy.dst_host = destination;
    copy.dst_pitch = destination_pitch;
    copy.width_in_bytes = width_in_bytes;
    copy.height = rows;
    return api_.cuMemcpy2D_v2(&copy) == cuda_success;
}

// The picture on the device is already UYVY with an optional 8-bit alpha plane. UYVY and UYVA are
// therefore plain copies into the destination, while the other formats are staged in page-locked
// memory and converted on the CPU.
bool codec_nvidia::fetch_8bit(const nvdec_picture& p, std::uint32_t wanted, frame_buffer destination)
{
    const std::int32_t w = p.info.xres, h = p.info.yres;
    if (!stride_fits(wanted, destination, w)) return false;
    const std::int32_t stride = destination.stride();
    std::uint8_t* const d = destination.data;
    const std::size_t uyvy_bytes = std::size_t(w) * 2 * std::size_t(h);

    if (wanted == fourcc("UYVY") || wanted == fourcc("UYVA")) {
        if (!copy_to_host(p.main, p.pitch, d, std::size_t(stride), std::size_t(w) * 2, std::size_t(h))) return false;
        if (wanted == fourcc("UYVA")) {
            // Alpha starts right below the last UYVY row and uses half the stride. With stride 256
            // and 16 rows it begins at byte 4096 and advances 128 bytes per row. Since the stride
            // holds 2 * w bytes, its half holds w.
            std::uint8_t* a = d + std::size_t(h) * std::size_t(stride);
            const std::int32_t alpha_stride = stride / 2;
            if (alpha_) {
                // If this second copy fails, the result is false although the UYVY rows have
                // already been written.
                if (!copy_to_host(p.alpha, p.alpha_pitch, a, std::size_t(alpha_stride), std::size_t(w), std::size_t(h)))
                    return false;
            } else {
                fxlib::fill_plane_u8(a, alpha_stride, w, h, 255);
            }
        }
        // The direct route needs no staging, so both buffers are given back. A later converted
        // format has to allocate again.
        free_host_buffers();
        return true;
    }

    const bool with_alpha = wanted == fourcc("PA16") || wanted == fourcc("RGBA") || wanted == fourcc("BGRA");
    if (!with_alpha && wanted != fourcc("NV12") && wanted != fourcc("P216") && wanted != fourcc("RGBX") &&
        wanted != fourcc("BGRX"))
        return false;
    // UYVY and alpha are packed without padding in one block. A 48 x 16 picture takes 1536 bytes,
    // plus 768 when alpha is wanted.
    if (!ensure_host_buffer(uyvy_bytes + (with_alpha ? std::size_t(w) * std::size_t(h) : 0))) return false;
    auto* host = static_cast<std::uint8_t*>(host_buffer_);
    const std::int32_t host_pitch = w * 2;
    if (!copy_to_host(p.main, p.pitch, host, std::size_t(host_pitch), std::size_t(w) * 2, std::size_t(h))) return false;
    // Without alpha this points just past the block, so it may be used only under with_alpha.
    std::uint8_t* host_alpha = host + uyvy_bytes;
    if (with_alpha) {
        if (alpha_) {
            if (!copy_to_host(p.alpha, p.alpha_pitch, host_alpha, std::size_t(w), std::size_t(w), std::size_t(h)))
                return false;
        } else {
            fxlib::fill_plane_u8(host_alpha, w, w, h, 255);
        }
    }

    std::uint8_t* second_plane = d + std::size_t(h) * std::size_t(stride);
    // The formats were narrowed above, so the last branch can only be BGRA. The RGB formats have a
    // single plane and ignore second_plane.
    if (wanted == fourcc("NV12"))
        fxlib::uyvy_to_nv12(host, host_pitch, d, stride, second_plane, stride, w, h);
    else if (wanted == fourcc("P216") || wanted == fourcc("PA16")) {
        fxlib::uyvy_to_p216(host, host_pitch, d, stride, second_plane, stride, w, h);
        // PA16 puts alpha in a third plane, below h rows of luma and h rows of chroma, at the full
        // stride because its samples are 16-bit.
        if (with_alpha)
            fxlib::expand_plane_u8_to_u16(host_alpha, w, d + 2 * std::size_t(h) * std::size_t(stride), stride, w, h);
    } else if (wanted == fourcc("RGBX"))
        fxlib::uyvy_to_rgbx(host, host_pitch, d, stride, w, h);
    else if (wanted == fourcc("BGRX"))
        fxlib::uyvy_to_bgrx(host, host_pitch, d, stride, w, h);
    else if (wanted == fourcc("RGBA"))
        fxlib::uyva_to_rgba(host, host_pitch, host_alpha, w, d, stride, w, h);
    else
        fxlib::uyva_to_bgra(host, host_pitch, host_alpha, w, d, stride, w, h);
    // The page-locked buffer stays allocated on this route, so the next fetch of the same size
    // reuses it.
    return true;
}

// Deep counterpart of fetch_8bit: here the device holds P216, so P216 and PA16 are the plain
// copies. UYVY and UYVA need one conversion from host memory, and the rest need a second one
// through the work buffer.
bool codec_nvidia::fetch_deep(const nvdec_picture& p, std::uint32_t wanted, frame_buffer destination)
{
    const std::int32_t w = p.info.xres, h = p.info.yres;
    if (!stride_fits(wanted, destination, w)) return false;
    const std::int32_t stride = destination.stride();
    std::uint8_t* const d = destination.data;
    const std::size_t plane_bytes = std::size_t(w) * 2 * std::size_t(h);
    const std::int32_t plane_pitch = w * 2;

    if (wanted == fourcc("P216") || wanted == fourcc("PA16")) {
        // Luma and chroma lie one below the other on both sides.
        if (!copy_to_host(p.main, p.pitch, d, std::size_t(stride), std::size_t(w) * 2, 2 * std::size_t(h)))
            return false;
        if (wanted == fourcc("PA16")) {
            std::uint8_t* a = d + 2 * std::size_t(h) * std::size_t(stride);
            if (alpha_) {
                if (!copy_to_host(p.alpha, p.alpha_pitch, a, std::size_t(stride), std::size_t(w) * 2, std::size_t(h)))
                    return false;
            } else {
                // Opaque is the full 16-bit maximum here, whereas fetch_8bit widens an 8-bit 255
                // for the same format.
                fxlib::fill_plane_u16(a, stride, w, h, 65535);
            }
        }
        free_host_buffers();
        return true;
    }

    const bool to_uyvy = wanted == fourcc("UYVY") || wanted == fourcc("UYVA");
    const bool with_alpha = wanted == fourcc("UYVA") || wanted == fourcc("RGBA") || wanted == fourcc("BGRA");
    if (!to_uyvy && !with_alpha && wanted != fourcc("NV12") && wanted != fourcc("RGBX") && wanted != fourcc("BGRX"))
        return false;
    // Luma, chroma and alpha are equal planes of w * 2 * h bytes: at 48 x 16, 1536 each, so 3072
    // bytes or 4608 with alpha.
    if (!ensure_host_buffer(plane_bytes * (with_alpha ? 3 : 2))) return false;
    auto* host = static_cast<std::uint8_t*>(host_buffer_);
    if (!copy_to_host(p.main, p.pitch, host, std::size_t(plane_pitch), std::size_t(w) * 2, 2 * std::size_t(h)))
        return false;
    std::uint8_t* host_chroma = host + plane_bytes;
    std::uint8_t* host_alpha = host + 2 * plane_bytes;
    if (with_alpha) {
        if (alpha_) {
            if (!copy_to_host(p.alpha, p.alpha_pitch, host_alpha, std::size_t(plane_pitch), std::size_t(w) * 2,
                              std::size_t(h)))
                return false;
        } else {
            fxlib::fill_plane_u16(host_alpha, plane_pitch, w, h, 65535);
        }
    }

    if (to_uyvy) {
        // This conversion writes straight into the destination, so the work buffer is not needed
        // for UYVY and UYVA.
        fxlib::p216_to_uyvy(host, plane_pitch, host_chroma, plane_pitch, d, stride, w, h);
        if (with_alpha)
            fxlib::reduce_plane_u16_to_u8(host_alpha, plane_pitch, d + std::size_t(h) * std::size_t(stride), stride / 2,
                                          w, h);
        return true;
    }

    // The other formats are made from an 8-bit UYVY (and alpha) intermediate.
    if (!ensure_work_buffer(3 * std::size_t(w) * std::size_t(h))) return false;
    std::uint8_t* work = work_buffer_;
    // An 8-bit UYVY picture is as large as one 16-bit plane, so plane_bytes is also the offset of
    // the alpha behind it.
    std::uint8_t* work_alpha = work + plane_bytes;
    fxlib::p216_to_uyvy(host, plane_pitch, host_chroma, plane_pitch, work, plane_pitch, w, h);
    if (with_alpha) fxlib::reduce_plane_u16_to_u8(host_alpha, plane_pitch, work_alpha, w, w, h);

    if (wanted == fourcc("NV12"))
        fxlib::uyvy_to_nv12(work, plane_pitch, d, stride, d + std::size_t(h) * std::size_t(stride), stride, w, h);
    else if (wanted == fourcc("RGBX"))
        fxlib::uyvy_to_rgbx(work, plane_pitch, d, stride, w, h);
    else if (wanted == fourcc("BGRX"))
        fxlib::uyvy_to_bgrx(work, plane_pitch, d, stride, w, h);
    else if (wanted == fourcc("RGBA"))
        fxlib::uyva_to_rgba(work, plane_pitch, work_alpha, w, d, stride, w, h);
    else
        fxlib::uyva_to_bgra(work, plane_pitch, work_alpha, w, d, stride, w, h);
    return true;
}

}  // namespace Zurudezave::ZAV::Codecs::details::video_codec_impl
