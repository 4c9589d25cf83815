#pragma once
// The audio library is built with hidden visibility; the classes and
// functions of Kelvo::Zivid2 carry this mark, so the shared library exports
// them and nothing else.
#define KELVO_ZIVID2_API __attribute__((visibility("default")))
