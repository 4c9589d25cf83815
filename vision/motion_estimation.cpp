// Gauss-Newton for a similarity transform between two grey pictures.
#include "vision/motion_estimation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <Eigen/Cholesky>
#include <Eigen/Core>

#include "kelvo/bitmaps/image_writer.h"
#include "vision/debug_output.h"

namespace Zurudezave::Optic::motion {

const float estimation::min_motion = 0.01f;
const int estimation::max_iterations = 50;

namespace {

using Kelvo::Bitmaps::bitmap;
using Kelvo::Bitmaps::pixel_bgra_u8;
using Kelvo::Bitmaps::pixel_y_u8;

struct sums {
    double energy = 0;
    Eigen::Matrix4d n = Eigen::Matrix4d::Zero();
    Eigen::Vector4d r = Eigen::Vector4d::Zero();
};

// One pass: the energy, the normal matrix and the right-hand side at the
// given parameters. Each row is summed in single precision and the rows in
// double, so that a full HD picture keeps its small terms.
sums measure(const bitmap<pixel_y_u8>& a, const bitmap<pixel_y_u8>& b, const float* p, bitmap<pixel_bgra_u8>* debug)
{
    sums total;
    const int w = a.xres(), h = a.yres();
    for (int y = 0; y + 1 < h; ++y) {
        const pixel_y_u8* row = a(y);
        const pixel_y_u8* next = a(y + 1);
        float e = 0, r[4] = {}, n[10] = {};
        for (int x = 0; x + 1 < w; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            // B is read at the nearest whole pixel: with a truncated position
            // every shift in [d, d + 1) would fit a whole-pixel move d
            // exactly, and the estimate could land anywhere in that range.
            int bx = static_cast<int>(std::floor((p[0] * fx - p[1] * fy) + p[2] + 0.5f));
            int by = static_cast<int>(std::floor((p[1] * fx + p[0] * fy) + p[3] + 0.5f));
            bx = std::clamp(bx, 0, w - 2);
            by = std::clamp(by, 0, h - 2);
            const int i = row[x].y;
            const int gx = row[x + 1].y - i, gy = next[x].y - i;
            const int dt = b(bx, by).y - i;
            const int l = gx * x + gy * y, m = gy * x - gx * y;
            if (debug != nullptr) {
                const auto v = static_cast<std::uint8_t>(std::min(4 * std::abs(dt), 255));
                (*debug)(x, y) = {v, v, v, 255};
            }
            const float j[4] = {static_cast<float>(l), static_cast<float>(m), static_cast<float>(gx),
                                static_cast<float>(gy)};
            const float fdt = static_cast<float>(dt);
            e += (0.5f * fdt) * fdt;
            int k = 0;
            for (int u = 0; u < 4; ++u) {
                r[u] += j[u] * fdt;
                for (int v = u; v < 4; ++v) n[k++] += j[u] * j[v];
            }
        }
        total.energy += e;
        int k = 0;
        for (int u = 0; u < 4; ++u) {
            total.r(u) += r[u];
            for (int v = u; v < 4; ++v, ++k) total.n(u, v) = total.n(v, u) = total.n(u, v) + n[k];
        }
    }
    return total;
}

}  // namespace

void estimation::operator()(const bitmap<pixel_y_u8>& a, const bitmap<pixel_y_u8>& b)
{
    float p[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    float best[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    double best_energy = -1.0;
    const bool debug = detail::debug_enabled();
    bitmap<pixel_bgra_u8> picture;
    if (debug && picture.resize(a.xres(), a.yres(), 16, 0)) picture = pixel_bgra_u8{0, 0, 0, 255};
    const float far_x = static_cast<float>(std::max(a.xres() - 1, 0));
    const float far_y = static_cast<float>(std::max(a.yres() - 1, 0));
    m_iterations = 0;
    for (int iteration = 0; iteration < max_iterations; ++iteration) {
        const sums s = measure(a, b, p, debug && picture() != nullptr ? &picture : nullptr);
        if (best_energy < 0.0 || s.energy < best_energy) {
            best_energy = s.energy;
            std::copy(p, p + 4, best);
        }
        if (debug) {
            char name[32];
            std::snprintf(name, sizeof name, "motion_%02d.png", iteration);
            const std::wstring path = detail::debug_path(name);
            if (picture() != nullptr) Kelvo::Bitmaps::io::write(path.c_str(), picture, L"PNG", 1, 1);
            std::printf("%f\n", s.energy);
        }
        const Eigen::Matrix4f n = s.n.cast<float>();
        const Eigen::Vector4f delta = n.ldlt().solve(s.r.cast<float>());
        for (int k = 0; k < 4; ++k) p[k] -= delta(k);
        ++m_iterations;
        // A similarity moves every point by a linear function of its place,
        // so the largest move is at one of the picture's corners.
        float moved = 0.0f;
        for (const float cx : {0.0f, far_x})
            for (const float cy : {0.0f, far_y}) {
                const float dx = delta(0) * cx - delta(1) * cy + delta(2);
                const float dy = delta(1) * cx + delta(0) * cy + delta(3);
                moved = std::max(moved, std::sqrt(dx * dx + dy * dy));
            }
        if (!(moved > min_motion)) break;
    }
    // The last step's parameters are measured too, so the kept ones are the
    // best of every set tried.
    if (m_iterations == max_iterations) {
        const sums s = measure(a, b, p, nullptr);
        if (s.energy < best_energy) best_energy = s.energy, std::copy(p, p + 4, best);
    }
    m_e = best[0];
    m_s = best[1];
    m_tx = best[2];
    m_ty = best[3];
    m_energy = static_cast<float>(std::max(best_energy, 0.0));
}

}  // namespace Zurudezave::Optic::motion
