// Cube-map addressing in 32-bit integers; every division truncates toward zero.
#include "vision/cube_map.h"

#include <cstdlib>

namespace Zurudezave::Optic {

// Converts a texel to an integer direction from the cube's centre and back, and looks up the face
// across an edge. get_dirn and the three-argument get_posn undo each other because both scale the
// major axis to last_index. The two-argument get_posn first picks the face from the largest
// component, then hands over to the other.
const int cube_map::positive_x = 0;
const int cube_map::negative_x = 1;
const int cube_map::positive_y = 2;
const int cube_map::negative_y = 3;
const int cube_map::positive_z = 4;
const int cube_map::negative_z = 5;

namespace {
// Per face: bottom, top, right, left.
constexpr int g_neighbours[6][4] = {{3, 2, 5, 4}, {3, 2, 4, 5}, {4, 5, 0, 1},
                                    {5, 4, 0, 1}, {3, 2, 0, 1}, {3, 2, 1, 0}};
}  // namespace

// The face indexes the table unchecked, so it must be 0 to 5. The rows agree with get_dirn: on
// face 0 a growing column drives z negative, so right(0) is 5.
int cube_map::bottom(int face) { return g_neighbours[face][0]; }
int cube_map::top(int face) { return g_neighbours[face][1]; }
int cube_map::right(int face) { return g_neighbours[face][2]; }
int cube_map::left(int face) { return g_neighbours[face][3]; }

void cube_map::get_dirn(int* const dirn, const int* const posn) const
{
    const int s = face_size, m = last_index;
    // With s = 4 and m = 3, posn {0, 1, 3} gives a = -2, b = 2 and dirn {3, 2, 2}.
    const int a = 2 * posn[1] - s;
    const int b = 2 * posn[2] - s;
    int x = 0, y = 0, z = 0;
    switch (posn[0]) {
    case 0: x = m; y = b; z = -a; break;
    case 1: x = -m; y = b; z = a; break;
    case 2: x = a; y = -m; z = b; break;
    case 3: x = a; y = m; z = -b; break;
    case 4: x = a; y = b; z = m; break;
    case 5: x = -a; y = b; z = -m; break;
    default: break;
    }
    dirn[0] = x;
    dirn[1] = y;
    dirn[2] = z;
}

void cube_map::get_posn(int* const posn, const int* const dirn, int face) const
{
    const int s = face_size, m = last_index;
    const int x = dirn[0], y = dirn[1], z = dirn[2];
    int u = 0, v = 0;
    switch (face) {
    // Multiplying before dividing keeps the fraction; the product must fit in an int and the
    // divisor must not be zero. {3, 2, 2} with s = 4 gives u = (4 - 2) / 2 = 1 and v = (2 + 4) / 2
    // = 3.
    case 0: u = (s - z * m / x) / 2; v = (y * m / x + s) / 2; break;
    case 1: u = (s - z * m / x) / 2; v = (s - y * m / x) / 2; break;
    case 2: u = (s - x * m / y) / 2; v = (s - z * m / y) / 2; break;
    case 3: u = (x * m / y + s) / 2; v = (s - z * m / y) / 2; break;
    case 4: u = (x * m / z + s) / 2; v = (y * m / z + s) / 2; break;
    case 5: u = (x * m / z + s) / 2; v = (s - y * m / z) / 2; break;
    default: break;
    }
    posn[0] = face;
    posn[1] = u;
    posn[2] = v;
}

void cube_map::get_posn(int* const posn, const int* const dirn) const
{
    const int ax = std::abs(dirn[0]), ay = std::abs(dirn[1]), az = std::abs(dirn[2]);
    // Dividing by the largest component keeps u and v within 0 to s - 1. An all-zero dirn is not
    // allowed, as it leaves a zero divisor.
    int face;
    // On equal magnitudes z wins over x and y, and y over x.
    if (ax > ay && ax > az) face = dirn[0] > 0 ? positive_x : negative_x;
    else if (ay >= ax && ay > az) face = dirn[1] > 0 ? negative_y : positive_y;
    else face = dirn[2] > 0 ? positive_z : negative_z;
    get_posn(posn, dirn, face);
}

}  // namespace Zurudezave::Optic
