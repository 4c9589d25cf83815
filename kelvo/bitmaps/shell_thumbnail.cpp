#include "kelvo/bitmaps/shell_thumbnail.h"

namespace Kelvo::Bitmaps::io {

FIBITMAP* shell_thumbnail(const wchar_t* /*path*/, int /*edge*/)
{
    return nullptr;
}

}  // namespace Kelvo::Bitmaps::io
