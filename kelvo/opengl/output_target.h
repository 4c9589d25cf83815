#pragma once
// A render destination over one to eight textures: level 0 of each is a
// colour attachment of a frame buffer from a cache, the given one or one of
// its own. Its size is that of the first texture. Move-only: the cache entry
// (and a cache of its own) is returned once.
#include "kelvo/opengl/export.h"
#include "kelvo/opengl/memory_target.h"
#include "kelvo/opengl/output.h"

#include <cstdint>

namespace Kelvo::OpenGL {

class texture_all;

namespace output {

class KELVO_OPENGL_API target : public base {
public:
    explicit target(texture_all& t1);
    target(texture_all& t1, texture_all& t2);
    target(texture_all& t1, texture_all& t2, texture_all& t3);
    target(texture_all& t1, texture_all& t2, texture_all& t3, texture_all& t4);
    target(texture_all& t1, texture_all& t2, texture_all& t3, texture_all& t4, texture_all& t5);
    target(texture_all& t1, texture_all& t2, texture_all& t3, texture_all& t4, texture_all& t5, texture_all& t6);
    target(texture_all& t1, texture_all& t2, texture_all& t3, texture_all& t4, texture_all& t5, texture_all& t6,
           texture_all& t7);
    target(texture_all& t1, texture_all& t2, texture_all& t3, texture_all& t4, texture_all& t5, texture_all& t6,
           texture_all& t7, texture_all& t8);
    target(memory::target& cache, texture_all& t1);
    target(memory::target& cache, texture_all& t1, texture_all& t2);
    target(memory::target& cache, texture_all& t1, texture_all& t2, texture_all& t3);
    target(memory::target& cache, texture_all& t1, texture_all& t2, texture_all& t3, texture_all& t4);
    target(memory::target& cache, texture_all& t1, texture_all& t2, texture_all& t3, texture_all& t4,
           texture_all& t5);
    target(memory::target& cache, texture_all& t1, texture_all& t2, texture_all& t3, texture_all& t4,
           texture_all& t5, texture_all& t6);
    target(memory::target& cache, texture_all& t1, texture_all& t2, texture_all& t3, texture_all& t4,
           texture_all& t5, texture_all& t6, texture_all& t7);
    target(memory::target& cache, texture_all& t1, texture_all& t2, texture_all& t3, texture_all& t4,
           texture_all& t5, texture_all& t6, texture_all& t7, texture_all& t8);
    target(target&& other) noexcept;
    target(const target&) = delete;
    ~target();

    // Ends without flushing: the textures are read through the GL.
    void end() const override { base::end(); }
    KELVO_OPENGL_OUTPUT_ASSIGNMENTS(target)

    const memory::target* cache() const { return m_cache; }
    std::uint64_t handle() const { return m_handle; }

private:
    target(memory::target* cache, texture_all* const* textures, int count);

    bool m_owns_cache = false;
    memory::target* m_cache = nullptr;
    std::uint64_t m_handle = 0;
};

}  // namespace output
}  // namespace Kelvo::OpenGL
