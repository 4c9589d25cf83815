// The block readers of every input format: one template (block_reader.h) over
// the format's chroma fetch, instantiated with and without preview and for
// aligned and unaligned frames, and the same formats read in 256-bit
// registers (generate_moments_avx2.cpp) where the processor has AVX2. All
// readers give the same grid.
#include <atomic>
#include <cstdint>

#include "platform/cpu/cpu_features.h"
#include "vision/block_reader.h"
#include "vision/block_reader_selection.h"
#include "vision/chroma_fetch.h"
#include "vision/object_tracking.h"
#include "vision/wide_block_reader.h"

namespace Zurudezave::Optic {

namespace {

// The address and the size of the stride are ORed, so one test of the low four bits covers both.
// When both are multiples of 16, every row starts on a 16-byte boundary. An address ending in 0
// with a stride of 24 leaves 8 and fails.
bool aligned_16(const void* p, std::ptrdiff_t stride)
{
    // The magnitude is used so that a bottom-up picture is judged like a top-down one: a stride of
    // -1920 passes just as 1920 does.
    const auto s = static_cast<std::uint64_t>(stride < 0 ? -stride : stride);
    return ((reinterpret_cast<std::uintptr_t>(p) | s) & 15u) == 0;
}

// One signature for every instantiation of a format, so that the four can sit in one array and be
// picked by index at run time.
template <typename Fetch>
using reader_type = void (*)(const Fetch&, detail::moments_type*, std::ptrdiff_t, int, int,
                             const detail::key_vectors&);

// The four baseline readers of one format, indexed by preview (bit 1) and alignment (bit 0).
template <typename Fetch>
constexpr reader_type<Fetch> readers[4] = {
    &detail::read_blocks<Fetch, false, false>,
    &detail::read_blocks<Fetch, false, true>,
    &detail::read_blocks<Fetch, true, false>,
    &detail::read_blocks<Fetch, true, true>,
};

// Read by every frame, written only by select_block_readers.
std::atomic<int>& selected_readers()
{
    // Being local to the function, the value is set on the first call, after the processor check,
    // and that initialization is thread-safe.
    static std::atomic<int> selected{best_block_readers()};
    return selected;
}

}  // namespace

e_block_readers best_block_readers()
{
    return platform::host_cpu_features().avx2 ? e_block_readers_avx2 : e_block_readers_baseline;
}

e_block_readers block_readers()
{
    // Relaxed order is enough because the number stands alone and no other data is published
    // through it. The cast back is unchecked and relies on select_block_readers storing nothing
    // but the two known values.
    return static_cast<e_block_readers>(selected_readers().load(std::memory_order_relaxed));
}

bool select_block_readers(e_block_readers readers)
{
    // Any other value is turned away before it can be stored; a false return leaves the earlier
    // choice in force.
    if (readers != e_block_readers_baseline && readers != e_block_readers_avx2) return false;
    // The AVX2 readers would hit an illegal instruction on a processor without them, so asking for
    // them there is refused.
    if (readers == e_block_readers_avx2 && best_block_readers() != e_block_readers_avx2) return false;
    selected_readers().store(readers, std::memory_order_relaxed);
    return true;
}

// The shared body of the overloads below. The choice of readers is loaded once per run, so a frame
// never mixes the two kinds. The break leaves the do block, which keeps the baseline reader from
// running after the AVX2 one. The plane list comes in as variadic arguments because braces do not
// protect commas in a macro call. The key arrays must be 16-byte aligned for these loads, and
// output starts at grid cell (1, 1). With preview on and an aligned frame the index is 2 | 1 = 3.
#define ZAV_OPTIC_RUN_READER(fetch, aligned, input, ...)                                                         \
    do {                                                                                                         \
        const detail::key_vectors key{_mm_load_si128(reinterpret_cast<const __m128i*>(m_key_reference)),         \
                                      _mm_load_si128(reinterpret_cast<const __m128i*>(m_key_gain)),              \
                                      _mm_load_si128(reinterpret_cast<const __m128i*>(m_key_offset))};           \
        const bool preview = (m_preview & e_preview_key) != 0;                                                   \
        if (block_readers() == e_block_readers_avx2) {                                                           \
            const detail::plane_ref planes[] = {__VA_ARGS__};                                                    \
            detail::read_blocks_avx2(input, planes, preview, m_grid.ptr(1, 1), m_grid.stride_in_bytes(),         \
                                     m_blocks_across, m_blocks_down, key);                                       \
            break;                                                                                               \
        }                                                                                                        \
        const int index = (preview ? 2 : 0) | ((aligned) ? 1 : 0);                                               \
        readers<decltype(fetch)>[index](fetch, m_grid.ptr(1, 1), m_grid.stride_in_bytes(), m_blocks_across,     \
                                        m_blocks_down, key);                                                     \
    } while (0)

void object_tracking::generate_moments(const frame_422& frame)
{
    const detail::fetch_packed_422 fetch{frame(), frame.stride_in_bytes()};
    ZAV_OPTIC_RUN_READER(fetch, frame.is_aligned(16), detail::e_reader_input::packed_422,
                         {frame(), frame.stride_in_bytes()});
}

void object_tracking::generate_moments(const frame_bgra& frame)
{
    const detail::fetch_bgra fetch{frame(), frame.stride_in_bytes()};
    ZAV_OPTIC_RUN_READER(fetch, frame.is_aligned(16), detail::e_reader_input::bgra,
                         {frame(), frame.stride_in_bytes()});
}

void object_tracking::generate_moments(const frame_ycbcra& frame)
{
    const detail::fetch_ycbcra fetch{frame(), frame.stride_in_bytes()};
    ZAV_OPTIC_RUN_READER(fetch, frame.is_aligned(16), detail::e_reader_input::ycbcra,
                         {frame(), frame.stride_in_bytes()});
}

void object_tracking::generate_moments(const plane_y& luma, const plane_cbcr& chroma)
{
    // The planes must be listed in the order read_blocks_avx2 indexes them, luma first and chroma
    // second. The aligned baseline reader is used only if both planes qualify; one unaligned plane
    // sends the whole frame to the unaligned reader.
    const detail::fetch_two_plane_420 fetch{luma(), luma.stride_in_bytes(), chroma(), chroma.stride_in_bytes()};
    ZAV_OPTIC_RUN_READER(fetch, luma.is_aligned(16) && aligned_16(chroma(), chroma.stride_in_bytes()),
                         detail::e_reader_input::two_plane_420, {luma(), luma.stride_in_bytes()},
                         {chroma(), chroma.stride_in_bytes()});
}

void object_tracking::generate_moments(const plane_y& luma, const plane_cb& cb, const plane_cr& cr)
{
    // Cb comes before Cr both here and in the plane list below. Exchanging them in one place would
    // make the AVX2 and baseline readers key on different colors.
    const detail::fetch_three_plane_420 fetch{luma(),          luma.stride_in_bytes(), cb(), cb.stride_in_bytes(),
                                              cr(),            cr.stride_in_bytes()};
    ZAV_OPTIC_RUN_READER(fetch,
                         luma.is_aligned(16) && aligned_16(cb(), cb.stride_in_bytes()) &&
                             aligned_16(cr(), cr.stride_in_bytes()),
                         detail::e_reader_input::three_plane_420, {luma(), luma.stride_in_bytes()},
                         {cb(), cb.stride_in_bytes()}, {cr(), cr.stride_in_bytes()});
}

#undef ZAV_OPTIC_RUN_READER

}  // namespace Zurudezave::Optic
