#pragma once
// R'G'B' (0..1) to (Y', Cb, Cr, 1) (0..1), studio range with BT.709 weights
// rounded to three decimals, column by column: the matrix every key colour of
// the library goes through.
#include <glm/mat4x4.hpp>

namespace Zurudezave::Optic::detail {

inline glm::mat4 rgb_to_ycbcr_matrix()
{
    return glm::mat4(0.183f, -0.101f, 0.439f, 0.0f,   //
                     0.614f, -0.339f, -0.399f, 0.0f,  //
                     0.062f, 0.439f, -0.04f, 0.0f,    //
                     0.063f, 0.502f, 0.502f, 1.0f);
}

}  // namespace Zurudezave::Optic::detail
