#pragma once
// The bitmap library is built with hidden visibility; the classes and
// functions of its public namespace Kelvo::Bitmaps carry this mark, so the
// shared library exports them and nothing else.
#define KELVO_BITMAPS_API __attribute__((visibility("default")))
