#pragma once
// Fills a texture from a CPU image over many calls: each call uploads bands
// of whole rows, level after level, until the byte budget of that call is
// spent, and goes on from there at the next call. The image and the texture
// must outlive the uploader and keep their shape while it works.
#include "kelvo/opengl/export.h"

namespace Kelvo::OpenGL {

class array_all;
class texture_all;

class KELVO_OPENGL_API array_upload {
public:
    array_upload(const array_all& source, texture_all& destination) : m_source(source), m_destination(destination) {}

    // True once every level has been uploaded.
    explicit operator bool() const { return m_done; }
    // Uploads bands within the budget and returns what is left: negative
    // when the last band was larger than the rest, 0 when the call deferred
    // a band far larger than the budget (the next call uploads it).
    int operator()(int budget);

    int oversize_count() const { return m_oversize_count; }
    int mipmap_level() const { return m_mipmap_level; }
    int yoffset() const { return m_yoffset; }
    int zoffset() const { return m_zoffset; }

private:
    static constexpr int minimum_y_upload = 16;

    int m_oversize_count = 0;
    bool m_done = false;
    const array_all& m_source;
    texture_all& m_destination;
    int m_mipmap_level = 0;
    int m_yoffset = 0;
    int m_zoffset = 0;
};

}  // namespace Kelvo::OpenGL
