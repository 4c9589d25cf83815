#pragma once
// The one definition of convert_line: every instance runs the line rule of its
// pair of types. Rules are specialised, and their instances made, in the
// translation units of their families.
#include "kelvo/bitmaps/convert_line.h"

namespace Kelvo::Bitmaps {
namespace detail {

template <typename From, typename To>
struct line_rule;  // static void run(const From*, To*, int count), count > 0

}  // namespace detail

template <typename From, typename To>
void convert_line(const From* source, To* destination, int count)
{
    if (count <= 0) return;
    detail::line_rule<From, To>::run(source, destination, count);
}

}  // namespace Kelvo::Bitmaps

#define KELVO_CONVERT_LINE_INSTANCE(From, To) \
    template void Kelvo::Bitmaps::convert_line<From, To>(const From*, To*, int)
