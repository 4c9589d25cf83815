// The hot-spot test's direction and colour tables, built when the library
// loads, and the parameter record that places its spots by them.
#include "vision/hot_spots_data.h"

#include <array>
#include <cmath>

namespace Zurudezave::Optic {

namespace {

struct spot_tables {
    std::array<glm::vec2, 8> direction;
    std::array<glm::vec3, 8> colour;
    spot_tables()
    {
        const float quarter_pi = 0.78539819f;
        // The hue ring red, yellow, green, cyan, blue, magenta, red.
        const glm::vec3 ring[7] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}};
        for (int i = 0; i < 8; ++i) {
            const float theta = (static_cast<float>(i) + 0.5f) * quarter_pi;
            direction[static_cast<std::size_t>(i)] = {std::sin(theta), std::cos(theta)};
            const float t = 0.75f * static_cast<float>(i);
            const int k = static_cast<int>(std::floor(t));
            const float f = t - static_cast<float>(k);
            colour[static_cast<std::size_t>(i)] = ring[k] + (ring[k + 1] - ring[k]) * f;
        }
    }
};

const spot_tables g_spot_tables;

}  // namespace

hot_spots_data::hot_spots_data()
{
    for (int i = 0; i < no_spots; ++i) m_spots.v[i].m_posn = default_position(i);
}

glm::vec2 hot_spots_data::default_position(int i) { return g_spot_tables.direction[static_cast<std::size_t>(i & 7)]; }

glm::vec3 hot_spots_data::preview_color(int i) { return g_spot_tables.colour[static_cast<std::size_t>(i & 7)]; }

}  // namespace Zurudezave::Optic
