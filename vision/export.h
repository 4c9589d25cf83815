#pragma once
// The vision library is built with hidden visibility; the classes of its public
// namespace Zurudezave::Optic carry this mark, so the shared library exports
// them and nothing else.
#define ZURUDEZAVE_OPTIC_API __attribute__((visibility("default")))
