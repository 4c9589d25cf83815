// The object matrix of a result and its inverse, in glm's column-major order.
#include "vision/object_tracking_data.h"

namespace Zurudezave::Optic {

// Maps (u, v) to centre + u * x_axis / aspect + v * y_axis, so aspect must not be zero. Only the
// disabled state gives the identity; a result of e_object_detected_no still uses its vectors.
void object_tracking_info::operator()(glm::mat3& out, float aspect) const
{
    if (m_object_detected == e_object_detected_disabled) {
        out = glm::mat3(1.0f);
        return;
    }
    out = glm::mat3(m_x_axis.x / aspect, m_x_axis.y / aspect, 0.0f,  //
                    m_y_axis.x, m_y_axis.y, 0.0f,                    //
                    m_centre.x, m_centre.y, 1.0f);
}

glm::mat3 object_tracking_info::operator()(float aspect) const
{
    glm::mat3 m;
    (*this)(m, aspect);
    return m;
}

void object_tracking_info::inverse(glm::mat3& out, float aspect) const
{
    if (m_object_detected == e_object_detected_disabled) {
        out = glm::mat3(1.0f);
        return;
    }
    const glm::vec2 x = m_x_axis, y = m_y_axis, c = m_centre;
    // This is the axes' determinant with its sign reversed, which is why the signs in the matrix
    // below look swapped.
    const float det = x.y * y.x - y.y * x.x;
    // Parallel or zero axes have no inverse; the factor 1 merely avoids a division by zero.
    const float d = det == 0.0f ? 1.0f : 1.0f / det;
    out = glm::mat3(-aspect * y.y * d, x.y * d, 0.0f,  //
                    aspect * y.x * d, -x.x * d, 0.0f,  //
                    (c.x * y.y - c.y * y.x) * aspect * d, (c.y * x.x - c.x * x.y) * d, 1.0f);
}

glm::mat3 object_tracking_info::inverse(float aspect) const
{
    glm::mat3 m;
    inverse(m, aspect);
    return m;
}

}  // namespace Zurudezave::Optic
