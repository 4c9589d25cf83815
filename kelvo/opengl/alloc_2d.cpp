#include "kelvo/opengl/alloc_2d.h"

#include <algorithm>

namespace Kelvo::OpenGL::memory {

namespace {

// Rounds toward positive infinity onto a power-of-two step, negative values
// included (-6 becomes 0 and -20 becomes -16 for a step of 16).
int round_up(int v, int step) {
    return int((std::uint32_t(v) + std::uint32_t(step) - 1u) & ~(std::uint32_t(step) - 1u));
}

// The corner pairs tried around each placed rectangle: every pair of the
// four x and four y values but the four that lie inside it.
constexpr int g_pairs[12][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {3, 1},
                                {0, 2}, {3, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}};

}  // namespace

alloc_2d::alloc_2d(glm::ivec2 maximum) : m_maximum(maximum), m_rects{glm::ivec4(0)} {}

bool alloc_2d::is_possible(glm::ivec4 c) const {
    if (c.x < 0 || c.y < 0 || c.z >= m_maximum.x || c.w >= m_maximum.y) return false;
    // Touching with the left or top edge is allowed; the right and bottom
    // edges keep one pixel of distance.
    for (const glm::ivec4& r : m_rects)
        if (c.x < r.z && c.y < r.w && c.z >= r.x && c.w >= r.y) return false;
    return true;
}

const glm::ivec2 alloc_2d::alloc(glm::ivec2 size, glm::ivec2 alignment) {
    const int w = size.x, h = size.y;
    const int wa = round_up(w, alignment.x), ha = round_up(h, alignment.y);
    const std::uint32_t area = std::uint32_t(wa) * std::uint32_t(ha);
    bool found = false;
    glm::ivec4 best(0);
    float best_score = 0.0f;
    int best_tie = 0;
    for (std::size_t k = 0; k < m_rects.size(); ++k) {
        const glm::ivec4 r = m_rects[k];
        const int xs[4] = {r.x - w, r.x, r.z - w, r.z};
        const int ys[4] = {r.y - h, r.y, r.w - h, r.w};
        for (const auto& p : g_pairs) {
            const int x = round_up(xs[p[0]], alignment.x), y = round_up(ys[p[1]], alignment.y);
            const glm::ivec4 c(x, y, x + wa, y + ha);
            if (!is_possible(c)) continue;
            const std::uint32_t box = std::uint32_t(std::max(m_extent.x, c.z)) * std::uint32_t(std::max(m_extent.y, c.w));
            const float score = float(m_used_area + area) / float(box);
            const int tie = std::min(c.x, c.y);
            if (!found) {
                // The first candidate stands with score and tie value 0.
                found = true;
                best = c;
                best_score = 0.0f;
                best_tie = 0;
            }
            if (score > best_score || (score == best_score && tie < best_tie)) {
                best = c;
                best_score = score;
                best_tie = tie;
            }
        }
    }
    if (!found) return fail();
    m_extent = {std::max(m_extent.x, best.z), std::max(m_extent.y, best.w)};
    m_used_area += area;
    m_rects.push_back(best);
    return {best.x, best.y};
}

void alloc_2d::free(glm::ivec2 position) {
    if (m_rects.size() < 2) return;
    auto it = std::find_if(m_rects.begin() + 1, m_rects.end(),
                           [&](const glm::ivec4& r) { return r.x == position.x && r.y == position.y; });
    if (it == m_rects.end()) return;
    const glm::ivec4 gone = *it;
    m_used_area -= std::uint32_t(gone.z - gone.x) * std::uint32_t(gone.w - gone.y);
    *it = m_rects.back();
    m_rects.pop_back();
    if (gone.z == m_extent.x || gone.w == m_extent.y) {
        m_extent = glm::ivec2(0);
        for (const glm::ivec4& r : m_rects) m_extent = {std::max(m_extent.x, r.z), std::max(m_extent.y, r.w)};
    }
}

float alloc_2d::usage_ratio() const {
    return float(m_used_area) / float(std::uint32_t(m_extent.x) * std::uint32_t(m_extent.y));
}

}  // namespace Kelvo::OpenGL::memory
