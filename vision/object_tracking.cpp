// The tracker object and the chain every frame goes through: set-up, block
// reader, blob choice, normalisation, fit and the optional outline.
#include "vision/object_tracking.h"

#include <algorithm>
#include <cmath>

namespace Zurudezave::Optic {

namespace {

// trunc(v + 0.5) limited to lo..hi; a value that is not a number gives lo.
int rounded_clamped(float v, int lo, int hi)
{
    const float r = v + 0.5f;
    // Written as a negated comparison because every comparison with NaN is false: NaN returns here
    // and never reaches the cast.
    if (!(r > static_cast<float>(lo))) return lo;
    // The upper limit is tested while the value is still a float, since converting a float beyond
    // the range of int is undefined.
    if (r >= static_cast<float>(hi)) return hi;
    return static_cast<int>(r);
}

void clear_info(object_tracking_info& info, e_object_detected state)
{
    // The vectors are zeroed along with the state, so a record reused from an earlier frame keeps
    // no old position or axes.
    info.m_object_detected = state;
    info.m_centre = glm::vec2(0.0f);
    info.m_x_axis = glm::vec2(0.0f);
    info.m_y_axis = glm::vec2(0.0f);
}

// Block counts of one axis: whole blocks only, never more than every plane
// read can supply, none for a negative or empty size.
int whole_blocks(int size, int block, int limit)
{
    if (size <= 0 || limit <= 0) return 0;
    // Division drops a partial block at the far edge: 1080 lines in blocks of 16 give 67 blocks,
    // and the last 8 lines are not counted.
    return std::min(size / block, limit);
}

}  // namespace

object_tracking::object_tracking(float spread) : m_spread(spread) {}

// The members are default-constructed before the assignment runs, so its clear() calls act on
// valid bitmaps.
object_tracking::object_tracking(const object_tracking& other) { *this = other; }

object_tracking& object_tracking::operator=(const object_tracking& other)
{
    // Without this return, self-assignment would clear the very grid it is about to copy.
    if (&other == this) return *this;
    object_tracking_data::operator=(other);
    m_blocks_across = other.m_blocks_across;
    m_blocks_down = other.m_blocks_down;
    m_previous_x_axis = other.m_previous_x_axis;
    std::copy(std::begin(other.m_key_reference), std::end(other.m_key_reference), m_key_reference);
    std::copy(std::begin(other.m_key_gain), std::end(other.m_key_gain), m_key_gain);
    std::copy(std::begin(other.m_key_offset), std::end(other.m_key_offset), m_key_offset);
    m_minimum_mass = other.m_minimum_mass;
    m_spread = other.m_spread;
    m_crop_left = other.m_crop_left;
    m_crop_right = other.m_crop_right;
    m_crop_top = other.m_crop_top;
    m_crop_bottom = other.m_crop_bottom;
    // Own memory of the source's size and contents.
    m_grid.clear();
    m_grid = other.m_grid;
    m_scratch_current.clear();
    m_scratch_current = other.m_scratch_current;
    m_scratch_previous.clear();
    m_scratch_previous = other.m_scratch_previous;
    // A failed copy shows as a size mismatch. Zero counts and an empty grid keep setup() from
    // taking its early return, which needs equal counts and a grid that is not empty.
    if (m_grid.xres() != other.m_grid.xres() || m_grid.yres() != other.m_grid.yres()) {
        // The copy could not get its memory: the next frame rebuilds the grid.
        m_blocks_across = m_blocks_down = 0;
        m_grid.clear();
    }
    return *this;
}

object_tracking::~object_tracking() = default;

// Turns the parameters into the values the block reader and the later steps use. Everything
// derived from parameters is recomputed before the early return near the end, so a changed setting
// takes effect on the next enabled frame even if the picture size stays the same.
void object_tracking::setup(int xres, int yres, int blocks_across, int blocks_down)
{
    const object_tracking_data& p = *this;
    const float fx = static_cast<float>(xres), fy = static_cast<float>(yres);
    // Each crop value is a fraction measured inwards from its own edge: at width 1920, left 0.1
    // and right 0.25 give 192 and 1440.
    m_crop_left = fx * p.m_cropping.m_left;
    m_crop_right = (1.0f - p.m_cropping.m_right) * fx;
    m_crop_top = fy * p.m_cropping.m_top;
    m_crop_bottom = (1.0f - p.m_cropping.m_bottom) * fy;
    // Crops that overlap are reordered, not rejected: at width 1000, left 0.7 and right 0.6 give
    // 700 and 400, which become 400 to 700.
    if (m_crop_left > m_crop_right) std::swap(m_crop_left, m_crop_right);
    if (m_crop_top > m_crop_bottom) std::swap(m_crop_top, m_crop_bottom);

    // Scaling the matrix by 255 brings colours of 0 to 1 into 8-bit units, and the fourth
    // component of 1 adds the matrix's offset column. Only the Cb and Cr results are used.
    const glm::vec4 ycbcr = (g_rgb_to_ycbcr * 255.0f) * glm::vec4(p.m_color.m_r, p.m_color.m_g, p.m_color.m_b, 1.0f);
    const auto cb = static_cast<std::uint32_t>(rounded_clamped(ycbcr[1], 0, 255));
    const auto cr = static_cast<std::uint32_t>(rounded_clamped(ycbcr[2], 0, 255));
    // Cb fills the low 16 bits and Cr the high 16 bits of each entry: Cb 160 with Cr 90 packs to
    // 0x005A00A0.
    std::fill(std::begin(m_key_reference), std::end(m_key_reference), cb | cr << 16);

    const float radius = std::max(0.0f, 0.5f * p.m_tolerance_c);
    // The lower limit of 0.01 keeps the divisor of the gain above zero when smoothness is 0 or
    // negative.
    const float band = std::max(0.01f, 0.3f * p.m_smoothness);
    // The gain is the slope of a line that is 0 at the radius and 255 one band further in; gain
    // times radius is its value at distance 0. Tolerance 0.7 and smoothness 0.3 give radius 0.35,
    // band 0.09 and a gain of about 11.11.
    const float gain = 255.0f / (radius * 255.0f - (radius - band) * 255.0f);
    // The gain is stored in 1/256 steps but the offset in whole units, both limited to 16 bits.
    // The values above give 2844 and 992.
    const auto gain_word = static_cast<std::uint16_t>(rounded_clamped(gain * 256.0f, 0, 65535));
    const auto offset_word = static_cast<std::uint16_t>(rounded_clamped(gain * (radius * 255.0f), 0, 65535));
    std::fill(std::begin(m_key_gain), std::end(m_key_gain), gain_word);
    std::fill(std::begin(m_key_offset), std::end(m_key_offset), offset_word);

    // The least mass is an area in samples, 8 to a block side, times the full weight 255. For 240
    // x 135 blocks and a minimum size of 0.1 that is 192 * 108 * 255 = 5287680.
    m_minimum_mass = (static_cast<float>(blocks_across) * p.m_minimum_size * 8.0f) *
                     (static_cast<float>(blocks_down) * p.m_minimum_size * 8.0f) * 255.0f;

    m_scratch_current.clear();
    m_scratch_previous.clear();

    // An unchanged block count keeps the grid and its contents; only a newly sized grid is zeroed
    // below.
    if (blocks_across == m_blocks_across && blocks_down == m_blocks_down && !m_grid.empty()) return;
    m_blocks_across = blocks_across;
    m_blocks_down = blocks_down;
    // The grid has two cells more than blocks on each axis, so 240 x 135 blocks need 242 x 137
    // cells.
    if (!m_grid.resize(blocks_across + 2, blocks_down + 2, 16)) {
        // No memory for the grid: the frame finds nothing, and the next one tries again.
        m_grid.clear();
        // track() tests these counts before it calls read(), so zeros keep the reader off the
        // missing grid.
        m_blocks_across = m_blocks_down = 0;
        return;
    }
    // Zeroed row by row through ptr(y), so nothing is assumed about padding between rows. Each
    // cell is cleared as eight floats.
    for (int y = 0; y < m_grid.yres(); ++y) std::fill_n(reinterpret_cast<float*>(m_grid.ptr(y)), 8 * m_grid.xres(), 0.0f);
}

// The shared path of all five picture layouts. The caller gives the pixel size of a block, the
// most blocks its planes can supply, and two callables: read gathers the layout's samples into the
// grid, outline draws the preview. setup() has to come first, because it sizes the grid and
// prepares the key values.
template <typename Read, typename Outline>
void object_tracking::track(object_tracking_info& info, int xres, int yres, int block_width, int block_height,
                            int max_across, int max_down, float aspect, Read read, Outline outline)
{
    // A disabled tracker returns before setup(), so its grid and cached values stay as the last
    // enabled frame left them.
    if (!m_enabled) {
        clear_info(info, e_object_detected_disabled);
        return;
    }
    const int across = whole_blocks(xres, block_width, max_across);
    const int down = whole_blocks(yres, block_height, max_down);
    setup(xres, yres, across, down);
    moments_type moments{};
    // The members are tested instead of the local counts because setup() zeroes them when the grid
    // gets no memory.
    if (m_blocks_across > 0 && m_blocks_down > 0) {
        read();
        extract_object(moments);
    }
    // An aspect of 0 stands for square pixels: 1920 x 1080 gives about 1.778.
    if (aspect == 0.0f && yres > 0) aspect = static_cast<float>(xres) / static_cast<float>(yres);
    // If no block was read, the moments are still all zero and scaling is skipped.
    if (xres > 0 && yres > 0 && moments.v[2] != 0.0f) scale_object(moments, xres, yres, aspect);
    // Called with zero moments too, as this is the step that is handed info to fill on an enabled
    // frame. The outline needs its result and so comes after it.
    fit_object(info, moments);
    if (m_preview & e_preview_cropping) outline(info, aspect);
    m_scratch_current.swap_with(m_scratch_previous);
}

namespace {

// Planes count as readable only with data and a positive size; otherwise they
// supply no blocks.
template <typename Plane>
int supply(const Plane& plane, int samples)
{
    if (plane() == nullptr || plane.xres() <= 0 || plane.yres() <= 0) return 0;
    return samples;
}

}  // namespace

void object_tracking::operator()(object_tracking_info& info, const frame_422& frame, float aspect)
{
    // 1 << 30 is larger than any real block count, so a readable frame is limited by its own size
    // alone, and an unreadable one gets 0 blocks.
    const int limit = supply(frame, 1 << 30);
    // A block of 16 x 8 pixels holds 8 x 8 chroma samples in 4:2:2. The lambdas capture by
    // reference, which works because track() calls them before it returns and does not store them.
    track(info, frame.xres(), frame.yres(), 16, 8, limit, limit, aspect, [&] { generate_moments(frame); },
          [&](const object_tracking_info& i, float a) { display_outlines(frame, i, a); });
}

void object_tracking::operator()(object_tracking_info& info, const frame_bgra& frame, float aspect)
{
    const int limit = supply(frame, 1 << 30);
    track(info, frame.xres(), frame.yres(), 8, 8, limit, limit, aspect, [&] { generate_moments(frame); },
          [&](const object_tracking_info& i, float a) { display_outlines(frame, i, a); });
}

void object_tracking::operator()(object_tracking_info& info, const frame_ycbcra& frame, float aspect)
{
    const int limit = supply(frame, 1 << 30);
    track(info, frame.xres(), frame.yres(), 8, 8, limit, limit, aspect, [&] { generate_moments(frame); },
          [&](const object_tracking_info& i, float a) { display_outlines(frame, i, a); });
}

void object_tracking::operator()(object_tracking_info& info, const plane_y& luma, const plane_cbcr& chroma,
                                 float aspect)
{
    // A chroma plane smaller than half the luma supplies only the blocks it holds.
    const int across = std::min(supply(luma, 1 << 30), supply(chroma, chroma.xres() / 8));
    // A 4:2:0 block of 16 x 16 pixels needs 8 x 8 chroma samples. A luma height of 1080 with 540
    // chroma rows gives 67 blocks by either plane; with 400 chroma rows the limit drops to 50.
    const int down = std::min(supply(luma, 1 << 30), supply(chroma, chroma.yres() / 8));
    track(info, luma.xres(), luma.yres(), 16, 16, across, down, aspect, [&] { generate_moments(luma, chroma); },
          [&](const object_tracking_info& i, float a) { display_outlines(luma, chroma, i, a); });
}

void object_tracking::operator()(object_tracking_info& info, const plane_y& luma, const plane_cb& cb,
                                 const plane_cr& cr, float aspect)
{
    // The smallest plane decides: a Cb width of 960 and a Cr width of 800 supply 120 and 100
    // blocks, so 100 are used.
    const int across = std::min({supply(luma, 1 << 30), supply(cb, cb.xres() / 8), supply(cr, cr.xres() / 8)});
    const int down = std::min({supply(luma, 1 << 30), supply(cb, cb.yres() / 8), supply(cr, cr.yres() / 8)});
    track(info, luma.xres(), luma.yres(), 16, 16, across, down, aspect, [&] { generate_moments(luma, cb, cr); },
          [&](const object_tracking_info& i, float a) { display_outlines(luma, cb, cr, i, a); });
}

// The by-value forms run the by-reference ones on this same object, so they change its grid and
// cached values in the same way.
object_tracking_info object_tracking::operator()(const frame_422& frame, float aspect)
{
    object_tracking_info info;
    (*this)(info, frame, aspect);
    return info;
}

object_tracking_info object_tracking::operator()(const frame_bgra& frame, float aspect)
{
    object_tracking_info info;
    (*this)(info, frame, aspect);
    return info;
}

object_tracking_info object_tracking::operator()(const frame_ycbcra& frame, float aspect)
{
    object_tracking_info info;
    (*this)(info, frame, aspect);
    return info;
}

object_tracking_info object_tracking::operator()(const plane_y& luma, const plane_cbcr& chroma, float aspect)
{
    object_tracking_info info;
    (*this)(info, luma, chroma, aspect);
    return info;
}

object_tracking_info object_tracking::operator()(const plane_y& luma, const plane_cb& cb, const plane_cr& cr,
                                                 float aspect)
{
    object_tracking_info info;
    (*this)(info, luma, cb, cr, aspect);
    return info;
}

}  // namespace Zurudezave::Optic
