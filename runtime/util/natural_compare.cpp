#include "runtime/util/natural_compare.h"

#include <cctype>

namespace Zurudezave::ZAV::Zivurav {

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

int lower(char c)
{
    return std::tolower(static_cast<unsigned char>(c));
}

}  // namespace

int natural_compare_nocase(const char* a, const char* b)
{
    for (;;) {
        if (!*a) return *b ? -1 : 0;
        if (!*b) return 1;

        // Digit runs are taken whole from their first digit: comparing their
        // shared leading digits one by one first would make "x105" equal "x1005".
        if (is_digit(*a) && is_digit(*b)) {
            while (*a == '0') ++a;
            while (*b == '0') ++b;
            const char* a_digits = a;
            const char* b_digits = b;
            while (is_digit(*a)) ++a;
            while (is_digit(*b)) ++b;
            const auto a_length = a - a_digits;
            const auto b_length = b - b_digits;
            if (a_length != b_length) return a_length > b_length ? 1 : -1;
            for (; a_digits != a; ++a_digits, ++b_digits)
                if (*a_digits != *b_digits) return *a_digits > *b_digits ? 1 : -1;
            continue;
        }

        const int la = lower(*a);
        const int lb = lower(*b);
        if (la != lb) return la > lb ? 1 : -1;
        ++a;
        ++b;
    }
}

}  // namespace Zurudezave::ZAV::Zivurav
