#pragma once
// The shell's picture of a file that FreeImage cannot read. This platform has
// no thumbnail service, so there is never one; the loaded image then reports
// its error as it does for any file without a picture.
#include <FreeImage.h>

namespace Kelvo::Bitmaps::io {

// An image of about edge x edge pixels owned by the caller, or null.
FIBITMAP* shell_thumbnail(const wchar_t* path, int edge);

}  // namespace Kelvo::Bitmaps::io
