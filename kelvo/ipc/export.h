#pragma once
// The messaging library is built with hidden visibility; its classes and
// functions carry this mark, so the shared library exports them and nothing else.
#define KELVO_KC3_API __attribute__((visibility("default")))
