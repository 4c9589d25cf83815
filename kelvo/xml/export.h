#pragma once
// The XML library is built with hidden visibility; the classes and functions
// of Kelvo::xml carry this mark, so the shared library exports them and
// nothing else.
#define KELVO_XML_API __attribute__((visibility("default")))
