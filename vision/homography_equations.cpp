// Accumulation and solve of the homography fitter's normal equations.
#include <Eigen/Cholesky>
#include <Eigen/Core>

#include "vision/homography_equations.h"

namespace Zurudezave::Optic {

void perspective::add(float weight, const std::pair<glm::vec2, glm::vec2>& pair)
{
    const float x = pair.first.x, y = pair.first.y, u = pair.second.x, v = pair.second.y;
    // The products with the image are formed in single precision, as the
    // inputs are floats; everything after is double.
    const double r1[8] = {x, y, 1.0, 0.0, 0.0, 0.0, -static_cast<double>(u * x), -static_cast<double>(u * y)};
    const double r2[8] = {0.0, 0.0, 0.0, x, y, 1.0, -static_cast<double>(v * x), -static_cast<double>(v * y)};
    const double w = weight;
    for (int c = 0; c < 8; ++c)
        for (int r = c; r < 8; ++r) m_a[c][r] += w * (r1[r] * r1[c] + r2[r] * r2[c]);
    const double wu = weight * u, wv = weight * v;
    for (int i = 0; i < 8; ++i) m_b[i] += r1[i] * wu + r2[i] * wv;
}

perspective::operator glm::mat3() const
{
    const Eigen::Map<const Eigen::Matrix<double, 8, 8>> a(&m_a[0][0]);
    const Eigen::Map<const Eigen::Matrix<double, 8, 1>> b(m_b);
    const Eigen::LDLT<Eigen::Matrix<double, 8, 8>, Eigen::Lower> ldlt(a);
    const Eigen::Matrix<double, 8, 1> h = ldlt.solve(b);
    glm::mat3 m;
    m[0] = glm::vec3(static_cast<float>(h[0]), static_cast<float>(h[3]), static_cast<float>(h[6]));
    m[1] = glm::vec3(static_cast<float>(h[1]), static_cast<float>(h[4]), static_cast<float>(h[7]));
    m[2] = glm::vec3(static_cast<float>(h[2]), static_cast<float>(h[5]), 1.0f);
    return m;
}

}  // namespace Zurudezave::Optic
