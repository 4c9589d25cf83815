/*
 * Flattens ranges into jobs through add and works them off in order from the front of a deque.
 * m_progress belongs to the front job alone and returns to zero when that job is popped. With jobs
 * of 100 and 50 bytes, a budget of 120 finishes the first and leaves the second at 20.
 */
#include "kelvo/opengl/upload_queue.h"

#include "kelvo/opengl/array_all.h"

#include <algorithm>

namespace Kelvo::OpenGL::memory {

void upload::add(const pool_subrect& source, const pool_subrect& destination) {
    pool_subrect s(source), d(destination);
    // A pair moves what both ranges hold: the shorter one ends the copy.
    m_queue.push_back({{s.parent(), s.offset()}, {d.parent(), d.offset()}, std::min(s.size(), d.size())});
}

upload::upload(const copy& pair) { add(pair.first, pair.second); }

upload::upload(const std::vector<copy>& pairs) {
    for (const copy& p : pairs) add(p.first, p.second);
}

upload::upload(const array_all& source, array_all& destination) {
    if (!source.holds() || !destination.holds()) return;
    const int levels = std::min(source.no_mipmap_levels(), destination.no_mipmap_levels());
    constexpr std::uint64_t no_memory = ~std::uint64_t(0);  // a wrapped image's higher levels
    for (int l = 0; l < levels; ++l)
        if (source.level_entry(l) != no_memory && destination.level_entry(l) != no_memory)
            add(source.allocation(l), destination.allocation(l));
}

std::uint64_t upload::operator()(std::uint64_t budget) {
    while (budget != 0) {
        if (m_queue.empty()) return budget;
        const job& j = m_queue.front();
        // Zero for an empty job, which is then popped below without using any budget.
        const std::uint64_t n = std::min(j.size - m_progress, budget);
        if (n != 0) {
            pool_subrect to(j.destination.parent, j.destination.offset + m_progress, n);
            // This assignment is the copy itself: assigning one pool_subrect to another moves the
            // bytes.
            to = pool_subrect(j.source.parent, j.source.offset + m_progress, n);
        }
        m_progress += n;
        budget -= n;
        if (m_progress == j.size) {
            m_queue.pop_front();
            m_progress = 0;
        }
    }
    return 0;
}

}  // namespace Kelvo::OpenGL::memory
