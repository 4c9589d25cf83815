#pragma once
// Addressing of a cube map of six S x S faces: texel position (face, column,
// row) to an integer direction from the centre and back, and the face across
// each edge. Face numbers follow GL's face order; y points the other way.
#include "vision/export.h"

namespace Zurudezave::Optic {

struct ZURUDEZAVE_OPTIC_API cube_map {
    static const int positive_x;
    static const int negative_x;
    static const int positive_y;
    static const int negative_y;
    static const int positive_z;
    static const int negative_z;

    int face_size;
    int last_index;

    explicit cube_map(int size) : face_size(size), last_index(size - 1) {}
    int size() const { return face_size; }

    static int bottom(int face);
    static int top(int face);
    static int right(int face);
    static int left(int face);

    // posn = {face, u, v}; dirn = {x, y, z}.
    void get_dirn(int* const dirn, const int* const posn) const;
    void get_posn(int* const posn, const int* const dirn, int face) const;
    void get_posn(int* const posn, const int* const dirn) const;
};

}  // namespace Zurudezave::Optic
