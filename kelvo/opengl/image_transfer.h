#pragma once
// The pixel transfers of CPU images with textures and render destinations,
// on an image described by its image_source (image_transfer.cpp). The
// run-time typed array_all and the compile-time typed array<T>, texture<T>
// and render-destination operators all end here, so a typed transfer does
// exactly what its run-time twin does: uploads and read-backs are cut to
// what both sides hold from their origins, whole-level downloads that the
// image level cannot take are refused before any GL call, and block images
// never meet a render destination.
#include "kelvo/opengl/export.h"
#include "kelvo/opengl/image_source.h"

namespace Kelvo::OpenGL {

class texture_common;
template <class T>
class array;
template <class T>
struct array_subrect;
namespace output {
class base;
class base_subrect;
}  // namespace output

namespace transfer {

// Typed images reduced to what the transfers read (array.h defines them).
template <class T>
image_source source_of(const array<T>& image);
// The whole of a level as a box.
template <class T>
box level_box(const array<T>& image, int level);
template <class T>
box box_of(const array_subrect<T>& region);

// Every level of the texture into the image level of the same number, all
// faces of a cube map, from the level's origin; a level the image cannot
// take is zeroed instead.
KELVO_OPENGL_API void download_levels(const texture_common& texture, int texture_id, const image_source& image);

// The box `from` of image level `level` into the box `to` of texture level
// `to_level`, cut to both boxes and to what both levels hold.
KELVO_OPENGL_API void upload(const texture_common& texture, int texture_id, const box& to, int to_level,
                             const image_source& image, const box& from, int level);
// Every texture level from the image level of the same number.
KELVO_OPENGL_API void upload_levels(const texture_common& texture, int texture_id, const image_source& image);
// An image box into level 0 when it has the size of the texture's level 0,
// else into the texture level of the box's number.
KELVO_OPENGL_API void upload_box(const texture_common& texture, int texture_id, const image_source& image,
                                 const box& from, int level);
// A whole image level into a texture box: level 0 when the image's width or
// height is the box's, else the image level of the box's number.
KELVO_OPENGL_API void upload_image(const texture_common& texture, int texture_id, const box& to, int to_level,
                                   const image_source& image);

// A destination region (or a whole destination from (0, 0)) into an image
// box, bottom row first, cut to the region, the box and what the box's level
// holds from its origin.
KELVO_OPENGL_API void read_back(const output::base_subrect& region, const image_source& image, const box& to,
                                int level);
KELVO_OPENGL_API void read_back(const output::base& destination, const image_source& image, const box& to,
                                int level);
// An image box drawn into a destination region from its lower-left corner,
// cut the same way.
KELVO_OPENGL_API void write_out(const output::base_subrect& region, const image_source& image, const box& from,
                                int level);

}  // namespace transfer
}  // namespace Kelvo::OpenGL
