// Normalisation of the chosen blob's moments and the rectangle fitted to them.
#include <cmath>
#include <utility>

#include <glm/geometric.hpp>

#include "vision/object_tracking.h"

namespace Zurudezave::Optic {

namespace {

// A uniform rectangle with half-length p has variance p * p / 3 along that axis, so its
// half-length is sqrt(3) times the standard deviation.
const float k_sqrt3 = std::sqrt(3.0f);

void not_detected(object_tracking_info& info)
{
    info.m_object_detected = e_object_detected_no;
    info.m_centre = glm::vec2(0.0f);
    info.m_x_axis = glm::vec2(0.0f);
    info.m_y_axis = glm::vec2(0.0f);
}

// A unit vector, or the fallback when v has no length (a blob with equal
// variances and no covariance has no preferred direction).
glm::vec2 unit_or(glm::vec2 v, glm::vec2 fallback)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    if (!(length > 0.0f) || !std::isfinite(length)) return fallback;
    return v / length;
}

}  // namespace

object_tracking::eigenvectors::eigenvectors(const glm::mat2& m)
{
    const float alpha = m[0][0], beta = m[0][1], gamma = m[1][1];
    const float mid = (alpha + gamma) / 2.0f;
    // Rounding can make the discriminant slightly negative; it is zero then.
    const float d = std::sqrt(std::fmax(0.0f, mid * mid - (alpha * gamma - beta * beta)));
    lambda1 = mid + d;
    lambda2 = mid - d;
    const float h = (alpha - gamma) / 2.0f;
    const float rho = std::sqrt(std::fmax(0.0f, h * h + beta * beta));
    // The sign of h picks the form in which rho and h add in magnitude, so they cannot cancel.
    // Alpha 5, beta 0, gamma 1 give h = rho = 2, e1 = (1, 0) and e2 = (0, -1).
    if (h < 0.0f) {
        e1 = unit_or({beta, rho - h}, {0.0f, 1.0f});
        e2 = unit_or({h - rho, beta}, {-1.0f, 0.0f});
    } else {
        e1 = unit_or({rho + h, beta}, {1.0f, 0.0f});
        e2 = unit_or({beta, -h - rho}, {0.0f, -1.0f});
    }
    if (lambda2 > lambda1) {
        std::swap(lambda1, lambda2);
        std::swap(e1, e2);
    }
}

// Maps pixel x to sx * x - a and y to sy * y - 1, so the image spans -a..a by -1..1, by expanding
// the products instead of visiting pixels again. For xres 640 and a = 2, x = 480 becomes 1.
void object_tracking::scale_object(moments_type& m, int xres, int yres, float aspect) const
{
    const float W = m.v[2], a = aspect;
    const float sx = 2.0f * a / static_cast<float>(xres);
    const float sy = 2.0f / static_cast<float>(yres);
    // Copied first because the second moments below need the raw first moments that v[0] and v[1]
    // lose.
    const float wx = m.v[0], wy = m.v[1], wxx = m.v[4], wyy = m.v[5], wxy = m.v[6];
    m.v[0] = sx * wx - a * W;
    m.v[1] = sy * wy - W;
    m.v[4] = sx * sx * wxx - 2.0f * a * sx * wx + a * a * W;
    m.v[5] = sy * sy * wyy - 2.0f * sy * wy + W;
    m.v[6] = sx * sy * wxy - a * sy * wy - sx * wx + a * W;
}

void object_tracking::fit_object(object_tracking_info& info, const moments_type& m)
{
    const float W = m.v[2];
    // Written as a negated comparison so that a NaN mass is rejected too.
    if (!(W > m_minimum_mass) || !std::isfinite(W)) {
        not_detected(info);
        m_previous_x_axis = {1.0f, 0.0f};
        return;
    }
    const glm::vec2 centre(m.v[0] / W, m.v[1] / W);
    if (!std::isfinite(m.v[4]) || !std::isfinite(m.v[5]) || !std::isfinite(m.v[6]) || !std::isfinite(centre.x) ||
        !std::isfinite(centre.y)) {
        not_detected(info);
        m_previous_x_axis = {1.0f, 0.0f};
        return;
    }
    const float vx = m.v[4] / W - centre.x * centre.x;
    const float vy = m.v[5] / W - centre.y * centre.y;
    const float c = m.v[6] / W - centre.x * centre.y;
    const auto& constraints = m_constraints;
    // Zero means free: the quantity is tracked, or its constraint is 0.
    const float A = constraints.m_track_aspect ? 0.0f : constraints.m_aspect_ratio;
    const float S = constraints.m_track_size ? 0.0f : constraints.m_size;

    float u, v;
    glm::vec2 e1(1.0f, 0.0f), e2(0.0f, 1.0f);
    if (constraints.m_track_rotation) {
        const eigenvectors ev(glm::mat2(vx, c, c, vy));
        u = ev.lambda1;
        v = ev.lambda2;
        e1 = ev.e1;
        e2 = ev.e2;
    } else {
        u = vx;
        v = vy;
    }
    // A variance that rounding pushed below zero is zero.
    u = std::fmax(0.0f, u);
    v = std::fmax(0.0f, v);

    float p, q;
    if (A == 0.0f) {
        p = k_sqrt3 * std::sqrt(u);
        q = k_sqrt3 * std::sqrt(v);
    } else {
        // Least-squares fit to both variances with p = A * q. With A = 2, u = 4, v = 1 the roots
        // are both sqrt(17), so p = 2 * sqrt(3) and q = sqrt(3).
        p = A * k_sqrt3 * std::sqrt(A * A * u + v) / std::sqrt(A * A * A * A + 1.0f);
        q = p / A;
    }
    if (S != 0.0f) {
        // p is rescaled before q is replaced, keeping the ratio; a q of 0 makes p non-finite,
        // which is rejected below.
        p = p * S / q;
        q = S;
    }
    // Zero, or anything not finite, is no object.
    if (p == 0.0f || q == 0.0f || !std::isfinite(p) || !std::isfinite(q)) {
        not_detected(info);
        m_previous_x_axis = {1.0f, 0.0f};
        return;
    }

    info.m_object_detected = e_object_detected_yes;
    info.m_centre = centre;
    info.m_x_axis = p * e1;
    info.m_y_axis = q * e2;
    if (constraints.m_track_rotation) {
        // An eigenvector's sign is arbitrary, so the direction nearer the last x axis is taken,
        // and y is then flipped if needed to keep the cross product non-negative. A failed or
        // unrotated fit resets the reference to (1, 0).
        if (glm::dot(info.m_x_axis, m_previous_x_axis) < 0.0f) info.m_x_axis = -info.m_x_axis;
        m_previous_x_axis = info.m_x_axis;
        if (info.m_x_axis.x * info.m_y_axis.y - info.m_x_axis.y * info.m_y_axis.x < 0.0f) info.m_y_axis = -info.m_y_axis;
    } else {
        m_previous_x_axis = {1.0f, 0.0f};
    }
}

}  // namespace Zurudezave::Optic
