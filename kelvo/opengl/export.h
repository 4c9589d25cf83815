#pragma once
// The OpenGL library is built with hidden visibility; the classes and
// functions of Kelvo::OpenGL carry this mark, so the shared library exports
// them and nothing else.
#define KELVO_OPENGL_API __attribute__((visibility("default")))
