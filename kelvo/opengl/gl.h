#pragma once
// GL declarations for the library's own sources: GLEW's pointers and flags,
// through which every entry point beyond GL 1.1 is tested for null first.
#include <GL/glew.h>
